// The panel's effects table over an "effects_desc" written in code and "psys" files built from
// their byte tables: what each element gives, which system is current, and what is drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/particles/particle_system.h"
#include "engine/render/graphics.h"
#include "game/panel/panel_effects.h"
#include "tests/game/panel/panel_test_support.h"
#include "tests/support/particle_builders.h"
#include "tests/support/text_xml_resource.h"

namespace {

class PanelEffectsTest : public cPanelTest {
protected:
    void SetUp() override
    {
        cPanelTest::SetUp();
        if (IsSkipped())
            return;
        using namespace particle_builders;
        cPsysBytes sparks;
        sparks.burstInterval = 0.1f;
        sparks.life = 0.5f;
        sparks.texture = "white";
        // The resource's own length of "play" is 5 s: the table's length must win over it.
        sparks.effects = {{"play", 5.0f, 0}, {"other", 1.0f, 0}};
        m_sparks = AddParticles("sparks", sparks);
        cPsysBytes looped = sparks;
        looped.effects = {{"play", 0.3f, 1}};
        AddParticles("looped", looped);
        cPsysBytes silent = sparks;
        silent.effects = {{"idle", 1.0f, 0}};
        AddParticles("silent", silent);
        m_first = AddParticles("first", sparks);
        m_second = AddParticles("second", sparks);
    }
    cResource* AddParticles(const std::string& name, const particle_builders::cPsysBytes& bytes)
    {
        cResource* resource =
            GetResourceManager()->CreateResource("particle", name, MemoryLocation(particle_builders::PsysFile(bytes)));
        resource->Register();
        m_resources.emplace_back(resource);
        return resource;
    }
    void Describe(const std::string& effects)
    {
        m_description = std::make_unique<cTextXmlResource>("effects_desc", "<effects>" + effects + "</effects>");
    }
    int Warnings(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : m_log)
            count += line.find("Warning: ") != std::string::npos && line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // Draw calls of one Draw pass.
    int DrawnBy(cPanelEffects& effects)
    {
        m_calls.Clear();
        GetGraphics()->BeginFrame();
        effects.Draw();
        GetGraphics()->EndFrame(nullptr);
        return CountCalls("DrawIndexedPrimitive");
    }

    std::unique_ptr<cTextXmlResource> m_description;
    cResource* m_sparks = nullptr;
    cResource* m_first = nullptr;
    cResource* m_second = nullptr;
};

}  // namespace

