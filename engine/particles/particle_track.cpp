/*
 * Evaluates the key curves that change emitters and their particles over time. Each pair of
 * parameter and mode becomes its own cTrack class, so time source, sampling and target field are
 * settled at compile time, and the factory maps run-time numbers to these classes. Apply samples
 * at the emitter's time, fires keys as events, or passes on to ApplyToParticles for particle ages;
 * the result is added to a field or replaces it. Read and ReadAuthoring turn two stored layouts
 * into the same key arrays. The factory's constructor also fills the shared random table that
 * stored blends read.
 */
#include "engine/particles/particle_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/core/stream.h"
#include "engine/particles/emitter_state.h"

namespace {

float g_randomTable[kParticleRandomCount] = {};

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMergedTimeTolerance = 0.00001f;

// ---- values -----------------------------------------------------------------------------------

inline float ValueOf(const cScalarKey& key) { return key.value; }
inline const cVector3& ValueOf(const cVectorKey& key) { return key.value; }
inline const cParticleColor& ValueOf(const cColorKey& key) { return key.value; }

// This form gives exactly a at 0 and exactly b at 1 for finite values, which a + f * (b - a) need
// not do.
inline float Blend(float a, float b, float f) { return (1.0f - f) * a + f * b; }

inline cVector3 Blend(const cVector3& a, const cVector3& b, float f)
{
    return {Blend(a.x, b.x, f), Blend(a.y, b.y, f), Blend(a.z, b.z, f)};
}

// 0..1; NaN gives 0, so packing never converts a value outside the byte's range.
inline float Unit(float c) { return c >= 0.0f ? (c <= 1.0f ? c : 1.0f) : 0.0f; }

// byte / 255 for every byte: unpacking without a division.
struct cByteUnits {
    float value[256];
    cByteUnits()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = static_cast<float>(i) / 255.0f;
    }
};
const cByteUnits g_byteUnits;

// A channel packed to its byte (x 255, truncated) and unpacked (/ 255).
inline float Quantised(float c) { return g_byteUnits.value[static_cast<uint32_t>(Unit(c) * 255.0f) & 0xFF]; }

// Blended colours carry 8 bits per channel, as packed to ARGB and unpacked.
inline __attribute__((always_inline)) cParticleColor Blend(const cParticleColor& a, const cParticleColor& b, float f)
{
    // Halfway between 0 and 1 a channel is 0.5, which becomes 127.5, is truncated to 127 and comes
    // back as about 0.498. Colours taken straight from a single key skip this and keep their full
    // precision.
    return {Quantised(Blend(a.red, b.red, f)), Quantised(Blend(a.green, b.green, f)), Quantised(Blend(a.blue, b.blue, f)),
            Quantised(Blend(a.alpha, b.alpha, f))};
}

