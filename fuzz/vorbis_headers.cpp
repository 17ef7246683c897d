// Movie sound set-up: the bytes are an audio track's codec private, the three Vorbis header
// packets in Xiph lacing, split and given to libvorbis and the converter as a movie cursor does.

#include <vector>

#include "engine/video/webm_segment.h"
#include "engine/video/webm_vorbis_audio_data.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/webm_builders.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace webm_builder;
    const cVorbisCoded mono = EncodeVorbis(Tone(0.1, 1, 22050), 1, 22050);
    const cVorbisCoded stereo = EncodeVorbis(Tone(0.1, 2, 44100), 2, 44100);
    std::vector<std::string> nine = mono.headers;
    nine[0][11] = 9;
    return {
        {"mono", XiphLace(mono.headers)},
        {"stereo", XiphLace(stereo.headers)},
        {"nine_channels", XiphLace(nine)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cVorbisHeaderPackets packets;
    SplitVorbisHeaders(data, size, packets);
    cWebmTrack track;
    track.type = cWebmTrack::kAudio;
    track.codecPrivate.assign(data, data + size);
    WebmMemoryReader reader;
    WebmVorbisAudioData audio(track, reader);
    if (audio.IsOk()) {
        uint8_t buffer[4096];
        audio.Read(buffer, sizeof buffer);
    }
    return 0;
}
