#include "tests/demo/screen_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "engine/core/win32_application.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_button_base.h"
#include "engine/objects/game_clip_rect.h"
#include "engine/objects/game_form.h"
#include "engine/objects/object_manager.h"
#include "engine/render/graphics.h"
#include "engine/render/motion_player.h"
#include "game/core/game_main_form.h"
#include "game/core/ispy_effects_manager.h"
#include "game/core/location_form.h"
#include "game/core/minigame_base.h"
#include "game/core/modal_popup_form.h"
#include "game/core/screen_fade.h"
#include "game/core/screen_manager.h"
#include "game/core/sub_location_list.h"
#include "game/journal/help_manager.h"
#include "game/menus/credits_form.h"
#include "game/panel/game_panel.h"
#include "platform/gpu/png_file.h"
#include "platform/window/headless_window.h"
#include "tools/font_maker/png_writer.h"

namespace {

// Lines of the clear colour at an edge of the game's area that make a band: the game's pictures
// are scaled to the area exactly, so even a thin one is a picture out of place.
constexpr int kBandLines = 3;
// Points this close to the pointer are left out of the looks at the bars: the cursor may cross
// them.
constexpr int kCursorMargin = 48;
// Pixels a window or button may reach past the game's area (its shapes' rounding).
constexpr int kWindowSlack = 2;
// World units within which two placements of a location are one.
constexpr float kPlaceSlack = 0.5f;

// The checks' frame is cleared to a colour none of the demo's pictures shows, so that what
// nothing drew tells from what is drawn black.
constexpr uint32_t kCheckClearColor = 0xFFFF00FFu;

bool IsClear(uint32_t pixel)
{
    return (pixel & 0x00FFFFFFu) == (kCheckClearColor & 0x00FFFFFFu);
}

std::string RectText(const cScreenRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

bool SameRect(const cScreenRect& a, const cScreenRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The object's names from below the root down to it, for messages.
std::string PathOf(const cGameObject* object)
{
    std::string path;
    for (const cGameObject* at = object; at != nullptr && at->GetParent() != nullptr; at = at->GetParent())
        path = at->GetName() + (path.empty() ? "" : "/" + path);
    return path;
}

// The client-area mode the game's area follows: the client's size and the current video mode.
std::string ModeKey(uint32_t width, uint32_t height)
{
    const cVideoMode& mode = GetGraphics()->GetCurrentMode();
    return std::to_string(width) + "x" + std::to_string(height) + (mode.window ? " window" : " full screen") +
           (mode.widescreen ? " widescreen" : " stretched");
}

// The picture is not settled while a transition plays, a screen or location switch runs, or the
// location is not yet working.
bool IsSettled()
{
    if (!GetScreenFade()->IsIdle() || GetScreenManager()->IsSwitching())
        return false;
    const GameMainForm* game = GetGameMainForm();
    if (game == nullptr || !game->IsVisibleInTree())
        return true;
    const cLocationForm* location = game->GetLocation();
    return game->GetSwitchState() == GameMainForm::kSwitchIdle &&
           (location == nullptr || location->GetState() == cGameForm::kWorking);
}

// The game has hidden the panel: its parts play, or rest at the end of, "panel_disappear".
bool IsTakenAway(const cGameObject* panel)
{
    const cMotionPlayer* player = panel->GetMotionPlayer();
    if (player != nullptr && player->m_currentClip != nullptr && player->m_currentName == "panel_disappear")
        return true;
    for (const auto& child : panel->GetChildren())
        if (IsTakenAway(child.get()))
            return true;
    return false;
}

// The form open over the room and what lies below it.
struct cOpenForm {
    cGameForm* form = nullptr;
    const char* kind = "";
    std::string scene;
    std::vector<cGameObject*> below;
};

bool IsWorking(const cGameForm* form)
{
    return form != nullptr && form->IsVisibleInTree() && form->GetState() == cGameForm::kWorking;
}

// The room of the locations from the form's parent up to `top`: at every step the children beside
// the way up and the close-ups among them, but not the windows and minigames that show over the
// room (a minigame fading out over its close-up among them), nor the location's own effects,
// which draw over whatever they light, also inside the form.
void AddRoomBelow(cGameObject* form, const cGameObject* top, std::vector<cGameObject*>& below)
{
    for (cGameObject* at = form; at != top && at->GetParent() != nullptr; at = at->GetParent()) {
        for (const auto& child : at->GetParent()->GetChildren()) {
            cGameObject* beside = child.get();
            if (beside == at || !beside->IsVisible() || dynamic_cast<cIspyEffectsManager*>(beside) != nullptr)
                continue;
            const bool window =
                dynamic_cast<cGameForm*>(beside) != nullptr && dynamic_cast<cLocationForm*>(beside) == nullptr;
            if (!window)
                below.push_back(beside);
        }
    }
}

// The topmost of the guide over the game, the current minigame and the innermost open close-up,
// once it works; none without one.
cOpenForm FindOpenForm()
{
    cOpenForm open;
    GameMainForm* game = GetGameMainForm();
    if (game == nullptr || !game->IsVisibleInTree())
        return open;
    cLocationForm* location = game->GetLocation();
    open.scene = location != nullptr ? location->GetName() : std::string();
    cGameForm* guide =
        cScreenManager::IsCreated() ? GetScreenManager()->GetSlot(cScreenManager::kStrategyGuide).GetForm() : nullptr;
    if (IsWorking(guide)) {
        open.form = guide;
        open.kind = "the guide";
        open.below.push_back(game);
        return open;
    }
    if (location == nullptr)
        return open;
    if (IsWorking(g_currentMinigame) && g_currentMinigame->IsInSubtreeOf(location)) {
        open.form = g_currentMinigame;
        open.kind = "the minigame";
        AddRoomBelow(open.form, location, open.below);
        return open;
    }
    cLocationForm* closeUp = location;
    while (closeUp->GetSubLocations() != nullptr && closeUp->GetSubLocations()->GetOpen() != nullptr &&
           closeUp->GetSubLocations()->GetOpen()->IsVisibleInTree())
        closeUp = closeUp->GetSubLocations()->GetOpen();
    if (closeUp != location && IsWorking(closeUp)) {
        open.form = closeUp;
        open.kind = "the close-up";
        AddRoomBelow(open.form, location, open.below);
    }
    return open;
}

// The picture a form stands on, its frame: a close-up's "frame" or "board", a minigame's "board"
// or the area its pieces move in ("play_area", "mg_game_box"), the guide's "book".
constexpr const char* kBackdropNames[] = {"frame", "board", "play_area", "mg_game_box", "book"};
// Pixels left out along the edges of every rectangle looked at, at the design's 768 lines (more
// on a taller screen): rounded corners and soft edges let what is behind show there.
constexpr int kFormInset = 16;
// Of every point this many, across and down.
constexpr int kFormStep = 3;
// Channels this close are one colour.
constexpr int kFormSameColour = 6;
// What the layers below an open form keep of their alpha for the second frame: above the draw
// list's cut (0.0001), far below a shade.
constexpr float kFaintAlpha = 0.001f;
// The panel's children that stand above its strip.
constexpr const char* kPanelTops[] = {"hide_panel_parent", "panel_menu"};

cGameForm* FindGuide()
{
    return cScreenManager::IsCreated() ? GetScreenManager()->GetSlot(cScreenManager::kStrategyGuide).GetForm() : nullptr;
}

// The backdrop a window stands on: the options' and the players' "panel", a message box's
// "window".
constexpr const char* kWindowBackdropNames[] = {"panel", "window"};

// The screens' own forms (the menus, the game, the extras, the guide).
bool IsScreenForm(const cGameObject* form)
{
    if (!cScreenManager::IsCreated())
        return false;
    for (const int32_t screen : {cScreenManager::kMainMenu, cScreenManager::kGame, cScreenManager::kExtraContent,
                                 cScreenManager::kStrategyGuide})
        if (GetScreenManager()->GetSlot(screen).GetForm() == form)
            return true;
    return false;
}

// The first of the backdrops the form holds, by its own shape, then every button of the form.
template <size_t N>
std::vector<std::pair<cGameObject*, cScreenRect>> FormParts(cPlaythrough& game, cGameObject* form,
                                                            const char* const (&backdrops)[N])
{
    std::vector<std::pair<cGameObject*, cScreenRect>> parts;
    for (const char* backdrop : backdrops) {
        cGameObject* object = form->FindDescendant(backdrop);
        if (object != nullptr && object->IsVisibleInTree()) {
            const cScreenRect r = game.GetScreenBounds(object, true, false);
            if (!r.IsEmpty()) {
                parts.emplace_back(object, r);
                break;
            }
        }
    }
    if (parts.empty())
        return parts;
    std::function<void(cGameObject*)> buttons = [&](cGameObject* at) {
        for (const auto& child : at->GetChildren()) {
            if (!child->IsVisible())
                continue;
            if (dynamic_cast<cGameButtonBase*>(child.get()) != nullptr) {
                const cScreenRect r = game.GetScreenBounds(child.get(), true, false);
                if (!r.IsEmpty())
                    parts.emplace_back(child.get(), r);
            }
            buttons(child.get());
        }
    };
    buttons(form);
    return parts;
}

// Everything drawn but the object and what it holds: at every step up to the root the children
// beside the way up, but not the pointer, the screen's transition, nor a form on its way in or
// out (the start-up's last logo fading over a game started at a location).
std::vector<cGameObject*> AllBesides(cGameObject* object)
{
    const cGameObject* cursors = GetCursorSet()->GetSceneRoot();
    const cGameObject* fade = GetScreenFade()->GetEffect();
    const auto passing = [](const cGameObject* at) {
        const auto* form = dynamic_cast<const cGameForm*>(at);
        return form != nullptr && (form->GetState() == cGameForm::kAppear || form->GetState() == cGameForm::kDisappear);
    };
    std::vector<cGameObject*> besides;
    for (cGameObject* at = object; at->GetParent() != nullptr; at = at->GetParent())
        for (const auto& child : at->GetParent()->GetChildren())
            if (child.get() != at && child.get() != cursors && child.get() != fade && child->IsVisible() &&
                !passing(child.get()))
                besides.push_back(child.get());
    return besides;
}

}  // namespace

bool cScreenChecks::Check(cPlaythrough& game, std::string& why)
{
    if (!game.IsRunning())
        return true;
    cGraphics* graphics = GetGraphics();
    const uint32_t clear = graphics->GetClearColor();
    graphics->SetClearColor(kCheckClearColor);
    m_frame.pixels = game.DrawAndRead(m_frame.width, m_frame.height);
    graphics->SetClearColor(clear);
    if (m_frame.pixels.empty()) {
        why = "the frame could not be read";
        return false;
    }
    const cScreenRect area = game.GetScreenRect();
    if (area.IsEmpty() || area.right > int(m_frame.width) || area.bottom > int(m_frame.height)) {
        why = "the game's area " + RectText(area) + " does not lie in the " + std::to_string(m_frame.width) + "x" +
              std::to_string(m_frame.height) + " frame";
        return false;
    }
    // A cut scene or a press-key card (from the command line or over a screen) and the credits
    // (over the hidden main menu) leave black what they do not cover.
    cGameObject* modal = GetObjectManager()->GetModalTop();
    const bool scene = dynamic_cast<cModalPopupForm*>(modal) != nullptr || dynamic_cast<CreditsForm*>(modal) != nullptr;
    // The extras and the guide show their pages over nothing once their backdrop has slid away.
    const int32_t current = GetScreenManager()->GetCurrentScreen();
    const bool screen = current == cScreenManager::kMainMenu || current == cScreenManager::kGame;
    const bool settled = IsSettled();
    const bool held = (!settled || !screen || scene || CheckBands(area, game.GetPointer(), why)) &&
                      (!settled || CheckPlacement(area, why)) && CheckPointer(game, why) &&
                      CheckWindows(game, area, why) && (!settled || CheckOpenForm(game, why)) &&
                      (!settled || CheckOpenWindow(game, why)) && (!settled || CheckTutorialHelp(game, why)) &&
                      (!settled || CheckPanelStrip(why));
    // Kept as the player sees it.
    for (uint32_t& pixel : m_frame.pixels)
        if (IsClear(pixel))
            pixel = 0xFF000000u;
    return held;
}

bool cScreenChecks::CheckBands(const cScreenRect& area, const cScreenPoint& pointer, std::string& why) const
{
    const auto at = [&](int x, int y) { return m_frame.pixels[size_t(y) * m_frame.width + size_t(x)]; };
    const auto clearColumn = [&](int x) {
        for (int y = area.top; y < area.bottom; ++y)
            if (!IsClear(at(x, y)))
                return false;
        return true;
    };
    const auto clearRow = [&](int y) {
        for (int x = area.left; x < area.right; ++x)
            if (!IsClear(at(x, y)))
                return false;
        return true;
    };
    struct cEdge {
        const char* name;
        int first, step, end;
        bool column;
    };
    const cEdge edges[] = {{"left", area.left, 1, area.right, true},
                           {"right", area.right - 1, -1, area.left - 1, true},
                           {"top", area.top, 1, area.bottom, false},
                           {"bottom", area.bottom - 1, -1, area.top - 1, false}};
    for (const cEdge& edge : edges) {
        int lines = 0;
        for (int i = edge.first; i != edge.end && (edge.column ? clearColumn(i) : clearRow(i)); i += edge.step)
            ++lines;
        if (lines >= kBandLines) {
            why = "a band of the clear colour " + std::to_string(lines) + " px wide lies at the " + edge.name +
                  " of the game's area " + RectText(area) + ": the picture does not fill it";
            return false;
        }
    }
    // Beside the area (the bars of a letterboxed or pillarboxed mode) nothing is drawn but the
    // pointer.
    for (uint32_t y = 0; y < m_frame.height; y += 4) {
        for (uint32_t x = 0; x < m_frame.width; x += 4) {
            const int ix = int(x), iy = int(y);
            if ((ix >= area.left && ix < area.right && iy >= area.top && iy < area.bottom) ||
                (std::abs(ix - pointer.x) < kCursorMargin && std::abs(iy - pointer.y) < kCursorMargin))
                continue;
            if (!IsClear(at(ix, iy))) {
                char text[48];
                std::snprintf(text, sizeof text, "0x%08x", at(ix, iy));
                why = std::string("the frame is drawn at (") + std::to_string(x) + "," + std::to_string(y) + ") (" +
                      text + "), beside the game's area " + RectText(area);
                return false;
            }
        }
    }
    return true;
}

bool cScreenChecks::CheckPlacement(const cScreenRect& area, std::string& why)
{
    const std::string mode = ModeKey(m_frame.width, m_frame.height);
    auto seen = std::find_if(m_areas.begin(), m_areas.end(), [&](const auto& entry) { return entry.first == mode; });
    if (seen == m_areas.end()) {
        m_areas.emplace_back(mode, area);
    } else if (!SameRect(seen->second, area)) {
        why = "in the mode " + mode + " the game's area is " + RectText(area) + ", where it was " +
              RectText(seen->second) + " before";
        return false;
    }
    // The game screen, which carries the locations and the panel (and which transitions carry
    // away and give back).
    GameMainForm* main = GetGameMainForm();
    if (main == nullptr || !main->IsVisibleInTree() || main->GetLocation() == nullptr)
        return true;
    const cVector3 place = main->GetTransform().m_worldMatrix.GetTranslation();
    if (!m_location) {
        m_location = std::make_pair(place.x, place.y);
        return true;
    }
    if (std::fabs(place.x - m_location->first) < kPlaceSlack && std::fabs(place.y - m_location->second) < kPlaceSlack)
        return true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "the game screen with the location %s lies at (%.1f, %.1f), where it lay at (%.1f, %.1f) with the "
                  "first location",
                  main->GetLocation()->GetName().c_str(), place.x, place.y, m_location->first, m_location->second);
    why = text;
    return false;
}

bool cScreenChecks::CheckPointer(cPlaythrough& game, std::string& why) const
{
    cCursorSet* cursors = GetCursorSet();
    if (!cursors->IsShown())
        return true;
    const std::string& name = cursors->GetCurrentName();
    if (name != cursors->GetRequestedName()) {
        why = "the game asked for the cursor \"" + cursors->GetRequestedName() + "\", but \"" + name + "\" shows";
        return false;
    }
    if (cursors->IsHardwareCursor()) {
        // The system draws it: the window must hold the set's own cursor of that name.
        auto* window = dynamic_cast<cHeadlessWindow*>(GetApplication()->GetPlatformWindow());
        const tCursorHandle own = cursors->GetHardwareCursor(name);
        if (window != nullptr && own != nullptr && window->GetCursor() != own) {
            why = "the hardware cursor \"" + name + "\" is not the one the window shows";
            return false;
        }
        return true;
    }
    if (cursors->IsSystemCursor() || !cursors->IsSceneModels())
        return true;
    cGameObject* cursor = cursors->GetCurrentObject();
    const std::string* object = cursors->GetObjectName(name);
    if (cursor == nullptr || !cursor->IsVisibleInTree()) {
        why = "the cursor \"" + name + "\" has no model shown";
        return false;
    }
    if (object != nullptr && cursor->GetName() != *object) {
        why = "the cursor \"" + name + "\" shows the model " + cursor->GetName() + ", not " + *object;
        return false;
    }
    const cScreenRect rect = game.GetScreenBounds(cursor, false);
    const cScreenPoint& p = game.GetPointer();
    constexpr int kSlack = 2;
    if (rect.IsEmpty() || p.x < rect.left - kSlack || p.x > rect.right + kSlack || p.y < rect.top - kSlack ||
        p.y > rect.bottom + kSlack) {
        why = "the cursor \"" + name + "\" is drawn over " + RectText(rect) + ", not at the pointer (" +
              std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        return false;
    }
    return true;
}

bool cScreenChecks::CheckWindows(cPlaythrough& game, const cScreenRect& area, std::string& why) const
{
    const cGameObject* cursors = GetCursorSet()->GetSceneRoot();
    const cGameObject* fade = GetScreenFade()->GetEffect();
    cGamePanel* panel = GetCurrentGamePanel();
    // A panel slid away, or sliding, or taken out of view by the game (as under the guide) lies
    // off the area on purpose.
    const bool panelAway = panel != nullptr && (!panel->IsPanelVisible() || panel->IsShowPanelMoving() ||
                                                IsTakenAway(panel));
    std::string found;
    const auto beyond = [&](const cScreenRect& r) {
        return !r.IsEmpty() && (r.left < area.left - kWindowSlack || r.top < area.top - kWindowSlack ||
                                r.right > area.right + kWindowSlack || r.bottom > area.bottom + kWindowSlack);
    };
    std::function<bool(cGameObject*)> walk = [&](cGameObject* object) {
        // Neither what slid away nor what moves (a window or button sliding in) stands anywhere yet.
        if (object == cursors || object == fade || (panelAway && object == panel) || object->IsAnyMotionPlaying())
            return true;
        auto* form = dynamic_cast<cGameForm*>(object);
        // Windows on their way in or out move; what they hold is checked once they stand.
        if (form != nullptr && form->GetState() != cGameForm::kWorking)
            return true;
        // Windows: the forms that take the input while they show (message boxes, the options,
        // the menus' windows); the other forms' buttons are looked at one by one.
        const bool window = dynamic_cast<cModalForm*>(object) != nullptr;
        // A window by its own shape (its buttons are looked at one by one, and what it slides
        // away, as the extras their backdrop, is not on show); a button by all of it.
        if (window || dynamic_cast<cGameButtonBase*>(object) != nullptr) {
            const cScreenRect r = game.GetScreenBounds(object, false, !window);
            if (beyond(r)) {
                found = std::string(window ? "the window " : "the button ") + PathOf(object) + " lies at " +
                        RectText(r) + ", beyond the game's area " + RectText(area);
                // The part of it that reaches out.
                std::function<bool(cGameObject*)> part = [&](cGameObject* at) {
                    const cScreenRect own = game.GetScreenBounds(at, false, false);
                    if (beyond(own)) {
                        if (at != object)
                            found += ": " + PathOf(at) + " at " + RectText(own);
                        return true;
                    }
                    for (const auto& child : at->GetChildren())
                        if (child->IsVisible() && part(child.get()))
                            return true;
                    return false;
                };
                part(object);
                return false;
            }
        }
        for (const auto& child : object->GetChildren())
            if (child->IsVisible() && !walk(child.get()))
                return false;
        return true;
    };
    if (walk(GetObjectManager()->GetRoot()))
        return true;
    why = found;
    return false;
}

bool cScreenChecks::CheckOpenForm(cPlaythrough& game, std::string& why) const
{
    const cOpenForm open = FindOpenForm();
    if (open.form == nullptr || open.below.empty())
        return true;
    const std::string name = std::string(open.kind) + " " + open.form->GetName() +
                             (open.scene.empty() ? std::string() : " in the scene " + open.scene);
    const std::vector<std::pair<cGameObject*, cScreenRect>> parts = FormParts(game, open.form, kBackdropNames);
    if (parts.empty()) {
        why = name + " has no frame of its own (a picture \"frame\", \"board\", \"play_area\", \"mg_game_box\" or "
                     "\"book\" it stands on)";
        return false;
    }
    // The panel's parts above its strip (the buttons, the book, the lamp) are left out too: they
    // belong beside a close-up's frame or a minigame's board, never on it.
    std::vector<cGameObject*> faint = open.below;
    if (cGamePanel* panel = GetCurrentGamePanel(); panel != nullptr && open.form != FindGuide())
        for (const char* part : kPanelTops)
            if (cGameObject* object = panel->FindChild(part); object != nullptr && object->IsVisible())
                faint.push_back(object);
    // The panel's strip lies over whatever reaches down to it: the looks stop at its top.
    int stripTop = std::numeric_limits<int>::max();
    if (cGamePanel* panel = GetCurrentGamePanel(); panel != nullptr && panel->IsVisibleInTree())
        if (cGameObject* sub = panel->GetSubPanel(panel->GetMode()))
            for (const char* strip : {"strip", "backdrop"})
                if (cGameObject* object = sub->FindDescendant(strip); object != nullptr && object->IsVisibleInTree())
                    if (const cScreenRect band = game.GetScreenBounds(object, true, false); !band.IsEmpty())
                        stripTop = std::min(stripTop, band.top);
    std::vector<std::pair<cGameObject*, cScreenRect>> above = parts;
    for (auto& [object, r] : above)
        r.bottom = std::min(r.bottom, stripTop);
    if (!CheckAlone(game, faint, above, "inside " + name, "show what lies below it or the panel's buttons", why))
        return false;
    if (open.form != FindGuide() && dynamic_cast<cLocationForm*>(open.form) != nullptr)
        return CheckInsideFrame(game, open.form, parts.front().second, name, why);
    return true;
}

bool cScreenChecks::CheckOpenWindow(cPlaythrough& game, std::string& why) const
{
    auto* window = dynamic_cast<cModalForm*>(GetObjectManager()->GetModalTop());
    if (window == nullptr || !IsWorking(window) || IsScreenForm(window))
        return true;
    const std::vector<std::pair<cGameObject*, cScreenRect>> parts = FormParts(game, window, kWindowBackdropNames);
    // A form without such a backdrop (a speech bubble, a cut scene) is no window.
    if (parts.empty())
        return true;
    return CheckAlone(game, AllBesides(window), parts, "on the window " + PathOf(window), "show what lies below it",
                      why);
}

bool cScreenChecks::CheckTutorialHelp(cPlaythrough& game, std::string& why) const
{
    cGameObject* modal = GetObjectManager()->GetModalTop();
    std::function<bool(cGameObject*)> walk = [&](cGameObject* at) {
        for (const auto& child : at->GetChildren()) {
            if (!child->IsVisible())
                continue;
            auto* help = dynamic_cast<cHelpManager*>(child.get());
            cGameObject* arrow = help != nullptr ? help->GetArrow(help->GetArrowKey()) : nullptr;
            // A window over it covers it on purpose; a help over the window is its own.
            if (help != nullptr && help->IsBusy() && arrow != nullptr && arrow->IsVisibleInTree() &&
                !help->GetHelpForm()->IsAnyMotionPlaying() && (modal == nullptr || help->IsInSubtreeOf(modal))) {
                std::vector<std::pair<cGameObject*, cScreenRect>> parts;
                for (const char* part : {"help_window", "skiptutor"})
                    if (cGameObject* object = arrow->FindDescendant(part); object != nullptr && object->IsVisibleInTree())
                        if (const cScreenRect r = game.GetScreenBounds(object, true, false); !r.IsEmpty())
                            parts.emplace_back(object, r);
                if (!CheckAlone(game, AllBesides(help->GetHelpForm()), parts, "on the tutorial help " + PathOf(arrow),
                                "are covered by something else or show what lies below it", why))
                    return false;
                continue;
            }
            if (!walk(child.get()))
                return false;
        }
        return true;
    };
    return walk(GetObjectManager()->GetRoot());
}

bool cScreenChecks::CheckAlone(cPlaythrough& game, const std::vector<cGameObject*>& faint,
                               const std::vector<std::pair<cGameObject*, cScreenRect>>& parts,
                               const std::string& where, const std::string& what, std::string& why) const
{
    const cScreenRect area = game.GetScreenRect();
    const int edge = std::max(1, kFormInset * (area.bottom - area.top) / 768);
    // The same frame again (no time passes, so what moves stands still), the layers in `faint`
    // all but transparent: still drawn, so that every other draw follows the same draws as
    // before and is shaded alike, but without a trace.
    std::vector<std::pair<cGameObject*, float>> hidden;
    for (cGameObject* object : faint) {
        cTransformNode& transform = object->GetTransform();
        hidden.emplace_back(object, transform.m_color[3]);
        transform.m_color[3] *= kFaintAlpha;
        transform.m_colorDirty = true;
        GetObjectManager()->RefreshFlags(object);
    }
    cGraphics* graphics = GetGraphics();
    const uint32_t clear = graphics->GetClearColor();
    graphics->SetClearColor(kCheckClearColor);
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> alone = game.DrawAndRead(width, height);
    graphics->SetClearColor(clear);
    for (const auto& [object, alpha] : hidden) {
        object->GetTransform().m_color[3] = alpha;
        object->GetTransform().m_colorDirty = true;
        GetObjectManager()->RefreshFlags(object);
    }
    if (width != m_frame.width || height != m_frame.height || alone.size() != m_frame.pixels.size()) {
        why = "the frame drawn again for " + where + " could not be read";
        return false;
    }
    const auto distance = [](uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift = 0; shift < 24; shift += 8)
            most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return most;
    };
    for (const auto& [object, r] : parts) {
        if (r.bottom <= r.top)
            continue;
        const int inset = std::min(edge, std::min(r.right - r.left, r.bottom - r.top) / 4);
        int points = 0, changed = 0;
        cScreenPoint first;
        for (int y = std::max(0, r.top + inset); y < std::min(int(height), r.bottom - inset); y += kFormStep)
            for (int x = std::max(0, r.left + inset); x < std::min(int(width), r.right - inset); x += kFormStep) {
                const size_t at = size_t(y) * width + size_t(x);
                ++points;
                if (distance(m_frame.pixels[at], alone[at]) > kFormSameColour && changed++ == 0)
                    first = {x, y};
            }
        if (changed > 0) {
            why = where + ", on " + PathOf(object) + " " + RectText(r) + ", " + std::to_string(changed) + " of " +
                  std::to_string(points) + " points " + what + " (first at (" + std::to_string(first.x) + "," +
                  std::to_string(first.y) + "))";
            return false;
        }
    }
    return true;
}

