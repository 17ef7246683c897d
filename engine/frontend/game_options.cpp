/*
 * Runs an options window in which the settings store holds the truth and the controls show it. The
 * constructor loads the scene model and binds the handlers, Show copies the settings onto the
 * controls, and clicks and slider moves write back to the settings. Writing "checked" or "cur"
 * from code fires those same handlers, so the video boxes and SwitchCursor first compare the box
 * with the setting and stop when they agree. Video handlers write their keys and then call
 * ApplyVideoMode; cursor handlers write both cursor keys and then refresh the cursor boxes.
 */
#include "engine/frontend/game_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/settings.h"
#include "engine/core/text_convert.h"
#include "engine/core/win32_application.h"
#include "engine/frontend/store_links.h"
#include "engine/objects/control_support.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/reporting_api.h"
#include "engine/render/graphics.h"
#include "engine/resources/text_manager.h"

namespace {

constexpr const char* kFullscreen = "window_options/fullscreen";
constexpr const char* kWidescreen = "window_options/widescreen";
constexpr const char* kLowQuality = "window_options/low_quality";
constexpr const char* kHardwareCursor = "window_options/hardware_cursor";
constexpr const char* kSystemCursor = "window_options/system_cursor";
constexpr const char* kColorCursor = "window_options/color_cursor";
// The plus and minus buttons lie directly below each slider's path, and StepSlider relies on that:
// it takes the button's parent as the slider.
constexpr const char* kSoundSlider = "window_options/sound";
constexpr const char* kMusicSlider = "window_options/music";
constexpr const char* kGcOf = "window_options/gc_of";

// The same number as kTokenSoundChanged without a clash: this one goes to ReportEvent, the tokens
// go to ReportToken.
constexpr int32_t kEventShown = 13;
constexpr int32_t kTokenTellAFriend = 7;
constexpr int32_t kTokenSoundChanged = 13;
constexpr int32_t kTokenMusicChanged = 14;
constexpr int32_t kTokenBothChanged = 15;
constexpr int32_t kTokenSupport = 16;
constexpr int32_t kTokenGcOf = 18;
// In slider units of 0 to 100, so one press moves the stored volume by 0.1.
constexpr int32_t kVolumeStep = 10;

// The value starts empty, so a key for which GetValue writes nothing reads as "". Callers that
// pass the result to atof or atoi then get 0.
std::string Setting(const std::string& key)
{
    std::string value;
    GetSettings()->GetValue(key, value);
    return value;
}

bool SettingBool(const std::string& key)
{
    return StringToBool(Setting(key));
}

void SetSetting(const std::string& key, bool value)
{
    GetSettings()->SetValue(key, BoolToString(value));
}

bool IsChecked(cGameObject* box)
{
    return StringToBool(GetPropertyValue(box->GetProperties(), "checked"));
}

void SetChecked(cGameObject* box, bool checked)
{
    SetPropertyValue(box->GetProperties(), "checked", BoolToString(checked));
}

// "cur" is kept as text in whole percent; atoi gives 0 when the text does not start with a number.
int32_t SliderValue(cGameObject* slider)
{
    return std::atoi(GetPropertyValue(slider->GetProperties(), "cur").c_str());
}

// Writing "cur" fires the slider's "on_change", so the matching volume setting follows without a
// separate write by the caller.
void SetSliderValue(cGameObject* slider, int32_t value)
{
    SetPropertyValue(slider->GetProperties(), "cur", IntToString(value));
}

// Callers write their "video." settings first, because the requested mode is read at the moment of
// this call.
void ApplyVideoMode()
{
    cGraphics* graphics = GetGraphics();
    graphics->ApplyVideoMode(graphics->GetRequestedMode());
}

void ShowApplicationWindow(bool show)
{
    if (cPlatformWindow* window = GetApplication()->GetPlatformWindow())
        window->Show(show);
}

} // namespace

