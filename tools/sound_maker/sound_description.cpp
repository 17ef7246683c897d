/*
 * Turns an XML sound description into 16-bit samples in two steps, reading and synthesis.
 * ReadSoundDescription parses the text and hands the root to ReadSoundElement, which settles the
 * settings of the whole sound first and then reads the voices against them. A fault is recorded in
 * the shared cDescription and ends the reading at once. SynthesiseSound checks nothing itself: it
 * relies on the ranges the reader enforces, such as one or two channels, so a description filled
 * in by other code must keep to them too.
 */
#include "tools/sound_maker/sound_description.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/common/description.h"

namespace {

// Needs `sound.length` already set, since start and end are checked against it.
bool ReadVoice(cDescription& d, const pugi::xml_node& node, const cSoundDescription& sound, cVoiceDescription& voice)
{
    // Any other name is taken as a tone; the caller's CheckNames limits the children to these two.
    voice.noise = std::strcmp(node.name(), "noise") == 0;
    if (voice.noise) {
        if (!d.CheckNames(node, {"start", "length", "level", "attack", "release", "decay", "pan", "smooth", "seed"}, {}))
            return false;
    } else if (!d.CheckNames(node, {"start", "length", "level", "attack", "release", "decay", "pan", "frequency", "to", "wave"},
                             {})) {
        return false;
    }
    int seed = 1;
    // Both kinds share these reads. An attribute of the other kind was refused above, so its
    // optional read finds nothing and the default stays.
    if (!d.NumberIn(node, "start", voice.start, 0.0f, sound.length, false) ||
        !d.Number(node, "length", voice.length, true) || !d.NumberIn(node, "level", voice.level, 0.0f, 1.0f, false) ||
        !d.NumberIn(node, "attack", voice.attack, 0.0f, 3600.0f, false) ||
        !d.NumberIn(node, "release", voice.release, 0.0f, 3600.0f, false) ||
        !d.NumberIn(node, "decay", voice.decay, 0.0f, 3600.0f, false) || !d.NumberIn(node, "pan", voice.pan, -1.0f, 1.0f, false) ||
        !d.NumberIn(node, "smooth", voice.smooth, 0.0f, 0.999f, false) || !d.Whole(node, "seed", seed, false) ||
        !d.NumberIn(node, "frequency", voice.frequency, 1.0f, 20000.0f, false) ||
        !d.NumberIn(node, "to", voice.to, 0.0f, 20000.0f, false))
        return false;
    if (voice.length <= 0.0f)
        return d.Fail(node, "\"length\" must be above 0");
    // The small margin absorbs float rounding in the sum, so a voice meant to end exactly with the
    // sound is accepted.
    if (voice.start + voice.length > sound.length + 1e-4f)
        return d.Fail(node, "the voice ends after the sound's length");
    voice.seed = static_cast<uint32_t>(seed);
    std::string wave = "sine";
    if (!d.Text(node, "wave", wave, false))
        return false;
    static const char* const kWaves[] = {"sine", "square", "triangle", "saw"};
    // -1 marks "no match"; the index found must agree with the cases in Wave.
    voice.wave = -1;
    for (int w = 0; w < 4; ++w)
        if (wave == kWaves[w])
            voice.wave = w;
    if (voice.wave < 0)
        return d.Fail(node, "\"wave\" is none of sine, square, triangle, saw: \"" + wave + "\"");
    return true;
}

// `phase` counts cycles, not radians, and only its fraction matters. The triangle runs from -1 at
// 0 through 0 at 0.25 to 1 at 0.5, then back down.
float Wave(int wave, double phase)
{
    const double p = phase - std::floor(phase);
    switch (wave) {
    case 1:
        return p < 0.5 ? 1.0f : -1.0f;
    case 2:
        return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case 3:
        return static_cast<float>(2.0 * p - 1.0);
    default:
        return static_cast<float>(std::sin(2.0 * M_PI * p));
    }
}

} // namespace

