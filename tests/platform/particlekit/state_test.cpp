// State: the state bytes saved, loaded and refused, and the kit's memory streams.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/particlekit/magic.h"
#include "tests/platform/particlekit/kit_test_support.h"
#include "tests/support/byte_builder.h"

using namespace kit_test;
using byte_builder::Put32;
using byte_builder::PutFloat;

namespace {

// Turns the emitter's state into bytes, so that two states can be compared with ==. The stream
// position after the save is the state's length, so it is taken before the rewind; the same stream
// is then switched to reading and read back from 0.
std::vector<uint8_t> SaveState(tMagicEmitter emitter)
{
    const tMagicStream stream = Magic_StreamOpenMemory(nullptr, 0, 1);
    EXPECT_NE(stream, 0u);
    EXPECT_EQ(Magic_SaveArrayToStream(emitter, stream), MAGIC_SUCCESS);
    std::vector<uint8_t> bytes(Magic_StreamGetPosition(stream));
    EXPECT_EQ(Magic_StreamSetMode(stream, 0), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_StreamSetPosition(stream, 0), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_StreamRead(stream, bytes.data(), static_cast<uint32_t>(bytes.size())), MAGIC_SUCCESS);
    Magic_StreamClose(stream);
    return bytes;
}

// The result of loading, and the stream position after it.
int LoadState(tMagicEmitter emitter, const std::vector<uint8_t>& bytes, uint32_t* position = nullptr)
{
    const tMagicStream stream = Magic_StreamOpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    // An empty state has to open as well: the truncation test passes a cut of 0 bytes, whose
    // data() may be null.
    EXPECT_NE(stream, 0u);
    const int result = Magic_LoadArrayFromStream(emitter, stream);
    // Read before the close, because a closed stream reports position 0, which is also what a
    // refused load is expected to leave.
    if (position)
        *position = Magic_StreamGetPosition(stream);
    Magic_StreamClose(stream);
    return result;
}

// Appends the double's bit pattern, low 32 bits first. 500.0 is 0x407F400000000000, so it goes out
// as the words 0 and 0x407F4000. Copying the bits keeps a NaN intact for the damage cases.
void PutDouble(std::vector<uint8_t>& bytes, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Put32(bytes, static_cast<uint32_t>(bits));
    Put32(bytes, static_cast<uint32_t>(bits >> 32));
}

// Overwrites eight bytes in place, so at + 8 must not pass the end. The length stays the same,
// which leaves the value as the only reason for a refusal.
void SetDouble(std::vector<uint8_t>& bytes, size_t at, double value)
{
    std::vector<uint8_t> word;
    PutDouble(word, value);
    std::copy(word.begin(), word.end(), bytes.begin() + at);
}

} // namespace

