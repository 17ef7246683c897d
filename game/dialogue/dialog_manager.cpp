/*
 * Plays a dialogue as a queue of lines, each shown in its speaker's window. Start fills the queue
 * and brings in the windows; Update then drives the rest step by step: it waits for transitions,
 * shows the next line once m_advance asks for it, and with the queue empty sends the windows out
 * and resets. PressStep and Skip set m_advance and leave the showing and ending to Update. Windows
 * are created once per name and kept in m_windows, while m_shownWindows holds those of the current
 * dialogue. Hide, Clear and Stop end it at once.
 */
#include "game/dialogue/dialog_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/text_convert.h"
#include "engine/objects/control_support.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/resource.h"
#include "engine/resources/xml_resource.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/object_animation.h"
#include "game/core/scene_helpers.h"

namespace {

// The clips that hold the dialogue up while they play. The pose clips ("_show", "_hide") are not
// among them, so a line change does not wait for a pose.
const char* const kTransitions[] = {"dialogue_stop", "dialogue_start", "move_in", "move_out"};

bool IsInTransition(cGameForm* window)
{
    for (const char* clip : kTransitions)
        if (IsObjectAnimationPlaying(window, clip))
            return true;
    return false;
}

const std::string& EngineCursorName()
{
    // The function returns a reference, so the case without a cursor set needs a string that
    // outlives the call.
    static const std::string none;
    return cCursorSet::IsCreated() ? GetCursorSet()->GetCurrentName() : none;
}

cInGamePanel* Panel()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetGamePanel() : nullptr;
}

void SetText(cGameObject* text, const std::wstring& line)
{
    if (text != nullptr)
        SetPropertyValue(text->GetProperties(), "text", WideToUtf8String(line));
}

// The result points into the resource, so a caller must keep its handle for as long as it uses the
// node. It is null when the resource is not XML.
const cXmlNode* DocumentRoot(const cResourceHandle& handle)
{
    const auto* resource = dynamic_cast<const cXmlResource*>(handle.Get());
    return resource != nullptr ? &resource->GetDocument().m_root : nullptr;
}

}  // namespace

cDialogManager::cDialogManager(cGameObject* parent)
    : cGameForm("dialog_manager", parent)
    , m_sparkles(GetInGameCompanions().MakeActiveAreaStars(nullptr))
{
    LoadStrings();
    LoadDialogs();
}

cDialogManager::~cDialogManager() = default;

void cDialogManager::LoadStrings()
{
    cResourceHandle strings;
    strings.AssignXml("strings");
    m_definitions.LoadStrings(DocumentRoot(strings));
}

void cDialogManager::LoadDialogs()
{
    cResourceHandle dialogs;
    dialogs.AssignXml("dialogs");
    m_definitions.LoadDialogs(DocumentRoot(dialogs));
}

// ---- showing and ending -----------------------------------------------------------------------

void cDialogManager::Show()
{
    cGameForm::Show();
    cMatrix world;
    world.MakeTranslation({0.0f, 0.0f, -1500.0f});
    GetTransform().SetObjectWorldMatrix(world);
    m_advance = false;
    m_waitTransitions = false;
    m_speakerWindow = nullptr;
    m_clickObjects.clear();
    m_currentName.clear();
    m_inputDelay = 0.0f;
    m_lineCount = 0;
    // A Start made while hidden was only recorded and runs now. The names are swapped out first,
    // so the next Show does not start the same dialogue again.
    if (!m_pendingGroup.empty() && !m_pendingName.empty()) {
        std::string group, name;
        group.swap(m_pendingGroup);
        name.swap(m_pendingName);
        Start(group, name);
    }
}

void cDialogManager::Hide()
{
    cGameForm::Hide();
    EndNow();
}

void cDialogManager::Clear()
{
    EndNow();
}

// As Clear: a stop that kept the queue and the speaker left the dialogue active with every window
// hidden, holding the scene's input over nothing.
void cDialogManager::Stop()
{
    EndNow();
}

