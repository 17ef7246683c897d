// ptc_build's XML descriptions: read into the kit's model, then written as ptc_build does.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/particlekit/ptc_file.h"
#include "tools/ptc_build/ptc_description.h"

// The two seeds spell key colours in three ways: bare hex digits, a leading # and a leading 0x.
// The first also fills in optional attributes such as loop, seed and shape, which the second
// leaves out.
std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"full.xml",
         "<ptc><emitter name=\"a\" duration=\"1000\" visible_from=\"10\" loop=\"1\" seed=\"5\" shape=\"ellipse\" "
         "shape_width=\"4\" shape_height=\"2.5\"><type texture=\"t.png\" columns=\"2\" rows=\"2\" intense=\"1\" "
         "live_max=\"50\"><rate><key time=\"0\" value=\"100\"/><key time=\"900\" value=\"5\"/></rate>"
         "<life base=\"500\" variance=\"50\"/><direction base=\"90\"/><speed base=\"10\" variance=\"1\"/>"
         "<acceleration_x base=\"1\"/><acceleration_y base=\"-1\"/><spin variance=\"30\"/>"
         "<start_angle base=\"45\"/><size><key time=\"0\" value=\"1\"/><key time=\"1\" value=\"3\"/></size>"
         "<colour><key time=\"0\" value=\"FF00FF00\"/><key time=\"1\" value=\"#00FFFFFF\"/></colour>"
         "</type></emitter></ptc>"},
        {"minimal.xml", "<ptc><emitter name=\"m\" duration=\"10\"><type live_max=\"1\"><rate><key time=\"0\" "
                        "value=\"1\"/></rate><size><key time=\"0\" value=\"1\"/></size><colour><key time=\"0\" "
                        "value=\"0xFFFFFFFF\"/></colour></type></emitter></ptc>"},
    };
}

// A refused description ends the run quietly, so only a crash or a sanitizer report counts as a
// failure here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Model, message and bytes are all local, so nothing carries over from one input to the next.
    cPtcFile file;
    std::string error;
    std::vector<uint8_t> bytes;
    // The writer's answer is dropped: a model that reads but cannot be written is no failure.
    if (ReadPtcDescription(reinterpret_cast<const char*>(data), size, file, error))
        WritePtcFile(file, bytes, &error);
    return 0;
}