// Saves one emitter in the middle of its play, loads the state into a duplicate that has not been
// updated, and then runs both in step. Equal bytes right after the load are not enough: a lost
// generator value or birth carry would only show in later births.
TEST(KitStateTest, StateLoadedIntoAFreshDuplicateContinuesByteForByte)
{
    const tMagicFile file = OpenFile({RichEmitter()});
    const tMagicEmitter original = LoadFirst(file);
    const tMagicEmitter fresh = Magic_DuplicateEmitter(original);
    const cMagicPoint at{120.0f, -340.0f};
    const float heading = -15.0f;
    // The state has no field for position or heading, so both emitters are placed alike by hand.
    // Otherwise births after the load would start from different places.
    for (tMagicEmitter e : {original, fresh}) {
        Magic_SetEmitterPosition(e, &at);
        Magic_SetEmitterDirection(e, &heading);
    }
    const double frame = 1000.0 / 60.0;   // remainders that are no whole milliseconds
    // 78 frames of 16.67 ms make 1300 ms. After 77 the clock shows about 1283.3, below the limit
    // of 1291.7, so one more frame runs; the half frame of slack keeps rounding from adding a
    // 79th.
    while (Magic_GetPosition(original) < 1300.0 - frame / 2)
        Magic_Update(original, frame);
    // Takes up what rounding left short of 1300. If the clock is already there or slightly past,
    // the update is by zero or a negative time and does nothing.
    Magic_Update(original, 1300.0 - Magic_GetPosition(original));
    EXPECT_NEAR(Magic_GetPosition(original), 1300.0, 1e-9);
    ASSERT_GT(LiveCount(original), 100u);

    const std::vector<uint8_t> state = SaveState(original);
    uint32_t position = 0;
    ASSERT_EQ(LoadState(fresh, state, &position), MAGIC_SUCCESS);
    EXPECT_EQ(position, state.size());
    EXPECT_EQ(SaveState(fresh), state);
    EXPECT_EQ(CaptureVertices(fresh), CaptureVertices(original));
    for (int i = 0; i < 30; ++i) {   // the next 0.5 s
        // Only zero against non-zero is compared, that is, whether both emitters are still alive
        // after the same frame.
        EXPECT_EQ(Magic_Update(original, frame) != 0, Magic_Update(fresh, frame) != 0);
        ASSERT_EQ(CaptureVertices(fresh), CaptureVertices(original)) << i;
    }
    // Closing the file frees the emitter loaded from it, but a duplicate has to be unloaded on its
    // own.
    Magic_UnloadEmitter(fresh);
    Magic_CloseFile(file);
}

