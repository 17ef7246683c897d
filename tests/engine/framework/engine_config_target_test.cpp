/*
 * Checks that a loaded game_config document reaches the text renderer when a cEngineConfigTarget
 * is the registered target. The test registers two fonts, writes and mounts a temporary data
 * folder, loads the configuration, and reads the result back from the renderer.
 */
#include "engine/framework/engine_config_target.h"

#include <gtest/gtest.h>

#include "tests/engine/render/text_test_support.h"
#include "tests/support/temp_dir.h"

namespace {
class EngineConfigTargetTest : public cTextTest {};
} // namespace

TEST_F(EngineConfigTargetTest, GameConfigFontsAndSwitchesReachTheTextService)
{
    AddFont("menu_font", FontElement("", ""));
    AddFont("plain_font", FontElement("", ""));
    cTempDir root;
    root.WriteFile("data/game_config.xml", R"(<game_config>
  <config invert_horizontal="true" skip_wrap="false"/>
  <fonts><font name="menu_font" id="6" no_filter="true"/><font name="absent" id="3"/><font name="plain_font"/></fonts>
</game_config>)");
    const std::string data = root.EnginePath() + "\\data";
    GetResourceManager()->AddResourceFile(data);
    cEngineConfigTarget target;
    cFrameworkUtils::SetGameConfigTarget(&target);
    cFrameworkUtils::LoadGameConfig("pc");
    // The target is a local object, so the registered pointer is cleared before the object goes
    // out of scope.
    cFrameworkUtils::SetGameConfigTarget(nullptr);
    GetResourceManager()->RemoveResourceFile(data);

    cTextRenderer* text = GetTextRenderer();
    EXPECT_TRUE(text->IsInvertHorizontal());
    EXPECT_FALSE(text->IsSkipWrap());
    ASSERT_EQ(text->GetFonts().size(), 2u); // ids 0 and 6; "absent" registers nothing
    EXPECT_EQ(text->GetFonts().at(6)->GetName(), "menu_font");
    // The attribute is inverted on its way: no_filter="true" gives an unfiltered font, and leaving
    // it out gives a filtered one.
    EXPECT_FALSE(text->GetFonts().at(6)->IsFiltered());
    EXPECT_EQ(text->GetFonts().at(0)->GetName(), "plain_font");
    EXPECT_TRUE(text->GetFonts().at(0)->IsFiltered());
    EXPECT_TRUE(Logged("Engine is initialized."));
}
