#pragma once
// The front-end windows' tests: the controls' stage (device, object manager, sounds, input frames,
// recorded reports), the analytics events and tokens the windows report, and the programs they
// would start recorded instead.

#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/core/xml.h"
#include "engine/profiles/reporting_api.h"
#include "platform/window/headless_window.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/support/recording_starter.h"

class cFrontEndTest : public cControlTest {
protected:
    // Event 13 (the options window shown) and the tokens of event 1 ("menu <value>"); token 3 is
    // the controls' stage's own ("api more_games").
    static constexpr const char* kFrontEndEvents = R"(<events>
      <event id="13" name="options_shown"/>
      <event id="1" name="menu"><param name="button">
        <value val="newsletter" id="4"/><value val="tell_a_friend" id="7"/>
        <value val="sound" id="13"/><value val="music" id="14"/><value val="both" id="15"/>
        <value val="support" id="16"/><value val="gc_of" id="18"/>
      </param></event>
    </events>)";

    void SetUp() override
    {
        cControlTest::SetUp();
        if (IsSkipped())
            return;
        cXmlDocument events;
        ASSERT_TRUE(ParseXml(events, kFrontEndEvents));
        GetReportingAPI()->ReadEvents(events.m_root);
    }

    // The application's window, headless (made once), for what the windows ask of the desktop.
    cHeadlessWindow* OpenWindow()
    {
        if (auto* window = dynamic_cast<cHeadlessWindow*>(GetApplication()->GetPlatformWindow()))
            return window;
        GetSettings()->SetValue("headless", "true");
        cAppStartParams params;
        params.m_singleInstance = 0;
        EXPECT_TRUE(GetApplication()->CreateAppWindow(params, "curio-frontend-test", "front end"));
        return dynamic_cast<cHeadlessWindow*>(GetApplication()->GetPlatformWindow());
    }
    // The reports since the last call.
    std::vector<std::string> TakeReports() { return std::exchange(m_reports.lines, {}); }

    cRecordingStarter m_starter;
};
