#pragma once
// Sound descriptions: voices (tones and noise, each with its envelope) mixed into one sound,
// written as WAV (16-bit PCM) or Ogg Vorbis.
//
//   <sound rate="22050" channels="1" length="1.5" quality="0.4">
//     <tone start="0" length="1.2" frequency="880" to="440" wave="sine" level="0.5"
//           attack="0.01" release="0.3" decay="0.4" pan="0"/>
//     <noise start="0" length="1.5" level="0.2" smooth="0.9" seed="7" attack="0.1" release="0.5"/>
//   </sound>
//
// Times are seconds. A voice rises linearly over `attack`, falls linearly to silence over
// `release` at its end and, with `decay`, falls away exponentially with that time constant. A
// tone glides from `frequency` to `to` (Hz) over its length; `wave` is sine, square, triangle or
// saw. Noise is white, smoothed by a one-pole low-pass of `smooth` (0..0.999). `pan` -1..1 sets
// the balance of a stereo sound. The mix is clipped to full scale.

#include <cstdint>
#include <string>
#include <vector>

struct cVoiceDescription {
    bool noise = false;
    float start = 0.0f, length = 0.0f;
    float level = 0.5f;
    float attack = 0.0f, release = 0.0f, decay = 0.0f;
    float pan = 0.0f;
    // Tones.
    float frequency = 440.0f, to = 0.0f; // `to` 0: no glide
    int wave = 0;                         // 0 sine, 1 square, 2 triangle, 3 saw
    // Noise.
    float smooth = 0.0f;
    uint32_t seed = 1;
};

struct cSoundDescription {
    int rate = 22050;
    int channels = 1;
    float length = 0.0f;
    float quality = 0.4f;
    std::vector<cVoiceDescription> voices;
};

// False with "<file>:<line>: <why>" in `error` on a syntax error, an unknown element or
// attribute, a malformed value, a negative or zero length, a rate outside 8000..48000, other
// than 1 or 2 channels, or a voice that starts or ends outside the sound.
bool ReadSoundDescription(const std::string& text, const std::string& file, cSoundDescription& sound,
                          std::string& error);

class cDescription;
namespace pugi {
class xml_node;
}
// The voices of a <sound> element into `sound` (rate, channels, quality and voices); its length
// is `length` when that is above 0 (a movie's sound lasts as long as the movie), else the
// element's own. False with the fault recorded in `d`.
bool ReadSoundElement(cDescription& d, const pugi::xml_node& node, float length, cSoundDescription& sound);

// Interleaved 16-bit samples of the mix: length x rate frames.
std::vector<int16_t> SynthesiseSound(const cSoundDescription& sound);