bool ReadSoundElement(cDescription& d, const pugi::xml_node& root, float length, cSoundDescription& sound)
{
    sound = cSoundDescription();
    if (!d.CheckNames(root, {"rate", "channels", "length", "quality"}, {"tone", "noise"}) ||
        !d.Whole(root, "rate", sound.rate, false) || !d.Whole(root, "channels", sound.channels, false) ||
        !d.NumberIn(root, "quality", sound.quality, -0.1f, 1.0f, false))
        return false;
    // A length given by the caller wins, and the element's own attribute is then allowed but not
    // read.
    if (length > 0.0f)
        sound.length = length;
    else if (!d.Number(root, "length", sound.length, true))
        return false;
    if (sound.length <= 0.0f || sound.length > 600.0f)
        return d.Fail(root, "\"length\" must lie above 0 and at most 600 seconds");
    if (sound.rate < 8000 || sound.rate > 48000)
        return d.Fail(root, "\"rate\" must lie in 8000 .. 48000");
    if (sound.channels != 1 && sound.channels != 2)
        return d.Fail(root, "\"channels\" must be 1 or 2");
    for (const pugi::xml_node& node : root.children()) {
        if (node.type() != pugi::node_element)
            continue;
        cVoiceDescription voice;
        if (!ReadVoice(d, node, sound, voice))
            return false;
        sound.voices.push_back(voice);
    }
    if (sound.voices.empty())
        return d.Fail(root, "holds no <tone> and no <noise>");
    return true;
}

bool ReadSoundDescription(const std::string& text, const std::string& file, cSoundDescription& sound,
                          std::string& error)
{
    cDescription d;
    bool read = d.Parse(text, file, {"sound"});
    if (read)
        read = ReadSoundElement(d, d.Root(), 0.0f, sound);
    if (!read)
        error = d.Error();
    return read;
}

std::vector<int16_t> SynthesiseSound(const cSoundDescription& sound)
{
    const size_t frames = static_cast<size_t>(std::lround(static_cast<double>(sound.length) * sound.rate));
    const int channels = sound.channels;
    std::vector<float> mix(frames * channels, 0.0f);
    for (const cVoiceDescription& v : sound.voices) {
        // Start and length round to frames separately and the reader allows a slight overrun, so
        // the count is cut to the frames left. The inner min keeps the unsigned subtraction from
        // wrapping.
        const size_t first = static_cast<size_t>(std::lround(static_cast<double>(v.start) * sound.rate));
        const size_t count = std::min(frames - std::min(first, frames),
                                      static_cast<size_t>(std::lround(static_cast<double>(v.length) * sound.rate)));
        // Equal-power balance: centre keeps the level on both sides.
        const float angle = static_cast<float>((v.pan + 1.0) * M_PI / 4.0);
        // Full left gives about 1.41 and 0, so a loud voice panned hard can reach the clipping
        // below.
        const float gains[2] = {channels == 2 ? std::cos(angle) * std::sqrt(2.0f) : 1.0f,
                                channels == 2 ? std::sin(angle) * std::sqrt(2.0f) : 1.0f};
        double phase = 0.0;
        float filtered = 0.0f;
        // The generator below would stay at 0 forever from a zero state, so seed 0 sounds the same
        // as seed 1.
        uint32_t state = v.seed != 0 ? v.seed : 1;
        for (size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / sound.rate;
            // Attack, release and decay multiply, so they may overlap in a short voice.
            float envelope = v.level;
            if (v.attack > 0.0f && t < v.attack)
                envelope *= static_cast<float>(t / v.attack);
            const double left = v.length - t;
            if (v.release > 0.0f && left < v.release)
                envelope *= static_cast<float>(std::max(0.0, left / v.release));
            if (v.decay > 0.0f)
                envelope *= static_cast<float>(std::exp(-t / v.decay));
            float sample = 0.0f;
            if (v.noise) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // Maps the 32-bit state onto -1..1.
                const float white = static_cast<float>(state) / 2147483648.0f - 1.0f;
                // With `smooth` 0.9 the gain is sqrt(1.9 / 0.1), about 4.36. The reader's limit of
                // 0.999 keeps the divisor above 0.
                filtered = v.smooth * filtered + (1.0f - v.smooth) * white;
                // The low-pass loses level as it smooths; gain it back to about full scale.
                sample = filtered * std::sqrt((1.0f + v.smooth) / (1.0f - v.smooth));
            } else {
                const double target = v.to > 0.0f ? v.to : v.frequency;
                const double frequency = v.frequency + (target - v.frequency) * (t / v.length);
                sample = Wave(v.wave, phase);
                // Summing the phase step by step keeps the wave continuous while the pitch moves.
                // Gliding from 880 to 440 over 1.2 s, the step at 0.6 s is 660 / rate cycles.
                phase += frequency / sound.rate;
            }
            for (int c = 0; c < channels; ++c)
                mix[(first + i) * channels + c] += sample * envelope * gains[c];
        }
    }
    std::vector<int16_t> samples(mix.size());
    // Clamping comes before the conversion, as voices add up without limit and would overflow 16
    // bits. The result spans -32767..32767.
    for (size_t i = 0; i < mix.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767.0f));
    return samples;
}
