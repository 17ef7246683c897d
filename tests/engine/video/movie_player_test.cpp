// "movie_player": the type built from a scene description, its movie names and animation calls,
// its properties, the picture following the sound through the object, and the subtitle's layout
// and drawing.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/object_manager.h"
#include "engine/render/render_globals.h"
#include "engine/render/text_renderer.h"
#include "engine/sound/sound_manager.h"
#include "engine/video/movie_player.h"
#include "tests/engine/render/text_test_support.h"
#include "tests/engine/video/video_texture_test_support.h"
#include "tests/support/text_xml_resource.h"

using namespace movie_test;

namespace {

// The video texture's fixture with the model "screen" (the white square in a 200 x 60 box), the
// letter font as font 2 of the text service, the texts of the subtitles and the subtitles
// "clip_subtitles" (0.0 to 2.0 s "go on"). Players are made detached and deleted before the
// services go.
class cMoviePlayerTest : public cVideoTextureTest {
protected:
    void SetUp() override
    {
        cVideoTextureTest::SetUp();
        m_atlas = std::make_unique<cSizedTextureResource>("atlas", 128, 16);
        m_atlas->Register();
        m_font = std::make_unique<cFontResource>("letters", cResourceLocation());
        m_font->Register();
        const std::string element = LetterFont();
        const std::unique_ptr<cXmlNode> root = Xml::Parse(element.data(), element.size());
        ASSERT_NE(root, nullptr);
        m_font->LoadFromNode(*root);
        GetTextRenderer()->AddFont(2, "letters");
        m_screen = std::make_unique<cGSceneResource>("screen", MemoryLocation(BoxedQuadScene({200, 60, 0})));
        m_screen->Register();
        LoadMovieTexts({{"go", "go on"}, {"stop", "stop"}});
        m_subtitles = std::make_unique<cTextXmlResource>(
            "clip_subtitles", R"(<subtitles><line start="0" end="2" title="movies/intro/go"/></subtitles>)");
    }
    void TearDown() override
    {
        m_players.clear();
        m_descriptions.clear();
        m_subtitles.reset();
        m_screen->Unregister();
        // The text service holds the font.
        if (cTextRenderer::IsCreated())
            SingletoneBase::Destroy(GetTextRenderer());
        m_font->Unregister();
        m_atlas->Unregister();
        cVideoTextureTest::TearDown();
        m_screen.reset();
        m_font.reset();
        m_atlas.reset();
    }

    // A detached player made through the object factory.
    cMoviePlayer* MakePlayer(const std::string& name = "movie")
    {
        cObjectManager* manager = GetObjectManager();
        cGameObject* object = manager->CreateByTypeIndex(manager->FindTypeIndex("movie_player"), name, nullptr);
        EXPECT_NE(object, nullptr);
        m_players.emplace_back(object);
        return dynamic_cast<cMoviePlayer*>(object);
    }
    // The first object of a scene description, built detached.
    cGameObject* Build(const std::string& xml)
    {
        m_descriptions.push_back(SceneFromXml(xml, "form"));
        const cSceneNode* root = m_descriptions.back()->GetRootNode();
        EXPECT_NE(root, nullptr);
        if (root == nullptr || root->GetChildCount() == 0)
            return nullptr;
        m_players.emplace_back(CreateObjectFromNode(&root->GetChild(0), nullptr));
        return m_players.back().get();
    }
    // A player on "screen" showing `video`, with "movie_play" among its movie names.
    cMoviePlayer* Screen(const std::string& video)
    {
        cMoviePlayer* player = MakePlayer();
        player->SetModel("screen");
        player->GetMovieRenderObject().SetAnimationLength("movie_play", 1.0f);
        SetPropertyValue(player->GetProperties(), "video", video);
        return player;
    }
    // One frame of the game through the object: the sound mixes and ticks, the object updates and
    // draws; the frame its texture then shows.
    int Frame(cMoviePlayer& player, double dt)
    {
        m_sound.Advance(dt);
        player.Update(static_cast<float>(dt));
        player.Draw();
        return Shown(player.GetMovieRenderObject().GetVideo());
    }

