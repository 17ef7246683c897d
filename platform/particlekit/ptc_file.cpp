/*
 * Turns the bytes of an effect file into a checked model and back. Reading takes the header, then
 * one length-prefixed record per emitter, each parsed by its own bounded reader and finished by
 * CheckPtcEmitter; writing runs that same check before it produces a byte. Field order lives only
 * in the matching pairs WriteEmitter/ReadEmitter and WriteKey/ReadKey, so the two sides of a pair
 * must change together. Both directions build their result in a local and move it out at the end,
 * so a caller never receives a half-built one.
 */
#include "platform/particlekit/ptc_file.h"

#include <cmath>
#include <cstring>
#include <set>

#include "platform/particlekit/kit_bytes.h"

namespace {

constexpr uint8_t kTag[4] = {'P', 'T', 'C', 'F'};

// Returns false so that a check can refuse and report in one statement. A null `error` drops the
// text, not the refusal.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

bool IsPlainText(const std::string& text)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 names
    // would be refused as control bytes.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    // The limit counts bytes, not characters: 128 two-byte characters make 256 bytes and are
    // refused. Empty text passes, which a type without a texture needs; the emitter name has its
    // own test for that.
    return text.size() <= kPtcMaxText;
}

bool InRange(float v, float low, float high)
{
    return std::isfinite(v) && v >= low && v <= high;
}

// Base and variance are limited separately, so a drawn value may lie outside the limit: base
// 1000000 with variance 1000000 spans 0 to 2000000.
bool CheckRange(const cPtcRange& range, const char* what, std::string* error)
{
    if (!InRange(range.m_base, -kPtcMaxMagnitude, kPtcMaxMagnitude) ||
        !InRange(range.m_variance, 0.0f, kPtcMaxMagnitude))
        return Fail(error, std::string(what) + ": base or variance not finite, out of range or variance below 0");
    return true;
}

// Looks only at the count and the times, which both key types have. Callers check the values
// themselves; colours need no such check, as any 32 bits are a colour.
template <typename tKey>
bool CheckKeyTimes(const std::vector<tKey>& keys, float maxTime, const char* what, std::string* error)
{
    if (keys.empty() || keys.size() > kPtcMaxKeys)
        return Fail(error, std::string(what) + ": 1 to 256 keys");
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!InRange(keys[i].m_time, 0.0f, maxTime))
            return Fail(error, std::string(what) + ": key time not finite or out of range");
        // Equal times are allowed: 0, 500, 500 passes and 500, 400 does not. The first key need
        // not be at 0, nor the last at the maximum.
        if (i > 0 && keys[i].m_time < keys[i - 1].m_time)
            return Fail(error, std::string(what) + ": key times decrease");
    }
    return true;
}

bool CheckType(const cPtcParticleType& type, std::string* error)
{
    if (!IsPlainText(type.m_texture))
        return Fail(error, "texture name longer than 255 bytes or with control bytes");
    if (type.m_columns < 1 || type.m_columns > kPtcMaxFrames || type.m_rows < 1 || type.m_rows > kPtcMaxFrames)
        return Fail(error, "frame grid outside 1..256 x 1..256");
    // Rate times are held to the one-hour limit, not to the emitter's own duration, so a key past
    // the duration is accepted.
    if (!CheckKeyTimes(type.m_rate, static_cast<float>(kPtcMaxDuration), "rate", error))
        return false;
    for (const cPtcKey& key : type.m_rate)
        if (!InRange(key.m_value, 0.0f, kPtcMaxRate))
            return Fail(error, "rate: not finite or outside 0..3000000 per second");
    if (type.m_liveMax < 1 || type.m_liveMax > kPtcMaxLive)
        return Fail(error, "live maximum outside 1..30000");
    // The sum is taken in double because floats near 3600000 are 0.25 apart: base 3600000 with
    // variance 0.1 would round back to the limit and pass. Base minus variance may still be below
    // 0.
    if (!InRange(type.m_life.m_base, 0.0f, static_cast<float>(kPtcMaxDuration)) ||
        !InRange(type.m_life.m_variance, 0.0f, static_cast<float>(kPtcMaxDuration)) ||
        double(type.m_life.m_base) + type.m_life.m_variance > kPtcMaxDuration)
        return Fail(error, "life: base or variance below 0, or base + variance past one hour");
    if (!CheckRange(type.m_direction, "direction", error) || !CheckRange(type.m_speed, "speed", error) ||
        !CheckRange(type.m_accelerationX, "acceleration x", error) ||
        !CheckRange(type.m_accelerationY, "acceleration y", error) || !CheckRange(type.m_spin, "spin", error) ||
        !CheckRange(type.m_startAngle, "start angle", error))
        return false;
    if (!CheckKeyTimes(type.m_size, 1.0f, "size", error))
        return false;
    for (const cPtcKey& key : type.m_size)
        if (!InRange(key.m_value, 0.0f, kPtcMaxMagnitude))
            return Fail(error, "size: not finite or outside 0..1000000");
    return CheckKeyTimes(type.m_colour, 1.0f, "colour", error);
}

