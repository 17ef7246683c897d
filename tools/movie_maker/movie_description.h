#pragma once
// Movie descriptions: generated frames (a background whose colour moves through keys, and soft
// discs that move, grow and fade), a sound of tones and noise, and subtitles; written as a WebM
// of VP8 video and Vorbis audio, with the subtitle file the movie player reads beside it.
//
//   <movie width="512" height="288" fps="12" length="6">
//     <background><key time="0" color="0.05 0.03 0.08"/> ...</background>
//     <disc start="0.5" length="5" x="100 400" y="144 144" radius="10 60" color="1 0.8 0.4"
//           attack="1" release="1" soft="0.4"/>
//     <sound rate="22050" channels="2"> <tone .../> <noise .../> </sound>
//     <subtitle start="0.5" end="2.8" title="movies/main_menu_intro/line_1"/>
//   </movie>
//
// Times are seconds; x, y and radius are picture pixels (y down from the top), each given as the
// value at the disc's start and at its end; colours are red, green, blue 0..1. A disc fades in
// over `attack` and out over `release`; `soft` is the share of its radius that blurs its edge.
// The sound takes the movie's length (its voices as in sound descriptions). A subtitle's title
// is a text key of the game's text tables.

#include <string>
#include <vector>

#include "tools/sound_maker/sound_description.h"

struct cColourKey {
    float time = 0.0f;
    float rgb[3] = {0.0f, 0.0f, 0.0f};
};

struct cDiscDescription {
    float start = 0.0f, length = 0.0f;
    float x[2] = {}, y[2] = {}, radius[2] = {};
    float rgb[3] = {1.0f, 1.0f, 1.0f};
    float attack = 0.0f, release = 0.0f, soft = 0.3f;
};

struct cSubtitleDescription {
    float start = 0.0f, end = 0.0f;
    std::string title;
};

struct cMovieDescription {
    int width = 0, height = 0;
    int fps = 12;
    float length = 0.0f;
    std::vector<cColourKey> background;
    std::vector<cDiscDescription> discs;
    bool hasSound = false;
    cSoundDescription sound;
    std::vector<cSubtitleDescription> subtitles;
};

// False with "<file>:<line>: <why>" in `error` on a syntax error, an unknown element or
// attribute, a malformed value, a size that is odd or outside 16..1920 x 16..1080, a rate outside
// 1..60 frames a second, a length that is not above 0, keys or subtitles out of time order, or
// anything that starts or ends outside the movie.
bool ReadMovieDescription(const std::string& text, const std::string& file, cMovieDescription& movie,
                          std::string& error);

// Frame k as 8-bit RGB rows, tightly packed.
std::vector<uint8_t> RenderMovieFrame(const cMovieDescription& movie, int k);

// Frames in the movie: its length times its rate, rounded.
int MovieFrameCount(const cMovieDescription& movie);

// The WebM bytes (VP8 track 1, Vorbis track 2 when there is sound); empty when an encoder
// refuses the settings.
std::string EncodeMovie(const cMovieDescription& movie);

// The subtitle resource: one element per subtitle with "start", "end" and "title".
std::string WriteSubtitles(const cMovieDescription& movie);