    std::unique_ptr<cSizedTextureResource> m_atlas;
    std::unique_ptr<cFontResource> m_font;
    std::unique_ptr<cGSceneResource> m_screen;
    std::unique_ptr<cTextXmlResource> m_subtitles;
    std::vector<std::unique_ptr<cSceneResource>> m_descriptions;
    std::vector<std::unique_ptr<cGameObject>> m_players;
};

} // namespace

TEST_F(cMoviePlayerTest, ADescriptionBuildsAPlayerThatKnowsOnlyItsMovieNames)
{
    AddMovie("clip", AvMovie());
    cGameObject* object = Build(R"(<m><movie_player name="intro" model="screen" video="clip"
        subtitle="clip_subtitles" font_id="2"><animation name="movie_play"/><animation name="movie"/>
        <animation name="movie_"/><animation name="walk"/></movie_player></m>)");
    auto* player = dynamic_cast<cMoviePlayer*>(object);
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->GetType(), "movie_player");
    cMovieRenderObject& movie = player->GetMovieRenderObject();
    EXPECT_EQ(player->GetRenderObject(), &movie);
    // "movie" is shorter than the prefix; "movie_" is the prefix itself.
    EXPECT_EQ(movie.GetMovieNames(), (std::set<std::string>{"movie_", "movie_play"}));
    EXPECT_EQ(GetPropertyValue(player->GetProperties(), "y"), "10.000000");
    EXPECT_NE(movie.GetVideo().GetMovie(), nullptr);
    EXPECT_NE(movie.GetVideo().GetChannel(), nullptr);
    EXPECT_EQ(movie.GetVideo().GetParts()[0].GetStageTexture(0), movie.GetVideo().GetTexture());
    EXPECT_EQ(movie.GetVideo().GetSubtitles().size(), 1u);
    EXPECT_EQ(movie.GetDynamicMesh()->GetFont(), m_font.get());
    EXPECT_EQ(m_subtitles->GetRefCount(), 0); // the handle was dropped

    for (const char* name : {"walk", "movie", "movie_pla"}) {
        player->PlayAnimation(name);
        EXPECT_FALSE(player->IsAnyAnimationPlaying()) << name;
        EXPECT_EQ(player->GetAnimationName(), "") << name;
    }
    player->PlayAnimation("movie_play");
    EXPECT_TRUE(player->IsAnimationPlaying("movie_play"));
    EXPECT_FALSE(player->IsAnimationPlaying("movie_"));
    EXPECT_EQ(player->GetAnimationName(), "movie_play");
    EXPECT_TRUE(movie.GetVideo().GetChannel()->IsPlaying());

    SetPropertyValue(player->GetProperties(), "y", "25.5");
    EXPECT_EQ(movie.GetY(), 25.5f);
    EXPECT_EQ(GetPropertyValue(player->GetProperties(), "y"), "25.500000");
}

// Properties may come in any order: a "video" set before the "model" still has its texture on
// the model's material and its sound channel.
TEST_F(cMoviePlayerTest, AVideoGivenBeforeTheModelKeepsItsTextureAndSound)
{
    AddMovie("clip", AvMovie());
    cMoviePlayer* player = MakePlayer();
    player->GetMovieRenderObject().SetAnimationLength("movie_play", 1.0f);
    SetPropertyValue(player->GetProperties(), "video", "clip");
    SetPropertyValue(player->GetProperties(), "model", "screen");
    const cVideoTexture& video = player->GetMovieRenderObject().GetVideo();
    ASSERT_EQ(video.GetParts().size(), 1u);
    EXPECT_EQ(video.GetParts()[0].GetStageTexture(0), video.GetTexture());
    cSoundChannel* channel = video.GetChannel();
    ASSERT_NE(channel, nullptr);
    player->PlayAnimation("movie_play");
    EXPECT_TRUE(channel->IsPlaying());
    EXPECT_EQ(Frame(*player, 0.0), 0);
    EXPECT_EQ(Frame(*player, 0.1), 1);
    // The model again: the same texture and the one channel.
    SetPropertyValue(player->GetProperties(), "model", "screen");
    EXPECT_EQ(video.GetParts()[0].GetStageTexture(0), video.GetTexture());
    EXPECT_EQ(video.GetChannel(), channel);
    EXPECT_EQ(GetSoundManager()->GetChannels(false).size(), 1u);
}