// Works on byte positions: in "See %link% now" the marker is found at 4, so "See " is kept, the
// link goes in, and copying resumes at 4 + 6 = 10 with " now". A second marker stays in the text
// as it is.
cTellAFriendMessage MakeTellAFriendMessage(const std::string& first, const std::string& second,
                                           const std::string& link)
{
    static const std::string kMarker = "%link%";
    cTellAFriendMessage message{first, second};
    const size_t at = second.find(kMarker);
    if (at != std::string::npos)
        message.m_second = "<html><head/><body>" + second.substr(0, at) + link + second.substr(at + kMarker.size()) +
                           "</body></html>";
    return message;
}

// The three event members are references to this form's event entries, so a click runs whatever
// the entry holds at that time, not what it held during construction.
cGameOptions::cGameOptions(const std::string& modelName, cGameObject* parent)
    : cModalForm("Options Menu", nullptr)
    , m_onBackToMainMenu(GetEventEntry("back_to_mmenu"))
    , m_onHelp(GetEventEntry("help"))
    , m_onClose(GetEventEntry("close"))
{
    // The model comes first: the controls looked up below are part of it.
    if (LoadSceneModel(this, modelName))
        PlayAnimationToggle("working", true);
    if (!GetGraphics()->IsHighResolution())
        if (cGameObject* fullscreen = FindByPath(kFullscreen))
            fullscreen->SetEnabled(false);
    // Kept as a reference because SetWidescreenBox and Show need the box again. It stays hidden
    // until Show has compared the mode's aspect with the desktop's.
    m_widescreenBox = FindByPath(kWidescreen);
    if (cGameObject* widescreen = m_widescreenBox.Get()) {
        widescreen->SetEventHandler("on_click", MakeCallback(this, &cGameOptions::OnWidescreen));
        widescreen->SetVisible(false);
    }

    using tHandler = void (cGameOptions::*)(cGameObject*);
    struct cBinding {
        const char* path;
        const char* event;
        tHandler handler;
    };
    // One row for each control found by its full path. The table is shared by all windows of this
    // class, so it stores bare member pointers, and the loop below ties them to this instance. A
    // new control at a fixed path needs a row here and a handler.
    static const cBinding kBindings[] = {
        {kSoundSlider, "on_change", &cGameOptions::OnSoundChange},
        {kMusicSlider, "on_change", &cGameOptions::OnMusicChange},
        {kFullscreen, "on_click", &cGameOptions::OnFullscreen},
        {kHardwareCursor, "on_click", &cGameOptions::OnHardwareCursor},
        {kSystemCursor, "on_click", &cGameOptions::OnSystemCursor},
        {kColorCursor, "on_click", &cGameOptions::OnColorCursor},
        {"window_options/help", "on_click", &cGameOptions::OnHelp},
        {"window_options/to_main_menu", "on_click", &cGameOptions::OnToMainMenu},
        {kLowQuality, "on_click", &cGameOptions::OnLowQuality},
        {"window_options/close", "on_click", &cGameOptions::OnClose},
        {"window_options/sound/plus", "on_click", &cGameOptions::OnSoundPlus},
        {"window_options/sound/minus", "on_click", &cGameOptions::OnSoundMinus},
        {"window_options/music/plus", "on_click", &cGameOptions::OnMusicPlus},
        {"window_options/music/minus", "on_click", &cGameOptions::OnMusicMinus},
    };
    for (const cBinding& binding : kBindings)
        SetEventHandlerByPath(binding.path, binding.event, MakeCallback(this, binding.handler));
    // These three are looked up by name instead of by path, so a model may place them outside
    // "window_options".
    SetChildEventHandler("support", "on_click", MakeCallback(this, &cGameOptions::OnSupport));
    SetChildEventHandler("tell_a_friend", "on_click", MakeCallback(this, &cGameOptions::OnTellAFriend));
    SetChildEventHandler("subscribe", "on_click", MakeCallback(this, &cGameOptions::OnSubscribe));
    if (cGameObject* gcOf = FindByPath(kGcOf)) {
        gcOf->SetVisible(true);
        gcOf->SetEventHandler("on_click", MakeCallback(this, &cGameOptions::OnGcOfClick));
    }
    if (parent != nullptr)
        GetObjectManager()->AttachLater(this, parent, tEventHandler());
    GetMoreGames()->BindButtons(this);
}