// The first key whose time is greater than t; the count when none is. Whatever the key order,
// the key before the result (if any) is not after t and the result (if any) is after it.
template <class tKey>
inline size_t FirstAfter(const tKey* keys, size_t n, float t)
{
    // With times 0, 1, 1, 2 and t at 1 the search ends at 3, so the last of several keys sharing a
    // time starts the next span. A NaN t fails each comparison and ends at n, which the curve
    // functions treat as past the end.
    size_t low = 0, high = n;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (keys[middle].time > t)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// One curve at t; at least one key.
template <class tKey>
inline auto OneCurve(const tKey* keys, size_t n, float t)
{
    using tValue = std::decay_t<decltype(ValueOf(keys[0]))>;
    if (n == 1)
        return tValue(ValueOf(keys[0]));
    // Outside the keys the curve holds its end values; it is not extrapolated.
    const size_t k = FirstAfter(keys, n, t);
    if (k == n)
        return tValue(ValueOf(keys[n - 1]));
    if (k == 0)
        return tValue(ValueOf(keys[0]));
    // Here keys[k - 1].time <= t < keys[k].time, so the divisor is above zero even for unsorted or
    // duplicate times. Keys of value 10 at time 0 and 30 at time 2 give f = 0.25 and a value of 15
    // at t = 0.5.
    const float f = (t - keys[k - 1].time) / (keys[k].time - keys[k - 1].time);
    return tValue(Blend(ValueOf(keys[k - 1]), ValueOf(keys[k]), f));
}

// Two curves (keys in pairs of equal times) at t, blended by c; at least two keys.
template <class tKey>
inline auto TwoCurves(const tKey* keys, size_t n, float t, float c)
{
    using tValue = std::decay_t<decltype(ValueOf(keys[0]))>;
    // A single pair is constant over time, so t is not looked at.
    if (n == 2)
        return tValue(Blend(ValueOf(keys[0]), ValueOf(keys[1]), c));
    const size_t k = FirstAfter(keys, n, t);
    // Catches k == n - 1 as well as n, since keys[k + 1] is read further down. The check for k <=
    // 1 does the same for keys[k - 2].
    if (k + 1 >= n)
        return tValue(Blend(ValueOf(keys[n - 2]), ValueOf(keys[n - 1]), c));
    if (k <= 1)
        return tValue(Blend(ValueOf(keys[0]), ValueOf(keys[1]), c));
    const float f = (t - keys[k - 1].time) / (keys[k].time - keys[k - 1].time);
    // Keys k - 2 and k belong to the first curve, k - 1 and k + 1 to the second. With pairs at
    // times 0 and 1 and t = 0.5, k is 2 and f is 0.5, so each curve is sampled halfway before c
    // mixes them: 0 gives the first curve, 1 the second.
    const tValue a = Blend(ValueOf(keys[k - 2]), ValueOf(keys[k]), f);
    const tValue b = Blend(ValueOf(keys[k - 1]), ValueOf(keys[k + 1]), f);
    return tValue(Blend(a, b, c));
}

// The same slot and serial find the same number on each update, so a particle keeps its place
// between the two curves, where a fresh draw would move it each time. The sum is unsigned, so it
// wraps on overflow and the index stays inside the table.
inline float StoredRandom(int32_t slot, uint32_t serial)
{
    return g_randomTable[(static_cast<uint32_t>(slot) + serial) % kParticleRandomCount];
}

// ---- parameters -------------------------------------------------------------------------------

template <int32_t P>
using tKeyOf = std::conditional_t<TrackKeyKind(P) == eTrackKeyKind::kScalar, cScalarKey,
                                  std::conditional_t<TrackKeyKind(P) == eTrackKeyKind::kVector, cVectorKey, cColorKey>>;

// The add rule of the parameters that accumulate into a record field.
template <int32_t P, class tValue>
inline void AddTo(cEmitterParticle& record, const tValue& v)
{
    // Only the branch for P is instantiated, which lets scalar and vector parameters share one
    // function. A parameter without a branch adds nothing; colour is assigned by the callers
    // instead.
    if constexpr (P == kParamOffset)
        record.offset += v;
    else if constexpr (P == kParamVelocity)
        record.velocity += v;
    else if constexpr (P == kParamAcceleration)
        record.acceleration += v;
    else if constexpr (P == kParamRotation)
        record.rotation += v;
    else if constexpr (P == kParamSpin)
        record.spin += v;
    else if constexpr (P == kParamSpinAcceleration)
        record.spinAcceleration += v;
    else if constexpr (P == kParamAccelerationScale)
        record.accelerationScale += v;
    else if constexpr (P == kParamSize)
        record.size += v;
    else if constexpr (P == kParamOffsetX)
        record.offset.x += v;
    else if constexpr (P == kParamOffsetY)
        record.offset.y += v;
    else if constexpr (P == kParamOffsetZ)
        record.offset.z += v;
    else if constexpr (P == kParamVelocityX)
        record.velocity.x += v;
    else if constexpr (P == kParamVelocityY)
        record.velocity.y += v;
    else if constexpr (P == kParamVelocityZ)
        record.velocity.z += v;
    else if constexpr (P == kParamAccelerationX)
        record.acceleration.x += v;
    else if constexpr (P == kParamAccelerationY)
        record.acceleration.y += v;
    else if constexpr (P == kParamAccelerationZ)
        record.acceleration.z += v;
}

// These steer emission through the accumulator, the emitter record's life and the spawn box, so
// the particle pass has nothing to write for them.
constexpr bool IsEmitterOnly(int32_t parameter)
{
    return parameter == kParamEmissionRate || parameter == kParamLife || parameter == kParamSpawnBox;
}

// A value of an emitter-time (event = false) or event mode written into the state.
template <int32_t P, bool kEvent, class tValue>
inline void WriteEmitter(cEmitterState& state, const tValue& v)
{
    // A curve value is a rate and is scaled by the step, while an event value is an amount: 30
    // with a step of 0.1 adds 3 as a rate but 30 as an event.
    if constexpr (P == kParamEmissionRate) {
        // Non-finite amounts add nothing: spawning truncates the accumulator.
        const float sum = state.m_spawnAccumulator + (kEvent ? v : v * state.m_step);
        if (std::isfinite(sum))
            state.m_spawnAccumulator = sum;
    } else if constexpr (P == kParamLife) {
        state.m_emitter.life = v;
    } else if constexpr (P == kParamSpawnBox) {
        // The sign of an extent is dropped, so a negative one gives the same box as a positive
        // one.
        state.m_boxHalfExtents = {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
        state.m_boxSpawning = 1;
    } else if constexpr (P == kParamColor) {
        // Colour and life are replaced, so the last track applied wins; the fields behind AddTo
        // sum the contributions of their tracks.
        state.m_emitter.color = v;
    } else {
        AddTo<P>(state.m_emitter, v);
    }
}

// ---- the classes --------------------------------------------------------------------------------

template <int32_t P, int32_t M>
class cTrack final : public cKeyTrack<tKeyOf<P>> {
public:
    using cKeyTrack<tKeyOf<P>>::cKeyTrack;

    void Apply(cEmitterState& state) const override
    {
        // The mode packs two choices. M / 3 is the time source: 0 emitter time, 1 events, 2
        // particle age. M % 3 is the sampling: 0 one curve, 1 two curves with a stored blend, 2
        // two curves with a fresh blend. Mode 7 is thus particle age with a stored blend.
        constexpr int32_t kSource = M / 3;
        constexpr int32_t kSampling = M % 3;
        // Unsuitable keys make the track do nothing, which gives the curve functions the key
        // counts they rely on.
        if (!this->KeysSuitMode())
            return;
        const auto* keys = this->m_keys.data();
        const size_t n = this->m_keys.size();
        if constexpr (kSource == 0) {
            if constexpr (kSampling == 0) {
                WriteEmitter<P, false>(state, OneCurve(keys, n, state.m_time));
            } else {
                // The emitter record's serial is 0.
                const float c = kSampling == 1 ? StoredRandom(this->m_randomSlot, 0) : RandomUnit();
                WriteEmitter<P, false>(state, TwoCurves(keys, n, state.m_time, c));
            }
        } else if constexpr (kSource == 1) {
            // The window (time - step, time]: only its first key counts.
            const size_t k = FirstAfter(keys, n, state.m_time - state.m_step);
            if (k == n || keys[k].time > state.m_time)
                return;
            if constexpr (kSampling == 0) {
                WriteEmitter<P, true>(state, ValueOf(keys[k]));
            } else {
                // The two keys of a pair share a time, so the first key found holds the first
                // curve's value and the one after it the second's.
                if (k + 1 >= n)
                    return;
                const float c = kSampling == 1 ? StoredRandom(this->m_randomSlot, 0) : RandomUnit();
                WriteEmitter<P, true>(state, Blend(ValueOf(keys[k]), ValueOf(keys[k + 1]), c));
            }
        } else {
            ApplyToParticles(state.m_particles.data(), state.m_particles.data() + state.m_particles.size(), nullptr);
        }
    }

    // When given, ages must hold one entry for each record from first to end, used in place of age
    // / life. The pointer steps along with the records, including skipped ones, so the two stay
    // matched.
    void ApplyToParticles(cEmitterParticle* first, cEmitterParticle* end, const float* ages) const override
    {
        constexpr int32_t kSampling = M % 3;
        if constexpr (M < 6) {
            (void)first;
            (void)end;
            (void)ages;
        } else {
            if (!this->KeysSuitMode())
                return;
            const auto* keys = this->m_keys.data();
            const size_t n = this->m_keys.size();
            const int32_t choice = this->m_choiceIndex;
            for (cEmitterParticle* p = first; p != end; ++p, ages = ages != nullptr ? ages + 1 : nullptr) {
                // Written as a negation so that a NaN life is skipped too; the test also keeps the
                // division by life below defined. A particle follows only the track whose choice
                // index it carries for this parameter.
                if (!(p->life > 0.0f) || p->choice[P] != choice)
                    continue;
                if constexpr (IsEmitterOnly(P)) {
                    // Nothing to write into a particle; a fresh sampling still draws for it.
                    if constexpr (kSampling == 2)
                        RandomUnit();
                } else {
                    // Key times of particle tracks are therefore fractions of a lifetime: an age
                    // of 1.5 in a life of 3 samples the curve at 0.5.
                    const float t = ages != nullptr ? *ages : p->age / p->life;
                    if constexpr (kSampling == 0) {
                        const auto v = OneCurve(keys, n, t);
                        if constexpr (P == kParamColor)
                            p->color = v;
                        else
                            AddTo<P>(*p, v);
                    } else {
                        const float c = kSampling == 1 ? StoredRandom(this->m_randomSlot, p->serial) : RandomUnit();
                        const auto v = TwoCurves(keys, n, t, c);
                        if constexpr (P == kParamColor)
                            p->color = v;
                        else
                            AddTo<P>(*p, v);
                    }
                }
            }
        }
    }
};

template <int32_t P, int32_t M>
std::unique_ptr<cParticleTrack> MakeTrack(bool choice)
{
    // Parameter and mode are passed again as run-time values because KeysSuitMode and
    // ReadAuthoring, outside the template, read them from members.
    return std::make_unique<cTrack<P, M>>(P, M, choice);
}

// Flattens the two-dimensional table into one index: 0 to kTrackModeCount - 1 are the modes of
// parameter 0, the next run those of parameter 1, and so on. A new parameter or mode is registered
// by raising its count.
template <size_t... I>
void RegisterAllPairs(std::map<int32_t, std::map<int32_t, tParticleTrackCreator>>& creators, std::index_sequence<I...>)
{
    ((creators[static_cast<int32_t>(I % kTrackModeCount)][static_cast<int32_t>(I / kTrackModeCount)] =
          &MakeTrack<static_cast<int32_t>(I / kTrackModeCount), static_cast<int32_t>(I % kTrackModeCount)>),
     ...);
}

// ---- key blocks ---------------------------------------------------------------------------------

template <class tKey>
constexpr uint32_t kKeyFloats = std::is_same_v<tKey, cScalarKey> ? 2 : std::is_same_v<tKey, cVectorKey> ? 4 : 5;

// File order: time first; a colour is alpha, red, green, blue.
inline void Decode(cScalarKey& key, const float* f)
{
    key.time = f[0];
    key.value = f[1];
}
inline void Decode(cVectorKey& key, const float* f)
{
    key.time = f[0];
    key.value = {f[1], f[2], f[3]};
}
inline void Decode(cColorKey& key, const float* f)
{
    key.time = f[0];
    // The colour holds alpha last, so the file's second float moves to the end.
    key.value = {f[2], f[3], f[4], f[1]};
}
inline void Encode(const cScalarKey& key, float* f)
{
    f[0] = key.time;
    f[1] = key.value;
}
inline void Encode(const cVectorKey& key, float* f)
{
    f[0] = key.time;
    f[1] = key.value.x;
    f[2] = key.value.y;
    f[3] = key.value.z;
}
inline void Encode(const cColorKey& key, float* f)
{
    f[0] = key.time;
    f[1] = key.value.alpha;
    f[2] = key.value.red;
    f[3] = key.value.green;
    f[4] = key.value.blue;
}

// `count` little-endian 32-bit words; false when they do not fit in the bytes left.
bool ReadWords(cStream& stream, uint32_t count, std::vector<uint32_t>& words)
{
    // Dividing the bytes left, instead of multiplying the count, cannot overflow, and it bounds
    // the allocation below by what the stream really holds.
    if (count > stream.BytesLeft() / 4)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
    if (stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
        return false;
    words.resize(count);
    // Building words by shifts gives the same result on any host byte order: the bytes 00 00 80 3F
    // become 0x3F800000, which is 1.0 as a float.
    for (uint32_t i = 0; i < count; ++i)
        words[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                   uint32_t(bytes[4 * i + 3]) << 24;
    return true;
}

inline float FloatOf(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

// A u32 count and that many records of `floats` finite floats; false when they lie past the
// end or a value is not finite.
bool ReadFloatRecords(cStream& stream, uint32_t floats, std::vector<float>& values, uint32_t& count)
{
    count = 0;
    values.clear();
    // This limit also keeps count * floats below from overflowing 32 bits.
    if (!cStream::ReadUInt32(stream, count) || count > stream.BytesLeft() / (4 * floats))
        return false;
    std::vector<uint32_t> words;
    if (!ReadWords(stream, count * floats, words))
        return false;
    values.resize(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        values[i] = FloatOf(words[i]);
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

// One authoring component curve's value at t (0 without keys).
float ComponentValue(const std::vector<cScalarKey>& curve, float t)
{
    return curve.empty() ? 0.0f : OneCurve(curve.data(), curve.size(), t);
}

// Sampling curves of extreme keys can overflow; such keys are refused like non-finite ones read.
bool AllFinite(const std::vector<cVectorKey>& keys)
{
    for (const cVectorKey& key : keys)
        if (!std::isfinite(key.value.x) || !std::isfinite(key.value.y) || !std::isfinite(key.value.z))
            return false;
    return true;
}

} // namespace

// The entries read as zero until a cParticleTrackFactory has been constructed.
const float* ParticleRandomTable()
{
    return g_randomTable;
}

bool cParticleTrack::KeysSuitMode() const
{
    const uint32_t n = GetKeyCount();
    // Two-curve modes need whole pairs: 2 or 4 keys suit them, 3 do not.
    return m_mode % 3 == 0 ? n >= 1 : n >= 2 && n % 2 == 0;
}

// Keys are kept in stored order and are not checked against the mode here; KeysSuitMode does that
// whenever the track is applied.
template <class tKey>
bool cKeyTrack<tKey>::Read(cStream& stream)
{
    std::vector<float> values;
    uint32_t count = 0;
    const bool ok = ReadFloatRecords(stream, kKeyFloats<tKey>, values, count);
    m_keys.resize(values.size() / kKeyFloats<tKey>);
    for (size_t i = 0; i < m_keys.size(); ++i)
        Decode(m_keys[i], &values[i * kKeyFloats<tKey>]);
    return ok;
}

template <class tKey>
void cKeyTrack<tKey>::Write(cStream& stream) const
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_keys.size()));
    // Sized for the largest record, a colour's time and four channels.
    float f[5];
    for (const tKey& key : m_keys) {
        Encode(key, f);
        for (uint32_t i = 0; i < kKeyFloats<tKey>; ++i) {
            uint32_t word;
            std::memcpy(&word, &f[i], 4);
            WriteUInt32Swapped(stream, word);
        }
    }
}

template <>
bool cKeyTrack<cScalarKey>::ReadAuthoring(cStream& stream)
{
    const bool ok = Read(stream);
    // Authoring data gives these angles in degrees, and the rest of the code takes them as stored,
    // so the conversion happens once, here. Plain Read leaves them alone.
    if (m_parameter == kParamRotation || m_parameter == kParamSpin || m_parameter == kParamSpinAcceleration)
        for (cScalarKey& key : m_keys)
            key.value *= kDegreesToRadians;
    return ok;
}

template <>
bool cKeyTrack<cColorKey>::ReadAuthoring(cStream& stream)
{
    m_keys.clear();
    uint32_t count = 0;
    std::vector<uint32_t> words;
    // A key is 8 bytes, a float time and a packed ARGB word, so the limit also keeps count * 2 in
    // range.
    if (!cStream::ReadUInt32(stream, count) || count > stream.BytesLeft() / 8 || !ReadWords(stream, count * 2, words))
        return false;
    m_keys.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const float time = FloatOf(words[2 * i]);
        const uint32_t argb = words[2 * i + 1];
        if (!std::isfinite(time)) {
            // Drops the bad key and the unread ones after it, keeping the keys already decoded.
            m_keys.resize(i);
            return false;
        }
        m_keys[i].time = time;
        // For example, 0x80FF0000 gives red 1, green and blue 0 and alpha 128 / 255, about 0.502.
        m_keys[i].value = {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((argb >> 8) & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f,
                           static_cast<float>(argb >> 24) / 255.0f};
    }
    return true;
}

// A cVectorKey has one time for all three components, while the authoring curves each have their
// own. The curves are therefore resampled at the union of their times.
template <>
bool cKeyTrack<cVectorKey>::ReadAuthoring(cStream& stream)
{
    m_keys.clear();
    // One scalar curve per component, x, y, z.
    std::vector<cScalarKey> curves[3];
    std::vector<float> times;
    for (std::vector<cScalarKey>& curve : curves) {
        std::vector<float> values;
        uint32_t count = 0;
        if (!ReadFloatRecords(stream, 2, values, count))
            return false;
        curve.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            curve[i] = {values[2 * i], values[2 * i + 1]};
            times.push_back(curve[i].time);
        }
    }
    // Near-equal times can only be found as neighbours, hence the sort. Each time is compared with
    // the last one kept: 0, 0.5, 0.500004 and 1 merge to 0, 0.5 and 1.
    std::sort(times.begin(), times.end());
    std::vector<float> merged;
    for (float t : times)
        if (merged.empty() || std::fabs(t - merged.back()) >= kMergedTimeTolerance)
            merged.push_back(t);
    if (m_mode == 0 || m_mode == 6) {
        // With x keys of 0 at time 0 and 4 at time 2, one y key of 5 at time 1 and no z keys, the
        // result is (0, 5, 0), (2, 5, 0) and (4, 5, 0) at times 0, 1 and 2.
        for (float t : merged)
            m_keys.push_back({t, {ComponentValue(curves[0], t), ComponentValue(curves[1], t), ComponentValue(curves[2], t)}});
        return AllFinite(m_keys);
    }
    // Two-curve modes: even keys form each component's first curve, odd keys its second.
    std::vector<cScalarKey> halves[2][3];
    // Sorting by position takes the pairs apart: keys 0 and 2 go to the first curve, 1 and 3 to
    // the second.
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < curves[c].size(); ++i)
            halves[i % 2][c].push_back(curves[c][i]);
    // Each time yields two keys, first curve then second, which is the pair order TwoCurves
    // expects and keeps the count even.
    for (float t : merged)
        for (const auto& half : halves)
            m_keys.push_back({t, {ComponentValue(half[0], t), ComponentValue(half[1], t), ComponentValue(half[2], t)}});
    return AllFinite(m_keys);
}

template <class tKey>
float cKeyTrack<tKey>::GetDuration() const
{
    if (m_keys.empty())
        return 0.0f;
    // Starts from the first key instead of 0, so times that are all negative give their own
    // maximum. The full scan is needed because key order is not guaranteed.
    float duration = m_keys[0].time;
    for (const tKey& key : m_keys)
        duration = std::max(duration, key.time);
    return duration;
}

// The member bodies are defined in this file, so these lines emit them for other files to link to.
// The ReadAuthoring specialisations have to stay above them.
template class cKeyTrack<cScalarKey>;
template class cKeyTrack<cVectorKey>;
template class cKeyTrack<cColorKey>;

cParticleTrackFactory::cParticleTrackFactory()
{
    RegisterAllPairs(m_creators, std::make_index_sequence<size_t(kParameterCount) * size_t(kTrackModeCount)>{});
    // The table is shared by all tracks, so constructing another factory redraws it and changes
    // the stored blends of tracks already made.
    for (float& value : g_randomTable)
        value = RandomUnit();
}

// The map is keyed by mode first and parameter second, the reverse of cTrack's template order. An
// unregistered pair gives null, which the caller has to check for.
std::unique_ptr<cParticleTrack> cParticleTrackFactory::CreateTrack(int32_t mode, int32_t parameter, bool choice) const
{
    auto byMode = m_creators.find(mode);
    if (byMode == m_creators.end())
        return nullptr;
    auto byParameter = byMode->second.find(parameter);
    if (byParameter == byMode->second.end())
        return nullptr;
    return byParameter->second(choice);
}
