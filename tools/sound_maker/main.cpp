// curio_sound_maker <sound.xml> <output.wav|output.ogg>
// Synthesises the sound the description gives and writes it as 16-bit WAV, or as Ogg Vorbis for
// an ".ogg" output. The output appears whole or not at all.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/common/file_output.h"
#include "tools/media/sound_encoding.h"
#include "tools/sound_maker/sound_description.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: curio_sound_maker <sound.xml> <output.wav|output.ogg>\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];
    std::string text, error, bytes;
    cSoundDescription sound;
    bool made = ReadWholeFile(input, text, error) && ReadSoundDescription(text, input, sound, error);
    if (made) {
        const std::vector<int16_t> samples = SynthesiseSound(sound);
        if (output.extension() == ".ogg") {
            bytes = sound_builder::EncodeOgg(samples, sound.channels, sound.rate, sound.quality);
            if (bytes.empty()) {
                error = input + ": the Vorbis encoder refuses these settings";
                made = false;
            }
        } else {
            sound_builder::cFmt fmt;
            fmt.channels = static_cast<uint16_t>(sound.channels);
            fmt.rate = static_cast<uint32_t>(sound.rate);
            bytes = sound_builder::Wav(fmt, sound_builder::Bytes(samples));
        }
    }
    if (!made || !WriteWholeFile(output, bytes, error)) {
        std::fprintf(stderr, "curio_sound_maker: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