bool cScreenChecks::CheckInsideFrame(cPlaythrough& game, cGameObject* form, const cScreenRect& frame,
                                     const std::string& name, std::string& why) const
{
    const cScreenRect area = game.GetScreenRect();
    // What a clip rectangle holds is drawn only inside it.
    std::function<bool(cGameObject*, const cScreenRect*)> walk = [&](cGameObject* at, const cScreenRect* clip) {
        cScreenRect own = game.GetScreenBounds(at, false, false);
        if (clip != nullptr && !own.IsEmpty())
            own = {std::max(own.left, clip->left), std::max(own.top, clip->top), std::min(own.right, clip->right),
                   std::min(own.bottom, clip->bottom)};
        const bool drawn = at->GetTransform().m_worldColor[3] > kFaintAlpha && !own.IsEmpty() &&
                           own.right > own.left && own.bottom > own.top;
        // What a close-up holds lies on its frame: a part beside it would lie over the room, as if
        // the room held it.
        if (drawn && (own.left < frame.left - kWindowSlack || own.top < frame.top - kWindowSlack ||
                      own.right > frame.right + kWindowSlack || own.bottom > frame.bottom + kWindowSlack)) {
            why = "the part " + PathOf(at) + " of " + name + " is drawn at " + RectText(own) +
                  ", outside its frame " + RectText(frame) + " (the game's area " + RectText(area) + ")";
            return false;
        }
        cScreenRect inner;
        if (dynamic_cast<cGameClipRect*>(at) != nullptr) {
            inner = game.GetScreenBounds(at, false, false);
            clip = &inner;
        }
        for (const auto& child : at->GetChildren()) {
            cGameObject* next = child.get();
            // The hint's lights ring what they point at, over the frame's edge too.
            if (!next->IsVisible() || next->GetName().rfind("gamehint_effect", 0) == 0 ||
                dynamic_cast<cIspyEffectsManager*>(next) != nullptr || dynamic_cast<cGameForm*>(next) != nullptr)
                continue;
            if (!walk(next, clip))
                return false;
        }
        return true;
    };
    return walk(form, nullptr);
}

