/*
 * Reads a movie description, paints its pictures in software and has them, with an optional sound,
 * encoded and muxed into one WebM string. The reader checks size, frame rate and length before the
 * child elements, because their times are measured against the length. While encoding, the encoder
 * asks for pictures through a callback that paints frame k from the description alone and converts
 * it to YUV, so no frame depends on an earlier one. The subtitles take a separate path and are
 * written as XML text.
 */
#include "tools/movie_maker/movie_description.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "tools/common/description.h"
#include "tools/media/webm_muxer.h"

namespace {

// Keeps the painter's casts to int in range: centre plus radius reaches 200000 at most.
constexpr float kMaxDiscCoordinate = 100000.0f;

// Both numbers are required: the value at the disc's start and the one at its end, between which
// Lerp moves.
bool ReadPair(cDescription& d, const pugi::xml_node& node, const char* name, float* pair)
{
    return d.Numbers(node, name, pair, 2, true);
}

// Needs movie.length to be read and checked already, as the start and the end of the disc are held
// against it.
bool ReadDisc(cDescription& d, const pugi::xml_node& node, const cMovieDescription& movie, cDiscDescription& disc)
{
    if (!d.CheckNames(node, {"start", "length", "x", "y", "radius", "color", "attack", "release", "soft"}, {}) ||
        !d.NumberIn(node, "start", disc.start, 0.0f, movie.length, false) || !d.Number(node, "length", disc.length, true) ||
        !ReadPair(d, node, "x", disc.x) || !ReadPair(d, node, "y", disc.y) || !ReadPair(d, node, "radius", disc.radius) ||
        !d.Numbers(node, "color", disc.rgb, 3, true) || !d.NumberIn(node, "attack", disc.attack, 0.0f, 600.0f, false) ||
        !d.NumberIn(node, "release", disc.release, 0.0f, 600.0f, false) ||
        !d.NumberIn(node, "soft", disc.soft, 0.0f, 1.0f, false))
        return false;
    // The painter divides by the length to find how far the disc has come.
    if (disc.length <= 0.0f)
        return d.Fail(node, "\"length\" must be above 0");
    // The small allowance keeps float rounding in the sum from refusing a disc that ends exactly
    // with the movie.
    if (disc.start + disc.length > movie.length + 1e-4f)
        return d.Fail(node, "the disc ends after the movie's length");
    // A radius of 0 is allowed, so a disc can grow from nothing or shrink away.
    if (disc.radius[0] < 0.0f || disc.radius[1] < 0.0f)
        return d.Fail(node, "\"radius\" must not be below 0");
    // Far beyond any picture, and the painter's pixel bounds would overflow an int.
    for (const float* pair : {disc.x, disc.y, disc.radius})
        for (int i = 0; i < 2; ++i)
            if (!(std::fabs(pair[i]) <= kMaxDiscCoordinate))
                return d.Fail(node, "\"x\", \"y\" and \"radius\" must lie within -100000 .. 100000");
    for (float c : disc.rgb)
        if (c < 0.0f || c > 1.0f)
            return d.Fail(node, "\"color\" components lie in 0 .. 1");
    return true;
}

float Lerp(const float* pair, float f)
{
    return pair[0] + (pair[1] - pair[0]) * f;
}

// Clamps before scaling, so the rounded value fits a byte: 0.5 gives 128, and anything above 1
// gives 255.
uint8_t Byte(float v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// BT.601 studio range, as the engine's conversion reads it back.
void FillPicture(const std::vector<uint8_t>& rgb, int width, int height, vpx_image_t& picture)
{
    // Luma for each pixel; 128 rounds the division by 256. White gives 56228 / 256 = 219, plus 16
    // is 235, and black gives 16. Rows step by the plane's stride, which may be wider than the
    // picture.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            picture.planes[0][y * picture.stride[0] + x] =
                static_cast<uint8_t>(std::clamp((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256 + 16, 0, 255));
        }
    // Each chroma sample stands for a block of 2 x 2 pixels. The reader admits only even sizes, so
    // the blocks cover the picture without a rest.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint8_t* p = &rgb[(static_cast<size_t>(2 * y + dy) * width + 2 * x + dx) * 3];
                    r += p[0];
                    g += p[1];
                    b += p[2];
                }
            // Averaged in RGB before the conversion. Equal r, g and b cancel in both formulas
            // below, so greys come out as 128 in both planes.
            r /= 4, g /= 4, b /= 4;
            picture.planes[1][y * picture.stride[1] + x] =
                static_cast<uint8_t>(std::clamp((-38 * r - 74 * g + 112 * b + 128) / 256 + 128, 0, 255));
            picture.planes[2][y * picture.stride[2] + x] =
                static_cast<uint8_t>(std::clamp((112 * r - 94 * g - 18 * b + 128) / 256 + 128, 0, 255));
        }
}

} // namespace