// A key is a f32 time, then a f32 value or a u32 colour.
void WriteKey(cKitByteWriter& out, const cPtcKey& key)
{
    out.F32(key.m_time);
    out.F32(key.m_value);
}

void WriteKey(cKitByteWriter& out, const cPtcColourKey& key)
{
    out.F32(key.m_time);
    out.U32(key.m_argb);
}

void ReadKey(cKitByteReader& in, cPtcKey& key)
{
    key.m_time = in.F32();
    key.m_value = in.F32();
}

void ReadKey(cKitByteReader& in, cPtcColourKey& key)
{
    key.m_time = in.F32();
    key.m_argb = in.U32();
}

template <typename tKey>
void WriteKeys(cKitByteWriter& out, const std::vector<tKey>& keys)
{
    // The cast loses nothing, as WritePtcFile has already held the count to 256 keys.
    out.U32(static_cast<uint32_t>(keys.size()));
    for (const tKey& key : keys)
        WriteKey(out, key);
}

// The count is checked against the bytes left before the vector it sizes is made.
template <typename tKey>
bool ReadKeys(cKitByteReader& in, std::vector<tKey>& keys)
{
    const uint32_t count = in.U32();
    // Both kinds of key take 8 bytes, so with 20 bytes left a count of 3 is refused. A larger key
    // would need a new divisor here.
    if (!in.Ok() || count < 1 || count > kPtcMaxKeys || count > in.Left() / 8)
        return false;
    keys.resize(count);
    for (tKey& key : keys)
        ReadKey(in, key);
    return in.Ok();
}

// Checks nothing itself: WritePtcFile must have passed the emitter through CheckPtcEmitter first.
// The fingerprint is left out because it is computed from these very bytes.
void WriteEmitter(cKitByteWriter& out, const cPtcEmitter& emitter)
{
    out.Text(emitter.m_name);
    out.U32(emitter.m_duration);
    out.U32(emitter.m_visibleFrom);
    out.U8(emitter.m_loop ? 1 : 0);
    out.U32(emitter.m_seed);
    out.U8(emitter.m_shape);
    out.F32(emitter.m_shapeWidth);
    out.F32(emitter.m_shapeHeight);
    out.U32(static_cast<uint32_t>(emitter.m_types.size()));
    for (const cPtcParticleType& type : emitter.m_types) {
        out.Text(type.m_texture);
        out.U32(type.m_columns);
        out.U32(type.m_rows);
        out.U8(type.m_intense ? 1 : 0);
        WriteKeys(out, type.m_rate);
        out.U32(type.m_liveMax);
        // This order is part of the format and must match the list in ReadEmitter. All entries are
        // float pairs, so a swap on one side could read back without an error, with the values in
        // the wrong ranges.
        for (const cPtcRange* range : {&type.m_life, &type.m_direction, &type.m_speed, &type.m_accelerationX,
                                       &type.m_accelerationY, &type.m_spin, &type.m_startAngle}) {
            out.F32(range->m_base);
            out.F32(range->m_variance);
        }
        WriteKeys(out, type.m_size);
        WriteKeys(out, type.m_colour);
    }
}