// Offers a running emitter one bad state after another. Each must be refused with the stream back
// at the state's start and the emitter as it was; at the end the undamaged state is accepted,
// which shows that the damage alone caused the refusals.
TEST(KitStateTest, ForeignOtherVersionTruncatedAndDamagedStatesChangeNothing)
{
    const tMagicFile file = OpenFile({RichEmitter(), RichEmitter("Other")});
    const tMagicEmitter emitter = LoadFirst(file);
    const tMagicEmitter other = Magic_LoadEmitter(file, "Other");
    Magic_Update(emitter, 800.0);
    Magic_Update(other, 300.0);
    const std::vector<uint8_t> good = SaveState(emitter);
    const std::vector<uint8_t> foreign = SaveState(other);   // same fields, another record name

    // A duplicate shares the record that the good state was saved from, so the fingerprint
    // matches. It is played to 250 ms rather than 800, so that a state loaded by mistake would
    // show as a change.
    const tMagicEmitter target = Magic_DuplicateEmitter(emitter);
    Magic_Update(target, 250.0);
    const std::vector<uint8_t> before = SaveState(target);
    const std::vector<uint8_t> vertices = CaptureVertices(target);
    // The saved bytes show a change in the stored fields, the vertices a change in what is drawn.
    const auto unchanged = [&](const char* what) {
        EXPECT_EQ(SaveState(target), before) << what;
        EXPECT_EQ(CaptureVertices(target), vertices) << what;
    };

    // Starts at a value no refusal gives, so the 0 expected below must have come from the load.
    uint32_t position = 99;
    EXPECT_EQ(LoadState(target, foreign, &position), MAGIC_ERROR);
    EXPECT_EQ(position, 0u);
    unchanged("another emitter's state");

    // Offsets from the state table; the first type's first particle starts at 49.
    const size_t particle = 41 + 8;
    // Without a particle in the first type, the particle offsets below would point into whatever
    // follows it.
    ASSERT_GT(byte_builder::Get32(good, 45), 0u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each patch breaks one rule and leaves the other bytes alone. The flag patch keeps the bits
    // already set and adds 0x10. A carry counts thousandths of a birth, so 1000 would be a birth
    // already due; an age counts 10 ms ticks, while a life is in milliseconds.
    const cPatch patches[] = {
        {"tag", 0, 'X', true},
        {"other version", 4, 2, false},
        {"fingerprint", 8, 0x12345678, false},
        {"unknown flag", 28, uint32_t(0x10 | good[28]), true},
        {"other type count", 37, 2, false},
        {"carry of a whole birth", 41, 1000, false},
        {"more than the live maximum", 45, 301, false},
        {"particle count past the end", 45, 300, false},
        {"NaN life", particle + 4, FloatBits(nan), false},
        {"negative life", particle + 4, FloatBits(-1.0f), false},
        {"age past the life", particle, 1000000, false},
        {"infinite velocity", particle + 16, FloatBits(std::numeric_limits<float>::infinity()), false},
    };
    for (const cPatch& patch : patches) {
        EXPECT_EQ(LoadState(target, Patched(good, patch), &position), MAGIC_ERROR) << patch.m_what;
        EXPECT_EQ(position, 0u) << patch.m_what;
        unchanged(patch.m_what);
    }
    // Offset 16 holds the position: tag 4, version 4 and fingerprint 8 come before it. The values
    // lie above the range, below it, and outside any order.
    for (double value : {2000.5, -1.0, std::nan("")}) {
        std::vector<uint8_t> bad = good;
        SetDouble(bad, 16, value);
        EXPECT_EQ(LoadState(target, bad), MAGIC_ERROR) << "position " << value;
    }
    // Offset 29 follows the flag byte at 28. The remainder is time not yet played as a tick, so it
    // must be at least 0 and less than 10; exactly 10.0 is refused because that tick should
    // already have run.
    for (double value : {10.0, -0.5, std::nan("")}) {
        std::vector<uint8_t> bad = good;
        SetDouble(bad, 29, value);
        EXPECT_EQ(LoadState(target, bad), MAGIC_ERROR) << "remainder " << value;
    }
    // A stopped emitter has no particles.
    std::vector<uint8_t> stopped = good;
    // Clears the playing bit but leaves the particles in, so the state contradicts itself.
    stopped[28] &= ~1;
    EXPECT_EQ(LoadState(target, stopped), MAGIC_ERROR);
    // Also covers the position and remainder loops above, which check only the result.
    unchanged("damaged");

    // Tries each length from 0 to one byte short, so the cut falls inside every field and on every
    // boundary between fields.
    for (size_t size = 0; size < good.size(); ++size) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + size);
        ASSERT_EQ(LoadState(target, cut), MAGIC_ERROR) << size;
    }
    unchanged("truncated");

    // Trailing bytes are the stream's, not the state's.
    std::vector<uint8_t> longer = good;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_EQ(LoadState(target, longer, &position), MAGIC_SUCCESS);
    EXPECT_EQ(position, good.size());
    EXPECT_EQ(SaveState(target), good);
    Magic_UnloadEmitter(target);
    Magic_CloseFile(file);
}