TEST_F(cMoviePlayerTest, PlayingHoldsUntilTheMoviesEndAndStopEndsItAtOnce)
{
    AddMovie("clip", AvMovie());
    cMoviePlayer* player = Screen("clip");
    // Without a movie nothing plays, so nothing becomes current.
    cMoviePlayer* empty = MakePlayer("empty");
    empty->GetMovieRenderObject().SetAnimationLength("movie_play", 1.0f);
    empty->PlayAnimation("movie_play");
    EXPECT_EQ(empty->GetAnimationName(), "");

    player->PlayAnimation("movie_play");
    int latest = Frame(*player, 0.0);
    int steps = 0;
    while (player->IsAnimationPlaying("movie_play") && steps < 30) {
        latest = std::max(latest, Frame(*player, 0.1));
        ++steps;
    }
    // A second of picture and of sound, the sound heard to its end.
    EXPECT_GE(steps, 10);
    EXPECT_LE(steps, 13);
    EXPECT_EQ(latest, 9);
    EXPECT_FALSE(player->GetMovieRenderObject().GetVideo().GetChannel()->IsPlaying());
    EXPECT_TRUE(player->GetMovieRenderObject().IsCurrentAnimation("movie_play"));

    player->PlayAnimation("movie_play");
    Frame(*player, 0.1);
    EXPECT_TRUE(player->IsAnimationPlaying("movie_play"));
    player->StopAnimation();
    EXPECT_FALSE(player->IsAnimationPlaying("movie_play"));
    EXPECT_FALSE(player->GetMovieRenderObject().GetVideo().GetChannel()->IsPlaying());
}

TEST_F(cMoviePlayerTest, ThePictureFollowsTheSoundThroughTheObject)
{
    AddMovie("clip", AvMovie());
    cMoviePlayer* player = Screen("clip");
    player->PlayAnimation("movie_play");
    m_sound.Advance(0.85);
    ASSERT_TRUE(player->GetMovieRenderObject().GetVideo().GetChannel()->IsPlaying());
    player->Update(0.1f);
    const cVideoTexture& video = player->GetMovieRenderObject().GetVideo();
    std::vector<int> shown;
    for (int draw = 0; draw < 12; ++draw) {
        player->Draw();
        shown.push_back(Shown(video));
    }
    // One frame per draw, up to the one due at the sound's position.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8}));
}

TEST_F(cMoviePlayerTest, TheLoopSwitchAloneDoesNotStartAndALoopingMoviePlaysOnAfterItsSound)
{
    AddMovie("clip", Movie({VideoTrack(), AudioTrack(1, 22050, 0.6)}));
    cMoviePlayer* player = Screen("clip");
    player->PlayAnimationToggle("walk", true);
    EXPECT_FALSE(player->GetMovieRenderObject().IsAnimationLooped());
    player->PlayAnimationToggle("movie_play", true);
    EXPECT_FALSE(player->IsAnyAnimationPlaying());
    EXPECT_EQ(player->GetAnimationName(), "");
    player->PlayAnimation("movie_play");
    EXPECT_TRUE(player->GetMovieRenderObject().IsAnimationLooped());
    std::vector<int> shown;
    shown.push_back(Frame(*player, 0.0));
    for (int step = 1; step <= 14; ++step)
        shown.push_back(Frame(*player, 0.1));
    EXPECT_FALSE(player->GetMovieRenderObject().GetVideo().GetChannel()->IsPlaying());
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4}));
    EXPECT_TRUE(player->IsAnimationPlaying("movie_play"));
}

