// What the start-up installs of the front end, in the running game: names typed in edit boxes
// shown in display order, the controls' store links and the rating prompt opened through the front end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/frontend/rating_prompt.h"
#include "engine/frontend/store_links.h"
#include "engine/objects/front_end_host.h"
#include "engine/objects/game_api_button.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_edit_box.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/rating_manager.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/support/image_builders.h"
#include "tests/support/recording_starter.h"

namespace {

using FrontEndWiringTest = cGameMainTest;

// The typed name goes through a real started game. The box keeps the logical order in its text and
// its "text" property, while its render object gets the display order. After ShutDown the same box
// must draw text in logical order again.
TEST_F(FrontEndWiringTest, ATypedHebrewNameShowsInDisplayOrderAndStaysLogical)
{
    // Font 0 has the glyphs of the name (an edit box takes only characters its font has).
    std::string symbols;
    // The six codes are space, B, b, o and the two Hebrew letters, so together they cover the
    // whole typed string. A character missing here would not be accepted by the box.
    for (const int code : {32, 66, 98, 111, 0x5D0, 0x5D1})
        symbols += "<symbol char=\"" + std::to_string(code) + "\" rect=\"0 0 1 1\" left=\"0\" right=\"0\" tex_id=\"0\"/>";
    WriteRoot("data/probe_font.resource", "<resources><resource name=\"probe_font\" type=\"font\" space=\"4\" "
                                          "scale=\"1\" height=\"15\"><texture name=\"probe_font_0\"/>" +
                                              symbols + "</resource></resources>");
    // One pixel is enough for the texture, as each symbol's rect is "0 0 1 1".
    const image_builders::tBytes png = image_builders::Png(1, 1, {0xFFFFFFFFu});
    WriteRoot("data/probe_font_0.png", std::string(png.begin(), png.end()));
    // This replaces the config that SetUp wrote, so the "strings" entry is repeated beside the
    // font. It has to be in place before Start.
    WriteRoot("data/game_config.xml", "<game_config><texts><text name=\"strings\"/></texts>"
                                      "<fonts><font name=\"probe_font\" id=\"0\"/></fonts></game_config>");
    ASSERT_TRUE(Start("-empty"));
    auto* box = new cGameEditBox("name", GetObjectManager()->GetDefaultCamera());
    SetPropertyValue(box->GetProperties(), "font_id", "0");
    Frame();
    // The text only waits in the window until the next Frame hands its messages to the
    // application.
    m_window->InjectText("\xD7\x90\xD7\x91 Bob");  // U+05D0 U+05D1, a space, Bob
    Frame();
    EXPECT_EQ(box->GetText(), L"\u05D0\u05D1 Bob");
    EXPECT_EQ(GetPropertyValue(box->GetProperties(), "text"), "\xD7\x90\xD7\x91 Bob");
    const std::wstring shown = box->GetTextRenderObject().GetText();
    // Comparing the first six characters covers the whole name and leaves out a caret drawn after
    // it.
    EXPECT_EQ(shown.substr(0, 6), L"Bob \u05D1\u05D0") << "the caret may follow";

    m_main->ShutDown();
    // No frame runs after ShutDown, so the text is set through the property and the render text is
    // read straight back.
    SetPropertyValue(box->GetProperties(), "text", "\xD7\x90\xD7\x91");
    EXPECT_EQ(box->GetTextRenderObject().GetText().substr(0, 2), L"\u05D0\u05D1") << "the seam is removed at exit";
}

TEST_F(FrontEndWiringTest, AMoreGamesButtonOpensTheCatalogueLinkThroughTheHost)
{
    cRecordingStarter starter;
    ASSERT_TRUE(Start("-empty"));
    auto* button = new cGameApiButton("more_games", GetObjectManager()->GetDefaultCamera());
    button->OnClick();
    // The whole list is compared, so a second link from the one click would fail too.
    const std::string link = std::string(GetStoreLinkBase()) + "VeilmarchCE-More";
    EXPECT_EQ(starter.OpenedLinks(), (std::vector<std::string>{link}));
    m_main->ShutDown();
    // The button is still clicked after ShutDown, and the count has to stay at 1.
    button->OnClick();
    EXPECT_EQ(starter.OpenedLinks().size(), 1u) << "no host after the exit";
}

}  // namespace

namespace {

TEST_F(FrontEndWiringTest, ARateApiButtonOpensTheRatingWindowThroughTheHost)
{
    cRecordingStarter starter;
    // The form's "rate" button is found by this name below.
    WriteRoot("data/rating.rscene", "<m><button name=\"rate\"/><button name=\"no\"/></m>");
    ASSERT_TRUE(Start("-empty"));
    auto* button = new cGameApiButton("rate", GetObjectManager()->GetDefaultCamera());
    button->OnClick();
    cRatingForm* form = GetRatingPrompt()->GetForm();
    ASSERT_NE(form, nullptr);
    Frame();
    // The event is fired on the form's button directly, so no pointer position is involved.
    form->FindDescendant("rate")->FireEvent("on_click");
    // The outcome is checked only after four more frames, not right after the event.
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_TRUE(GetRatingManager()->IsRated());
    EXPECT_FALSE(button->IsVisible());
    EXPECT_EQ(starter.OpenedLinks(), (std::vector<std::string>{std::string(GetStoreLinkBase()) + "VeilmarchCE-Rate"}));
}

}  // namespace