bool cScreenChecks::CheckPanelStrip(std::string& why) const
{
    cGamePanel* panel = GetCurrentGamePanel();
    if (panel == nullptr || !panel->IsVisibleInTree() || !panel->IsPanelVisible() || panel->IsShowPanelMoving() ||
        IsTakenAway(panel))
        return true;
    const GameMainForm* game = GetGameMainForm();
    if (game == nullptr || !game->IsVisibleInTree() || game->GetLocation() == nullptr)
        return true;
    cGameObject* sub = panel->GetSubPanel(panel->GetMode());
    if (sub == nullptr)
        return true;
    // The sub-panel in use (fading in, maybe) carries the strip the hint button, the menu and the
    // score stand on.
    for (const char* strip : {"strip", "backdrop"})
        if (cGameObject* object = sub->FindDescendant(strip); object != nullptr && object->IsVisibleInTree())
            return true;
    why = "the panel's sub-panel " + sub->GetName() + " (mode " + std::to_string(panel->GetMode()) +
          ") draws no strip under the panel's buttons: they float over the room";
    return false;
}

void cScreenChecks::ReadPlacements(const std::string& path)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "location") {
            float x = 0.0f, y = 0.0f;
            if (words >> x >> y)
                m_location = std::make_pair(x, y);
        } else if (kind == "area") {
            cScreenRect r;
            std::string mode;
            if (words >> r.left >> r.top >> r.right >> r.bottom && std::getline(words >> std::ws, mode))
                m_areas.emplace_back(mode, r);
        }
    }
}