// Writes a state field by field from the layout, so the format is checked against fixed values and
// not only against what the kit itself saves. The birth rate is 0, so the one particle found can
// only come from the state.
TEST(KitStateTest, HandBuiltStateLoadsToTheParticleItDescribes)
{
    cPtcEmitter model = StillEmitter("state", 1000, 0.0f, 1000.0f);
    model.m_types[0].m_size = {{0.0f, 2.0f}};
    const std::vector<uint8_t> file = WriteFile({model});
    // The file's first record has its size at offset 12 and its bytes from offset 16. The
    // fingerprint is taken over those bytes, which is why a state fits only the emitter record it
    // was saved from.
    const uint32_t recordSize = byte_builder::Get32(file, 12);
    const uint64_t fingerprint = PtcFingerprint(file.data() + 16, recordSize);
    const tMagicFile opened = Magic_OpenFileInMemory(file.data(), file.size());
    const tMagicEmitter emitter = LoadFirst(opened);

    std::vector<uint8_t> state = {'P', 'T', 'C', 'S'};
    Put32(state, 1);
    Put32(state, static_cast<uint32_t>(fingerprint));
    Put32(state, static_cast<uint32_t>(fingerprint >> 32));
    PutDouble(state, 500.0);   // position
    Put32(state, 777);         // generator
    // The bit of value 2 stays clear, and the loop mode is expected to read 0 below.
    state.push_back(1 | 4 | 8);   // playing, interrupt, visible
    PutDouble(state, 5.0);     // remainder
    Put32(state, 1);           // types
    Put32(state, 250);         // carry
    Put32(state, 1);           // particles
    Put32(state, 3);           // age: 30 ms
    // With the age before them these nine floats make a 40-byte particle. Velocity (100, 0) and
    // acceleration (0, 40) act on different axes, so a mix-up of the two would show in the centre.
    for (float v : {1000.0f, 10.0f, 20.0f, 100.0f, 0.0f, 0.0f, 40.0f, 0.0f, 0.0f})
        PutFloat(state, v);    // life, birth x, y, velocity, acceleration, angle, spin

    ASSERT_EQ(LoadState(emitter, state), MAGIC_SUCCESS);
    // Saving gives back the same bytes, so no field was dropped, rounded or recomputed on the way
    // in.
    EXPECT_EQ(SaveState(emitter), state);
    // The clock is the stored position plus the remainder, 500 + 5. The particle is drawn the same
    // way: 3 ticks and 5 ms make 35 ms.
    EXPECT_EQ(Magic_GetPosition(emitter), 505.0);
    EXPECT_EQ(Magic_IsInterrupt(emitter), 1);
    EXPECT_EQ(Magic_GetLoopMode(emitter), 0);
    EXPECT_EQ(Magic_InInterval(emitter), 1);
    const std::vector<cMagicParticleVertexes> particles = Particles(emitter);
    ASSERT_EQ(particles.size(), 1u);
    float x, y;
    Centre(particles[0], x, y);   // 35 ms: 10 + 100 x 0.035, 20 + 40 x 0.035^2 / 2
    EXPECT_FLOAT_EQ(x, 13.5f);
    EXPECT_FLOAT_EQ(y, 20.0245f);
    Magic_CloseFile(opened);
}

TEST(KitStateTest, AStoppedOrDeadStateStopsTheEmitter)
{
    // Dead in the middle of a long update: the time left over is not part of its state.
    const tMagicFile brief = OpenFile({StillEmitter("brief", 10, 1000.0f, 20.0f)});
    const tMagicEmitter dead = LoadFirst(brief);
    // Ten particles are born in the first tick and live 20 ms, so the emitter dies in the third
    // tick with 95 ms of the update unused. Kept as a remainder, those 95 ms would make the saved
    // state one that loading refuses, since a remainder must be below 10.
    EXPECT_EQ(Magic_Update(dead, 125.0), 0);
    const std::vector<uint8_t> deadState = SaveState(dead);
    ASSERT_EQ(LoadState(dead, deadState), MAGIC_SUCCESS);
    EXPECT_EQ(SaveState(dead), deadState);
    EXPECT_EQ(Magic_GetPosition(dead), 10.0);
    Magic_CloseFile(brief);

    const tMagicFile file = OpenFile({RichEmitter()});
    const tMagicEmitter stopped = LoadFirst(file);
    Magic_Update(stopped, 400.0);
    Magic_Stop(stopped);
    const std::vector<uint8_t> state = SaveState(stopped);
    const tMagicEmitter running = Magic_DuplicateEmitter(stopped);
    // The running emitter needs live particles of its own, so that the load has something to
    // clear.
    Magic_Restart(running);
    Magic_Update(running, 400.0);
    ASSERT_EQ(LoadState(running, state), MAGIC_SUCCESS);
    EXPECT_EQ(LiveCount(running), 0u);
    EXPECT_EQ(Magic_Update(running, 10.0), 0);
    EXPECT_EQ(Magic_InInterval(running), 0);
    Magic_UnloadEmitter(running);
    Magic_CloseFile(file);
}

