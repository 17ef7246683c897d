#pragma once
// Sound files written from their formats: RIFF/WAVE bytes from the chunk tables, and Ogg Vorbis
// through libvorbisenc. The sound maker writes the demo's sounds with these; the sound tests,
// fuzz seeds and benchmarks build their files with them too.

#include <vorbis/vorbisenc.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sound_builder {

// One chunk: id, u32 size, body, and the pad byte after an odd-sized body.
std::string Chunk(const char* id, const std::string& body, bool pad = true);

struct cFmt {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    // 0: derived from the fields above, as a correct file stores them.
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    // Bytes after the 16 of PCM (an 18-byte chunk holds an extra-size word).
    std::string extra;
};

std::string FmtChunk(const cFmt& fmt);

// "RIFF", the size of what follows, "WAVE", the chunks.
std::string Riff(const std::vector<std::string>& chunks);

std::string Wav(const cFmt& fmt, const std::string& pcm);

// Interleaved 16-bit samples: sample(frame, channel).
std::vector<int16_t> Samples16(uint32_t frames, int channels, const std::function<int16_t(uint32_t, int)>& sample);

// Little-endian bytes of the samples.
std::string Bytes(const std::vector<int16_t>& samples);

// Vorbis packets of `frames` frames of sample(frame, channel) in -1..1, through libvorbisenc
// (variable bit rate at `quality`, -0.1..1): the three header packets to `header`, then every
// audio packet in order to `packet`. False when the encoder refuses the settings.
bool EncodeVorbisPackets(size_t frames, int channels, int rate, float quality,
                         const std::function<float(size_t, int)>& sample,
                         const std::function<void(ogg_packet&)>& header,
                         const std::function<void(ogg_packet&)>& packet);

// Changes header packet `index` (0 identification, 1 comment, 2 setup) before it is paged.
using tHeaderEdit = std::function<void(int index, std::string& packet)>;

// Ogg Vorbis of interleaved 16-bit samples (variable bit rate at `quality`, -0.1..1), one
// logical stream of that serial number; pages carry valid checksums even over edited headers.
// Empty when the encoder refuses the settings.
std::string EncodeOgg(const std::vector<int16_t>& samples, int channels, int rate, float quality = 0.3f,
                      uint32_t serial = 1, const tHeaderEdit& editHeader = {});

} // namespace sound_builder