void cScreenChecks::WritePlacements(const std::string& path) const
{
    std::ofstream out(path, std::ios::trunc);
    if (m_location)
        out << "location " << m_location->first << " " << m_location->second << "\n";
    for (const auto& [mode, r] : m_areas)
        out << "area " << r.left << " " << r.top << " " << r.right << " " << r.bottom << " " << mode << "\n";
}

// ---- frames as pictures ---------------------------------------------------------------------------

cFrame ShrinkFrame(const cFrame& frame, uint32_t width, uint32_t height)
{
    cFrame out;
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * height, 0xFF000000u);
    if (frame.width == 0 || frame.height == 0)
        return out;
    const double scale = std::min(double(width) / frame.width, double(height) / frame.height);
    const uint32_t w = std::max(1u, uint32_t(frame.width * scale)), h = std::max(1u, uint32_t(frame.height * scale));
    const uint32_t left = (width - w) / 2, top = (height - h) / 2;
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t y0 = y * frame.height / h, y1 = std::max(y0 + 1, (y + 1) * frame.height / h);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t x0 = x * frame.width / w, x1 = std::max(x0 + 1, (x + 1) * frame.width / w);
            uint64_t r = 0, g = 0, b = 0, n = 0;
            for (uint32_t sy = y0; sy < y1; ++sy)
                for (uint32_t sx = x0; sx < x1; ++sx) {
                    const uint32_t p = frame.pixels[size_t(sy) * frame.width + sx];
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                    ++n;
                }
            out.pixels[size_t(top + y) * width + left + x] =
                0xFF000000u | uint32_t(r / n) << 16 | uint32_t(g / n) << 8 | uint32_t(b / n);
        }
    }
    return out;
}