// Covers the stream rules that saving and loading rely on: mode 0 reads and mode 1 writes, a read
// gives all the bytes asked for or none, and a closed handle is refused.
TEST(KitStreamTest, StreamsWriteGrowReadAndRefuseWhatIsNotThere)
{
    EXPECT_EQ(Magic_StreamOpenMemory("x", 1, 1), 0u);   // writing takes no bytes
    EXPECT_EQ(Magic_StreamOpenMemory(nullptr, 4, 0), 0u);
    EXPECT_EQ(Magic_StreamOpenMemory(nullptr, 0, 2), 0u);

    std::vector<uint8_t> source = {1, 2, 3, 4, 5};
    const tMagicStream reading = Magic_StreamOpenMemory(source.data(), 5, 0);
    ASSERT_NE(reading, 0u);
    // Had the stream kept the pointer, the reads below would return zeros.
    source.assign(5, 0);   // the stream read a copy
    uint8_t out[5] = {};
    EXPECT_EQ(Magic_StreamRead(reading, out, 2), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_StreamGetPosition(reading), 2u);
    EXPECT_EQ(Magic_StreamRead(reading, out + 2, 4), MAGIC_ERROR);   // only 3 left: none read
    EXPECT_EQ(Magic_StreamGetPosition(reading), 2u);
    EXPECT_EQ(Magic_StreamRead(reading, out + 2, 3), MAGIC_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // Position 5 is the end of the five bytes and is allowed; 6 is beyond it.
    EXPECT_EQ(Magic_StreamSetPosition(reading, 6), MAGIC_ERROR);
    EXPECT_EQ(Magic_StreamSetPosition(reading, 5), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_StreamSetMode(reading, 3), MAGIC_ERROR);

    const tMagicFile file = OpenFile({RichEmitter()});
    const tMagicEmitter emitter = LoadFirst(file);
    EXPECT_EQ(Magic_SaveArrayToStream(emitter, reading), MAGIC_ERROR);   // not a writing stream
    const tMagicStream writing = Magic_StreamOpenMemory(nullptr, 0, 1);
    EXPECT_EQ(Magic_LoadArrayFromStream(emitter, writing), MAGIC_ERROR);
    // The mode is checked even when no bytes are asked for.
    EXPECT_EQ(Magic_StreamRead(writing, out, 0), MAGIC_ERROR);

    // Two states one after the other, read back in turn.
    Magic_Update(emitter, 100.0);
    ASSERT_EQ(Magic_SaveArrayToStream(emitter, writing), MAGIC_SUCCESS);
    const uint32_t first = Magic_StreamGetPosition(writing);
    Magic_Update(emitter, 100.0);
    ASSERT_EQ(Magic_SaveArrayToStream(emitter, writing), MAGIC_SUCCESS);
    // The emitter has not moved since the second save, so this gives that state's length on its
    // own.
    const std::vector<uint8_t> second = SaveState(emitter);
    EXPECT_EQ(Magic_StreamGetPosition(writing), first + second.size());
    Magic_StreamSetMode(writing, 0);
    Magic_StreamSetPosition(writing, 0);
    // A load takes one state and leaves the stream at the next, so the clock reads 100 and then
    // 200, in the order written.
    ASSERT_EQ(Magic_LoadArrayFromStream(emitter, writing), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_StreamGetPosition(writing), first);
    EXPECT_EQ(Magic_GetPosition(emitter), 100.0);
    ASSERT_EQ(Magic_LoadArrayFromStream(emitter, writing), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_GetPosition(emitter), 200.0);
    EXPECT_EQ(Magic_LoadArrayFromStream(emitter, writing), MAGIC_ERROR);   // at the end

    EXPECT_EQ(Magic_StreamClose(writing), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_StreamClose(writing), MAGIC_ERROR);
    EXPECT_EQ(Magic_StreamRead(writing, out, 1), MAGIC_ERROR);
    // A closed stream's position is 0, not an error code.
    EXPECT_EQ(Magic_StreamGetPosition(writing), 0u);
    Magic_StreamClose(reading);
    Magic_CloseFile(file);
}
