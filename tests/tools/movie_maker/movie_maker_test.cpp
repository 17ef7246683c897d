/*
 * Checks that a movie description becomes a WebM file which the engine can play. The main test has
 * the built tool make the movie, then takes it through the engine twice: as a named resource for
 * size and sound, and through a stream cursor that decodes frame after frame into a texture. The
 * subtitle file written beside the movie is checked as well. The other test feeds damaged
 * descriptions to the parser directly and gives one of them to the tool, which must leave no
 * files.
 */
#include "tools/movie_maker/movie_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/xml.h"
#include "engine/video/webm_stream.h"
#include "tests/engine/video/movie_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// 64 x 48 at 10 frames a second for 1.5 s: a grey that brightens, a white disc in the middle,
// a tone, one subtitle.
const char kMovie[] = R"(<movie width="64" height="48" fps="10" length="1.5">
  <background><key time="0" color="0.2 0.2 0.2"/><key time="1.5" color="0.6 0.6 0.6"/></background>
  <disc start="0" length="1.5" x="32 32" y="24 24" radius="10 10" color="1 1 1" soft="0"/>
  <sound rate="22050" channels="1"><tone start="0" length="1.5" frequency="440" level="0.5"/></sound>
  <subtitle start="0.2" end="1.2" title="movies/test/line"/>
</movie>
)";

class MovieMakerTest : public cMovieTest {
protected:
    // Runs the tool on the description and returns the movie's bytes, which are empty if no movie
    // could be read. The caller owns the folder, because the tool also puts intro_subtitles.xml
    // there and the test reads it later.
    std::string MadeWithTheTool(cTempDir& dir, const std::string& description)
    {
        dir.WriteFile("intro.xml", description);
        const std::string tool = CURIO_MOVIE_MAKER;
        EXPECT_EQ(std::system((tool + " " + dir.Path() + "/intro.xml " + dir.Path() + "/intro.webm").c_str()), 0);
        return dir.ReadFile("intro.webm");
    }
};

} // namespace

TEST_F(MovieMakerTest, TheEnginePlaysEveryFrameAtItsSizeWithItsSoundAndSubtitles)
{
    cTempDir dir;
    const std::string bytes = MadeWithTheTool(dir, kMovie);
    ASSERT_FALSE(bytes.empty());
    cWebmResource* movie = AddMovie("intro", bytes);
    cResourceHandle handle;
    // The name must be the one given to AddMovie, since the handle finds the movie by it.
    handle.AssignSoundString("intro"); // the first acquire loads it
    ASSERT_EQ(handle.Get(), movie);
    WebmMovieData* data = movie->GetMovieData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetWidth(), 64u);
    EXPECT_EQ(data->GetHeight(), 48u);
    ASSERT_TRUE(data->HasAudio());

    // Every frame through the VP8 path, one update per frame time.
    std::unique_ptr<cMemoryStream> stream(movie_test::MemoryOf(bytes));
    // The cursor works on the stream through a plain pointer. It is declared after the stream, so
    // it is destroyed before it.
    WebmStream cursor(stream.get());
    ASSERT_NE(cursor.GetVideo(), nullptr);
    EXPECT_DOUBLE_EQ(cursor.GetVideo()->GetRate(), 10.0);
    MakeTarget(64, 48);
    cursor.Rewind();
    int frames = 0;
    uint32_t firstCorner = 0, lastCorner = 0, centre = 0;
    // 40 steps reach 3.9 s, well past the movie's 1.5 s, so frames delivered beyond its end would
    // be counted too.
    for (int step = 0; step < 40; ++step) {
        // The extra millisecond puts the time just after a frame's start. Without it, rounding
        // could put step / 10.0 slightly before the frame and shift the count.
        double time = step / 10.0 + 0.001;
        // True means a new frame was drawn. The target is unlocked on both branches, and before
        // the texture is read.
        if (cursor.GetVideo()->UpdateToTime(time, m_target)) {
            m_target.Unlock();
            ++frames;
            const uint32_t corner = movie_test::Texel(*m_texture, 2, 2);
            // The centre is taken from the first frame alone, as the disc stands still; the corner
            // is taken from every frame, so the last value kept is that of the last frame.
            if (frames == 1) {
                firstCorner = corner;
                centre = movie_test::Texel(*m_texture, 32, 24);
            }
            lastCorner = corner;
        } else {
            m_target.Unlock();
        }
    }
    // 1.5 s at 10 frames a second.
    EXPECT_EQ(frames, 15);
    // Grey 0.2 at the start and about 0.6 at the end in the corner; the disc white in the middle.
    EXPECT_NEAR(static_cast<int>((firstCorner >> 8) & 0xFF), 51, 8);
    // The last of the 15 frames starts at 1.4 s, where the grey is 0.2 + 0.4 * 1.4 / 1.5 = 0.573,
    // about 146 of 255. The shift by 8 picks green, which equals red and blue in a grey. VP8 is
    // lossy, hence the tolerances.
    EXPECT_NEAR(static_cast<int>((lastCorner >> 8) & 0xFF), 148, 10);
    EXPECT_GT(static_cast<int>((centre >> 8) & 0xFF), 235);

    // The sound comes out as the movie sound reader makes it: 16-bit stereo at 44100 Hz.
    cSoundFormatReader* reader = movie->GetSoundReader();
    ASSERT_NE(reader, nullptr);
    cSoundReadState state;
    reader->Rewind(state);
    std::vector<uint8_t> buffer(16384);
    size_t total = 0;
    // The bound of 1000 reads keeps a reader that never reports its end from hanging the test.
    for (int i = 0; i < 1000 && !state.m_endReached; ++i) {
        const int got = reader->Read(state, buffer.data(), static_cast<int>(buffer.size()));
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
    }
    // A stereo sample of 16 bits takes 4 bytes, so 1.5 s at 44100 Hz comes to 264600 bytes. The
    // 22050 Hz mono of the description is converted on the way.
    EXPECT_NEAR(static_cast<double>(total) / 4.0 / 44100.0, 1.5, 0.05);

    // The subtitle file beside it, as the video texture reads subtitles.
    std::unique_ptr<cXmlNode> subtitles = Xml::Parse(dir.ReadFile("intro_subtitles.xml").c_str(),
                                                     dir.ReadFile("intro_subtitles.xml").size());
    ASSERT_NE(subtitles, nullptr);
    ASSERT_NE(subtitles->m_firstChild, nullptr);
    // These compare text, not numbers: the times must be written as "0.2" and "1.2", and a form
    // such as "0.200" would fail.
    EXPECT_EQ(GetXmlAttribute(subtitles->m_firstChild, "start"), "0.2");
    EXPECT_EQ(GetXmlAttribute(subtitles->m_firstChild, "end"), "1.2");
    EXPECT_EQ(GetXmlAttribute(subtitles->m_firstChild, "title"), "movies/test/line");
}