namespace {

// A 5 x 7 font: each glyph seven rows of five bits, the highest bit leftmost.
struct cGlyph {
    char c;
    uint8_t rows[7];
};

constexpr cGlyph kGlyphs[] = {
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'b', {0x10, 0x10, 0x1E, 0x11, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}}, {'d', {0x01, 0x01, 0x0F, 0x11, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'g', {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'j', {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}}, {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'q', {0x00, 0x00, 0x0F, 0x11, 0x0F, 0x01, 0x01}}, {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E}}, {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}}, {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}}, {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
};

// Label text at twice the font's size.
constexpr uint32_t kGlyphScale = 2;
constexpr uint32_t kLabelHeight = 7 * kGlyphScale + 8;
constexpr uint32_t kGap = 6;

void DrawLabel(cFrame& sheet, uint32_t left, uint32_t top, uint32_t width, const std::string& text)
{
    uint32_t x = left;
    for (const char c : text) {
        // Cut at the cell's edge.
        if (x + 5 * kGlyphScale > left + width)
            break;
        const cGlyph* glyph = nullptr;
        for (const cGlyph& g : kGlyphs)
            if (g.c == c)
                glyph = &g;
        for (uint32_t row = 0; glyph != nullptr && row < 7; ++row)
            for (uint32_t bit = 0; bit < 5; ++bit)
                if ((glyph->rows[row] >> (4 - bit)) & 1)
                    for (uint32_t dy = 0; dy < kGlyphScale; ++dy)
                        for (uint32_t dx = 0; dx < kGlyphScale; ++dx) {
                            const uint32_t px = x + bit * kGlyphScale + dx, py = top + row * kGlyphScale + dy;
                            if (px < sheet.width && py < sheet.height)
                                sheet.pixels[size_t(py) * sheet.width + px] = 0xFFFFFFFFu;
                        }
        x += 6 * kGlyphScale;
    }
}

}  // namespace

