// Sound files: the bytes of a "sound" resource (WAV, Ogg Vorbis, or anything named .vag) go
// through cSoundFormatRegistry::CreateReader, then a looped and a plain read as channels do.
#include <algorithm>
#include <cmath>

#include "engine/core/stream.h"
#include "engine/sound/ogg_format_reader.h"
#include "engine/sound/sound_format_reader.h"
#include "engine/sound/wav_format_reader.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/sound_builders.h"

namespace {
constexpr int kBlock = 8192;
constexpr int kReads = 12;
} // namespace

void FuzzSetUp()
{
    // The sound manager's registration, without opening a device.
    GetSoundFormatRegistry()->AddCreator(CreateOggReader);
    GetSoundFormatRegistry()->AddCreator(CreateWavReader);
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace sound_builder;
    const auto tone = [](int channels) {
        return Samples16(2000, channels, [](uint32_t frame, int channel) {
            return static_cast<int16_t>(6000.0 * std::sin(frame * (channel == 0 ? 0.05 : 0.13)));
        });
    };
    // A chain whose second link's setup header libvorbis refuses: vorbisfile loses memory there.
    const auto breakSetup = [](int index, std::string& packet) {
        if (index == 2)
            packet[1] = 'x';
    };
    cFmt mono8;
    mono8.channels = 1;
    mono8.bits = 8;
    return {
        {"stereo16.wav", Wav(cFmt(), Bytes(tone(2)))},
        {"mono8.wav", Wav(mono8, std::string(500, '\x80'))},
        {"list.wav", Riff({FmtChunk(cFmt()), Chunk("LIST", "INFOabc"), Chunk("data", Bytes(tone(2)).substr(0, 400))})},
        {"stereo.ogg", EncodeOgg(tone(2), 2, 22050)},
        {"mono.ogg", EncodeOgg(tone(1), 1, 8000)},
        {"damaged_chain.ogg", EncodeOgg(tone(1), 1, 8000) + EncodeOgg(tone(1), 1, 8000, 0.3f, 2, breakSetup)},
        {"sound.vag", "VAGp\0\0\0\x20"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* stream = new cMemoryStream();
    FillFuzzStream(*stream, data, size);
    std::string reason;
    cSoundFormatReader* reader = GetSoundFormatRegistry()->CreateReader(stream, &reason);
    if (reader == nullptr)
        return 0;
    reader->GetLength();
    const uint32_t frames = reader->GetLengthInFrames();
    std::vector<uint8_t> block(kBlock);
    cSoundReadState looped;
    looped.m_loop = true;
    reader->Rewind(looped);
    reader->SeekToFrame(looped, frames / 2);
    for (int i = 0; i < kReads; ++i)
        reader->Read(looped, block.data(), kBlock);
    cSoundReadState plain;
    reader->Rewind(plain);
    reader->SeekToFrame(plain, std::max<int64_t>(int64_t(frames) - 100, 0));
    for (int i = 0; i < kReads && reader->Read(plain, block.data(), kBlock) > 0; ++i) {
    }
    delete reader;
    return 0;
}