TEST_F(cMoviePlayerTest, ANewVideoDuringPlayReleasesTheOldChannel)
{
    AddMovie("first", AvMovie());
    AddMovie("second", AvMovie());
    cMoviePlayer* player = Screen("first");
    player->PlayAnimation("movie_play");
    Frame(*player, 0.1);
    ASSERT_TRUE(player->IsAnimationPlaying("movie_play"));
    SetPropertyValue(player->GetProperties(), "video", "second");
    const cVideoTexture& video = player->GetMovieRenderObject().GetVideo();
    const std::deque<cSoundChannel*> channels = GetSoundManager()->GetChannels(false);
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels.front(), video.GetChannel());
    EXPECT_EQ(video.GetChannel()->GetResource(), m_movies[1].get());
    EXPECT_EQ(m_movies[0]->GetRefCount(), 0);
    // The new movie waits for its own play.
    EXPECT_FALSE(player->IsAnimationPlaying("movie_play"));
    player->PlayAnimation("movie_play");
    EXPECT_TRUE(player->IsAnimationPlaying("movie_play"));
}

TEST_F(cMoviePlayerTest, PropertiesReachTheFirstMaterialAndTheModelTheShapeAndBounds)
{
    cMoviePlayer* player = MakePlayer();
    cTransformNode& node = player->GetTransform();
    SetPropertyValue(player->GetProperties(), "model", "screen");
    EXPECT_EQ(node.m_localBounds.m_max.x, 200.0f);
    EXPECT_TRUE(node.m_boundsDirty);
    EXPECT_EQ(node.m_collisionShape.GetModelInstance(), player->GetMovieRenderObject().GetMesh());

    cMaterial& material = *player->GetMovieRenderObject().GetVideo().GetParts()[0].m_material;
    const std::pair<const char*, int32_t> filters[] = {{"linear", 1}, {"point", 1},  {"anisotropic", 2},
                                                       {"", 2},       {"Linear", 2}, {"true", 1}};
    for (const auto& [text, code] : filters) {
        SetPropertyValue(player->GetProperties(), "filter", text);
        EXPECT_EQ(material.m_stages[0].m_sampler->filter, code) << text;
    }
    SetPropertyValue(player->GetProperties(), "intensive", "true");
    EXPECT_EQ(material.m_blendState->dest, GPUBLEND_ONE);
    SetPropertyValue(player->GetProperties(), "intensive", "false");
    EXPECT_EQ(material.m_blendState->dest, GPUBLEND_INVSRCALPHA);

    // A shape of the owner's own stays; an unknown model leaves the empty box.
    class cBoxShape : public cCustomShape {
    public:
        cBoundingBox GetBounds() override { return {}; }
        bool HitTest(const cRay&) override { return false; }
        bool HitTestPoint(const cRay&, cVector3&) override { return false; }
    } own;
    cMoviePlayer* other = MakePlayer("other");
    other->GetTransform().m_collisionShape.SetCustom(&own);
    other->SetModel("nowhere");
    EXPECT_EQ(other->GetTransform().m_collisionShape.GetCustom(), &own);
    EXPECT_TRUE(other->GetTransform().m_localBounds.IsEmpty());
    other->Draw(); // no model: nothing, and no crash
    other->GetTransform().m_collisionShape.SetCustom(nullptr);

    // While the player is deleted, "on_delete" finds neither the properties nor the shape bound
    // to the render object that has gone.
    struct cOnDelete {
        void Handle(cGameObject* sender)
        {
            SetPropertyValue(sender->GetProperties(), "video", "clip");
            video = GetPropertyValue(sender->GetProperties(), "video");
            shapeModel = sender->GetTransform().m_collisionShape.GetModelInstance();
        }
        std::string video;
        const cModelInstance* shapeModel = &dummy;
        cModelInstance dummy;
    } onDelete;
    player->SetEventHandler("on_delete", MakeCallback(&onDelete, &cOnDelete::Handle));
    m_players.erase(m_players.begin());
    EXPECT_EQ(onDelete.video, "clip"); // a plain text now
    EXPECT_EQ(onDelete.shapeModel, nullptr);
}