void cDialogManager::EndNow()
{
    // The windows vanish without "move_out" but stay in m_windows for the next dialogue. A start
    // still pending is not dropped here.
    for (cGameForm* window : m_shownWindows)
        window->SetVisible(false);
    m_shownWindows.clear();
    m_speakerWindow = nullptr;
    m_clickObjects.clear();
    m_queue.clear();
    m_currentName.clear();
    m_lineCount = 0;
}

// ---- starting ---------------------------------------------------------------------------------

void cDialogManager::SetAskPhrase(const std::string& group, const std::string& speaker, const std::string& name)
{
    m_definitions.SetAskPhrase(group, speaker, name);
}

void cDialogManager::Start(const std::string& group, const std::string& name)
{
    // Only the latest request made while hidden is kept: a second one overwrites the first.
    if (!IsVisible()) {
        m_pendingGroup = group;
        m_pendingName = name;
        return;
    }
    if (cInGamePanel* panel = Panel())
        panel->GetInventory().ReleaseSelectedItem();
    m_currentName = name;
    if (cCursorSet::IsCreated())
        GetCursorSet()->SetCursor("cursor");
    const DialogueDefinition& definition = m_definitions.Get(group, name);
    // A copy: showing and skipping lines erases from the queue, and the definition must stay whole
    // for the next time.
    m_queue = definition.lines;
    m_currentIsDialogue = definition.isDialogue;
    m_lineCount = static_cast<int>(m_queue.size());
    if (m_queue.empty())
        m_currentName.clear();
    // All speakers come in before the first line. Lines by A, B and A bring in two windows, and a
    // window still shown from the dialogue before is not brought in again.
    for (const DialogueLine& line : m_queue) {
        cGameForm* window = EnsureWindow(GetWindowName(line.speaker));
        if (std::find(m_shownWindows.begin(), m_shownWindows.end(), window) == m_shownWindows.end())
            BringIn(window);
    }
    // Set so that the first line appears without a press, as soon as the windows have finished
    // moving in.
    m_advance = true;
    m_waitTransitions = true;
}

void cDialogManager::BringIn(cGameForm* window)
{
    // The queue must not be empty here, since its front line is read below. That text goes in
    // whoever speaks it; ShowNextLine writes the window's own line when its turn comes.
    m_shownWindows.push_back(window);
    cGameObject* text = window->FindByPath("cloud/text");
    SetText(text != nullptr ? text : window->FindChild("text"), m_queue.front().text);
    window->Show();
    PlayObjectAnimation(window, "move_in");
    // A pose left from an earlier dialogue is taken off in one go, its "_hide" clip finished at
    // once, so the window does not come in still holding it.
    const std::string pose = GetPropertyValue(window->GetProperties(), "anim");
    if (!pose.empty()) {
        PlayObjectAnimation(window, pose + "_hide");
        FinishObjectAnimation(window, pose + "_hide");
        SetPropertyValue(window->GetProperties(), "anim", "");
    }
}

cGameForm* cDialogManager::EnsureWindow(const std::string& name)
{
    if (cGameForm* window = FindWindow(name))
        return window;
    auto* window = new cGameForm(name, this);
    // Registered even when its scene fails to load, so the warning is logged once per name and not
    // for each line.
    m_windows[name] = window;
    if (!LoadSceneModel(window, "dialog_window_" + name))
        ENGINE_LOG(LOG_WARNING, "Dialogue window \"%s\": no scene \"dialog_window_%s\"; its lines show nothing",
                   name.c_str(), name.c_str());
    window->SetVisible(false);
    window->Preload();
    return window;
}

cGameForm* cDialogManager::FindWindow(const std::string& name) const
{
    auto it = m_windows.find(name);
    return it != m_windows.end() ? it->second : nullptr;
}

std::string cDialogManager::GetWindowName(const std::string& speaker) const
{
    // One step only: with "a" mapped to "b" and "b" to "c", speaker "a" gets window "b".
    auto it = m_aliases.find(speaker);
    return it != m_aliases.end() ? it->second : speaker;
}

void cDialogManager::SetSpeakerAlias(const std::string& speaker, const std::string& window)
{
    m_aliases[speaker] = window;
}