bool ReadEmitter(cKitByteReader& in, cPtcEmitter& emitter, std::string* error)
{
    // Fields are read in runs with one Ok test at the end, which relies on a failed read staying
    // recorded in the reader.
    const auto truncated = [&] { return Fail(error, "emitter record shorter than its fields"); };
    if (!in.Text(emitter.m_name, kPtcMaxText))
        return truncated();
    emitter.m_duration = in.U32();
    emitter.m_visibleFrom = in.U32();
    // Kept as a raw byte until it is tested: converted to bool at once, a 2 would become true and
    // the bad flag would go unnoticed.
    const uint8_t loop = in.U8();
    emitter.m_seed = in.U32();
    const uint8_t shape = in.U8();
    emitter.m_shapeWidth = in.F32();
    emitter.m_shapeHeight = in.F32();
    const uint32_t typeCount = in.U32();
    if (!in.Ok())
        return truncated();
    if (loop > 1)
        return Fail(error, "loop flag neither 0 nor 1");
    // Tested before the cast, so m_shape holds only named shapes. A new shape after the ellipse
    // must raise this bound and the one in CheckPtcEmitter.
    if (shape > PTC_SHAPE_ELLIPSE)
        return Fail(error, "unknown spawn shape");
    emitter.m_loop = loop != 0;
    emitter.m_shape = static_cast<ePtcShape>(shape);
    // The smallest type takes well over 64 bytes.
    if (typeCount < 1 || typeCount > kPtcMaxTypes || typeCount > in.Left() / 64)
        return Fail(error, "type count outside 1..256 or past the record's end");
    emitter.m_types.resize(typeCount);
    for (cPtcParticleType& type : emitter.m_types) {
        if (!in.Text(type.m_texture, kPtcMaxText))
            return truncated();
        type.m_columns = in.U32();
        type.m_rows = in.U32();
        const uint8_t intense = in.U8();
        // Comes before the flag is judged, so a record that ends early is reported as truncated,
        // whatever the failed read returned.
        if (!in.Ok())
            return truncated();
        if (intense > 1)
            return Fail(error, "intense flag neither 0 nor 1");
        type.m_intense = intense != 0;
        if (!ReadKeys(in, type.m_rate))
            return Fail(error, "rate key count outside 1..256 or past the record's end");
        type.m_liveMax = in.U32();
        for (cPtcRange* range : {&type.m_life, &type.m_direction, &type.m_speed, &type.m_accelerationX,
                                 &type.m_accelerationY, &type.m_spin, &type.m_startAngle}) {
            range->m_base = in.F32();
            range->m_variance = in.F32();
        }
        if (!in.Ok())
            return truncated();
        if (!ReadKeys(in, type.m_size))
            return Fail(error, "size key count outside 1..256 or past the record's end");
        if (!ReadKeys(in, type.m_colour))
            return Fail(error, "colour key count outside 1..256 or past the record's end");
    }
    // Up to here only lengths, counts and flags were tested. The values, and an empty name, are
    // refused by the same check the writer uses.
    return CheckPtcEmitter(emitter, error);
}

} // namespace

