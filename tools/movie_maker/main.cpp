// curio_movie_maker <movie.xml> <output.webm>
// Writes the WebM the description gives and, beside it, "<name>_subtitles.xml", the subtitle
// file the movie player reads for it. Both appear whole or not at all.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/common/file_output.h"
#include "tools/movie_maker/movie_description.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: curio_movie_maker <movie.xml> <output.webm>\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];
    std::filesystem::path subtitles = output;
    subtitles.replace_filename(output.stem().string() + "_subtitles.xml");
    std::string text, error, bytes;
    cMovieDescription movie;
    bool made = ReadWholeFile(input, text, error) && ReadMovieDescription(text, input, movie, error);
    if (made) {
        bytes = EncodeMovie(movie);
        if (bytes.empty()) {
            error = input + ": the VP8 or Vorbis encoder refuses these settings";
            made = false;
        }
    }
    // The subtitles go first: a movie whose subtitles could not be written is not made either.
    if (!made || !WriteWholeFile(subtitles, WriteSubtitles(movie), error) || !WriteWholeFile(output, bytes, error)) {
        std::fprintf(stderr, "curio_movie_maker: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