TEST_F(PanelEffectsTest, EachElementGivesItsPlacementLengthAndParticles)
{
    Describe("<effect name=\"plain\" particles=\"sparks\"/>"
             "<effect name=\"placed\" particles=\"sparks\" matrix=\"1 0 0 0 1 0 0 0 1 10 20 30\" length=\"2.5\"/>"
             "<effect name=\"turned\" particles=\"sparks\" matrix=\"0 1 0 -1 0\"/>"
             "<effect name=\"twice\" particles=\"first\"/><effect name=\"twice\" particles=\"second\"/>"
             "<effect name=\"nowhere\" particles=\"missing\"/><effect name=\"bare\"/>"
             "<effect name=\"nan_matrix\" particles=\"sparks\" matrix=\"1 0 0 0 nan 0 0 0 1 0 0 0\"/>"
             "<effect name=\"inf_length\" particles=\"sparks\" length=\"inf\"/>"
             "<effect name=\"singular\" particles=\"rich\"matrix=\"0 1 0 0-1\"/>"
             "<effect name=\"flat\" particles=\"sparks\" matrix=\"1 0 0 0 1 0 0 0 0 1 2 3\"/>"
             "<effect name=\"tiny\" particles=\"sparks\" matrix=\"0.001 0 0 0 0 0.001 0 -0.001 0\"/>"
             "<other name=\"ignored\" particles=\"sparks\"/><effect particles=\"sparks\"/>");
    const int32_t firstBefore = m_first->GetRefCount();
    cPanelEffects effects;
    EXPECT_EQ(effects.GetEffects().size(), 8u);  // plain, placed, turned, twice, nowhere, bare, tiny, ""
    EXPECT_NE(effects.Find(""), nullptr);
    EXPECT_EQ(effects.Find("ignored"), nullptr);

    // Only name and particles: 1.0 s at the position, identity rotation.
    cParticleSystem* plain = effects.Play("plain", {5.0f, 6.0f, 7.0f});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(effects.GetCurrent(), plain);
    EXPECT_TRUE(plain->m_playing);
    EXPECT_FLOAT_EQ(plain->m_length, 1.0f);
    EXPECT_FLOAT_EQ(plain->m_remaining, 1.0f);
    cMatrix expected;
    expected.MakeTranslation({5.0f, 6.0f, 7.0f});
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(plain->m_worldMatrix.m[i], expected.m[i]) << i;

    // The placement's translation gives way to the position; the matrix out keeps it.
    cMatrix out;
    cParticleSystem* placed = effects.Play("placed", {1.0f, 2.0f, 3.0f}, &out);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->m_worldMatrix.GetTranslation(), cVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(out.GetTranslation(), cVector3(10.0f, 20.0f, 30.0f));
    EXPECT_FLOAT_EQ(placed->m_length, 2.5f);
    EXPECT_FLOAT_EQ(placed->m_remaining, 2.5f);

    // Fewer than twelve numbers: those read, the identity's for the rest.
    const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_NE(effects.Find("turned"), nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(effects.Find("turned")->m_matrix.m[i], turned[i]) << i;

    // The second element of a name wins; the first's resource is released.
    EXPECT_EQ(effects.Find("twice")->m_particles.Get(), m_second);
    EXPECT_EQ(m_first->GetRefCount(), firstBefore);

    // Nothing to play: the current effect stays.
    for (const char* name : {"nowhere", "bare", "unknown", "ignored"})
        EXPECT_EQ(effects.Play(name, {}), nullptr) << name;
    EXPECT_EQ(effects.GetCurrent(), placed);

    // Non-finite numbers and singular placements leave the element out, with one warning naming
    // it; a small placement that can be undone stays.
    for (const char* name : {"nan_matrix", "inf_length", "singular", "flat"}) {
        EXPECT_EQ(effects.Find(name), nullptr) << name;
        EXPECT_EQ(Warnings("\"" + std::string(name) + "\""), 1) << name;
    }
    EXPECT_NE(effects.Find("tiny"), nullptr);
}

TEST_F(PanelEffectsTest, WithoutADescriptionNothingPlays)
{
    cPanelEffects effects;
    EXPECT_EQ(effects.GetEffects().size(), 0u);
    EXPECT_EQ(effects.Play("fly_effect", {}), nullptr);
    effects.Update(0.1f);
    EXPECT_EQ(DrawnBy(effects), 0);
}

TEST_F(PanelEffectsTest, TheLatestSystemIsAdvancedDrawnAndDeletedOnceItsLengthHasRunOut)
{
    Describe("<effect name=\"fly\" particles=\"sparks\"/><effect name=\"loop\" particles=\"looped\" length=\"0.6\"/>"
             "<effect name=\"silent\" particles=\"silent\"/>");
    cPanelEffects effects;
    EXPECT_EQ(DrawnBy(effects), 0);

    cParticleSystem* fly = effects.Play("fly", {100.0f, 100.0f, 0.0f});
    ASSERT_NE(fly, nullptr);
    effects.Update(0.25f);
    EXPECT_FLOAT_EQ(fly->m_elapsed, 0.25f);
    EXPECT_FALSE(fly->m_particles.empty());
    EXPECT_EQ(DrawnBy(effects), 1);

    // Another start replaces it; only the current one is drawn.
    cParticleSystem* loop = effects.Play("loop", {200.0f, 100.0f, 0.0f});
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(effects.GetCurrent(), loop);
    effects.Update(0.25f);
    EXPECT_EQ(DrawnBy(effects), 1);
    // A looping "play" still ends with the table's length (0.6 s).
    effects.Update(0.25f);
    EXPECT_EQ(effects.GetCurrent(), loop);
    effects.Update(0.25f);
    EXPECT_EQ(effects.GetCurrent(), nullptr);
    EXPECT_EQ(DrawnBy(effects), 0);

    // 1.0 s, not the resource's 5 s: alive through 1.0, gone after.
    fly = effects.Play("fly", {100.0f, 100.0f, 0.0f});
    for (int i = 0; i < 4; ++i) {
        effects.Update(0.25f);
        EXPECT_EQ(effects.GetCurrent(), fly) << i;
    }
    effects.Update(0.25f);
    EXPECT_EQ(effects.GetCurrent(), nullptr);

    // A resource without "play" makes an idle system, dropped at the next update.
    ASSERT_NE(effects.Play("silent", {}), nullptr);
    effects.Update(0.01f);
    EXPECT_EQ(effects.GetCurrent(), nullptr);
}

// Turned over, an effect's particles go the other way from its position: the picture is the
// upright one mirrored about the position's row, drawn as fully (not culled, not dropped).
TEST_F(PanelEffectsTest, ATurnedOverPlacementDrawsTheUprightPictureMirrored)
{
    particle_builders::cPsysBytes drop;  // squares of 9 rising 10 a second, never turning
    drop.size = 9.0f;
    drop.texture = "white";
    drop.effects = {{"play", 2.0f, 0}};
    AddParticles("drop", drop);
    Describe("<effect name=\"upright\" particles=\"drop\" length=\"2\"/>"
             "<effect name=\"turned\" particles=\"drop\" length=\"2\" matrix=\"1 0 0 0 -1\"/>"
             "<effect name=\"turned_round\" particles=\"drop\" length=\"2\" matrix=\"-1 0 0 0 -1\"/>");
    cPanelEffects effects;
    Resize(48, 48);
    auto draw = [&](const std::string& name) {
        GetGraphics()->BeginFrame();
        m_camera.Apply();
        EXPECT_NE(effects.Play(name, {24.0f, 24.0f, 50.0f}), nullptr) << name;
        effects.Update(0.5f);
        effects.Draw();
        GetGraphics()->EndFrame(nullptr);
        return Picture();
    };
    auto count = [](const std::vector<std::string>& rows) {
        size_t n = 0;
        for (const std::string& row : rows)
            n += static_cast<size_t>(std::count(row.begin(), row.end(), 'W'));
        return n;
    };
    const std::vector<std::string> upright = draw("upright");
    // Centred 5 above (24, 24): rows 15 to 23 from the top, columns 20 to 28.
    EXPECT_EQ(count(upright), 81u);
    EXPECT_EQ(upright[15].substr(20, 9), std::string(9, 'W'));
    EXPECT_EQ(upright[23].substr(20, 9), std::string(9, 'W'));
    std::vector<std::string> mirrored(upright.size(), std::string(48, '.'));
    for (size_t y = 1; y < upright.size(); ++y)
        mirrored[y] = upright[48 - y];
    EXPECT_EQ(draw("turned"), mirrored);
    EXPECT_EQ(draw("turned_round"), mirrored);
}

TEST_F(PanelEffectsTest, ThePanelPlaysTheFlyEffectWhereAnItemStartsAndAdvancesAndDrawsIt)
{
    Describe("<effect name=\"fly_effect\" particles=\"sparks\"/>");
    ASSERT_NE(OpenPanel(), nullptr);
    cPanelEffects& effects = m_panel->GetEffects();
    ASSERT_NE(effects.Find("fly_effect"), nullptr);

    cInventoryItemDesc desc;
    desc.m_name = "key";
    desc.m_count = 1;
    desc.m_fly = true;
    desc.m_start.MakeTranslation({300.0f, 400.0f, 0.0f});
    Strip().AddItem(desc);
    cParticleSystem* fly = effects.GetCurrent();
    ASSERT_NE(fly, nullptr);
    EXPECT_EQ(fly->m_worldMatrix.GetTranslation(), cVector3(300.0f, 400.0f, 0.0f));

    // The panel's update advances it; the panel's draw renders it after the panel.
    Step(0.25f);
    EXPECT_FLOAT_EQ(fly->m_elapsed, 0.25f);
    m_calls.Clear();
    GetGraphics()->BeginFrame();
    m_panel->Draw();
    GetGraphics()->EndFrame(nullptr);
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive"), 1);  // the panel itself draws nothing here
    Step(0.8f);
    EXPECT_EQ(effects.GetCurrent(), nullptr);

    // Without the fly flag nothing plays.
    desc.m_fly = false;
    Strip().AddItem(desc);
    EXPECT_EQ(effects.GetCurrent(), nullptr);
}