uint64_t PtcFingerprint(const uint8_t* bytes, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        // The xor must come before the multiplication; the other order is plain FNV-1 and gives
        // other values. The product wraps modulo 2^64, as the hash intends.
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

bool CheckPtcEmitter(const cPtcEmitter& emitter, std::string* error)
{
    // The name goes first because each later message quotes it.
    if (emitter.m_name.empty() || !IsPlainText(emitter.m_name))
        return Fail(error, "emitter name empty, longer than 255 bytes or with control bytes");
    const std::string where = "emitter \"" + emitter.m_name + "\": ";
    std::string detail;
    if (emitter.m_duration < kPtcMinDuration || emitter.m_duration > kPtcMaxDuration)
        return Fail(error, where + "duration outside 10 ms..1 h");
    // The bound is strict: with a duration of 1000, 999 passes and 1000 is refused.
    if (emitter.m_visibleFrom >= emitter.m_duration)
        return Fail(error, where + "visible-from not below the duration");
    if (emitter.m_shape > PTC_SHAPE_ELLIPSE)
        return Fail(error, where + "unknown spawn shape");
    // The extents are checked for each shape, the point included.
    if (!InRange(emitter.m_shapeWidth, 0.0f, kPtcMaxMagnitude) || !InRange(emitter.m_shapeHeight, 0.0f, kPtcMaxMagnitude))
        return Fail(error, where + "spawn shape size not finite or outside 0..1000000");
    if (emitter.m_types.empty() || emitter.m_types.size() > kPtcMaxTypes)
        return Fail(error, where + "1 to 256 particle types");
    uint32_t live = 0;
    for (size_t i = 0; i < emitter.m_types.size(); ++i) {
        if (!CheckType(emitter.m_types[i], &detail))
            return Fail(error, where + "type " + std::to_string(i) + ": " + detail);
        live += emitter.m_types[i].m_liveMax;   // each at most 30000, at most 256 of them: no overflow
    }
    // Types that pass alone can fail together: 20000 and 15000 add up to 35000.
    if (live > kPtcMaxLive)
        return Fail(error, where + "live maxima add up to more than 30000");
    return true;
}

bool ReadPtcFile(const uint8_t* bytes, size_t size, cPtcFile& file, std::string* error)
{
    // Emptied before the first test, so every refusal below leaves the caller with an empty file.
    file.m_emitters.clear();
    cKitByteReader in(bytes, size);
    uint8_t tag[4] = {};
    in.Bytes(tag, 4);
    const uint32_t version = in.U32();
    const uint32_t count = in.U32();
    if (!in.Ok())
        return Fail(error, "shorter than the ptc header");
    if (std::memcmp(tag, kTag, 4) != 0)
        return Fail(error, "not a ptc file");
    if (version != kPtcVersion)
        return Fail(error, "ptc version " + std::to_string(version) + " (this kit reads 1)");
    // Each emitter takes at least the 4 bytes of its record size, so with 10 bytes left at most 2
    // can follow. This must precede the resize, or a few bytes could ask for billions of emitters.
    // A count of 0 is accepted.
    if (count > in.Left() / 4)
        return Fail(error, "emitter count past the end of the file");
    cPtcFile read;
    read.m_emitters.resize(count);
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t recordSize = in.U32();
        if (!in.Ok() || recordSize > in.Left())
            return Fail(error, "emitter " + std::to_string(i) + ": record size past the end of the file");
        const uint8_t* record = bytes + in.Offset();
        // The record gets its own reader, so a wrong field cannot run on into the next emitter.
        cKitByteReader recordIn(record, recordSize);
        cPtcEmitter& emitter = read.m_emitters[i];
        if (!ReadEmitter(recordIn, emitter, error))
            return false;
        // A record must be used up exactly; extra bytes at its end are refused, not skipped.
        if (recordIn.Left() != 0)
            return Fail(error, "emitter \"" + emitter.m_name + "\": bytes left in its record");
        // Names are compared byte by byte, so "Fire" and "fire" count as two.
        if (!names.insert(emitter.m_name).second)
            return Fail(error, "two emitters named \"" + emitter.m_name + "\"");
        // Covers the record without its size field but with the name, so a rename changes the
        // fingerprint too.
        emitter.m_fingerprint = PtcFingerprint(record, recordSize);
        // `recordIn` moved only its own position; `in` still stands at the start of the record.
        in.Skip(recordSize);
    }
    if (in.Left() != 0)
        return Fail(error, "bytes after the last emitter");
    file = std::move(read);
    return true;
}

bool WritePtcFile(const cPtcFile& file, std::vector<uint8_t>& bytes, std::string* error)
{
    std::set<std::string> names;
    // All emitters are checked before any output is made, and `bytes` keeps its old content on a
    // refusal.
    for (const cPtcEmitter& emitter : file.m_emitters) {
        if (!CheckPtcEmitter(emitter, error))
            return false;
        if (!names.insert(emitter.m_name).second)
            return Fail(error, "two emitters named \"" + emitter.m_name + "\"");
    }
    std::vector<uint8_t> out;
    cKitByteWriter writer(out);
    // The tag and the records go straight into `out` between calls to the writer, which relies on
    // the writer appending to that same vector.
    out.insert(out.end(), kTag, kTag + 4);
    writer.U32(kPtcVersion);
    writer.U32(static_cast<uint32_t>(file.m_emitters.size()));
    for (const cPtcEmitter& emitter : file.m_emitters) {
        // Built apart because the size has to be written ahead of the record.
        std::vector<uint8_t> record;
        cKitByteWriter recordOut(record);
        WriteEmitter(recordOut, emitter);
        writer.U32(static_cast<uint32_t>(record.size()));
        out.insert(out.end(), record.begin(), record.end());
    }
    bytes = std::move(out);
    return true;
}