cGameOptions::~cGameOptions()
{
    // Whoever assigns m_clickSound leaves its release to this window.
    ReleaseResourceHandle(&m_clickSound);
}

// The box shows the opposite of the stored key: "video.window" true means unchecked. On a small
// desktop the key is not read at all. OnFullscreen compares against this same result, so both
// cases stay consistent.
bool cGameOptions::IsFullscreenChecked() const
{
    return !GetGraphics()->IsHighResolution() || !SettingBool("video.window");
}

// The press is tested by hand, with the pointer's ray against the box's collision shape, because
// the constructor disabled the box on such a desktop. Each path returns false, so the press is
// still passed on after the message.
bool cGameOptions::OnInput()
{
    if (!IsPrimaryButtonPressed() || GetGraphics()->IsHighResolution())
        return false;
    cGameObject* fullscreen = FindByPath(kFullscreen);
    if (fullscreen != nullptr && fullscreen->GetTransform().m_collisionShape.HitTest(fullscreen->GetPointerRay()))
        cMessageBoxService().ShowOkById("window_mode_title", "window_mode_text");
    return false;
}

void cGameOptions::SetWidescreenBox(bool fullscreen)
{
    cGameObject* widescreen = m_widescreenBox.Get();
    if (widescreen == nullptr)
        return;
    // Enabling comes before the check mark. When full screen goes off, clearing the mark fires
    // OnWidescreen, which leaves at once for a disabled box. In the other order it would store
    // false in "video.widescreen", and the player's choice would be gone when full screen returns.
    widescreen->SetEnabled(fullscreen);
    SetChecked(widescreen, fullscreen && SettingBool("video.widescreen"));
}

void cGameOptions::Show()
{
    m_soundChanged = false;
    m_musicChanged = false;
    cModalForm::Show();
    const float music = static_cast<float>(std::atof(Setting("music_volume").c_str()));
    const float sound = static_cast<float>(std::atof(Setting("sound_volume").c_str()));

    const bool fullscreen = IsFullscreenChecked();
    if (cGameObject* box = FindByPath(kFullscreen)) {
        box->Preload();
        // A changed mark fires OnFullscreen, which finds the box equal to IsFullscreenChecked and
        // returns without resetting the video mode.
        SetChecked(box, fullscreen);
        box->SetVisible(true);
    }
    // The choice is offered only where the mode's aspect is not the native one; otherwise the box
    // is hidden and its setting left alone.
    if (cGameObject* widescreen = m_widescreenBox.Get()) {
        if (GetGraphics()->IsModeAspectNative()) {
            widescreen->SetVisible(false);
        } else {
            widescreen->SetVisible(true);
            widescreen->Preload();
            SetWidescreenBox(fullscreen);
        }
    }
    // In this order: with all three boxes "hardware_cursor" ends up true.
    if (cGameObject* box = FindByPath(kHardwareCursor)) {
        SetSetting("system_cursor", false);
        SetChecked(box, SettingBool("hardware_cursor"));
    }
    if (cGameObject* box = FindByPath(kSystemCursor)) {
        SetSetting("hardware_cursor", false);
        SetChecked(box, SettingBool("system_cursor"));
    }
    if (cGameObject* box = FindByPath(kColorCursor)) {
        const bool system = SettingBool("system_cursor");
        SetSetting("hardware_cursor", !system);
        SetChecked(box, system);
    }
    ShowCursorSettings();
    if (cGameObject* box = FindByPath(kLowQuality)) {
        // Both sizes must match: 800 x 600 counts as low, while 800 with another height does not.
        const bool low = Setting("video.width") == "800" && Setting("video.height") == "600";
        if (IsChecked(box) != low)
            SetChecked(box, low);
    }
    // Rounded: a volume such as 0.29 is 28.99... percent in single precision, and truncating
    // would lower it a step each time the window opens.
    if (cGameObject* slider = FindByPath(kMusicSlider))
        SetSliderValue(slider, static_cast<int32_t>(std::lround(music * 100.0f)));
    if (cGameObject* slider = FindByPath(kSoundSlider))
        SetSliderValue(slider, static_cast<int32_t>(std::lround(sound * 100.0f)));

    // Works on a copy of the world matrix and changes just the z translation, so the window keeps
    // its x, y and scale.
    cMatrix world = m_transform.m_worldMatrix;
    world.m[14] = -1000.0f;
    m_transform.SetObjectWorldMatrix(world);
    ReportEvent(kEventShown);
}