cFrame MakeContactSheet(const std::vector<std::pair<std::string, cFrame>>& frames, uint32_t columns)
{
    cFrame sheet;
    if (frames.empty() || columns == 0)
        return sheet;
    uint32_t cellWidth = 0, cellHeight = 0;
    for (const auto& [label, frame] : frames) {
        cellWidth = std::max(cellWidth, frame.width);
        cellHeight = std::max(cellHeight, frame.height);
    }
    const uint32_t rows = uint32_t((frames.size() + columns - 1) / columns);
    const uint32_t used = std::min<uint32_t>(columns, uint32_t(frames.size()));
    sheet.width = kGap + used * (cellWidth + kGap);
    sheet.height = kGap + rows * (kLabelHeight + cellHeight + kGap);
    sheet.pixels.assign(size_t(sheet.width) * sheet.height, 0xFF303030u);
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& [label, frame] = frames[i];
        const uint32_t left = kGap + uint32_t(i % columns) * (cellWidth + kGap);
        const uint32_t top = kGap + uint32_t(i / columns) * (kLabelHeight + cellHeight + kGap);
        DrawLabel(sheet, left + 2, top + 4, cellWidth - 2, label);
        for (uint32_t y = 0; y < frame.height; ++y)
            std::copy_n(&frame.pixels[size_t(y) * frame.width], frame.width,
                        &sheet.pixels[size_t(top + kLabelHeight + y) * sheet.width + left]);
    }
    return sheet;
}

