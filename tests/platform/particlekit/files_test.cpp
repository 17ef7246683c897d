// Files: ptc bytes read and refused, emitters found, loaded, duplicated and closed, handles.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/particlekit/magic.h"
#include "platform/particlekit/ptc_file.h"
#include "tests/platform/particlekit/kit_test_support.h"
#include "tests/support/byte_builder.h"

using namespace kit_test;
using byte_builder::Put32;
using byte_builder::PutFloat;

namespace {

void PutText(std::vector<uint8_t>& bytes, const std::string& text)
{
    // The length goes first as 32 bits and no terminator follows, so an empty text is four zero
    // bytes and "Sparkle" takes 11.
    Put32(bytes, static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// One particle type from the type table: a texture, one key each, fixed ranges.
void PutType(std::vector<uint8_t>& t, const std::string& texture, uint32_t columns, uint32_t rows, uint8_t intense,
             float rate, uint32_t liveMax, float life, float size, uint32_t argb)
{
    // The order of these writes is the layout that the offsets in DamagedAndForeignFilesAreRefused
    // count through, so a field added or moved here shifts them too. A type takes 109 bytes plus
    // its texture name: 117 for "Star.png".
    PutText(t, texture);
    Put32(t, columns);
    Put32(t, rows);
    t.push_back(intense);
    Put32(t, 1);          // rate keys
    PutFloat(t, 0.0f);
    PutFloat(t, rate);
    Put32(t, liveMax);
    PutFloat(t, life);    // life base, variance
    PutFloat(t, 0.0f);
    // Six pairs of base and variance, 48 bytes, written as zeros so that the type matches what
    // StillType gives.
    for (int i = 0; i < 6; ++i) {   // direction, speed, acceleration x and y, spin, start angle
        PutFloat(t, 0.0f);
        PutFloat(t, 0.0f);
    }
    Put32(t, 1);          // size keys
    PutFloat(t, 0.0f);
    PutFloat(t, size);
    Put32(t, 1);          // colour keys
    PutFloat(t, 0.0f);
    Put32(t, argb);
}

struct cHandBuilt {
    std::vector<uint8_t> m_bytes;
    size_t m_firstRecord = 0;   // offset of the first emitter's record size
};

// Two emitters, built from the byte tables alone: "Sparkle" (three types: textured, untextured,
// textured) and "Second".
cHandBuilt HandBuiltFile()
{
    cHandBuilt built;
    std::vector<uint8_t>& f = built.m_bytes;
    f = {'P', 'T', 'C', 'F'};
    Put32(f, 1);   // version
    Put32(f, 2);   // emitters
    // Each record is put together apart from the file, because its size has to be written ahead of
    // its bytes.
    std::vector<uint8_t> r;
    PutText(r, "Sparkle");
    Put32(r, 1500);   // duration
    Put32(r, 200);    // visible from
    r.push_back(1);   // loop
    Put32(r, 99);     // seed
    r.push_back(1);   // rectangle
    PutFloat(r, 10.0f);
    PutFloat(r, 4.0f);
    Put32(r, 3);      // types
    PutType(r, "Star.png", 1, 1, 1, 100.0f, 50, 500.0f, 4.0f, 0xFFFFFFFF);
    PutType(r, "", 1, 1, 0, 20.0f, 10, 800.0f, 6.0f, 0x80FF0000);
    PutType(r, "smoke.tga", 4, 2, 0, 10.0f, 5, 300.0f, 3.0f, 0xFF00FF00);
    // Taken before the size is written: 12 here, after the tag, the version and the emitter count.
    built.m_firstRecord = f.size();
    // The size leaves out its own four bytes: 381 for this record, made of 37 up to and including
    // the type count and 117, 109 and 118 for the types.
    Put32(f, static_cast<uint32_t>(r.size()));
    f.insert(f.end(), r.begin(), r.end());
    // The buffer is used again; without clearing it the second record would begin with all of the
    // first.
    r.clear();
    PutText(r, "Second");
    // 10 ms is accepted while the damaged files test has 9 ms refused, so this sits on the lower
    // limit.
    Put32(r, 10);
    Put32(r, 0);
    r.push_back(0);
    Put32(r, 0);
    r.push_back(0);   // point
    PutFloat(r, 0.0f);
    PutFloat(r, 0.0f);
    Put32(r, 1);
    PutType(r, "", 1, 1, 0, 1000.0f, 1, 20.0f, 1.0f, 0xFFFFFFFF);
    Put32(f, static_cast<uint32_t>(r.size()));
    f.insert(f.end(), r.begin(), r.end());
    return built;
}

// The same file as a model for the writer.
std::vector<cPtcEmitter> HandBuiltModel()
{
    // StillType takes life before the live maximum, the reverse of this lambda's own order. What
    // isn't set here, such as speed and spin, must come out as the zeros PutType writes.
    const auto type = [](const char* texture, uint32_t columns, uint32_t rows, bool intense, float rate,
                         uint32_t liveMax, float life, float size, uint32_t argb) {
        cPtcParticleType t = StillType(rate, life, liveMax);
        t.m_texture = texture;
        t.m_columns = columns;
        t.m_rows = rows;
        t.m_intense = intense;
        t.m_size = {{0.0f, size}};
        t.m_colour = {{0.0f, argb}};
        return t;
    };
    cPtcEmitter sparkle;
    sparkle.m_name = "Sparkle";
    sparkle.m_duration = 1500;
    sparkle.m_visibleFrom = 200;
    sparkle.m_loop = true;
    sparkle.m_seed = 99;
    sparkle.m_shape = PTC_SHAPE_RECTANGLE;
    sparkle.m_shapeWidth = 10.0f;
    sparkle.m_shapeHeight = 4.0f;
    sparkle.m_types = {type("Star.png", 1, 1, true, 100.0f, 50, 500.0f, 4.0f, 0xFFFFFFFF),
                       type("", 1, 1, false, 20.0f, 10, 800.0f, 6.0f, 0x80FF0000),
                       type("smoke.tga", 4, 2, false, 10.0f, 5, 300.0f, 3.0f, 0xFF00FF00)};
    // Visible-from, loop, seed and shape keep the defaults of cPtcEmitter, which have to equal the
    // zeros in the hand-built record; a changed default would break the byte comparison.
    cPtcEmitter second;
    second.m_name = "Second";
    second.m_duration = 10;
    second.m_types = {type("", 1, 1, false, 1000.0f, 1, 20.0f, 1.0f, 0xFFFFFFFF)};
    return {sparkle, second};
}

// Gives 0 when the bytes are refused, which is how the tests below tell a bad file from a good
// one.
tMagicFile OpenBytes(const std::vector<uint8_t>& bytes)
{
    return Magic_OpenFileInMemory(bytes.data(), bytes.size());
}

} // namespace

TEST(PtcFileTest, HandBuiltBytesOpenAndTheWriterMakesTheSameBytes)
{
    const cHandBuilt built = HandBuiltFile();
    // The expected bytes were put together without the writer, so a mistake made the same way in
    // both writer and reader can't go unnoticed, as it could in a pure round trip.
    EXPECT_EQ(WriteFile(HandBuiltModel()), built.m_bytes);

    cPtcFile read;
    std::string error;
    ASSERT_TRUE(ReadPtcFile(built.m_bytes.data(), built.m_bytes.size(), read, &error)) << error;
    ASSERT_EQ(read.m_emitters.size(), 2u);
    const cPtcEmitter& sparkle = read.m_emitters[0];
    EXPECT_EQ(sparkle.m_visibleFrom, 200u);
    EXPECT_EQ(sparkle.m_shape, PTC_SHAPE_RECTANGLE);
    EXPECT_EQ(sparkle.m_types[2].m_columns, 4u);
    EXPECT_EQ(sparkle.m_types[1].m_colour[0].m_argb, 0x80FF0000u);
    // The fingerprint covers the record bytes after the record size.
    const size_t record = built.m_firstRecord + 4;
    const size_t recordSize = byte_builder::Get32(built.m_bytes, built.m_firstRecord);
    EXPECT_EQ(sparkle.m_fingerprint, PtcFingerprint(built.m_bytes.data() + record, recordSize));
    EXPECT_NE(sparkle.m_fingerprint, read.m_emitters[1].m_fingerprint);
}

TEST(PtcFileTest, FindFirstNamesTheFirstEmitterAndTypesGiveTheirTextureNames)
{
    const std::vector<uint8_t> bytes = HandBuiltFile().m_bytes;
    const tMagicFile file = OpenBytes(bytes);
    ASSERT_NE(file, 0u);
    cMagicFindInfo info;
    // The last argument is a set of bits for what to look for: 3 includes emitters, 2 does not.
    EXPECT_STREQ(Magic_FindFirst(file, &info, 3), "Sparkle");
    EXPECT_STREQ(info.m_name, "Sparkle");
    EXPECT_EQ(info.m_kind, MAGIC_FIND_EMITTERS);
    // A search that finds nothing gives an empty name, not null, and clears the kind left in info
    // by the call before.
    EXPECT_STREQ(Magic_FindFirst(file, &info, 2), "");   // no emitter bit
    EXPECT_EQ(info.m_kind, 0);

    const tMagicEmitter emitter = Magic_LoadEmitter(file, "Sparkle");
    ASSERT_NE(emitter, 0u);
    EXPECT_STREQ(Magic_GetEmitterName(emitter), "Sparkle");
    EXPECT_EQ(Magic_GetDuration(emitter), 1500.0);
    EXPECT_EQ(Magic_GetLoopMode(emitter), 1);
    ASSERT_EQ(Magic_GetParticlesTypeCount(emitter), 3);
    // The engine's walk: lock each type, ask for each of its textures.
    std::vector<std::string> names;
    // The texture calls take no emitter: they answer for whichever type is locked, so each type is
    // locked, asked and unlocked in turn. Three types give two names, as the untextured one has no
    // texture to report.
    for (int t = 0; t < Magic_GetParticlesTypeCount(emitter); ++t) {
        ASSERT_EQ(Magic_LockParticlesType(emitter, t), MAGIC_SUCCESS);
        for (int i = 0; i < Magic_GetTextureCount(); ++i) {
            cMagicTextureInfo texture;
            ASSERT_EQ(Magic_GetTexture(i, &texture), MAGIC_SUCCESS);
            names.push_back(texture.m_fileName);
        }
        EXPECT_EQ(Magic_UnlockParticlesType(), MAGIC_SUCCESS);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Star.png", "smoke.tga"}));
    cMagicTextureInfo texture;
    EXPECT_EQ(Magic_GetTextureCount(), 0);   // nothing locked
    EXPECT_EQ(Magic_GetTexture(0, &texture), MAGIC_ERROR);
    ASSERT_EQ(Magic_LockParticlesType(emitter, 1), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_GetTexture(0, &texture), MAGIC_ERROR);   // the untextured type
    EXPECT_EQ(Magic_LockParticlesType(emitter, 3), MAGIC_ERROR);
    Magic_UnlockParticlesType();

    const tMagicEmitter second = Magic_LoadEmitter(file, "Second");
    EXPECT_STREQ(Magic_GetEmitterName(second), "Second");
    EXPECT_EQ(Magic_LoadEmitter(file, "second"), 0u);   // names match exactly
    EXPECT_EQ(Magic_LoadEmitter(file, nullptr), 0u);
    EXPECT_EQ(Magic_CloseFile(file), MAGIC_SUCCESS);
}

TEST(PtcFileTest, OpenKeepsItsOwnCopyOfTheBytes)
{
    std::vector<uint8_t> bytes = HandBuiltFile().m_bytes;
    const tMagicFile file = OpenBytes(bytes);
    ASSERT_NE(file, 0u);
    // The caller's buffer is overwritten and then given up. If the file still pointed into it, the
    // name and the particle types used below would come from spoiled memory.
    std::fill(bytes.begin(), bytes.end(), uint8_t(0xCD));
    bytes.clear();
    bytes.shrink_to_fit();
    const tMagicEmitter emitter = LoadFirst(file);
    EXPECT_STREQ(Magic_GetEmitterName(emitter), "Sparkle");
    EXPECT_NE(Magic_Update(emitter, 100.0), 0);
    EXPECT_GT(LiveCount(emitter), 0u);
    Magic_CloseFile(file);
}

TEST(PtcFileTest, DamagedAndForeignFilesAreRefused)
{
    const cHandBuilt built = HandBuiltFile();
    const std::vector<uint8_t>& good = built.m_bytes;
    // Offsets inside the first emitter's record ("Sparkle", 7 bytes of name).
    const size_t record = built.m_firstRecord + 4;
    // Each offset builds on an earlier one, so the chain has to follow the order in which the
    // record is written. With the record at 16, the name's length and 7 letters put the duration
    // at 27; the loop flag at 35 and the seed's four bytes put the shape at 40.
    const size_t duration = record + 4 + 7;
    const size_t visible = duration + 4;
    const size_t loop = visible + 4;
    const size_t shape = loop + 1 + 4;
    const size_t width = shape + 1;
    const size_t typeCount = width + 8;
    const size_t type0 = typeCount + 4;
    // Skips the texture's length and the 8 letters of "Star.png".
    const size_t columns = type0 + 4 + 8;
    const size_t intense = columns + 8;
    const size_t rateCount = intense + 1;
    const size_t rate = rateCount + 4 + 4;
    const size_t liveMax = rate + 4;
    const size_t life = liveMax + 4;
    // Past the base and variance of life, those of direction, and the base of speed.
    const size_t speedVariance = life + 8 + 8 + 4;

    const uint32_t nanBits = FloatBits(std::numeric_limits<float>::quiet_NaN());
    const uint32_t infBits = FloatBits(std::numeric_limits<float>::infinity());
    const uint32_t negative = FloatBits(-1.0f);
    // A float holds 3000001 exactly, so this is truly above the limit and not rounded back down to
    // it.
    const uint32_t tooRate = FloatBits(3000001.0f);
    // The last field is true where a single byte is replaced and false for a 32-bit value; floats
    // go in as their bit patterns. Apart from its one patch the file stays good, so a refusal can
    // be put down to the change the row names.
    const cPatch patches[] = {
        {"tag", 0, 'X', true},
        {"other version", 4, 2, false},
        {"emitter count past the end", 8, 0x10000000, false},
        {"emitter count too low leaves bytes", 8, 1, false},
        {"record size past the end", built.m_firstRecord, 0x7FFFFFFF, false},
        {"record size cut short", built.m_firstRecord, 40, false},
        {"name length past the record", record, 1000, false},
        {"control byte in the name", record + 4, 0x01, true},
        {"duration 9 ms", duration, 9, false},
        {"duration past one hour", duration, 3600001, false},
        {"visible-from at the duration", visible, 1500, false},
        {"loop flag 2", loop, 2, true},
        {"shape 3", shape, 3, true},
        {"shape width NaN", width, nanBits, false},
        {"shape width infinite", width, infBits, false},
        {"no types", typeCount, 0, false},
        {"type count past the record", typeCount, 200, false},
        {"zero columns", columns, 0, false},
        {"257 columns", columns, 257, false},
        {"intense flag 2", intense, 2, true},
        {"no rate keys", rateCount, 0, false},
        {"rate key count past the record", rateCount, 0x40000000, false},
        {"rate past 3,000,000", rate, tooRate, false},
        {"negative rate", rate, negative, false},
        {"live maximum 0", liveMax, 0, false},
        {"live maxima past 30,000", liveMax, 29986, false},   // + 10 + 5
        {"negative life", life, negative, false},
        {"negative variance", speedVariance, negative, false},
        {"infinite speed variance", speedVariance, infBits, false},
    };
    // Reading and opening must agree on each patch, and a failed read must explain itself and
    // leave no emitters behind.
    for (const cPatch& patch : patches) {
        const std::vector<uint8_t> bad = Patched(good, patch);
        cPtcFile read;
        std::string error;
        EXPECT_FALSE(ReadPtcFile(bad.data(), bad.size(), read, &error)) << patch.m_what;
        EXPECT_FALSE(error.empty()) << patch.m_what;
        EXPECT_TRUE(read.m_emitters.empty()) << patch.m_what;
        EXPECT_EQ(OpenBytes(bad), 0u) << patch.m_what;
    }
    // Live maxima adding up to exactly 30,000 are fine.
    std::vector<uint8_t> full = good;
    // 29985 + 10 + 5 is 30,000, one less than the refused sum in the table, which pins the limit
    // from both sides.
    byte_builder::Set32(full, liveMax, 29985);
    EXPECT_NE(OpenBytes(full), 0u);

    // Every truncation, and one byte too many.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_EQ(Magic_OpenFileInMemory(good.data(), size), 0u) << size;
    // The last record has to end where the file ends; one spare byte is enough to refuse it.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_EQ(OpenBytes(longer), 0u);
    EXPECT_EQ(Magic_OpenFileInMemory(nullptr, 12), 0u);
}

TEST(PtcFileTest, TheWriterRefusesWhatTheReaderWould)
{
    // The second field is a plain function pointer, so the lambdas in the table must stay without
    // captures.
    struct cCase {
        const char* what;
        void (*spoil)(cPtcEmitter&);
    };
    const cCase cases[] = {
        {"empty name", [](cPtcEmitter& e) { e.m_name.clear(); }},
        {"duration", [](cPtcEmitter& e) { e.m_duration = 5; }},
        {"decreasing size keys", [](cPtcEmitter& e) { e.m_types[0].m_size = {{0.5f, 1.0f}, {0.4f, 2.0f}}; }},
        {"colour key past the life", [](cPtcEmitter& e) { e.m_types[0].m_colour = {{1.5f, 0}}; }},
        {"no size keys", [](cPtcEmitter& e) { e.m_types[0].m_size.clear(); }},
        {"NaN spin", [](cPtcEmitter& e) { e.m_types[0].m_spin.m_base = std::nanf(""); }},
        {"angle past a million", [](cPtcEmitter& e) { e.m_types[0].m_startAngle.m_base = 2e6f; }},
        {"life past an hour", [](cPtcEmitter& e) { e.m_types[0].m_life = {3600000.0f, 1.0f}; }},
        {"texture with a line break", [](cPtcEmitter& e) { e.m_types[0].m_texture = "a\nb.png"; }},
        {"257 types", [](cPtcEmitter& e) { e.m_types.resize(257, e.m_types[0]); }},
    };
    for (const cCase& c : cases) {
        cPtcFile file;
        // A fresh emitter for each case, so one case's damage doesn't reach the next. RichEmitter
        // itself can be written, as the round-trip test shows, which leaves the spoiled field as
        // the reason for the refusal.
        file.m_emitters = {RichEmitter()};
        c.spoil(file.m_emitters[0]);
        // Marker bytes: a refused write must leave the output untouched, not cleared or half
        // filled.
        std::vector<uint8_t> bytes = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(WritePtcFile(file, bytes, &error)) << c.what;
        EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The shared name is what is refused here, since emitters are loaded by name. The null error
    // pointer shows that asking for the message is optional.
    cPtcFile twins;
    twins.m_emitters = {RichEmitter("a"), RichEmitter("a")};
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(WritePtcFile(twins, bytes, nullptr));
}

TEST(PtcFileTest, WrittenFilesReadBackToTheSameModel)
{
    const std::vector<uint8_t> bytes = WriteFile({RichEmitter(), StillEmitter("b", 10, 1.0f, 1.0f)});
    cPtcFile read;
    std::string error;
    ASSERT_TRUE(ReadPtcFile(bytes.data(), bytes.size(), read, &error)) << error;
    ASSERT_EQ(read.m_emitters.size(), 2u);
    // Comparing the bytes of a second write covers what the file stores without comparing models
    // field by field. The checks after it are still needed: a value lost on the first write would
    // give equal bytes both times.
    cPtcFile again;
    again.m_emitters = read.m_emitters;
    std::vector<uint8_t> rewritten;
    ASSERT_TRUE(WritePtcFile(again, rewritten, &error));
    EXPECT_EQ(rewritten, bytes);
    const cPtcParticleType& spark = read.m_emitters[0].m_types[0];
    EXPECT_EQ(spark.m_texture, "Spark.PNG");
    EXPECT_EQ(spark.m_rate.size(), 3u);
    EXPECT_EQ(spark.m_spin.m_variance, 90.0f);
    EXPECT_EQ(read.m_emitters[0].m_shape, PTC_SHAPE_ELLIPSE);
}

TEST(KitHandlesTest, DuplicatesOutliveTheirFileAndStaleHandlesAreRefused)
{
    const tMagicFile file = OpenFile({RichEmitter()});
    const tMagicEmitter loaded = LoadFirst(file);
    ASSERT_NE(loaded, 0u);
    const tMagicEmitter duplicate = Magic_DuplicateEmitter(loaded);
    ASSERT_NE(duplicate, 0u);
    EXPECT_NE(duplicate, loaded);

    // A duplicate advances alone.
    EXPECT_NE(Magic_Update(duplicate, 500.0), 0);
    EXPECT_EQ(Magic_GetPosition(duplicate), 500.0);
    EXPECT_EQ(Magic_GetPosition(loaded), 0.0);
    EXPECT_EQ(LiveCount(loaded), 0u);
    const std::vector<uint8_t> before = CaptureVertices(duplicate);

    EXPECT_EQ(Magic_CloseFile(file), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_CloseFile(file), MAGIC_ERROR);
    EXPECT_STREQ(Magic_FindFirst(file, nullptr, 3), "");
    EXPECT_EQ(Magic_LoadEmitter(file, "Fountain"), 0u);

    // The loaded emitter went with its file; every call refuses its handle.
    cMagicBatch batch;
    // Set to a value the call must replace: even when it fails, it has to leave a count of 0, so
    // that a caller looping over the count draws nothing.
    batch.m_count = 99;
    cMagicPoint point;
    const float degrees = 0.0f;
    cMagicParticleVertexes vertexes;
    EXPECT_STREQ(Magic_GetEmitterName(loaded), "");
    EXPECT_EQ(Magic_Update(loaded, 10.0), 0);
    EXPECT_EQ(Magic_Restart(loaded), MAGIC_ERROR);
    EXPECT_EQ(Magic_Stop(loaded), MAGIC_ERROR);
    EXPECT_EQ(Magic_SetPosition(loaded, 5.0), MAGIC_ERROR);
    EXPECT_EQ(Magic_SetLoopMode(loaded, 1), MAGIC_ERROR);
    EXPECT_EQ(Magic_SetInterrupt(loaded, 1), MAGIC_ERROR);
    EXPECT_EQ(Magic_SetEmitterPosition(loaded, &point), MAGIC_ERROR);
    EXPECT_EQ(Magic_SetEmitterDirection(loaded, &degrees), MAGIC_ERROR);
    EXPECT_EQ(Magic_SetEmitterPositionMode(loaded, 0), MAGIC_ERROR);
    EXPECT_EQ(Magic_GetDuration(loaded), 0.0);
    EXPECT_EQ(Magic_GetParticlesTypeCount(loaded), 0);
    EXPECT_EQ(Magic_LockParticlesType(loaded, 0), MAGIC_ERROR);
    EXPECT_EQ(Magic_DuplicateEmitter(loaded), 0u);
    EXPECT_EQ(Magic_UnloadEmitter(loaded), MAGIC_ERROR);
    EXPECT_EQ(Magic_CreateFirstRenderedParticlesList(loaded, &batch), MAGIC_ERROR);
    EXPECT_EQ(batch.m_count, 0u);
    EXPECT_EQ(Magic_GetNextParticleVertexes(&vertexes), MAGIC_ERROR);

    // The duplicate shares the definition and lives on.
    EXPECT_STREQ(Magic_GetEmitterName(duplicate), "Fountain");
    // Closing the file took nothing the duplicate needs, and no update of it came between the
    // captures, so the vertices must match byte for byte.
    EXPECT_EQ(CaptureVertices(duplicate), before);
    EXPECT_NE(Magic_Update(duplicate, 100.0), 0);
    const tMagicStream stream = Magic_StreamOpenMemory(nullptr, 0, 1);
    EXPECT_EQ(Magic_SaveArrayToStream(duplicate, stream), MAGIC_SUCCESS);
    Magic_StreamClose(stream);

    // A handle of one kind is no handle of another, and a reused slot keeps old handles stale.
    EXPECT_EQ(Magic_StreamGetPosition(duplicate), 0u);
    // The refused close must also leave the emitter alone: the unload on the next line still
    // succeeds.
    EXPECT_EQ(Magic_CloseFile(duplicate), MAGIC_ERROR);
    EXPECT_EQ(Magic_UnloadEmitter(duplicate), MAGIC_SUCCESS);
    const tMagicFile other = OpenFile({RichEmitter()});
    const tMagicEmitter reused = LoadFirst(other);
    ASSERT_NE(reused, 0u);
    EXPECT_NE(reused, duplicate);
    // The old handle must not reach the emitter loaded after the unload; that one's position
    // staying at 0 shows that the update went nowhere.
    EXPECT_EQ(Magic_Update(duplicate, 10.0), 0);
    EXPECT_EQ(Magic_GetPosition(reused), 0.0);
    EXPECT_EQ(Magic_UnloadEmitter(reused), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_CloseFile(other), MAGIC_SUCCESS);   // its unloaded emitter is skipped
    EXPECT_EQ(Magic_UnloadEmitter(0), MAGIC_ERROR);
}

TEST(KitHandlesTest, ManyReusesNeverReviveAStaleHandle)
{
    const tMagicFile file = OpenFile({StillEmitter("a", 100, 0.0f, 10.0f)});
    const tMagicEmitter first = LoadFirst(file);
    Magic_UnloadEmitter(first);
    // Loading and unloading one emitter at a time gives the same slot every chance to be used
    // again. A handle value that came round within 3000 turns would let first name a live emitter
    // once more.
    for (int i = 0; i < 3000; ++i) {
        const tMagicEmitter e = LoadFirst(file);
        ASSERT_NE(e, 0u);
        ASSERT_NE(e, first) << i;
        Magic_UnloadEmitter(e);
    }
    EXPECT_STREQ(Magic_GetEmitterName(first), "");
    Magic_CloseFile(file);
}
