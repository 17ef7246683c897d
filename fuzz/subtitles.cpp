// Movie subtitles: the bytes are a subtitle file as a loose "xml" resource holds it, given to a
// "movie_player" through its "subtitle" property; the movie's clock then passes every entry's
// start and end (and the fades between), each step updated and drawn: the selection, the fades,
// the layout in the model's box and the drawing. First byte, bit 0: a player without a model
// (its subtitles laid out at 0 x 0). The device is the render fixture's; the sound is a loopback
// device and the movie silent.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/render/font_resource.h"
#include "engine/render/graphics.h"
#include "engine/render/gscene.h"
#include "engine/render/text_renderer.h"
#include "engine/render/transform_node.h"
#include "engine/resources/text_manager.h"
#include "engine/video/movie_player.h"
#include "engine/video/movie_types.h"
#include "engine/video/webm_resource.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/code_texture.h"
#include "tests/engine/render/render_owner_test_support.h"
#include "tests/support/sound_loopback.h"
#include "tests/support/text_xml_resource.h"
#include "tests/support/webm_builders.h"

namespace {

// Steps of the clock per input: a bound on inputs of thousands of entries.
constexpr size_t kMaxSteps = 128;
// Later than any movie plays; times past it are not stepped to.
constexpr double kLatest = 1.0e6;

const char kTexts[] =
    R"(<strings><group><group name="texts"><group name="common"><group name="movies"><group name="intro">)"
    R"(<phrase name="a" text="go on"/><phrase name="b" text="a b c d e f g h i j k l m n o p q r s t u v w x y z"/>)"
    R"(</group></group></group></group></group></strings>)";

void SetUpPlayerWorld()
{
    static cLoopbackSound sound;
    RegisterMovieTypes("movie_shader", 0, false);
    // The font's texture and the model's.
    (new cCodeTexture<8, 8>("t", cResourceLocation()))->Register();
    (new cCodeTexture<8, 8>("white", cResourceLocation()))->Register();
    (new cGSceneResource("screen", MemoryLocation(BoxedQuadScene({200, 60, 0}))))->Register();

    std::string letters = R"(<resource name="letters" type="font" space="3" height="10"><texture name="t"/>)";
    for (int c = 'a'; c <= 'z'; ++c)
        letters += "<symbol char=\"" + std::to_string(c) + "\" rect=\"0 0 4 8\"/>";
    letters += "</resource>";
    auto* font = new cFontResource("letters", cResourceLocation());
    font->Register();
    if (std::unique_ptr<cXmlNode> root = Xml::Parse(letters.data(), letters.size()))
        font->LoadFromNode(*root);
    GetTextRenderer()->AddFont(0, "letters");
    if (std::unique_ptr<cXmlNode> texts = Xml::Parse(kTexts, sizeof kTexts - 1))
        GetTextManager()->LoadDocument(*texts, "pc");

    using namespace webm_builder;
    cMovie movie;
    movie.tracks = {VideoTrack(EncodeVp8(16, 16, 2, FlatPictures([](int k) { return 40 + 40 * k; })), 16, 16, 10.0)};
    auto* bytes = new cMemoryStream();
    const std::string muxed = Mux(movie);
    bytes->Write(muxed.data(), static_cast<uint32_t>(muxed.size()));
    bytes->Seek(0, 0);
    (new cWebmResource("clip", cResourceLocation(cSharedRef<cStream>(bytes), "", "", false)))->Register();

    // One frame stays open for every input.
    GetGraphics()->BeginFrame();
}

// The entries' starts and ends and the fade edges around them, within [0, kLatest], ascending.
std::set<double> StepTimes(const std::vector<cSubtitle>& subtitles)
{
    std::set<double> times;
    for (const cSubtitle& s : subtitles)
        for (double t : {double(s.start), s.start + 0.25, (double(s.start) + s.end) * 0.5, s.end - 0.25,
                         double(s.end), s.end + 0.01})
            if (t >= 0.0 && t <= kLatest)
                times.insert(t);
    return times;
}

} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"two", WithFuzzFlags(0, R"(<subtitles><line start="0.5" end="2" title="movies/intro/a"/>)"
                                 R"(<line start="1.5" end="4" title="movies\intro\b"/></subtitles>)")},
        {"unmodelled", WithFuzzFlags(1, R"(<subtitles><line start="0" end="1" title="movies/intro/b"/></subtitles>)")},
        {"odd", WithFuzzFlags(0, R"(<subtitles><line start="nan" end="3"/><line start="-1e30" end="inf" )"
                                 R"(title="movies/intro/a"/><line/></subtitles>)")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        SetUpPlayerWorld();
        return true;
    }();
    (void)ready;
    const uint8_t flags = TakeFuzzFlags(data, size);
    cTextXmlResource subtitles("fuzz_subtitles", std::string(reinterpret_cast<const char*>(data), size));
    {
        cMoviePlayer player("player", nullptr);
        if (!(flags & 1))
            player.SetModel("screen");
        // Drawn a few pixels large and at the origin: the fill is not what is fuzzed.
        cTransformNode& node = player.GetTransform();
        node.m_localMatrix.MakeScaleTranslation({0, 0, 0}, {1.0f / 256, 1.0f / 256, 1.0f / 256});
        node.m_worldDirty = true;
        bool changed = true;
        node.UpdateWorldMatrix(changed);
        cMovieRenderObject& movie = player.GetMovieRenderObject();
        movie.SetAnimationLength("movie_play", 1.0f);
        SetPropertyValue(player.GetProperties(), "font_id", "0");
        SetPropertyValue(player.GetProperties(), "y", "0");
        SetPropertyValue(player.GetProperties(), "video", "clip");
        SetPropertyValue(player.GetProperties(), "subtitle", "fuzz_subtitles");
        player.PlayAnimation("movie_play");
        double now = 0.0;
        size_t steps = 0;
        for (double t : StepTimes(movie.GetVideo().GetSubtitles())) {
            if (++steps > kMaxSteps)
                break;
            player.Update(static_cast<float>(t - now));
            player.Draw();
            now = t;
        }
    }
    return 0;
}