void cGameOptions::OnSoundChange(cGameObject* slider)
{
    m_soundChanged = true;
    // Slider percent becomes a fraction: 35 is stored as 0.35. Show does the reverse by
    // multiplying by 100.
    GetSettings()->SetValue("sound_volume", FloatToString(static_cast<float>(SliderValue(slider)) / 100.0f));
}

void cGameOptions::OnMusicChange(cGameObject* slider)
{
    m_musicChanged = true;
    GetSettings()->SetValue("music_volume", FloatToString(static_cast<float>(SliderValue(slider)) / 100.0f));
}

// Moves only the slider; the setting is written by the "on_change" this causes. The clamp makes 95
// + 10 end at 100 and 5 - 10 end at 0. With no button or no parent, just the click is heard.
void cGameOptions::StepSlider(cGameObject* button, int32_t step)
{
    PlaySoundOnce(m_clickSound);
    if (cGameObject* slider = button != nullptr ? button->GetParent() : nullptr)
        SetSliderValue(slider, std::clamp(SliderValue(slider) + step, 0, 100));
}

void cGameOptions::OnSoundPlus(cGameObject* button)
{
    m_soundChanged = true;
    StepSlider(button, kVolumeStep);
}

void cGameOptions::OnSoundMinus(cGameObject* button)
{
    m_soundChanged = true;
    StepSlider(button, -kVolumeStep);
}

void cGameOptions::OnMusicPlus(cGameObject* button)
{
    m_musicChanged = true;
    StepSlider(button, kVolumeStep);
}

void cGameOptions::OnMusicMinus(cGameObject* button)
{
    m_musicChanged = true;
    StepSlider(button, -kVolumeStep);
}

void cGameOptions::OnFullscreen(cGameObject* box)
{
    PlaySoundOnce(m_clickSound);
    const bool checked = IsChecked(box);
    // Without this test, a mark set from code would reset the video mode.
    if (checked == IsFullscreenChecked())
        return;
    // Inverted, since the key stores windowed mode and the box shows full screen.
    SetSetting("video.window", !checked);
    ApplyVideoMode();
    SetWidescreenBox(checked);
}

void cGameOptions::OnWidescreen(cGameObject* box)
{
    PlaySoundOnce(m_clickSound);
    // Stops the call that SetWidescreenBox causes when it clears the mark of a box it has just
    // disabled.
    if (!box->IsEnabled())
        return;
    const bool checked = IsChecked(box);
    if (checked == SettingBool("video.widescreen"))
        return;
    SetSetting("video.widescreen", checked);
    ApplyVideoMode();
}

void cGameOptions::OnLowQuality(cGameObject* box)
{
    PlaySoundOnce(m_clickSound);
    const bool low = std::atoi(Setting("video.width").c_str()) == 800 && std::atoi(Setting("video.height").c_str()) == 600;
    const bool checked = IsChecked(box);
    // Show also sets this box from the size settings; an equal state ends here, before any texture
    // or mode change.
    if (checked == low)
        return;
    cGraphics* graphics = GetGraphics();
    graphics->SetHighQualityTextures(!checked);
    // A window would show the reset's intermediate sizes.
    const bool windowed = graphics->GetRequestedMode().window;
    // The flag is read once before the change and reused at the end, so a window hidden here is
    // shown again.
    if (windowed)
        ShowApplicationWindow(false);
    // Unchecking goes to 1024 x 768, whatever size was set before the box was checked.
    GetSettings()->SetValue("video.width", checked ? "800" : "1024");
    GetSettings()->SetValue("video.height", checked ? "600" : "768");
    ApplyVideoMode();
    // The low-quality mode uses the system's cursor.
    GetCursorSet()->SetHardwareCursor(checked);
    ShowCursorSettings();
    if (windowed)
        ShowApplicationWindow(true);
}