TEST_F(cMoviePlayerTest, TheSubtitleIsLaidOutCentredInTheBoxAndDrawnAtYNearerAndFaded)
{
    AddMovie("clip", VideoMovie(30));
    cMoviePlayer* player = Screen("clip");
    SetPropertyValue(player->GetProperties(), "font_id", "2");
    SetPropertyValue(player->GetProperties(), "subtitle", "clip_subtitles");
    SetPropertyValue(player->GetProperties(), "y", "25");
    cTransformNode& node = player->GetTransform();
    node.m_worldMatrix.MakeTranslation({300, 200, 5});
    const float owner[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    std::copy(owner, owner + 4, node.m_worldColor);
    cMovieRenderObject& movie = player->GetMovieRenderObject();
    player->PlayAnimation("movie_play");
    player->Update(0.25f);
    ASSERT_NE(movie.GetShownSubtitle(), nullptr);
    cDynamicMesh& mesh = *movie.GetDynamicMesh();
    EXPECT_EQ(mesh.m_flags, cDynamicMesh::kAlignCenter);
    const std::vector<cQuad> quads = ReadQuads(mesh);
    EXPECT_EQ(QuadLetters(quads), "goon");
    EXPECT_EQ(quads.front().y0, quads.back().y0); // one line in the 200 width

    cTextRenderer* text = GetTextRenderer();
    const cGpuRect box = text->m_box;
    GetGraphics()->BeginFrame();
    player->Draw();
    EXPECT_EQ(Shown(movie.GetVideo()), 0); // the picture first
    // At 0.25 s the subtitle is half faded in; the owner's green is lower still.
    const float* color = GetGraphics()->m_materialColor;
    EXPECT_EQ((std::vector<float>(color, color + 4)), (std::vector<float>{1.0f, 0.5f, 1.0f, 0.5f}));
    const float placed = (200.0f - (mesh.m_bounds.m_max.x - mesh.m_bounds.m_min.x)) * 0.5f - mesh.m_bounds.m_min.x;
    EXPECT_EQ(GetRenderGlobals().world.GetTranslation(), (cVector3{placed, 25, 4}));
    EXPECT_EQ(text->m_box.right, box.right); // restored
    EXPECT_EQ(text->m_box.bottom, box.bottom);

    // Subtitles loaded again are laid out again, even where the new entry takes the old one's place.
    m_subtitles->Unload();
    m_subtitles->m_text = R"(<subtitles><line start="0" end="2" title="movies/intro/stop"/></subtitles>)";
    SetPropertyValue(player->GetProperties(), "subtitle", "clip_subtitles");
    player->Update(0.1f);
    EXPECT_EQ(QuadLetters(ReadQuads(mesh)), "stop");
    // As is the subtitle shown when the font changes.
    SetPropertyValue(player->GetProperties(), "font_id", "2");
    player->Update(0.1f);
    EXPECT_EQ(QuadLetters(ReadQuads(mesh)), "stop");
    // Past the end no subtitle is shown.
    player->Update(2.0f);
    EXPECT_EQ(movie.GetShownSubtitle(), nullptr);
}

TEST_F(cMoviePlayerTest, WithoutAModelTheSubtitleIsLaidOutAtZeroByZeroAndNothingIsDrawn)
{
    AddMovie("clip", VideoMovie());
    cMoviePlayer* player = MakePlayer();
    player->GetMovieRenderObject().SetAnimationLength("movie_play", 1.0f);
    SetPropertyValue(player->GetProperties(), "video", "clip");
    SetPropertyValue(player->GetProperties(), "font_id", "2");
    SetPropertyValue(player->GetProperties(), "subtitle", "clip_subtitles");
    ASSERT_TRUE(player->GetTransform().m_localBounds.IsEmpty());
    player->PlayAnimation("movie_play");
    // The empty box is infinitely wide the wrong way round: laid out in a zero width, each word
    // takes a line of its own.
    player->Update(0.5f);
    const std::vector<cQuad> quads = ReadQuads(*player->GetMovieRenderObject().GetDynamicMesh());
    ASSERT_EQ(QuadLetters(quads), "goon");
    EXPECT_NE(quads[0].y0, quads[2].y0);
    GetGraphics()->m_materialColor[3] = 0.25f;
    player->Draw();
    EXPECT_EQ(GetGraphics()->m_materialColor[3], 0.25f);
}
