// The sound maker's descriptions: read, then synthesised when the sound is short enough to make
// quickly (a description may ask for ten minutes).
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/sound_maker/sound_description.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"chime.xml", "<sound rate=\"22050\" channels=\"1\" length=\"0.5\"><tone start=\"0\" length=\"0.5\" "
                      "frequency=\"880\" to=\"440\" wave=\"triangle\" level=\"0.3\" attack=\"0.01\" decay=\"0.2\" "
                      "release=\"0.1\"/></sound>"},
        {"rain.xml", "<sound rate=\"8000\" channels=\"2\" length=\"0.25\"><noise start=\"0\" length=\"0.25\" "
                     "level=\"0.2\" smooth=\"0.7\" seed=\"4\" pan=\"0.5\"/></sound>"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cSoundDescription sound;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (ReadSoundDescription(text, "fuzz.xml", sound, error) && sound.length * sound.rate * sound.channels < 200000.0f)
        SynthesiseSound(sound);
    return 0;
}