void cGameOptions::SwitchCursor(cGameObject* box, const char* key, const char* otherKey)
{
    PlaySoundOnce(m_clickSound);
    const bool checked = IsChecked(box);
    if (checked == SettingBool(key))
        return;
    // The other key is cleared first, so the two are not both true between the writes. With
    // hardware on and the system box clicked: hardware becomes false, then system true. Unchecking
    // a box leaves both false.
    SetSetting(otherKey, false);
    SetSetting(key, checked);
    ShowCursorSettings();
}

// The colour box mirrors "system_cursor", just as the system box does. Marks that already agree
// fire nothing, which ends the chain of events started by a cursor handler.
void cGameOptions::ShowCursorSettings()
{
    if (cGameObject* box = FindByPath(kHardwareCursor))
        SetChecked(box, SettingBool("hardware_cursor"));
    if (cGameObject* box = FindByPath(kSystemCursor))
        SetChecked(box, SettingBool("system_cursor"));
    if (cGameObject* box = FindByPath(kColorCursor))
        SetChecked(box, SettingBool("system_cursor"));
}

void cGameOptions::OnHardwareCursor(cGameObject* box)
{
    SwitchCursor(box, "hardware_cursor", "system_cursor");
}

void cGameOptions::OnSystemCursor(cGameObject* box)
{
    SwitchCursor(box, "system_cursor", "hardware_cursor");
}

// One box drives both keys as opposites: checked stores system true and hardware false, unchecked
// the reverse. SwitchCursor could not do this, as it leaves both false on unchecking.
void cGameOptions::OnColorCursor(cGameObject* box)
{
    PlaySoundOnce(m_clickSound);
    const bool checked = IsChecked(box);
    SetSetting("hardware_cursor", !checked);
    SetSetting("system_cursor", checked);
    ShowCursorSettings();
}

void cGameOptions::OnHelp(cGameObject*)
{
    PlaySoundOnce(m_clickSound);
    m_onHelp.Invoke(this);
}

void cGameOptions::OnToMainMenu(cGameObject*)
{
    PlaySoundOnce(m_clickSound);
    m_onBackToMainMenu.Invoke(this);
}

// Having both flags set is tested first, because either later branch would match that case too.
// Hide runs before the event, so the "close" handler starts with the window already hidden.
void cGameOptions::OnClose(cGameObject*)
{
    if (m_soundChanged && m_musicChanged)
        GetReportingAPI()->ReportToken(kTokenBothChanged);
    else if (m_musicChanged)
        GetReportingAPI()->ReportToken(kTokenMusicChanged);
    else if (m_soundChanged)
        GetReportingAPI()->ReportToken(kTokenSoundChanged);
    PlaySoundOnce(m_clickSound);
    Hide();
    m_onClose.Invoke(this);
}

void cGameOptions::OnSupport(cGameObject*)
{
    GetReportingAPI()->ReportToken(kTokenSupport);
    // A link kept in the text tables, so it can differ by language.
    OpenUrl(WideToUtf8String(GetTextManager()->GetText("tell_a_friend/support")));
}

// The message is stored before OnClose, so a "close" handler can already read it through
// GetTellAFriendMessage. The click therefore also closes the window and reports whatever OnClose
// reports.
void cGameOptions::OnTellAFriend(cGameObject* button)
{
    GetReportingAPI()->ReportToken(kTokenTellAFriend);
    TextManager* texts = GetTextManager();
    m_tellAFriend = MakeTellAFriendMessage(WideToUtf8String(texts->GetText("tell_a_friend/tell_a_friend_1")),
                                           WideToUtf8String(texts->GetText("tell_a_friend/tell_a_friend_2")),
                                           Setting("app_store_tell_a_friend_link"));
    OnClose(button);
}

void cGameOptions::OnSubscribe(cGameObject*)
{
    ENGINE_LOG_DEBUG("cGameOptions::OnSubscribe");
    // This token is defined by cMoreGames, not in the list at the top, so a change to its value
    // there applies to this click too.
    GetReportingAPI()->ReportToken(cMoreGames::kTokenNewsletter);
}

void cGameOptions::OnGcOfClick(cGameObject*)
{
    GetReportingAPI()->ReportToken(kTokenGcOf);
}