TEST_F(MovieMakerTest, DamagedDescriptionsNameTheirFileAndLineAndWriteNothing)
{
    struct cCase {
        const char* text;
        const char* message;
    };
    // Each text has one fault and the message names the element that holds it. The disc of the
    // third case lasts 2 s in a movie of 1 s. The fourth and fifth go past the coordinate limit,
    // once in "x" and once in "radius", which share one message.
    const cCase cases[] = {
        {"<movie width=\"63\" height=\"48\" length=\"1\"/>", "intro.xml:1: <movie>: the size must be even"},
        {"<movie width=\"64\" height=\"48\" length=\"0\"/>", "intro.xml:1: <movie>: \"length\" must lie above 0"},
        {"<movie width=\"64\" height=\"48\" length=\"1\">\n<disc length=\"2\" x=\"0 0\" y=\"0 0\" radius=\"1 1\" color=\"1 1 1\"/>\n</movie>",
         "intro.xml:2: <disc>: the disc ends after"},
        {"<movie width=\"32\" height=\"16\" length=\"2\">\n<disc start=\"1\" length=\"1\" x=\"6666666663 2\" y=\"8 8\" "
         "radius=\"5 6\" color=\"1 1 1\"/></movie>",
         "intro.xml:2: <disc>: \"x\", \"y\" and \"radius\" must lie within -100000 .. 100000"},
        {"<movie width=\"32\" height=\"16\" length=\"2\">\n<disc length=\"1\" x=\"0 0\" y=\"0 0\" radius=\"1 1e6\" "
         "color=\"1 1 1\"/></movie>",
         "intro.xml:2: <disc>: \"x\", \"y\" and \"radius\" must lie within"},
        {"<movie width=\"64\" height=\"48\" length=\"1\">\n<sound>\n<tone length=\"-1\"/>\n</sound>\n</movie>",
         "intro.xml:3: <tone>: \"length\" must be above 0"},
        {"<movie width=\"64\" height=\"48\" length=\"1\">\n<subtitle start=\"0.5\" end=\"0.2\" title=\"a\"/>\n</movie>",
         "intro.xml:2: <subtitle>: \"end\" must come after \"start\""},
        {"<movie width=\"64\" height=\"48\" length=\"1\">\n<background><key time=\"0.5\" color=\"0 0\"/></background>\n</movie>",
         "intro.xml:2: <key>: \"color\" wants 3 numbers"},
        {"<movie width=\"64\" height=\"48\" length=\"1\">\n<title/>\n</movie>", "intro.xml:2: <title>: unknown element"},
        {"<movie width=\"64\" height=\"48\" length=\"1\">\n<disc\n</movie>", "intro.xml:3: does not parse"},
    };
    for (const cCase& c : cases) {
        cMovieDescription movie;
        std::string error;
        EXPECT_FALSE(ReadMovieDescription(c.text, "intro.xml", movie, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    cTempDir dir;
    // The entry is picked by its place in the table, here the disc with the huge "x". Whoever
    // reorders the table should keep a text here that the parser refuses.
    dir.WriteFile("intro.xml", cases[3].text);
    const std::string tool = CURIO_MOVIE_MAKER;
    EXPECT_NE(std::system((tool + " " + dir.Path() + "/intro.xml " + dir.Path() + "/intro.webm 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(dir.Exists("intro.webm"));
    // The movie and its subtitles are two files, so a refused description must leave neither.
    EXPECT_FALSE(dir.Exists("intro_subtitles.xml"));
}