// Stops at the first error and copies its message out. The movie is cleared at the start and may
// be partly filled after a failure, so use it only when this returns true.
bool ReadMovieDescription(const std::string& text, const std::string& file, cMovieDescription& movie,
                          std::string& error)
{
    movie = cMovieDescription();
    cDescription d;
    auto fail = [&] {
        error = d.Error();
        return false;
    };
    if (!d.Parse(text, file, {"movie"}))
        return fail();
    const pugi::xml_node root = d.Root();
    if (!d.CheckNames(root, {"width", "height", "fps", "length"}, {"background", "disc", "sound", "subtitle"}) ||
        !d.Whole(root, "width", movie.width, true) || !d.Whole(root, "height", movie.height, true) ||
        !d.Whole(root, "fps", movie.fps, false) || !d.Number(root, "length", movie.length, true))
        return fail();
    // Even sizes are needed because the chroma planes have half the width and height.
    if (movie.width < 16 || movie.width > 1920 || movie.height < 16 || movie.height > 1080 || movie.width % 2 != 0 ||
        movie.height % 2 != 0) {
        d.Fail(root, "the size must be even and within 16 .. 1920 x 16 .. 1080");
        return fail();
    }
    // Also keeps the frame rate from being 0, by which RenderMovieFrame divides.
    if (movie.fps < 1 || movie.fps > 60) {
        d.Fail(root, "\"fps\" must lie in 1 .. 60");
        return fail();
    }
    // Together with the frame rate's limit this bounds the work at 600 * 60 = 36000 frames.
    if (movie.length <= 0.0f || movie.length > 600.0f) {
        d.Fail(root, "\"length\" must lie above 0 and at most 600 seconds");
        return fail();
    }
    for (const pugi::xml_node& node : root.children()) {
        if (node.type() != pugi::node_element)
            continue;
        const std::string name = node.name();
        // Several background elements add to one list of keys, so the time order must hold across
        // them as well.
        if (name == "background") {
            if (!d.CheckNames(node, {}, {"key"}))
                return fail();
            for (const pugi::xml_node& k : node.children("key")) {
                cColourKey key;
                if (!d.CheckNames(k, {"time", "color"}, {}) || !d.NumberIn(k, "time", key.time, 0.0f, movie.length, true) ||
                    !d.Numbers(k, "color", key.rgb, 3, true))
                    return fail();
                // Two keys may share a time, which makes a hard cut: the painter goes by the later
                // one from that moment on.
                if (!movie.background.empty() && key.time < movie.background.back().time) {
                    d.Fail(k, "keys must come in time order");
                    return fail();
                }
                movie.background.push_back(key);
            }
        } else if (name == "disc") {
            cDiscDescription disc;
            if (!ReadDisc(d, node, movie, disc))
                return fail();
            movie.discs.push_back(disc);
        } else if (name == "sound") {
            // The flag is set only after a sound has been read whole, and EncodeMovie adds an
            // audio track only when it is set.
            if (movie.hasSound) {
                d.Fail(node, "a movie has one sound");
                return fail();
            }
            if (!ReadSoundElement(d, node, movie.length, movie.sound))
                return fail();
            movie.hasSound = true;
        } else {
            // CheckNames on the root lets four element names through, so what is left here is a
            // subtitle.
            cSubtitleDescription subtitle;
            if (!d.CheckNames(node, {"start", "end", "title"}, {}) ||
                !d.NumberIn(node, "start", subtitle.start, 0.0f, movie.length, true) ||
                !d.NumberIn(node, "end", subtitle.end, 0.0f, movie.length, true) ||
                !d.Text(node, "title", subtitle.title, true))
                return fail();
            if (subtitle.end <= subtitle.start) {
                d.Fail(node, "\"end\" must come after \"start\"");
                return fail();
            }
            // Only the starts are compared; a subtitle may begin before the previous one has
            // ended.
            if (!movie.subtitles.empty() && subtitle.start < movie.subtitles.back().start) {
                d.Fail(node, "subtitles must come in time order");
                return fail();
            }
            movie.subtitles.push_back(subtitle);
        }
    }
    return true;
}

