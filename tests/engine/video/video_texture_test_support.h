#pragma once
// The fixture of the video texture and movie player tests: the graphics device with the
// unit-square model "quad" (textured "white") for the picture, and a video texture.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/xml.h"
#include "engine/resources/text_manager.h"

#include "engine/render/graphics.h"
#include "engine/video/video_texture.h"
#include "tests/engine/render/render_owner_test_support.h"
#include "tests/engine/video/movie_test_support.h"

inline constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

class cVideoTextureTest : public cMovieTest {
protected:
    bool UseGraphics() const override { return true; }

    void SetUp() override
    {
        SetGraphicsHost(&m_host);
        m_host.m_metrics = Desktop(1024, 768);
        ASSERT_TRUE(GetGraphics()->CreateDevice(Mode(1024, 768, false)));
        cMovieTest::SetUp();
        SetResourceTextureGetter(&cFakeTextureResource::TextureOf);
        m_white = std::make_unique<cWhiteTextureResource>("white", cResourceLocation());
        m_white->Register();
        m_scene = std::make_unique<cGSceneResource>("quad", MemoryLocation(QuadScene()));
        m_scene->Register();
        m_video = std::make_unique<cVideoTexture>();
    }
    void TearDown() override
    {
        m_video.reset();
        m_scene->Unregister();
        m_white->Unregister();
        cMovieTest::TearDown();
        m_scene.reset();
        m_white.reset();
        SetResourceTextureGetter(nullptr);
        SetGraphicsHost(nullptr);
    }

    // The picture shown after `count` draws.
    int Draw(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_video->Draw(kWhite);
        return Shown(*m_video);
    }
    // The frame the video's texture shows; -1 without a texture.
    static int Shown(const cVideoTexture& video)
    {
        cDirectXTexture* texture = video.GetTexture();
        return texture != nullptr && !texture->IsEmpty() ? movie_test::ShownFrame(*texture) : -1;
    }
    // One frame of the game: the sound mixes and ticks, the texture updates and draws.
    int Frame(double dt)
    {
        m_sound.Advance(dt);
        m_video->Update(static_cast<float>(dt));
        return Draw();
    }

    cTestGraphicsHost m_host;
    std::unique_ptr<cWhiteTextureResource> m_white;
    std::unique_ptr<cGSceneResource> m_scene;
    std::unique_ptr<cVideoTexture> m_video;
};

// Phrases "movies/intro/<name>" of the text tables, each with its text.
inline void LoadMovieTexts(const std::vector<std::pair<std::string, std::string>>& phrases)
{
    std::string strings = R"(<strings><group><group name="texts"><group name="common"><group name="movies">)"
                          R"(<group name="intro">)";
    for (const auto& [name, text] : phrases)
        strings += "<phrase name=\"" + name + "\" text=\"" + text + "\"/>";
    strings += "</group></group></group></group></group></strings>";
    std::string error;
    std::unique_ptr<cXmlNode> texts = Xml::Parse(strings.data(), strings.size(), &error);
    ASSERT_TRUE(texts) << error;
    ASSERT_TRUE(GetTextManager()->LoadDocument(*texts, "pc"));
}