bool WriteFramePng(const cFrame& frame, const std::string& path, std::string& error)
{
    std::vector<uint8_t> rgba(frame.pixels.size() * 4);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        rgba[i * 4 + 0] = uint8_t(frame.pixels[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(frame.pixels[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(frame.pixels[i]);
        rgba[i * 4 + 3] = 0xFF;
    }
    std::vector<uint8_t> png;
    if (frame.width == 0 || !EncodePng(rgba.data(), int(frame.width), int(frame.height), png)) {
        error = "the PNG could not be made";
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (!out) {
        error = "could not write " + path;
        return false;
    }
    return true;
}

bool ReadFramePng(const std::string& path, cFrame& frame, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cGpuPngHeader header;
    if (bytes.empty() || !GpuReadPngHeader(bytes.data(), bytes.size(), &header) || header.width > 8192 ||
        header.height > 8192) {
        error = path + " is no picture this reader takes";
        return false;
    }
    frame.width = header.width;
    frame.height = header.height;
    frame.pixels.assign(size_t(frame.width) * frame.height, 0xFF000000u);
    if (!GpuDecodePng(bytes.data(), bytes.size(), header, reinterpret_cast<uint8_t*>(frame.pixels.data()),
                      frame.width * 4)) {
        error = path + " is damaged";
        return false;
    }
    return true;
}