// Rounds to the nearest frame: 2.5 seconds at 10 frames per second give 25. A movie too short for
// half a frame still gets one.
int MovieFrameCount(const cMovieDescription& movie)
{
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(movie.length) * movie.fps)));
}

// Paints picture k as packed RGB rows from the top: the background colour first, then the discs in
// the order of the description, so later ones cover earlier ones.
std::vector<uint8_t> RenderMovieFrame(const cMovieDescription& movie, int k)
{
    const float t = static_cast<float>(k) / static_cast<float>(movie.fps);
    float background[3] = {0.0f, 0.0f, 0.0f};
    const std::vector<cColourKey>& keys = movie.background;
    if (!keys.empty()) {
        // Finds the first key later than t; a is the key before it and b the key itself. With keys
        // at 0 and 4 seconds, t = 1 gives a share of 0.25. Before the first key and after the
        // last, a and b are the same key, so f is 0 and the colour holds.
        size_t next = 0;
        while (next < keys.size() && keys[next].time <= t)
            ++next;
        const cColourKey& a = keys[next == 0 ? 0 : next - 1];
        const cColourKey& b = keys[std::min(next, keys.size() - 1)];
        const float f = b.time > a.time ? std::clamp((t - a.time) / (b.time - a.time), 0.0f, 1.0f) : 0.0f;
        for (int c = 0; c < 3; ++c)
            background[c] = a.rgb[c] + (b.rgb[c] - a.rgb[c]) * f;
    }
    // Blending stays in floats until the end, so overlapping soft discs do not add up rounding
    // errors.
    std::vector<float> pixels(static_cast<size_t>(movie.width) * movie.height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3)
        std::copy(background, background + 3, &pixels[i]);
    for (const cDiscDescription& disc : movie.discs) {
        const float local = t - disc.start;
        // Both ends count as visible, so f below runs from 0 to 1 inclusive.
        if (local < 0.0f || local > disc.length)
            continue;
        const float f = local / disc.length;
        float alpha = 1.0f;
        // Fades in over the attack and out over the release; where they overlap the two factors
        // multiply. An attack of 0.5 seconds gives half strength at 0.25. A time of 0 skips its
        // fade and the division by it.
        if (disc.attack > 0.0f && local < disc.attack)
            alpha *= local / disc.attack;
        if (disc.release > 0.0f && disc.length - local < disc.release)
            alpha *= (disc.length - local) / disc.release;
        const float cx = Lerp(disc.x, f), cy = Lerp(disc.y, f), radius = Lerp(disc.radius, f);
        // The disc is solid up to this radius and fades from there to the rim. Softness 0 gives a
        // hard edge, and 1 a fade that starts at the centre.
        const float inner = radius * (1.0f - disc.soft);
        // The box around the disc, a pixel wider on each side because the casts drop fractions,
        // and cut to the picture. For a disc wholly outside, the first bound exceeds the last and
        // nothing is painted.
        const int x0 = std::max(0, static_cast<int>(cx - radius) - 1), x1 = std::min(movie.width - 1, static_cast<int>(cx + radius) + 1);
        const int y0 = std::max(0, static_cast<int>(cy - radius) - 1), y1 = std::min(movie.height - 1, static_cast<int>(cy + radius) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Measured from the pixel's centre, hence the half.
                const float distance = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                // With radius 10 and softness 0.2 the inner radius is 8, and a distance of 9 is
                // covered by half. With a hard edge the first two cases take every distance, so
                // the division by zero width is not reached.
                float cover = distance <= inner ? 1.0f : distance >= radius ? 0.0f : (radius - distance) / (radius - inner);
                cover *= alpha;
                float* p = &pixels[(static_cast<size_t>(y) * movie.width + x) * 3];
                for (int c = 0; c < 3; ++c)
                    p[c] += (disc.rgb[c] - p[c]) * cover;
            }
    }
    std::vector<uint8_t> rgb(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        rgb[i] = Byte(pixels[i]);
    return rgb;
}

// Returns an empty string when either encoder fails to deliver, which the caller takes as a
// refusal of the settings.
std::string EncodeMovie(const cMovieDescription& movie)
{
    webm_builder::cVp8Options options;
    options.fps = movie.fps;
    // A key frame every two seconds: every 20th frame at 10 frames per second.
    options.keyEvery = movie.fps * 2;
    options.bitrate = 800;
    const int count = MovieFrameCount(movie);
    const auto fill = [&movie](int k, vpx_image_t& picture) {
        FillPicture(RenderMovieFrame(movie, k), movie.width, movie.height, picture);
    };
    const std::vector<webm_builder::cCodedFrame> frames =
        webm_builder::EncodeVp8(static_cast<unsigned>(movie.width), static_cast<unsigned>(movie.height), count, fill, options);
    // A short result counts as a failure too, not only an empty one.
    if (static_cast<int>(frames.size()) != count)
        return std::string();
    webm_builder::cMovie out;
    out.tracks.push_back(webm_builder::VideoTrack(frames, static_cast<unsigned>(movie.width),
                                                  static_cast<unsigned>(movie.height), movie.fps, 1));
    if (movie.hasSound) {
        const std::vector<int16_t> pcm = SynthesiseSound(movie.sound);
        std::vector<float> samples(pcm.size());
        // Maps 16-bit samples to the -1 to 1 the Vorbis encoder takes: -32768 becomes -1 and 32767
        // just under 1.
        for (size_t i = 0; i < pcm.size(); ++i)
            samples[i] = pcm[i] / 32768.0f;
        const webm_builder::cVorbisCoded coded =
            webm_builder::EncodeVorbis(samples, movie.sound.channels, movie.sound.rate, movie.sound.quality);
        // A Vorbis stream needs its identification, comment and setup headers before any audio can
        // be decoded.
        if (coded.headers.size() != 3)
            return std::string();
        // Number 2, as the video track has 1 and blocks name their track by number.
        out.tracks.push_back(webm_builder::AudioTrack(coded, movie.sound.channels, movie.sound.rate, 2));
    }
    return webm_builder::Mux(out);
}

// The entries keep the description's order, which the reader has checked to ascend by start. Times
// are in seconds in the stream's default format, so 2.50 is written as 2.5.
std::string WriteSubtitles(const cMovieDescription& movie)
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Made by curio_movie_maker from the movie's description. -->\n<subtitles>\n";
    for (const cSubtitleDescription& s : movie.subtitles)
        out << "\t<subtitle start=\"" << s.start << "\" end=\"" << s.end << "\" title=\"" << s.title << "\"/>\n";
    out << "</subtitles>\n";
    return out.str();
}