// ---- skipping and asking ----------------------------------------------------------------------

void cDialogManager::Skip()
{
    if (m_skipKeep < 1) {
        m_queue.clear();
    } else {
        // Keeps the last m_skipKeep lines: with 5 queued and 2 to keep, the first 3 go and the
        // count returns to 0. With 2 queued and 2 to keep nothing is dropped, and the line on
        // screen stays.
        const int drop = static_cast<int>(m_queue.size()) - m_skipKeep;
        if (drop < 1)
            return;
        m_queue.erase(m_queue.begin(), m_queue.begin() + drop);
        m_skipKeep = 0;
    }
    m_advance = true;
}

bool cDialogManager::IsActive() const
{
    if (!m_queue.empty())
        return true;
    // The queue is empty while the last line is still up and while the windows move out; the
    // dialogue counts as active until they are hidden.
    return std::any_of(m_shownWindows.begin(), m_shownWindows.end(), [](cGameForm* window) { return window->IsVisible(); });
}

bool cDialogManager::IsIdleWithCharacters() const
{
    // The last line has been dismissed and the windows are on their way out.
    return m_queue.empty() && m_advance && IsActive();
}

bool cDialogManager::IsPointerOverVisibleClickObject()
{
    for (cGameObject* object : m_clickObjects)
        if (object->IsVisibleInTree() && object->GetTransform().m_color[3] > 0.0001f && object->IsPointerOver())
            return true;
    return false;
}

bool cDialogManager::IsPointerOverClickObject()
{
    return IsPointerOverVisibleClickObject();
}

// ---- input ------------------------------------------------------------------------------------

bool cDialogManager::IsShadowOnTop() const
{
    const cGameObject* top = GetObjectManager()->GetModalTop();
    return top != nullptr && top->GetName() == "form_dialog_shadow";
}

void cDialogManager::OnInputBegin()
{
    cGameForm::OnInputBegin();
    m_pressStepDone = false;
    // With the shadow on top the press is taken here already; the flag then keeps OnInput from
    // handling the same press twice.
    if (IsShadowOnTop()) {
        PressStep();
        m_pressStepDone = true;
    }
}

bool cDialogManager::OnInput()
{
    if (!m_pressStepDone)
        PressStep();
    m_pressStepDone = true;
    cGameForm::OnInput();
    return false;
}

// While a line is shown, a press over every visible click object of the speaker's window (over
// none when it has none) asks for the next line; the "hand" turns into "take" for a moment. With
// no line shown a press is none of the dialogue's business: its "take" would hold the scene.
void cDialogManager::PressStep()
{
    // ShowNextLine sets the delay to kInputDelay and Update counts it down, so presses are ignored
    // until it falls below zero. This keeps one press from running through several lines.
    if (m_speakerWindow == nullptr || (m_inputDelay >= 0.0f && m_inputDelay <= kInputDelay))
        return;
    if (!IsPrimaryButtonPressed())
        return;
    for (cGameObject* object : m_clickObjects)
        if (object->GetTransform().m_color[3] > 0.0001f && !object->IsPointerOver())
            return;
    if (EngineCursorName() == "hand")
        if (cInGamePanel* panel = Panel())
            panel->GetCursorManager().SetCursorTimed("take", 0.5f);
    m_advance = true;
}

// ---- the driver -------------------------------------------------------------------------------

