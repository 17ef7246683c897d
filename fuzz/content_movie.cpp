// The movie maker's descriptions: read, then the first frame painted and the subtitles written
// (encoding is left out: a description may ask for ten minutes of full HD).
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/movie_maker/movie_description.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"intro.xml", "<movie width=\"32\" height=\"16\" fps=\"4\" length=\"1\"><background><key time=\"0\" "
                      "color=\"0 0 0\"/><key time=\"1\" color=\"1 0.5 0\"/></background><disc start=\"0\" length=\"1\" "
                      "x=\"0 32\" y=\"8 8\" radius=\"2 6\" color=\"1 1 1\" attack=\"0.2\" release=\"0.2\" soft=\"0.5\"/>"
                      "<sound rate=\"8000\" channels=\"1\"><tone length=\"1\" frequency=\"220\"/></sound>"
                      "<subtitle start=\"0.1\" end=\"0.9\" title=\"movies/intro/line\"/></movie>"},
        // Refused: a position beyond what the painter's pixel bounds can hold.
        {"far_disc.xml", "<movie width=\"32\" height=\"16\" length=\"2\"><disc start=\"1\" length=\"1\" "
                         "x=\"6666666663 2\" y=\"8 8\" radius=\"5 6\" color=\"1 1 1\"/></movie>"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cMovieDescription movie;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (ReadMovieDescription(text, "fuzz.xml", movie, error)) {
        RenderMovieFrame(movie, MovieFrameCount(movie) / 2);
        WriteSubtitles(movie);
    }
    return 0;
}