void cDialogManager::Update(float dt)
{
    m_inputDelay -= dt;
    cGameForm::Update(dt);
    if (m_waitTransitions) {
        // The call that finds the transitions over does nothing more; the next line or the way out
        // starts with the following Update.
        m_waitTransitions = std::any_of(m_shownWindows.begin(), m_shownWindows.end(), IsInTransition);
    } else if (!m_queue.empty()) {
        if (m_advance || m_speakerWindow == nullptr)
            ShowNextLine();
    } else if (m_advance && IsActive() && SendWindowsOut()) {
        // Reached once the last line was dismissed and SendWindowsOut found every window out,
        // which can take many calls.
        for (cGameForm* window : m_shownWindows)
            window->SetVisible(false);
        if (m_speakerWindow != nullptr)
            m_speakerWindow->SetVisible(false);
        m_shownWindows.clear();
        m_clickObjects.clear();
        m_speakerWindow = nullptr;
        m_currentName.clear();
        m_lineCount = 0;
    }

    m_sparkles->Update(dt);
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile != nullptr && !profile->m_helpDeclined)
        for (cGameObject* object : m_clickObjects)
            m_sparkles->Sparkle(object);

    // Asked for again on each Update while a line is up, except for the "heroine" window or under
    // a "finger" cursor. PressStep looks for this "hand" before it shows "take".
    if (m_speakerWindow != nullptr && m_state == kWorking && m_speakerWindow->GetName() != "heroine" &&
        EngineCursorName() != "finger")
        if (cInGamePanel* panel = Panel())
            panel->GetCursorManager().RequestCursor(IsPointerOverVisibleClickObject() ? "hand" : "arrow");
}

void cDialogManager::ShowNextLine()
{
    cGameForm* window = EnsureWindow(GetWindowName(m_queue.front().speaker));
    // A "changedialog" since the start may name a window that is not in yet: it comes in first.
    if (std::find(m_shownWindows.begin(), m_shownWindows.end(), window) == m_shownWindows.end()) {
        BringIn(window);
        // The line stays queued and m_advance stays set, so it is shown here again once the window
        // is in.
        m_waitTransitions = true;
        return;
    }
    // Copied, because the erase below would leave a reference to the front line pointing at
    // something else.
    const DialogueLine line = m_queue.front();
    m_queue.erase(m_queue.begin());
    m_inputDelay = kInputDelay;
    m_advance = false;
    // Several lines in a row from one window keep it highlighted without replaying the clips.
    if (window != m_speakerWindow) {
        if (m_speakerWindow != nullptr)
            PlayObjectAnimation(m_speakerWindow, "dialogue_stop");
        PlayObjectAnimation(window, "dialogue_start");
    }
    const std::string pose = GetPropertyValue(window->GetProperties(), "anim");
    // Going from pose "sad" to "glad" plays "sad_hide", then "glad_show", and records "glad"; a
    // line with the same pose plays nothing.
    if (pose != line.anim) {
        if (!pose.empty())
            PlayObjectAnimation(window, pose + "_hide");
        if (!line.anim.empty()) {
            PlayObjectAnimation(window, line.anim + "_show");
            SetPropertyValue(window->GetProperties(), "anim", line.anim);
        }
    }
    m_speakerWindow = window;
    // Only the current speaker's objects take the press and sparkle, so those of the previous
    // window go.
    m_clickObjects.clear();
    window->CollectDescendants(m_clickObjects, "click");
    cGameObject* text = window->FindByPath("cloud/text");
    SetText(text != nullptr ? text : window->FindDescendant("text"), line.text);
}

// One look at every window brought in: a speaker still highlighted lets go first, then each plays
// "move_out" to its end. A window without the clip it is to play next counts as gone.
bool cDialogManager::SendWindowsOut()
{
    // No early exit: a window that is not out yet must not delay the others, so all of them start
    // leaving in the same call.
    bool allOut = true;
    for (cGameForm* window : m_shownWindows) {
        if (IsInTransition(window)) {
            allOut = false;
            continue;
        }
        if (window->HasMotionClip("dialogue_start")) {
            PlayObjectAnimation(window, "dialogue_stop");
            // Playing the stop replaces "dialogue_start" when the window has such a clip, and then
            // the window needs more calls. If "dialogue_start" is still there nothing was played,
            // and the window goes straight on to "move_out".
            if (!window->HasMotionClip("dialogue_start")) {
                allOut = false;
                continue;
            }
        }
        // On a later call "move_out" is already set and no longer playing, so the window is not
        // sent out twice and counts as out.
        if (!window->HasMotionClip("move_out")) {
            PlayObjectAnimation(window, "move_out");
            if (window->HasMotionClip("move_out"))
                allOut = false;
        }
    }
    return allOut;
}
