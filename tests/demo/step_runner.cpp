/*
 * Plays one section of a playthrough script: Play hands its steps in order to Run, which gathers
 * setup, drives the pointer, the keys and the frames, or checks a condition through Holds. Steps
 * before `start` collect the data source, settings and damages; `start` copies the data, damages
 * the copy and makes m_game, which the input and waiting verbs need. Methods answer false with the
 * reason in `why`, and Play makes one error of it with the log's tail. Sections are linked by the
 * per-user folder, which Prepare copies in and KeepUserFolder stores. PressHint leaves in m_hinted
 * what FollowHint clicks.
 */
#include "tests/demo/step_runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "engine/core/property_set.h"
#include "engine/core/settings.h"
#include "engine/core/text_convert.h"
#include "engine/core/win32_application.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_button_base.h"
#include "engine/objects/game_edit_box.h"
#include "engine/objects/game_form.h"
#include "engine/objects/object_manager.h"
#include "engine/particles/particle_system.h"
#include "engine/render/animated_text_render_object.h"
#include "engine/render/graphics.h"
#include "engine/render/render_object.h"
#include "engine/video/movie_player.h"
#include "engine/video/webm_resource.h"
#include "engine/video/webm_segment.h"
#include "game/core/character.h"
#include "game/core/form_list.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/light_object.h"
#include "game/core/location_form.h"
#include "game/core/location_sounds.h"
#include "game/core/pointer_support.h"
#include "game/core/sub_location_list.h"
#include "game/core/minigame_base.h"
#include "game/core/movie_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/object_animation.h"
#include "game/core/play_statistics.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_fade.h"
#include "game/core/screen_manager.h"
#include "game/panel/game_hint.h"
#include "game/panel/game_panel.h"
#include "game/panel/game_panel_mascot.h"
#include "game/panel/inventory_panel.h"
#include "game/panel/inventory_slot.h"
#include "platform/gpu/gpu_device.h"
#include "platform/window/headless_window.h"
#include "tests/demo/step_table.h"

namespace fs = std::filesystem;

namespace {

// The current profile; null, with the reason in `why`, when there is none.
cGameProfile* CurrentProfile(std::string& why)
{
    cGameProfile* profile = GetCurrentGameProfile();
    // `why` is written just on failure here, so a caller that gets a profile still has to set its
    // own reason before it answers false.
    if (profile == nullptr)
        why = "there is no current profile";
    return profile;
}

// Whether the list holds `name` as `expected` ("true" or "false") says; `why` tells which it is.
bool ListedAsExpected(const std::vector<std::string>& list, const std::string& name, const std::string& expected,
                      const char* holds, const char* lacks, std::string& why)
{
    // `why` is set whichever way the answer falls, and says what is the case, not what was wanted.
    // With `expected` "false" and a listed name, true == false gives false, and the reason reads
    // "the goals hold " and the name. A word other than "true" counts as "false".
    const bool listed = std::find(list.begin(), list.end(), name) != list.end();
    why = (listed ? holds : lacks) + name;
    return listed == (expected == "true");
}

// Frames a movie may take to its end.
constexpr int kMovieFrames = 1800;
// Log lines shown with a failure.
constexpr size_t kLogTail = 40;
// A picture check needs this many of its points drawn to say anything.
constexpr int kLeastDrawnPoints = 3;
// Channels this far apart still show the colour a "colour" condition names: a picture's
// filtering and a fade or pulse near its end round it.
constexpr int kColourSlack = 32;
// Points this close to the pointer are left out of picture checks: the cursor covers them.
constexpr int kCursorMargin = 48;
// A "damage" file word naming a file of the per-user folder, not of the demo's copy.
constexpr std::string_view kUserFilePrefix = "user:";
// Beside the game's folders in the per-user folder: where the screen checks saw the game's
// picture, for the sections after.
constexpr const char* kPlacementsFile = "screen.placements";
// The size of a section's last frame on the contact sheet.
constexpr uint32_t kSheetCellWidth = 256;
// With the width this makes a 4:3 cell; a frame of another shape gets black beside or above it
// from ShrinkFrame, so the cells of a sheet stay the same size.
constexpr uint32_t kSheetCellHeight = 192;

// `ok` is taken right after the open: an empty file gives an empty string with `ok` true, a file
// that cannot be opened the same string with `ok` false, so callers must look at `ok` and not at
// the text. Binary mode keeps the line ends as they are, which matters to the percentage of "cut"
// and to texts that "damage" replaces.
std::string ReadWhole(const fs::path& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Truncating drops the old content first, so a text made shorter by "damage" leaves no tail of the
// old bytes behind it.
bool WriteWhole(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Quotes inside the text are not escaped. The results go into messages and into snapshot lines,
// which are compared as whole strings and not parsed back. The marks let an empty value or one
// ending in a blank be seen.
std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The movie's length by its index: the end of its last picture (the frame's time and its
// duration) or its last sound block's time, whichever comes later; 0 without an index.
double MovieLength(const cWebmResource* movie)
{
    // The chain is walked with a null test at each link, so a null movie, one without data and one
    // without a segment all come to the length 0.
    const WebmMovieData* data = movie != nullptr ? movie->GetMovieData() : nullptr;
    const WebmSegment* segment = data != nullptr ? data->GetSegment().get() : nullptr;
    double length = 0.0;
    if (segment == nullptr)
        return length;
    for (const cWebmTrack& track : segment->GetTracks()) {
        if (track.blocks.empty())
            continue;
        // Block times are starts, in nanoseconds. For a video track the last picture's own
        // duration is added: a last block at 9,960,000,000 ns with a default duration of
        // 40,000,000 ns ends at 10.0 s. Without a default duration 1 / frameRate stands in, at 25
        // a second the same 0.04 s, and with neither nothing is added. Other tracks count with the
        // start of their last block.
        double end = double(track.blocks.back().timeNs) / 1e9;
        if (track.type == cWebmTrack::kVideo)
            end += track.defaultDurationNs > 0 ? double(track.defaultDurationNs) / 1e9
                                               : (track.frameRate > 0.0 ? 1.0 / track.frameRate : 0.0);
        length = std::max(length, end);
    }
    return length;
}

// What the frames of a movie picked its subtitles at, judged without a clock: the times rise
// from the first frame's (near 0) to the movie's length and never pass it, and each line was
// either shown in some frame or lies wholly between two frames' times (nothing of it was due in
// any frame). A clock that stands still, runs back or ahead, or skips a line shown in no frame
// fails. A frame adds its own time `step`; a loaded machine's frame may add more, up to the
// sound's position, so the last time needs to come only within the longest step of the length.
// The sound's end is taken in a few frames after the picture's: past the length (and a step)
// the time only runs on by the frames' own steps, never ahead of them.
std::string JudgePickedTimes(const std::vector<float>& picked, const std::vector<cSubtitle>& lines,
                             const std::vector<bool>& shown, double length, double step)
{
    // `shown` must have an entry for each of `lines`, as both are read by the same index. The
    // answer is the first thing found wrong, or an empty string. Two steps of slack at a step of
    // 0.04 s let the first pick lie up to 0.08 s into the movie.
    const double slack = 2.0 * step;
    auto text = [](double value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.3f", value);
        return std::string(buffer);
    };
    if (picked.empty())
        return "no frame picked a subtitle";
    if (picked.front() > slack)
        return "the first frame picked its subtitle at the movie's time " + text(picked.front()) + ", not near 0";
    // The longest step starts at the slack, so a steady clock may stop up to two frames' steps
    // short of the length; a real stall between two frames widens that further down.
    double longest = slack;
    for (size_t i = 1; i < picked.size(); ++i) {
        const double added = double(picked[i]) - double(picked[i - 1]);
        if (added < 0.0)
            return "the movie's time ran back from " + text(picked[i - 1]) + " to " + text(picked[i]) + " in frame " +
                   std::to_string(i + 1);
        // Past the end the frames' own step is the limit, with a thousandth more because the
        // picked times are floats. With length 10, step 0.04 and slack 0.08, going from 10.06 to
        // 10.14 adds 0.08 and fails, while 10.06 to 10.10 passes. Before that point a larger step
        // is accepted, since the clock may catch up with the sound.
        if (picked[i] > length + slack && added > step * 1.001)
            return "the movie's time passed its length " + text(length) + " ahead of the frames: from " +
                   text(picked[i - 1]) + " to " + text(picked[i]) + " in frame " + std::to_string(i + 1);
        longest = std::max(longest, added);
    }
    // If the longest gap between two frames was 0.5 s, a last pick at 9.6 of 10 s is enough, as
    // the movie may have ended within the next such gap. With a longest gap of 0.08 s the same 9.6
    // fails.
    if (picked.back() < length - longest)
        return "the movie's time rose only to " + text(picked.back()) + " of its length " + text(length) + " in " +
               std::to_string(picked.size()) + " frames";
    // A line no frame showed is excused just when two neighbouring picks enclose it strictly. A
    // line from 3.10 to 3.20 is excused by picks at 3.05 and 3.25, but not if one fell at 3.15,
    // where it was due. A line that ends after the last pick has no later pick to enclose it and
    // is reported too.
    for (size_t n = 0; n < lines.size(); ++n) {
        if (shown[n])
            continue;
        const cSubtitle& line = lines[n];
        bool between = false;
        for (size_t i = 1; i < picked.size() && !between; ++i)
            between = picked[i - 1] < line.start && line.end < picked[i];
        if (!between)
            return "the subtitle " + Quoted(WideToUtf8String(line.text)) + " (" + text(line.start) + " to " +
                   text(line.end) + ") was shown in no frame, and no two frames' times lie around it";
    }
    return std::string();
}

// What the object shows: text objects, text buttons and menu items cannot read "text" back, what
// they show is in their render object (an edit box's holds the caret too, so its "text").
std::string ShownText(cGameObject* object)
{
    // An object without a render object passes through here as well: the cast of a null pointer is
    // null, and the "text" property is read instead.
    auto* text = dynamic_cast<cAnimatedTextRenderObject*>(object->GetRenderObject());
    if (text != nullptr && dynamic_cast<cGameEditBox*>(object) == nullptr)
        return WideToUtf8String(text->GetText());
    return GetPropertyValue(object->GetProperties(), "text");
}

// A log line the clean-log check refuses: the log's error, abort and warning levels and the
// failed verifications.
bool IsTroubleLine(const std::string& line)
{
    // The error pattern starts with the closing bracket that stands before the level in a log
    // line, so "Error: " inside an ordinary message does not count. "Warning: " counts wherever it
    // stands in the line.
    return line.find("): Error: ") != std::string::npos || line.find("PROGRAM ABORTING") != std::string::npos ||
           line.find("Warning: ") != std::string::npos || line.find("ENGINE_VERIFY FAILED") != std::string::npos;
}

// Developer mode's warning of a text that does not fit its box or lies partly off the screen.
bool FindTextFitWarning(cPlaythrough* game, std::string& why)
{
    // Play calls this after each step that succeeded, also before `start`, when there is no game
    // and so nothing to find. It goes through the whole log again, so a warning written many
    // frames ago still stops the section. Both pieces must stand in one line, which tells this
    // warning from the others.
    if (game == nullptr)
        return false;
    for (const std::string& line : game->GetLog().Lines()) {
        if (line.find("Warning: Text \"") != std::string::npos && line.find("\" of scene \"") != std::string::npos) {
            why = "a text does not fit: " + line;
            // The log's lines may carry their line ends; without them the reason stays on one line
            // when Play builds the error around it.
            while (!why.empty() && (why.back() == '\n' || why.back() == '\r'))
                why.pop_back();
            return true;
        }
    }
    return false;
}

// A 5 x 5 grid over the rectangle, away from its edges and from the points the cursor may cover.
std::vector<cScreenPoint> PicturePoints(const cScreenRect& rect, const cScreenPoint& pointer)
{
    // A rectangle 600 wide and 300 high at (0, 0) gives x at 100, 200 up to 500 and y at 50, 100
    // up to 250. In a rectangle narrower than six pixels the integer division puts several columns
    // on the same pixel, so points can repeat. A small rectangle close to the pointer can lose its
    // whole grid, and the list is then empty.
    std::vector<cScreenPoint> points;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    for (int row = 1; row <= 5; ++row) {
        for (int column = 1; column <= 5; ++column) {
            const cScreenPoint p{rect.left + width * column / 6, rect.top + height * row / 6};
            // Both distances must be under the margin for a point to go, so the gap is a square
            // around the pointer: a point 60 to the right at the same height stays.
            if (std::abs(p.x - pointer.x) < kCursorMargin && std::abs(p.y - pointer.y) < kCursorMargin)
                continue;
            points.push_back(p);
        }
    }
    return points;
}

// What a quit and a restart must keep, a line each: the current location, the inventory, the
// journal's goals, objectives and diary, the searches' found items and each location's record
// (its journal, set variables, aliases, open close-up and entry). Play time is left out: it grows;
// so are the panel's hint state, which the save writes as it stands at the time, whether the panel
// is slid in, which follows the pointer, and "global.morphing_found", which every morphing object
// made sets to "0" (the count stays in the play statistics). The open location's close-up is the
// one open now: the profile's record takes it up when the save runs, and the save stores the
// puzzles' states of the close-ups open then, so those are left out too (a section expects them).
std::vector<std::string> StateSnapshot(const cGameProfile& profile)
{
    // The lines come in the order of the profile's own containers and are compared one by one
    // later, so the same items in another order count as a difference. Without a game screen or an
    // open location the records alone are written.
    const GameMainForm* game = GetGameMainForm();
    const cLocationForm* open = game != nullptr ? game->GetLocation() : nullptr;
    std::vector<std::string> openCloseUps;
    // Follows the chain of open close-ups downwards, since a close-up can have its own list with
    // one open in it. The walk ends at a location without such a list, at one with nothing open,
    // and at a list that names its own location, which would otherwise keep it going round for
    // good.
    for (const cLocationForm* at = open; at != nullptr && at->GetSubLocations() != nullptr;) {
        const cLocationForm* next = at->GetSubLocations()->GetOpen();
        if (next == nullptr || next == at)
            break;
        openCloseUps.push_back(next->GetName());
        at = next;
    }
    // A variable is left out under two conditions together: its record belongs to a close-up open
    // now, and its name starts with "__" and ends in "_state", as "__box_state" would. The same
    // name in the record of a closed close-up stays in the snapshot.
    const auto storedOnSave = [&](const std::string& location, const std::string& variable) {
        return std::find(openCloseUps.begin(), openCloseUps.end(), location) != openCloseUps.end() &&
               variable.starts_with("__") && variable.ends_with("_state");
    };
    std::vector<std::string> lines;
    lines.push_back("location " + profile.m_currentLocation);
    for (const InventoryEntry& entry : profile.m_inventory)
        lines.push_back("inventory " + entry.name + " " + std::to_string(entry.count));
    for (const std::string& goal : profile.m_goals)
        lines.push_back("goal " + goal);
    for (const ObjectiveEntry& objective : profile.m_objectives) {
        std::string text;
        WideToUtf8(objective.text, text);
        lines.push_back("objective " + objective.id + " " + std::to_string(objective.state) + " " + text);
    }
    for (const std::string& entry : profile.m_diaryEntries)
        lines.push_back("diary " + entry);
    for (const IspyRecord& search : profile.m_ispyRecords)
        for (const auto& [item, state] : search.items)
            lines.push_back("search " + search.name + " " + item + (state.IsFound() ? " found" : " hidden"));
    for (const auto& [name, record] : profile.m_locations) {
        const std::string at = name + ": ";
        for (const cJournalCommand& command : record.m_commands) {
            // Parameters are quoted so that an empty one, or one with a blank in it, cannot look
            // like a different list: "a b" as one parameter and "a", "b" as two give different
            // lines.
            std::string line = at + "journal " + std::to_string(command.kind) + " " + command.path;
            for (const std::string& param : command.params) {
                line += ' ';
                line += Quoted(param);
            }
            lines.push_back(line);
        }
        // An empty value reads as unset; a script's read of an unset one makes it.
        for (const auto& [variable, value] : record.m_variables)
            if (!value.empty() && !(name == "gpanel" && (variable == "__hint_state" || variable == "panel_visible")) &&
                !(name == "global" && variable == "morphing_found") && !storedOnSave(name, variable))
                lines.push_back(at + "variable " + variable + " " + Quoted(value));
        for (const auto& [alias, path] : record.m_aliases)
            lines.push_back(at + "alias " + alias + " " + path);
        // For the open location the live form is asked, because its record may still name the
        // close-up from before; for the others the record is what there is.
        const std::string closeUp =
            open != nullptr && open->GetName() == name ? open->GetOpenSubLocationName() : record.m_subLocation;
        lines.push_back(at + "close-up " + closeUp + ", entry " + record.m_entryName);
    }
    return lines;
}


// The panel's hint button, and the frames a hint may take to light something: the strip slides
// in before its arrow shows, and an item's place of use lights after its source.
constexpr const char* kHintButton = "game_panel/hide_panel_parent/hint";
// PressSkip waits just as long for a minigame to close after the button, and PressHint names this
// count when nothing lit.
constexpr int kHintFrames = 90;
// World units within which a lit place is an object's place (the effects sit a little nearer).
constexpr float kHintPlaceSlack = 1.0f;

// A test of the name's start, so copies with something added to the name count as hint effects
// too. They are looked for as lights and passed over when looking for what the light shows.
bool IsHintEffect(const cGameObject& object)
{
    return object.GetName().rfind("gamehint_effect", 0) == 0;
}

// Depth is left out of it, which lets an effect in front of its object share the object's place.
// The limit itself is excluded: x at 100.0 and 100.9 are one place, 100.0 and 101.0 are two.
bool IsSamePlace(const cVector3& a, const cVector3& b)
{
    return std::fabs(a.x - b.x) < kHintPlaceSlack && std::fabs(a.y - b.y) < kHintPlaceSlack;
}

// One decimal is finer than kHintPlaceSlack, so a message shows why two places were not taken for
// the same one.
std::string PlaceText(const cVector3& place)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f)", place.x, place.y);
    return text;
}

// The hint effects below the location, in the order they were made.
std::vector<cGameObject*> LiveHintEffects(cGameObject* location)
{
    // Looks at the direct children alone. An effect already marked for deletion is out, or an old
    // hint's light would pass for a new one's. The pointers are borrowed from the location's
    // children, so callers use them before they run another frame. Without a location the list is
    // empty.
    std::vector<cGameObject*> effects;
    if (location != nullptr)
        for (const auto& child : location->GetChildren())
            if (IsHintEffect(*child) && !child->IsPendingDelete())
                effects.push_back(child.get());
    return effects;
}

// What a player takes the light at `place` for, among the visible objects below `root` placed
// there (the hint rings an object's middle, a puzzle its parts' places): one with a collision shape of its own, else one whose descendants have one (of either the
// one covering the least of the screen: a unit before the group it stands in), else a mark without
// any (a puzzle's hint place over its part), which `mark` then tells; null when none is there.
cGameObject* ObjectAtPlace(const cPlaythrough& game, cGameObject* root, const cVector3& place, bool& mark)
{
    // The passes put the kind of object before its size. In pass 0 an object needs its own
    // collision shape, in pass 1 an area on the screen is enough, and pass 2 takes up those
    // without one. So an object with a shape covering 5,000 pixels wins over a shapeless one of
    // 100 at the same place. `mark` is set in pass 2 and not cleared here, so the caller must
    // clear it first.
    for (const int pass : {0, 1, 2}) {
        cGameObject* best = nullptr;
        int bestArea = 0;
        std::vector<cGameObject*> open{root};
        while (!open.empty()) {
            cGameObject* object = open.back();
            open.pop_back();
            // The jump comes before the children are pushed, so what hangs below an effect or
            // below an object about to be deleted is passed over too.
            if (object->IsPendingDelete() || IsHintEffect(*object))
                continue;
            for (const auto& child : object->GetChildren())
                open.push_back(child.get());
            // The root is left out, or a location whose middle happens to be lit would be the
            // answer. An object fits by either of two places, the one the hint rings it at or its
            // origin, as effects are set at both kinds.
            if (object == root || !object->IsVisibleInTree() ||
                (pass == 0 && !object->GetTransform().m_collisionShape.HasSource()) ||
                (!IsSamePlace(GetHintPlace(object, CurrentWorldMatrix(object)), place) &&
                 !IsSamePlace(CurrentWorldMatrix(object).GetTranslation(), place)))
                continue;
            const cScreenRect rect = game.GetScreenBounds(object);
            // For a mark there is no area to compare, so the first one reached is taken. Objects
            // that do have an area are skipped here: had they been at this place, pass 1 would
            // have returned one.
            if (pass == 2) {
                if (!rect.IsEmpty())
                    continue;
                mark = true;
                return object;
            }
            // A unit of 40 x 40 pixels covers 1,600 and beats its group of 200 x 100 with 20,000.
            // With equal areas the one reached first stays.
            const int area = (rect.right - rect.left) * (rect.bottom - rect.top);
            if (!rect.IsEmpty() && (best == nullptr || area < bestArea)) {
                best = object;
                bestArea = area;
            }
        }
        if (best != nullptr)
            return best;
    }
    return nullptr;
}

}  // namespace

// The demo's data is the source until a `data` step names another, so a section without one starts
// on the demo.
cStepRunner::cStepRunner(const cPlaythroughPlaces& places) : m_places(places), m_source(places.demo) {}

cStepRunner::~cStepRunner() = default;

// Prepare comes first because the placements file lies in the folder it copies in. A failing step
// ends the steps, but not the method: the frame, the placements and the per-user folder are kept
// after a failure as after a success, which leaves the state at the failure to look at.
bool cStepRunner::Play(const cSection& section, const std::string& fileName, std::string& error)
{
    std::string why;
    const cStep* failed = nullptr;
    m_sectionName = section.name;
    if (!Prepare(section, why)) {
        error = fileName + ":" + std::to_string(section.line) + ": section " + section.name + ": " + why;
        return false;
    }
    m_screen.ReadPlacements((fs::path(m_home.Path()) / kPlacementsFile).string());
    // The three checks share `why` and run in this order, the next just if the one before was
    // content. The hook is called when one is set and a game exists, which lets the setup steps
    // before `start` go by without it. A text that does not fit fails the step after which it was
    // first found.
    for (const cStep& step : section.steps) {
        if (!Run(step, why) || (m_afterStep && m_game != nullptr && !m_afterStep(step, *m_game, why)) ||
            FindTextFitWarning(m_game.get(), why)) {
            failed = &step;
            break;
        }
    }
    // A section that ends with the game running has its last look here.
    if (failed == nullptr && !section.steps.empty() && m_game != nullptr && m_game->IsRunning() && !LookAtScreen(why))
        failed = &section.steps.back();
    if (failed != nullptr) {
        error = fileName + ":" + std::to_string(failed->line) + ": " + failed->Text() + ": " + why;
        if (m_game != nullptr && !m_game->GetHang().empty())
            error += "; " + m_game->GetHang();
        if (m_game != nullptr) {
            const std::vector<std::string> lines = m_game->GetLog().Lines();
            error += "\nThe log's last lines:";
            // With 100 lines in the log the loop starts at 60 and shows the last 40; with 40 or
            // fewer the test keeps the unsigned subtraction from going below zero and it starts at
            // 0.
            for (size_t i = lines.size() > kLogTail ? lines.size() - kLogTail : 0; i < lines.size(); ++i) {
                std::string line = lines[i];
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.pop_back();
                error += "\n  " + line;
            }
        }
    }
    // Whatever happened, what the game left in its per-user folder stays for a look and for
    // the sections after this one, with the placements its checkpoints saw.
    KeepLastFrame(section);
    // The order counts: the game goes before its folder is copied, so that no running game writes
    // there meanwhile, and the placements are written before the copy so that they travel with it
    // to the next section.
    m_game.reset();
    m_screen.WritePlacements((fs::path(m_home.Path()) / kPlacementsFile).string());
    KeepUserFolder(section);
    return failed == nullptr;
}

// A section without `after` starts on the runner's folder as it is. With one, the named section
// must have been played earlier with the same work folder, since what it left there is copied over
// m_home. The error-code forms of the file calls turn a failure into a reason for the section
// instead of an exception.
bool cStepRunner::Prepare(const cSection& section, std::string& why)
{
    if (section.after.empty())
        return true;
    const fs::path kept = fs::path(m_places.work) / section.after;
    std::error_code ec;
    if (!fs::is_directory(kept, ec)) {
        why = "section " + section.after + " left no per-user folder in " + kept.string() + ": play it first";
        return false;
    }
    fs::copy(kept, m_home.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        why = "could not take up " + kept.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// The old copy is removed first: a file left from an earlier run would come back through Prepare,
// and a second file of the same name would make FindUserFile give up. Without a work folder
// nothing is kept, and later sections cannot build on this one.
void cStepRunner::KeepUserFolder(const cSection& section)
{
    if (m_places.work.empty())
        return;
    const fs::path kept = fs::path(m_places.work) / section.name;
    std::error_code ec;
    fs::remove_all(kept, ec);
    fs::create_directories(kept, ec);
    fs::copy(m_home.Path(), kept, fs::copy_options::recursive, ec);
}

namespace {

// The one file of the per-user folder below `home` (the game's folders below it are the
// settings' to name) whose path ends in `relative`; empty unless exactly one does.
fs::path FindUserFile(const fs::path& home, const std::string& relative)
{
    // The slash in front ties the match to a whole name: "profiles.data" fits
    // ".../a/profiles.data" but not ".../a/old_profiles.data". Paths are compared in their generic
    // form, with forward slashes on Windows too.
    const std::string tail = "/" + relative;
    fs::path found;
    int count = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().generic_string();
        if (it->is_regular_file(ec) && path.size() >= tail.size() &&
            path.compare(path.size() - tail.size(), tail.size(), tail) == 0) {
            found = it->path();
            ++count;
        }
    }
    // Two files that fit are as bad as none, because the caller would not know which one it
    // changes. The count is kept to tell the two from a single hit.
    return count == 1 ? found : fs::path();
}

}  // namespace

// Runs from `start`, after the data has been copied, and changes the copy in m_data or a file in
// m_home, so the source folder stays as it was. The first word chooses: "remove", "cut", and
// otherwise a replacement of the third word by the fourth. The file must exist in each case.
bool cStepRunner::Damage(const cStep& step, std::string& why)
{
    const std::string& how = step.words[0];
    const bool user = step.words[1].rfind(kUserFilePrefix, 0) == 0;
    const fs::path file = user ? FindUserFile(m_home.Path(), step.words[1].substr(kUserFilePrefix.size()))
                               : fs::path(m_data.Path()) / step.words[1];
    bool ok = false;
    std::string bytes = file.empty() ? std::string() : ReadWhole(file, ok);
    if (!ok) {
        why = user ? "the per-user folder has no " + step.words[1].substr(kUserFilePrefix.size()) +
                         " (a section \"after\" one that left it?)"
                   : "the demo has no " + step.words[1];
        return false;
    }
    if (how == "remove") {
        std::error_code ec;
        fs::remove(file, ec);
        return !ec;
    }
    if (how == "cut") {
        // The number is the percentage that stays, rounded down to a whole byte: 50 leaves 500 of
        // 1,000 bytes and 499 of 999.
        bytes.resize(bytes.size() * static_cast<size_t>(std::atoi(step.words[2].c_str())) / 100);
    } else {
        // The first place alone is replaced, and the new text may be longer or shorter. A text
        // that is not there is an error, since the section would otherwise go on with an undamaged
        // file and test nothing.
        const size_t at = bytes.find(step.words[2]);
        if (at == std::string::npos) {
            why = step.words[1] + " holds no " + Quoted(step.words[2]);
            return false;
        }
        bytes.replace(at, step.words[2].size(), step.words[3]);
    }
    if (!WriteWhole(file, bytes)) {
        why = "could not write " + file.string();
        return false;
    }
    return true;
}

// Remembers how many sound calls there were before an action. The "sound" and "music" conditions
// read from this index on, so an action must set it before it touches the pointer or a key, or the
// sounds it causes at once would lie before the mark. Waiting and stepping do not move it.
void cStepRunner::MarkAction()
{
    m_soundMark = m_game->GetSounds().Calls().size();
}

// The path is looked up anew for each action, so an object made again since the last step is
// found. On failure the path goes in front of the reason, which by itself does not say what was
// searched for.
bool cStepRunner::PointOn(const std::string& path, cScreenPoint& point, std::string& why)
{
    cGameObject* object = m_game->FindObject(path, &why);
    if (object == nullptr)
        return false;
    if (!m_game->FindPointOn(object, point, why)) {
        why = path + ": " + why;
        return false;
    }
    return true;
}

// The verb must be one of the step table's and the step must have the words its verb takes, as
// both are used here without another look. True means that the step did what it says; a `wait` or
// `expect` answers whether its condition held.
bool cStepRunner::Run(const cStep& step, std::string& why)
{
    const cVerbInfo* verb = FindVerbInfo(step.verb);
    const std::vector<std::string>& w = step.words;
    switch (verb->id) {
    case kVerbData:
        m_source = w[0] == "pack" ? m_places.pack : m_places.demo;
        return true;
    case kVerbDamage:
        // The files to damage are not there yet, so the step is just remembered until `start`. The
        // pointer leads into the section's own list of steps, which must outlive that.
        m_setup.push_back(&step);
        return true;
    case kVerbSetting:
        // Settings, screen size and the cheat are handed over in one piece at `start`; a game
        // already running does not learn of a later one.
        m_options.settings.emplace_back(w[0], w[1]);
        return true;
    case kVerbScreen:
        m_options.screenWidth = std::atoi(w[0].c_str());
        m_options.screenHeight = std::atoi(w[1].c_str());
        return true;
    case kVerbCheat:
        m_options.cheat = true;
        return true;
    case kVerbStart: {
        std::error_code ec;
        if (m_source.empty() || !fs::is_directory(m_source, ec)) {
            why = "no data to start on: " + Quoted(m_source);
            return false;
        }
        // Existing files are overwritten and the list of damages stays, so a second `start` in a
        // section brings the data back and then damages it in the same way. The damages must
        // follow the copy, which would otherwise put the whole files back.
        fs::copy(m_source, m_data.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) {
            why = "could not copy " + m_source + ": " + ec.message();
            return false;
        }
        for (const cStep* damage : m_setup)
            if (!Damage(*damage, why))
                return false;
        // The words of the step become the command line with single blanks between them: "a" and
        // "b" give "a b", and a bare `start` gives an empty line.
        std::string line;
        for (const std::string& word : w)
            line += (line.empty() ? "" : " ") + word;
        m_game = std::make_unique<cPlaythrough>(m_data.Path(), m_home.Path());
        return m_game->Start(line, m_options, why);
    }
    case kVerbWait:
    case kVerbExpect: {
        std::vector<std::string> condition;
        int frames = 0;
        if (!SplitCondition(step, condition, frames, why))
            return false;
        // `expect` judges the moment as it is and runs no frame; `wait` below lets the game go on
        // until the condition holds or the frames are used up.
        if (verb->id == kVerbExpect)
            return Holds(condition, why);
        const int before = m_game->GetFrameCount();
        m_pictureMisses = 0;
        std::string missed;
        // Each try overwrites `why`, so the last frame's reason would hide the telling one.
        // HoldsPicture raises the counter when the object was there but did not draw; that reason
        // is put by. If a picture stood undrawn for 5 frames and was then hidden, the error says
        // that it is not visible and adds what was seen in those 5.
        const bool held = m_game->FramesUntil(
            [&] {
                const int misses = m_pictureMisses;
                const bool holds = Holds(condition, why);
                if (m_pictureMisses != misses)
                    missed = why;
                return holds;
            },
            frames);
        // A location or window that has settled, and a tutorial help come up, are checkpoints.
        if (held && (condition[0] == "location" || (condition[0] == "form" && condition[2] == "working") ||
                     (condition[0] == "help" && condition[2] == "true")))
            return LookAtScreen(why);
        if (held)
            return true;
        why += " (after " + std::to_string(m_game->GetFrameCount() - before) + " frames)";
        if (!missed.empty() && missed != why)
            why += "; in " + std::to_string(m_pictureMisses) + " frames it was there, and " + missed;
        return false;
    }
    case kVerbStep: {
        // Seconds become frames by rounding, with one at least: 0.5 s at 1/60 s a frame is 30, and
        // 0.001 s is still 1. If the game ends on the way the loop stops and the step counts as
        // done, so a section that cares has to check for the end itself.
        const int frames = std::max(1, int(std::lround(std::atof(w[0].c_str()) / m_game->GetFrameTime())));
        for (int i = 0; i < frames && m_game->IsRunning(); ++i)
            m_game->Frame();
        return true;
    }
    case kVerbHover:
    case kVerbClick:
    case kVerbRightClick: {
        // The point is found before the mark is set and the pointer moved, so a click that finds
        // no point changes nothing. The move comes before the button, as the press takes place
        // where the pointer stands; a hover ends with the move.
        cScreenPoint point;
        if (!PointOn(w[0], point, why))
            return false;
        MarkAction();
        m_game->MovePointer(point);
        if (verb->id == kVerbClick) {
            m_game->SetPrimaryButton(true);
            m_game->SetPrimaryButton(false);
        } else if (verb->id == kVerbRightClick) {
            m_game->SetSecondaryButton(true);
            m_game->SetSecondaryButton(false);
        }
        return true;
    }
    case kVerbDrag: {
        // Both ends are found before the button goes down, because what is picked up may then
        // cover the target or shift it.
        cScreenPoint from, to;
        if (!PointOn(w[0], from, why) || !PointOn(w[1], to, why))
            return false;
        MarkAction();
        m_game->MovePointer(from);
        m_game->SetPrimaryButton(true);
        constexpr int kMoves = 8;
        // The way is cut into eight moves, so what is dragged sees the pointer pass in between
        // instead of jump. From x = 100 to 180 they go to 110, 120 up to 180. Multiplying before
        // dividing makes the last move land on the target itself, whatever the distance.
        for (int i = 1; i <= kMoves; ++i)
            m_game->MovePointer({from.x + (to.x - from.x) * i / kMoves, from.y + (to.y - from.y) * i / kMoves});
        m_game->SetPrimaryButton(false);
        return true;
    }
    case kVerbKey:
    case kVerbPress:
    case kVerbTap: {
        uint8_t code = 0;
        FindKeyCode(w[0], code);
        MarkAction();
        // A tap brings the character along with the key: a blank for "space", the character itself
        // for a name of one character, and nothing for longer names, whose keys write no text. The
        // other two verbs pass the key code alone.
        if (verb->id == kVerbTap)
            m_game->TapKey(code, w[0] == "space" ? " " : w[0].size() == 1 ? w[0] : "");
        else if (verb->id == kVerbPress)
            m_game->HoldKey(code);
        else
            m_game->PressKey(code);
        return true;
    }
    case kVerbType:
        MarkAction();
        m_game->TypeText(TypedKeys(w[0]));
        return true;
    case kVerbMovie:
        MarkAction();
        // A second word marks the movie as damaged, and PlayMovie then leaves out its judgement of
        // sound, picture and subtitles.
        return PlayMovie(w[0], w.size() > 1, why);
    case kVerbQuit:
        // The look comes first, since there is no frame to check once the game has gone. If the
        // screen is wrong, the game is not asked to quit and the step fails with that reason.
        return LookAtScreen(why) && m_game->Quit(why);
    case kVerbTerminate:
        return LookAtScreen(why) && m_game->Terminate(why);
    case kVerbSnapshot: {
        // The text goes into the per-user folder, so a section after this one finds it in its copy
        // and can compare the state across a restart. A second snapshot of the same name replaces
        // the first.
        const cGameProfile* profile = CurrentProfile(why);
        if (profile == nullptr)
            return false;
        std::string text;
        for (const std::string& line : StateSnapshot(*profile))
            text += line + "\n";
        if (WriteWhole(fs::path(m_home.Path()) / (w[0] + ".snapshot"), text))
            return true;
        why = "could not write the snapshot";
        return false;
    }
    case kVerbKeep: {
        cGameObject* object = m_game->FindObject(w[1], &why);
        if (object == nullptr)
            return false;
        // Kept in the runner's memory and not in a file, under the name the section gives; the
        // "kept" condition compares with it later. Keeping again under the same name forgets the
        // older text.
        m_kept[w[0]] = ShownText(object);
        return true;
    }
    case kVerbScreenshot:
        return m_game->SaveScreenshot((fs::path(m_places.repository) / w[0]).string(), why);
    case kVerbFigures:
        return WatchFigures(w[0], std::atof(w[1].c_str()), why);
    case kVerbClickBetween: {
        cGameObject* from = m_game->FindObject(w[0], &why);
        // With no first object the second is not looked up, so the one test of `to` below covers
        // both, and `why` still speaks of the first that was missing.
        cGameObject* to = from != nullptr ? m_game->FindObject(w[1], &why) : nullptr;
        cScreenPoint point;
        if (to == nullptr || !m_game->FindPointBetween(from, to, std::atof(w[2].c_str()), std::atof(w[3].c_str()), point, why))
            return false;
        MarkAction();
        m_game->MovePointer(point);
        m_game->SetPrimaryButton(true);
        m_game->SetPrimaryButton(false);
        return true;
    }
    case kVerbOpenJournal: {
        // As the panel's book will ask for it.
        GameMainForm* game = GetGameMainForm();
        if (game == nullptr || game->GetDiary() == nullptr) {
            why = "the game screen has no journal";
            return false;
        }
        MarkAction();
        game->GetDiary()->SetShowRequested(true);
        return true;
    }
    case kVerbHint:
        return PressHint(why);
    case kVerbFollowHint:
        return FollowHint(why);
    case kVerbSkip:
        return PressSkip(why);
    case kVerbSeed:
        m_game->SetRandomSeed(w[0] == "off" ? std::optional<uint32_t>() : std::optional<uint32_t>(std::stoul(w[0])));
        return true;
    case kVerbSaves: {
        // A folder where the profile folder's "temp_file" goes refuses every replacement there, as
        // a full or read-only disk would (chmod stops no root).
        const fs::path list = FindUserFile(m_home.Path(), "profiles.data");
        if (list.empty()) {
            why = "the per-user folder has no profiles.data";
            return false;
        }
        const fs::path blocker = list.parent_path() / "temp_file";
        std::error_code ec;
        // The blocking folder gets another one inside it: an empty folder could be removed like a
        // file, one with something in it needs a recursive removal.
        if (w[0] == "fail")
            fs::create_directories(blocker / "inner", ec);
        else
            fs::remove_all(blocker, ec);
        if (!ec)
            return true;
        why = "could not change " + blocker.string() + ": " + ec.message();
        return false;
    }
    }
    why = "no handler";
    return false;
}

// Without a running game there is no frame to judge, which counts as no complaint. m_looked is set
// before the check, so the frame of a failed checkpoint is kept for the sheet as well, which is
// where it is wanted most.
bool cStepRunner::LookAtScreen(std::string& why)
{
    if (m_game == nullptr || !m_game->IsRunning())
        return true;
    std::string seen;
    m_looked = true;
    if (m_screen.Check(*m_game, seen))
        return true;
    why = "section " + m_sectionName + ", the screen at this checkpoint: " + seen;
    return false;
}

// Works when the environment asks for a sheet, a checkpoint has drawn a frame and there is a work
// folder. The picture lands beside the section's folder under the section's name. A failed write
// is just printed: the sheet is for looking at and does not decide about the section.
void cStepRunner::KeepLastFrame(const cSection& section)
{
    const char* sheet = std::getenv("CURIO_PLAYTHROUGH_SHEET");
    if (sheet == nullptr || *sheet == '\0' || !m_looked || m_places.work.empty())
        return;
    std::string error;
    std::error_code ec;
    fs::create_directories(m_places.work, ec);
    const fs::path path = fs::path(m_places.work) / (section.name + ".png");
    if (!WriteFramePng(ShrinkFrame(m_screen.GetLastFrame(), kSheetCellWidth, kSheetCellHeight), path.string(), error))
        std::printf("the last frame of %s was not kept: %s\n", section.name.c_str(), error.c_str());
}

// Gets the button ready, brings the panel in if it is away, and clicks. PressHint asks with
// `lightsOut` that the lights of the last hint be gone, since it looks at what lights next;
// PressSkip does not care about lights. The frames run in here are the game's own, so objects can
// go away meanwhile.
bool cStepRunner::PressHintButton(bool lightsOut, std::string& why)
{
    if (GetCurrentGamePanel() == nullptr) {
        why = "the game screen has no panel";
        return false;
    }
    // Held by a reference and not by a pointer, because the wait below runs frames. The reference
    // tests false once its object has gone, which is why `button` and `ring` are tested again in
    // each round.
    cObjectRef<cGameObject> button(m_game->FindObject(kHintButton, &why));
    if (!button)
        return false;
    cObjectRef<cGameObject> ring(GetCurrentGamePanel()->GetHint().GetIspyEffect());
    // The recharge's clip is the recharge: run to its end, the mascot's own update goes on from
    // there as after a real wait, while the scripts, fades and animations around keep their time.
    // The lights of the hint before go out first, so that what lights next is this hint's (a close-up
    // that closes hides the panel's ring where it stands).
    const bool ready = m_game->FramesUntil(
        [&] {
            // The panel is asked for anew in each frame and may be missing; then there is nothing
            // to finish, and the button alone decides.
            cGamePanel* panel = GetCurrentGamePanel();
            GamePanelMascot* mascot = panel != nullptr ? panel->GetMascot() : nullptr;
            if (mascot != nullptr && mascot->GetState() == 1)
                FinishObjectAnimation(mascot->GetAnimatedObject(), "hint_reload");
            return button && button->IsEnabled() &&
                   (!lightsOut || (LiveHintEffects(m_game->GetTopLocation()).empty() &&
                                   !(ring && ring->IsVisibleInTree() && IsObjectAnimationPlaying(ring.Get(), "hint"))));
        },
        kDefaultWaitFrames);
    if (!ready) {
        // The reason names which of the two waits failed, the button's or the lights'. Effects
        // still alive are added with their places, as one that was never put out is found quickest
        // by where it stands.
        why = button && button->IsEnabled() ? "the last hint's lights did not go out" : "the hint button did not become ready";
        for (cGameObject* effect : LiveHintEffects(m_game->GetTopLocation()))
            why += ": " + effect->GetName() + " at " + PlaceText(CurrentWorldMatrix(effect).GetTranslation()) + " in " +
                   m_game->GetTopLocation()->GetName();
        return false;
    }
    // A panel hidden away slides in under the pointer, as a player brings it up.
    const auto panelIn = [] {
        const cGamePanel* panel = GetCurrentGamePanel();
        return panel != nullptr && panel->IsPanelVisible() && !panel->IsShowPanelMoving();
    };
    cScreenPoint point;
    // A panel already in view is left alone, so the pointer goes straight to the button. Otherwise
    // it rests over the strip until the slide is over.
    if (!panelIn()) {
        if (!PointOn("game_panel/inv_panel/mouse_over", point, why))
            return false;
        m_game->MovePointer(point);
        if (!m_game->FramesUntil(panelIn, kDefaultWaitFrames)) {
            why = "the panel did not slide in under the pointer";
            return false;
        }
    }
    // The button rides on the panel, so its point is taken after the slide; a point found earlier
    // could lie beside it. The sound mark follows, which leaves the slide's sounds out of the
    // hint's.
    if (!PointOn(kHintButton, point, why))
        return false;
    MarkAction();
    m_game->MovePointer(point);
    m_game->SetPrimaryButton(true);
    m_game->SetPrimaryButton(false);
    return true;
}

bool cStepRunner::PressSkip(std::string& why)
{
    MinigameBase* minigame = g_currentMinigame;
    if (minigame == nullptr) {
        why = "no minigame is open";
        return false;
    }
    // Copied before the button is pressed: when the minigame closes the pointer may lead nowhere,
    // and the message still needs the name.
    const std::string name = minigame->GetName();
    if (!PressHintButton(false, why))
        return false;
    if (m_game->FramesUntil([] { return g_currentMinigame == nullptr; }, kHintFrames))
        return true;
    why = "the hint button did not skip " + name;
    return false;
}

// Forgets the last hint, presses the button and looks in each frame for what lights up, until
// something does or kHintFrames are over. The mark flag must be cleared here, because
// ObjectAtPlace just sets it. When the button cannot be pressed, nothing is left for FollowHint to
// click.
bool cStepRunner::PressHint(std::string& why)
{
    m_hinted = nullptr;
    m_hintedBy.clear();
    m_hintedMark = false;
    if (!PressHintButton(true, why))
        return false;
    cObjectRef<cGameObject> ring(GetCurrentGamePanel()->GetHint().GetIspyEffect());

    std::string said;
    std::string missed;
    // The order of the looks decides which light wins: the refusing dialogue, the arrow over a
    // slot, the effects in the location, and last the panel's own ring. The arrow comes before the
    // places because the item has to be in hand before its place is of use.
    const auto look = [&] {
        GameMainForm* game = GetGameMainForm();
        cInGameDialog* dialog = game != nullptr ? game->GetDialogManager() : nullptr;
        // True here ends the wait and does not mean success: `said` is filled, and it is tested
        // first below and makes the step fail. That saves waiting out the frames for a light that
        // is not going to come.
        if (dialog != nullptr && (dialog->GetCurrentName() == "exitkp" || dialog->GetCurrentName() == "exitkpce")) {
            said = dialog->GetCurrentName();
            return true;
        }
        cGamePanel* shown = GetCurrentGamePanel();
        cGameObject* top = m_game->GetTopLocation();
        if (shown == nullptr || top == nullptr)
            return false;
        // The arrow over a slot: that item is to be taken up first, unless it is held already.
        cInventoryPanel& strip = shown->GetInventory();
        cGameObject* arrow = shown->FindDescendant("hint_arrow");
        // Shown alone is not enough, the "arrow" clip must run too. The slot under it is found by
        // place; the slot of the item already held is passed over, so the search goes on to the
        // place where that item is used.
        if (arrow != nullptr && arrow->IsVisibleInTree() && IsObjectAnimationPlaying(arrow, "arrow")) {
            const cVector3 at = CurrentWorldMatrix(arrow).GetTranslation();
            for (cInventorySlot* slot : strip.GetOccupiedSlots()) {
                if (slot->GetItemName() != strip.GetSelectedItemName() &&
                    IsSamePlace(CurrentWorldMatrix(slot).GetTranslation(), at)) {
                    m_hinted = slot;
                    m_hintedBy = "the arrow over the slot of " + slot->GetItemName();
                    return true;
                }
            }
        }
        // A light with no object under it does not end the wait, since the object may appear in a
        // later frame. Its reason is kept in `missed` and reported if nothing better comes.
        const auto lights = [&](cGameObject* effect) {
            const cVector3 place = CurrentWorldMatrix(effect).GetTranslation();
            cGameObject* object = ObjectAtPlace(*m_game, top, place, m_hintedMark);
            if (object == nullptr) {
                missed = effect->GetName() + " lit " + PlaceText(place) + ", where " + top->GetName() + " has no object";
                return false;
            }
            m_hinted = object;
            m_hintedBy = effect->GetName() + " at " + PlaceText(place);
            return true;
        };
        for (cGameObject* effect : LiveHintEffects(top))
            if (lights(effect))
                return true;
        // A search's item or a puzzle's step rings under the panel's own effect.
        return ring && ring->IsVisibleInTree() && IsObjectAnimationPlaying(ring.Get(), "hint") && lights(ring.Get());
    };
    const bool lit = m_game->FramesUntil(look, kHintFrames);
    if (!said.empty()) {
        why = "the hint had the heroine say there is nothing to do (" + Quoted(said) + ")";
        return false;
    }
    if (lit) {
        // Beside the game's log in the test's output: which way the hints led.
        std::printf("hint: %s lit %s in %s\n", m_hintedBy.c_str(), m_hinted->GetName().c_str(),
                    m_game->GetTopLocation()->GetName().c_str());
        return true;
    }
    GameMainForm* game = GetGameMainForm();
    cInGameHelp* help = game != nullptr ? game->GetHelpManager() : nullptr;
    // What a light missed is the closest reason, so it goes first; then a busy help, and the bare
    // count of frames when neither explains it.
    if (!missed.empty())
        why = missed;
    else if (help != nullptr && help->IsBusy())
        why = "the hint lit nothing: the game's help is busy";
    else
        why = "the hint lit nothing within " + std::to_string(kHintFrames) + " frames";
    return false;
}

// A hint can be followed once: the object is forgotten after the click, and a new hint must light
// something before the next. Frames may have run since PressHint, so the object is found through
// its reference, and one that was deleted meanwhile reads as null.
bool cStepRunner::FollowHint(std::string& why)
{
    cGameObject* object = m_hinted.Get();
    if (object == nullptr) {
        why = m_hintedBy.empty() ? "no hint lit anything to follow" : "what " + m_hintedBy + " lit is gone";
        return false;
    }
    cScreenPoint point;
    // A mark has no area in which a point could be searched, so its own place is clicked: the
    // point between the object and itself, with no offset. Other objects go through the same
    // search as an ordinary click.
    const bool found = m_hintedMark ? m_game->FindPointBetween(object, object, 0.0, 0.0, point, why)
                                    : m_game->FindPointOn(object, point, why);
    if (!found) {
        why = object->GetName() + ", which " + m_hintedBy + " lit: " + why;
        return false;
    }
    MarkAction();
    m_game->MovePointer(point);
    m_game->SetPrimaryButton(true);
    m_game->SetPrimaryButton(false);
    m_hinted = nullptr;
    return true;
}

// Tells whether a condition holds now, without running a frame of its own accord. `c` starts with
// the condition's name, which must be in the table, and its words follow. Many cases set `why`
// before they know the answer, so it means something just after a false.
bool cStepRunner::Holds(const std::vector<std::string>& c, std::string& why)
{
    const cConditionInfo* info = FindConditionInfo(c[0]);
    if (info->needsGame && (m_game == nullptr || !m_game->IsRunning())) {
        why = "the game is not running";
        return false;
    }
    GameMainForm* game = info->needsGame ? GetGameMainForm() : nullptr;
    switch (info->id) {
    case kConditionLocation: {
        cLocationForm* location = game != nullptr ? game->GetLocation() : nullptr;
        if (location == nullptr) {
            why = game == nullptr ? "the game screen is not open" : "no location is open";
            return false;
        }
        // Four things must have come to rest: the switch of locations, the fade, the screen
        // manager and the location's form. The right location still fading in fails, which keeps
        // the next step from clicking too early, and the reason below lists these states.
        const bool settled = game->GetSwitchState() == GameMainForm::kSwitchIdle && GetScreenFade()->IsIdle() &&
                             !GetScreenManager()->IsSwitching() && location->GetState() == cGameForm::kWorking;
        if (location->GetName() == c[1] && settled)
            return true;
        why = "the location is " + location->GetName() + " (" + FormStateName(location->GetState()) + ", switch " +
              std::to_string(game->GetSwitchState()) + ", fade " + std::to_string(GetScreenFade()->GetState()) + ")";
        return false;
    }
    case kConditionVariable: {
        cGameProfile* profile = CurrentProfile(why);
        if (profile == nullptr)
            return false;
        const std::string& value = profile->FindVariable(c[1]);
        if (value == c[2])
            return true;
        why = c[1] + " is " + Quoted(value);
        return false;
    }
    case kConditionHovered: {
        cLocationForm* location = m_game->GetTopLocation();
        if (location == nullptr || location->GetLogic() == nullptr) {
            why = "no location logic runs";
            return false;
        }
        const std::string& hovered = location->GetLogic()->GetHoveredPath();
        // A bare "-" stands for nothing, as an empty word would be hard to see in a script; the
        // "held" condition reads it the same way.
        if (hovered == (c[1] == "-" ? std::string() : c[1]))
            return true;
        why = location->GetName() + "'s logic reports " + (hovered.empty() ? "nothing" : Quoted(hovered)) + " hovered";
        return false;
    }
    case kConditionEnabled: {
        cGameObject* object = m_game->FindObject(c[1], &why);
        if (object == nullptr)
            return false;
        const bool enabled = object->IsEnabled();
        why = c[1] + (enabled ? " is enabled" : " is not enabled");
        return enabled == (c[2] == "true");
    }
    case kConditionSnapshot: {
        const cGameProfile* profile = CurrentProfile(why);
        if (profile == nullptr)
            return false;
        bool ok = false;
        const std::string saved = ReadWhole(fs::path(m_home.Path()) / (c[1] + ".snapshot"), ok);
        if (!ok) {
            why = "no snapshot " + c[1] + " was taken in this per-user folder";
            return false;
        }
        // Reading by lines drops the line ends, and the one after the last line makes no extra
        // empty entry, so the list matches what StateSnapshot gives directly.
        std::vector<std::string> before;
        std::istringstream in(saved);
        for (std::string line; std::getline(in, line);)
            before.push_back(line);
        const std::vector<std::string> now = StateSnapshot(*profile);
        if (now == before)
            return true;
        // The first line apart, from both sides.
        size_t i = 0;
        // If one list is the start of the other, the walk ends at the shorter one's size. With 10
        // lines before and 12 now, `i` is 10, and the reason says "nothing more" for before and
        // quotes the eleventh line for now.
        while (i < before.size() && i < now.size() && before[i] == now[i])
            ++i;
        why = "the state differs from snapshot " + c[1] + ": before " +
              (i < before.size() ? Quoted(before[i]) : "nothing more") + ", now " +
              (i < now.size() ? Quoted(now[i]) : "nothing more");
        return false;
    }
    case kConditionTooltip: {
        cGamePanel* panel = GetCurrentGamePanel();
        if (panel == nullptr) {
            why = "there is no game panel";
            return false;
        }
        const std::string shown = WideToUtf8String(panel->GetCursorManager().GetTooltipText());
        why = "the tooltip is " + Quoted(shown);
        return shown == c[1];
    }
    case kConditionTooltipDrawn:
        return HoldsTooltipDrawn(why);
    case kConditionVisible:
    case kConditionDrawn:
    case kConditionAbsent:
    case kConditionForm: {
        cGameObject* object = m_game->FindObject(c[1], &why);
        // Must come before the null test below, since a missing object is what this condition
        // wants. The lookup's own reason is replaced, because on a false there is an object.
        if (info->id == kConditionAbsent) {
            why = "there is an object at " + c[1];
            return object == nullptr;
        }
        if (object == nullptr)
            return false;
        if (info->id == kConditionVisible) {
            const bool visible = object->IsVisibleInTree();
            why = c[1] + (visible ? " is visible" : " is not visible");
            return visible == (c[2] == "true");
        }
        if (info->id == kConditionDrawn) {
            // As the draw list takes it up: shown in the tree, and not cleared by its colour or an
            // ancestor's.
            float alpha = 1.0f;
            // The smallest alpha from the object up to the root decides, not their product: 0.8
            // below 0.5 gives 0.5. A single ancestor at 0 is enough to make the object not drawn,
            // though it stays visible in the tree.
            for (cGameObject* at = object; at != nullptr; at = at->GetParent())
                alpha = std::min(alpha, at->GetTransform().m_color[3]);
            const bool drawn = object->IsVisibleInTree() && alpha > 0.0001f;
            why = c[1] + (drawn ? " is drawn" : " is not drawn");
            return drawn == (c[2] == "true");
        }
        auto* form = dynamic_cast<cGameForm*>(object);
        if (form == nullptr) {
            why = c[1] + " is no form";
            return false;
        }
        why = c[1] + " is " + FormStateName(form->GetState());
        // Closed: hidden, or done (a form that has disappeared is no longer updated into hidden).
        if (c[2] == "closed")
            return !form->IsOpen();
        if (c[2] == "shown")
            return form->GetState() == cGameForm::kAppear || form->GetState() == cGameForm::kWorking;
        return form->GetState() == FindFormState(c[2]);
    }
    case kConditionJournal: {
        cGameProfile* profile = GetCurrentGameProfile();
        // The profile is taken without its own reason here: no profile and no record both mean
        // that there is no journal to read. What is compared is the recorded value, which may
        // differ from how the object looks at the moment.
        LocationFormProfile* record = profile != nullptr ? profile->FindLocationProfile(c[1]) : nullptr;
        if (record == nullptr) {
            why = "the profile holds no record of " + c[1];
            return false;
        }
        const bool value = c[3] == "visible" ? record->GetRecordedVisible(c[2]) : record->GetRecordedEnabled(c[2]);
        why = c[1] + "'s journal has " + c[2] + " " + c[3] + " " + (value ? "true" : "false");
        return value == (c[4] == "true");
    }
    case kConditionSound:
    case kConditionMusic: {
        const std::vector<cSoundCall>& calls = m_game->GetSounds().Calls();
        std::string heard;
        // Goes over the calls since the last action, so a sound asked for some frames ago is still
        // found. A third word asks for a looping call. The music condition takes a start and a
        // switch alike. Calls of the same kind that do not fit are listed in the reason.
        for (size_t i = m_soundMark; i < calls.size(); ++i) {
            const cSoundCall& call = calls[i];
            const bool music = call.m_kind == cSoundCall::kPlayMusic || call.m_kind == cSoundCall::kSwitchToMusic;
            const bool sound = call.m_kind == cSoundCall::kPlaySound;
            if (!(info->id == kConditionMusic ? music : sound))
                continue;
            if (call.m_sound == c[1] && (c.size() < 3 || call.m_loop))
                return true;
            heard += (heard.empty() ? "" : ", ") + cSoundCallRecorder::Line(call);
        }
        why = "since the last action the sound player was asked for " + (heard.empty() ? "nothing of the kind" : heard);
        return false;
    }
    case kConditionGlowing: {
        cGameObject* object = m_game->FindObject(c[1], &why);
        if (object == nullptr)
            return false;
        auto* light = dynamic_cast<cLightObject*>(object);
        if (light == nullptr) {
            why = c[1] + " is no light";
            return false;
        }
        // Glowing: the current light with its "light" looping; not: neither.
        const bool current = light->IsCurrent(), looping = light->IsAnimationLooping("light");
        why = c[1] + std::string(current ? " is" : " is not") + " the current light, its \"light\" " +
              (looping ? "looping" : "not looping");
        // The two answers are not each other's opposite. "true" needs the light to be current,
        // looping and playing, "false" needs it to be neither current nor looping; a light in
        // between, current but still, fails both.
        return c[2] == "true" ? current && looping && light->IsAnimationPlaying("light") : !current && !looping;
    }
    case kConditionPlaying: {
        cGameObject* object = m_game->FindObject(c[1], &why);
        if (object == nullptr)
            return false;
        const bool playing = IsObjectAnimationPlaying(object, c[2]);
        why = Quoted(c[2]) + (playing ? " plays" : " does not play") + " on " + c[1];
        return playing == (c[3] == "true");
    }
    case kConditionClip: {
        cGameObject* object = m_game->FindObject(c[1], &why);
        if (object == nullptr)
            return false;
        // Ended: the clip is the one shown, at its end, and nothing of it runs.
        const bool playing = IsObjectAnimationPlaying(object, c[2]);
        const float progress = GetObjectAnimationProgress(object, c[2]);
        why = c[1] + "'s \"" + c[2] + "\" is " + (playing ? "playing" : "still") + " at " + std::to_string(progress) +
              " of its length";
        // A clip stopped at 0.4 of its length is neither playing nor ended. The limit just under 1
        // leaves room for the rounding of the progress.
        return c[3] == "playing" ? playing : !playing && progress > 0.999f;
    }
    case kConditionCursor:
        return HoldsCursor(why);
    case kConditionPicture:
        return HoldsPicture(c, why);
    case kConditionColour:
        return HoldsColour(c, why);
    case kConditionFile: {
        std::error_code ec;
        const fs::path file = fs::path(m_game->GetUserFolder()) / c[1];
        why = "no file " + file.string();
        // An empty file does not count as written, so a save that was opened and not filled fails
        // like a missing one.
        return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0;
    }
    case kConditionLog:
        why = "the log holds no line with " + Quoted(c[1]);
        return m_game->GetLog().Contains(c[1]);
    case kConditionNoLog:
        why = "the log holds a line with " + Quoted(c[1]);
        return !m_game->GetLog().Contains(c[1]);
    case kConditionOpened: {
        const std::vector<std::string> links = m_game->GetStarter().OpenedLinks();
        why = "the links opened are";
        for (const std::string& link : links)
            why += " " + Quoted(link);
        if (links.empty())
            why = "no link was opened";
        return std::find(links.begin(), links.end(), c[1]) != links.end();
    }
    case kConditionText:
    case kConditionKept: {
        cGameObject* object = m_game->FindObject(c[1], &why);
        if (object == nullptr)
            return false;
        // Two conditions share this case: for "text" the second word is the text itself, for
        // "kept" the name it was kept under. The lookup is made for both, but its result is used
        // for "kept" alone, after the test that it found something.
        const auto kept = m_kept.find(c[2]);
        if (c[0] == "kept" && kept == m_kept.end()) {
            why = "no text was kept as " + Quoted(c[2]);
            return false;
        }
        const std::string shown = ShownText(object);
        why = c[1] + " shows " + Quoted(shown);
        return shown == (c[0] == "kept" ? kept->second : c[2]);
    }
    case kConditionOver: {
        auto* button = dynamic_cast<cGameButtonBase*>(m_game->FindObject(c[1], &why));
        if (button == nullptr) {
            why = why.empty() ? c[1] + " is no button" : why;
            return false;
        }
        why = c[1] + (button->IsOver() ? " has the pointer over it" : " does not have the pointer over it");
        return button->IsOver() == (c[2] == "true");
    }
    case kConditionSetting: {
        std::string value;
        GetSettings()->GetValue(c[1], value);
        why = c[1] + " is " + Quoted(value);
        return value == c[2];
    }
    case kConditionTitle: {
        why = "the title is " + Quoted(m_game->GetWindowTitle());
        return m_game->GetWindowTitle() == c[1];
    }
    case kConditionEnded:
        why = "the main loop goes on";
        return m_game->HasLoopEnded();
    case kConditionCleanLog:
        for (const std::string& line : m_game->GetLog().Lines()) {
            if (IsTroubleLine(line)) {
                why = "the log holds " + Quoted(line);
                return false;
            }
        }
        return true;
    case kConditionInventory: {
        cGameProfile* profile = CurrentProfile(why);
        if (profile == nullptr)
            return false;
        // An item the profile does not list has the count 0, so "0" can be asked for one that was
        // used up or never found.
        int32_t count = 0;
        for (const InventoryEntry& entry : profile->m_inventory)
            if (entry.name == c[1])
                count = entry.count;
        why = "the profile holds " + std::to_string(count) + " " + c[1];
        return count == std::atoi(c[2].c_str());
    }
    case kConditionDiary: {
        cGameProfile* profile = CurrentProfile(why);
        if (profile == nullptr)
            return false;
        return ListedAsExpected(profile->m_diaryEntries, c[1], c[2], "the journal holds ", "the journal lacks ", why);
    }
    case kConditionGoal: {
        cGameProfile* profile = CurrentProfile(why);
        if (profile == nullptr)
            return false;
        return ListedAsExpected(profile->m_goals, c[1], c[2], "the goals hold ", "the goals lack ", why);
    }
    case kConditionObjective: {
        cGameProfile* profile = CurrentProfile(why);
        if (profile == nullptr)
            return false;
        // An objective not in the list reads as state 0, the same as one listed with 0.
        int32_t state = 0;
        for (const ObjectiveEntry& objective : profile->m_objectives)
            if (objective.id == c[1])
                state = objective.state;
        why = "the objective " + c[1] + " is in state " + std::to_string(state);
        return state == std::atoi(c[2].c_str());
    }
    case kConditionFinished: {
        cGameProfile* profile = CurrentProfile(why);
        if (profile == nullptr)
            return false;
        why = std::string("the main chapter is ") + (profile->m_finishPending ? "" : "not ") + "finished";
        return profile->m_finishPending == (c[1] == "true");
    }
    case kConditionHelp: {
        GameMainForm* game = GetGameMainForm();
        cInGameHelp* help = game != nullptr ? game->GetHelpManager() : nullptr;
        cGameObject* arrow = help != nullptr ? help->GetForm()->FindDescendant("arrow_" + c[1]) : nullptr;
        if (arrow == nullptr) {
            why = "the game's help has no arrow_" + c[1];
            return false;
        }
        const bool shown = arrow->IsVisibleInTree();
        why = "the game's arrow_" + c[1] + (shown ? " shows" : " does not show");
        return shown == (c[2] == "true");
    }
    case kConditionStatistics: {
        if (CurrentProfile(why) == nullptr)
            return false;
        // The word is used as the index straight away, so it must be a number within the counters.
        const int32_t value = GetPlayStatistics()->GetRecord().counters[std::atoi(c[1].c_str())];
        why = "counter " + c[1] + " is " + std::to_string(value);
        return value == std::atoi(c[2].c_str());
    }
    case kConditionStrip:
    case kConditionHeld:
    case kConditionFlying:
    case kConditionPanelEffect: {
        cGamePanel* panel = GetCurrentGamePanel();
        if (panel == nullptr) {
            why = "the game screen has no panel";
            return false;
        }
        cInventoryPanel& strip = panel->GetInventory();
        if (info->id == kConditionStrip) {
            const size_t slots = strip.GetOccupiedSlots().size();
            why = "the strip shows " + std::to_string(slots) + " items";
            return slots == static_cast<size_t>(std::atoi(c[1].c_str()));
        }
        if (info->id == kConditionHeld) {
            const std::string& held = strip.GetSelectedItemName();
            why = held.empty() ? "no item is held" : Quoted(held) + " is held";
            return held == (c[1] == "-" ? std::string() : c[1]);
        }
        if (info->id == kConditionPanelEffect) {
            const bool playing = panel->GetEffects().GetCurrent() != nullptr;
            why = playing ? "a panel effect plays" : "no panel effect plays";
            return playing == (c[1] == "true");
        }
        const bool flying = panel->IsItemFlying();
        why = flying ? "an item flies into the strip" : "no item flies";
        return flying == (c[1] == "true");
    }
    case kConditionPanel: {
        cGamePanel* panel = GetCurrentGamePanel();
        if (panel == nullptr) {
            why = "the game screen has no panel";
            return false;
        }
        why = "the panel is in mode " + std::to_string(panel->GetMode());
        return panel->GetMode() == std::atoi(c[1].c_str());
    }
    case kConditionParticles: {
        cGameObject* object = m_game->FindObject(c[1], &why);
        if (object == nullptr)
            return false;
        const cRenderObject* render = object->GetRenderObject();
        const cParticleSystem* system = render != nullptr ? render->GetParticleSystem() : nullptr;
        if (system == nullptr) {
            why = c[1] + " has no particle system";
            return false;
        }
        why = c[1] + " has " + std::to_string(system->m_particles.size()) + " particles alive";
        // At least so many, not exactly: the number alive changes from frame to frame.
        return system->m_particles.size() >= static_cast<size_t>(std::atol(c[2].c_str()));
    }
    case kConditionSameOnOneThread:
        return HoldsSameOnOneThread(why);
    }
    why = "no handler";
    return false;
}

// Draws the present state twice, with the device's workers and without, and wants the same pixels.
// A device without workers is refused, because both pictures would come from the same way of
// drawing and prove nothing.
bool cStepRunner::HoldsSameOnOneThread(std::string& why)
{
    cGpuDevice* device = GetGraphics()->GetDevice();
    const int workers = device->WorkerThreadCount();
    if (workers == 0) {
        why = "the device draws with no workers of its own";
        return false;
    }
    uint32_t width = 0, height = 0, oneWidth = 0, oneHeight = 0;
    const std::vector<uint32_t> drawn = m_game->DrawAndRead(width, height);
    device->SetWorkerThreads(0);
    const std::vector<uint32_t> alone = m_game->DrawAndRead(oneWidth, oneHeight);
    // Put back before the results are looked at, so that no return below leaves the device without
    // its workers for the rest of the section.
    device->SetWorkerThreads(workers);
    if (drawn.empty() || drawn.size() != alone.size()) {
        why = "the frame could not be read both ways";
        return false;
    }
    size_t differing = 0, first = 0;
    // The comparison is exact, alpha included. The count is raised inside the test, so the first
    // difference alone sets `first`. With a width of 640, index 1000 is reported as (360, 1).
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i] != alone[i] && differing++ == 0)
            first = i;
    char text[160];
    std::snprintf(text, sizeof text, "%zu of %zu pixels differ, the first at (%zu, %zu): 0x%08x with %d workers, 0x%08x without",
                  differing, drawn.size(), first % width, first / width, drawn[first], workers, alone[first]);
    why = text;
    return differing == 0;
}

// Checks in steps that the cursor's model is the one in use, is shown, lies at the pointer and
// leaves its picture in the frame. The reason tells how far it came. A cursor drawn by the system
// goes another way, as it is not part of the frame.
bool cStepRunner::HoldsCursor(std::string& why)
{
    cCursorSet* cursors = GetCursorSet();
    if (cursors->IsHardwareCursor())
        return HoldsHardwareCursor(why);
    cGameObject* cursor = cursors->GetCurrentObject();
    if (!cursors->IsShown() || !cursors->IsSceneModels() || cursor == nullptr) {
        why = "the cursor set draws no cursor model (shown " + std::string(cursors->IsShown() ? "yes" : "no") +
              ", cursor \"" + cursors->GetCurrentName() + "\")";
        return false;
    }
    if (!cursor->IsVisibleInTree()) {
        why = "the cursor model " + cursor->GetName() + " is hidden";
        return false;
    }
    const cScreenRect rect = m_game->GetScreenBounds(cursor);
    const cScreenPoint& p = m_game->GetPointer();
    // The bounds are whole pixels made from a scaled model, so the pointer may stand two pixels
    // outside them, for instance when the tip lies right on the edge.
    constexpr int kSlack = 2;
    if (rect.IsEmpty() || p.x < rect.left - kSlack || p.x > rect.right + kSlack || p.y < rect.top - kSlack ||
        p.y > rect.bottom + kSlack) {
        why = "the cursor model " + cursor->GetName() + " covers (" + std::to_string(rect.left) + "," +
              std::to_string(rect.top) + ")-(" + std::to_string(rect.right) + "," + std::to_string(rect.bottom) +
              "), not the pointer at (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        return false;
    }
    // Drawn: its picture changes the pixels it covers.
    std::vector<cScreenPoint> points;
    // A cursor of 32 x 32 is sampled in steps of 32 / 6 = 5, from 0 to 30, seven points a row and
    // 49 in all. Under six pixels the division gives 0, and the step of 1 keeps the loops from
    // standing still. One changed point is enough, since large parts of a cursor may be clear.
    for (int y = rect.top; y < rect.bottom; y += std::max(1, (rect.bottom - rect.top) / 6))
        for (int x = rect.left; x < rect.right; x += std::max(1, (rect.right - rect.left) / 6))
            points.push_back({x, y});
    if (m_game->CountChangedPoints(cursor, points).changed > 0)
        return true;
    why = "the cursor model " + cursor->GetName() + " lies at the pointer but changes no pixel";
    return false;
}

// Compares what the window was last given with a fresh drawing of the set's current cursor. An old
// cursor left in the window after a change of name shows up here, though the system does show one.
bool cStepRunner::HoldsHardwareCursor(std::string& why)
{
    cCursorSet* cursors = GetCursorSet();
    const std::string& name = cursors->GetCurrentName();
    auto* window = dynamic_cast<cHeadlessWindow*>(GetApplication()->GetPlatformWindow());
    const tCursorHandle shown = window != nullptr ? window->GetCursor() : nullptr;
    const cHeadlessWindow::cCursorPicture* picture = cHeadlessWindow::GetCursorPicture(shown);
    cCursorImage image;
    if (!cursors->IsShown() || picture == nullptr) {
        why = "the system shows no cursor of the game's (cursor \"" + name + "\")";
        return false;
    }
    if (!cursors->DrawPicture(name, image)) {
        why = "the cursor \"" + name + "\" has no picture of its own";
        return false;
    }
    // Size and hot spot are compared beside the pixels: 32 x 16 and 16 x 32 have the same number
    // of pixels, and a wrong hot spot moves the click while the picture looks right.
    if (picture->argb != image.pixels || picture->width != image.width || picture->height != image.height ||
        picture->hotX != image.hotX || picture->hotY != image.hotY) {
        why = "the system's cursor (" + std::to_string(picture->width) + " x " + std::to_string(picture->height) +
              ", hot spot " + std::to_string(picture->hotX) + "," + std::to_string(picture->hotY) +
              ") is not the picture of the cursor \"" + name + "\" (" + std::to_string(image.width) + " x " +
              std::to_string(image.height) + ", hot spot " + std::to_string(image.hotX) + "," +
              std::to_string(image.hotY) + ")";
        return false;
    }
    return true;
}

// Asks whether the object can be seen to draw: points across it are compared with and without it.
// The returns before the count leave m_pictureMisses alone, since there the object was not there
// to be judged.
bool cStepRunner::HoldsPicture(const std::vector<std::string>& c, std::string& why)
{
    cGameObject* object = m_game->FindObject(c[1], &why);
    if (object == nullptr)
        return false;
    if (c.size() > 2) {
        auto* form = dynamic_cast<cGameForm*>(object);
        if (form == nullptr || form->GetState() != FindFormState(c[2])) {
            why = c[1] + " is " + (form != nullptr ? FormStateName(form->GetState()) : "no form");
            return false;
        }
    }
    if (!object->IsVisibleInTree()) {
        why = c[1] + " is not visible";
        return false;
    }
    // While the fade captures, the game screen hangs below it: leaving it out would leave out
    // everything.
    if (!GetScreenFade()->IsFinished()) {
        why = "the screen fade is capturing";
        return false;
    }
    // An object without bounds of its own is looked for across the whole screen.
    cScreenRect rect = m_game->GetScreenBounds(object);
    if (rect.IsEmpty())
        rect = m_game->GetScreenRect();
    // A picture shown as a pixel or not at all changes none of the points it should cover; a
    // picture drawn over a black screen counts where either frame shows something.
    const cPlaythrough::cPointChanges changes = m_game->CountChangedPoints(object, PicturePoints(rect, m_game->GetPointer()));
    // Of the points where something is drawn more than half must change, and there must be three
    // at least. With 20 drawn, 11 are enough and 10 are not. Two changed points of two drawn say
    // too little and fail.
    if (changes.drawn >= kLeastDrawnPoints && changes.changed * 2 > changes.drawn)
        return true;
    ++m_pictureMisses;
    why = std::to_string(changes.changed) + " of the " + std::to_string(changes.drawn) + " drawn points across (" +
          std::to_string(rect.left) + "," + std::to_string(rect.top) + ")-(" + std::to_string(rect.right) + "," +
          std::to_string(rect.bottom) + ") change when " + c[1] + " is drawn";
    return false;
}

bool cStepRunner::HoldsTooltipDrawn(std::string& why)
{
    cGamePanel* panel = GetCurrentGamePanel();
    if (panel == nullptr) {
        why = "there is no game panel";
        return false;
    }
    cCursorManager& cursor = panel->GetCursorManager();
    // A copy is needed: the manager's text is emptied for the second drawing and must be put back
    // from here afterwards.
    const std::wstring text = cursor.GetTooltipText();
    if (text.empty()) {
        why = "there is no tooltip";
        return false;
    }
    uint32_t width = 0, height = 0, bareWidth = 0, bareHeight = 0;
    const std::vector<uint32_t> with = m_game->DrawAndRead(width, height);
    cursor.SetTooltipText(std::wstring());
    const std::vector<uint32_t> without = m_game->DrawAndRead(bareWidth, bareHeight);
    // Put back before the frames are compared, so the tooltip is in place again whichever way the
    // check ends.
    cursor.SetTooltipText(text);
    if (with.empty() || with.size() != without.size()) {
        why = "the frame could not be read both ways";
        return false;
    }
    // The label starts at the pointer and runs right; a long name may reach a few hundred pixels.
    constexpr int kNear = 300;
    const cScreenPoint& pointer = m_game->GetPointer();
    size_t changed = 0, far = 0, first = 0;
    for (size_t i = 0; i < with.size(); ++i) {
        if (with[i] == without[i])
            continue;
        ++changed;
        const int x = int(i % width), y = int(i / width);
        // Both directions must be within the limit for a point to count as near. A change 350
        // pixels to the left is far even at the pointer's height, and one such point fails the
        // check: the label stands in the wrong place, or something else hangs on the tooltip.
        if ((std::abs(x - pointer.x) > kNear || std::abs(y - pointer.y) > kNear) && far++ == 0)
            first = i;
    }
    why = std::to_string(changed) + " points change with the tooltip, " + std::to_string(far) +
          " of them far from the pointer at (" + std::to_string(pointer.x) + ", " + std::to_string(pointer.y) + ")";
    if (far > 0)
        why += ", the first at (" + std::to_string(first % width) + ", " + std::to_string(first / width) + ")";
    return changed > 0 && far == 0;
}

bool cStepRunner::HoldsColour(const std::vector<std::string>& c, std::string& why)
{
    cGameObject* object = m_game->FindObject(c[1], &why);
    if (object == nullptr)
        return false;
    // With more than three words the last two are offsets and the point beside the object is
    // looked at; with three the offsets are 0.
    const bool beside = c.size() > 3;
    cScreenPoint point;
    if (!m_game->FindPointBeside(object, beside ? std::strtof(c[4].c_str(), nullptr) : 0.0f,
                                 beside ? std::strtof(c[5].c_str(), nullptr) : 0.0f, point, why)) {
        why = c[1] + ": " + why;
        return false;
    }
    // The frame is the one drawn, cursor and all (drawn again without it, what lies at one depth
    // may come in another order): a point the cursor covers tells nothing.
    cCursorSet* cursors = GetCursorSet();
    cGameObject* cursor = cursors->IsShown() && cursors->IsSceneModels() ? cursors->GetCurrentObject() : nullptr;
    if (cursor != nullptr && cursor->IsVisibleInTree()) {
        const cScreenRect covered = m_game->GetScreenBounds(cursor);
        if (point.x >= covered.left && point.x < covered.right && point.y >= covered.top && point.y < covered.bottom) {
            why = "the cursor covers " + c[1] + " at (" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
            return false;
        }
    }
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> frame = m_game->DrawAndRead(width, height);
    if (frame.size() != size_t(width) * height || point.x >= int(width) || point.y >= int(height)) {
        why = "the frame could not be read";
        return false;
    }
    uint32_t expected = 0;
    ParseColour(c[2], expected);
    // The alpha byte is masked off, as the colour in the condition is given by its three channels.
    const uint32_t drawn = frame[size_t(point.y) * width + point.x] & 0xFFFFFF;
    int most = 0;
    // The channel furthest off decides. Expected ff8000 and drawn f07010 differ by 15, 16 and 16,
    // so 16 counts and passes; a single channel off by 40 fails even if the other two are exact.
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(int((drawn >> shift) & 0xFF) - int((expected >> shift) & 0xFF)));
    char text[96];
    std::snprintf(text, sizeof text, " shows %06x at (%d, %d)", drawn, point.x, point.y);
    why = c[1] + text;
    return most <= kColourSlack;
}

// Opens the movie form over the location as a script would, watches it until it has finished,
// closes it and lets the sounds go on. What was seen on the way is judged after the form has
// closed, so the step ends with the game back in the location.
bool cStepRunner::PlayMovie(const std::string& name, bool damaged, std::string& why)
{
    GameMainForm* game = GetGameMainForm();
    cLocationForm* location = game != nullptr ? game->GetLocation() : nullptr;
    if (location == nullptr || game->GetFormList() == nullptr) {
        why = "no location is open";
        return false;
    }
    cMovieForm* form = game->GetFormList()->GetMovieForm(true);
    if (form == nullptr) {
        why = "the form list made no movie form";
        return false;
    }
    auto* player = dynamic_cast<cMoviePlayer*>(form->GetMovie());
    if (player == nullptr) {
        why = "the movie form has no movie player (the \"movie_screen\" scene's \"movie\")";
        return false;
    }
    // As a script's movie does: the location's music and loops wait while it plays.
    form->Play(location, name);
    if (cLocationSounds* sounds = location->GetSounds()) {
        sounds->SuspendLoopSounds();
        sounds->SuspendMusic();
    }
    cMovieRenderObject& movie = player->GetMovieRenderObject();
    // A name the player cannot find is caught here, before the wait, which would otherwise end
    // with the less telling reason that the movie did not finish.
    if (movie.GetVideo().GetMovie() == nullptr) {
        why = "the movie player found no movie " + Quoted(name);
        return false;
    }
    // The subtitles are judged by the movie's clock, not by how many frames fit in its real
    // time: in every frame the line shown is the one due at the time the frame picked it at,
    // and a line due in some frame must have a text. On a loaded machine a line may fall
    // wholly between two frames; then there was nothing of it to see. The clock itself is
    // judged by the times picked (JudgePickedTimes).
    const std::vector<cSubtitle>& lines = movie.GetVideo().GetSubtitles();
    bool sounded = false, drawn = false;
    std::string mismatch;
    std::vector<float> picked;
    std::vector<bool> shownLines(lines.size(), false);
    const int firstFrame = m_game->GetFrameCount();
    const bool finished = m_game->FramesUntil(
        [&] {
            cVideoTexture& video = movie.GetVideo();
            // Stands before the early return, so sound that runs before the first frame counts as
            // well. Once true it stays true, since the channel may be gone by the end.
            sounded = sounded || (video.GetChannel() != nullptr && video.IsPlaying());
            // Before the first frame nothing has been picked for this movie yet.
            if (m_game->GetFrameCount() == firstFrame)
                return false;
            const float t = video.GetSubtitleTime();
            picked.push_back(t);
            // Both ends of a line belong to it, and the first that fits is taken: with lines from
            // 1 to 2 and from 2 to 3, the one due at 2.0 is the first.
            const auto due = std::find_if(lines.begin(), lines.end(),
                                          [t](const cSubtitle& line) { return line.start <= t && t <= line.end; });
            const cSubtitle* shown = movie.GetShownSubtitle();
            // The shown line is a pointer into `lines`, so its distance from the start is its
            // index. The range test comes first, as the distance means nothing for a pointer from
            // elsewhere.
            if (shown != nullptr && shown >= lines.data() && shown < lines.data() + lines.size())
                shownLines[size_t(shown - lines.data())] = true;
            // Lines are compared by address, so two with the same words are told apart. The first
            // mismatch is kept, being nearest to the cause; later frames do not overwrite it.
            if (mismatch.empty() && (shown != (due != lines.end() ? &*due : nullptr) ||
                                     (shown != nullptr && shown->text.empty()))) {
                mismatch = "at the movie's time " + std::to_string(t) + " the subtitle shown was " +
                           (shown != nullptr ? Quoted(WideToUtf8String(shown->text)) : std::string("none")) + ", due " +
                           (due != lines.end() ? Quoted(WideToUtf8String(due->text)) : std::string("none"));
            }
            // Every frame until the picture is seen: the movie may end within a few of them.
            const int32_t state = form->GetState();
            // The test draws the frame again to compare, so it stops once the picture has been
            // seen. It also waits until the form is appearing or at work.
            if (!drawn && (state == cGameForm::kAppear || state == cGameForm::kWorking)) {
                const cScreenRect rect = m_game->GetScreenBounds(player);
                drawn = !rect.IsEmpty() &&
                        m_game->CountChangedPoints(player, PicturePoints(rect, m_game->GetPointer())).changed > 0;
            }
            return form->IsFinished();
        },
        kMovieFrames);
    if (!finished) {
        why = "the movie " + name + " did not finish";
        return false;
    }
    // The form is finished but still open: the close has to be asked for, and the frames below
    // carry it out. The music and loops suspended at the start are taken up again here.
    form->RequestClose();
    if (cLocationSounds* sounds = location->GetSounds()) {
        sounds->ResumeMusic();
        sounds->ResumeLoopSounds();
    }
    if (!m_game->FramesUntil([&] { return !form->IsOpen(); }, kDefaultWaitFrames)) {
        why = "the movie form stayed open after its close was asked for";
        return false;
    }
    // A damaged movie has only to end, and let the game go on.
    if (damaged)
        return true;
    const std::string clock =
        JudgePickedTimes(picked, lines, shownLines, MovieLength(movie.GetVideo().GetMovie()), m_game->GetFrameTime());
    // The reasons go from the broad to the particular: without sound or subtitles the later ones
    // mean little. The result below repeats the same five demands, so a reason left over from
    // elsewhere does not count.
    if (!sounded)
        why = "the movie's sound never played";
    else if (lines.empty())
        why = "the movie has no subtitles";
    else if (!mismatch.empty())
        why = mismatch;
    else if (!clock.empty())
        why = clock;
    else if (!drawn)
        why = "the movie's picture never showed";
    return sounded && !lines.empty() && mismatch.empty() && clock.empty() && drawn;
}

// Checks that a character set shows exactly one figure in each frame and that, when a figure's
// "idle" ends, the next frame already has one playing it. The time must be longer than the clip,
// or no end falls into it and the step fails.
bool cStepRunner::WatchFigures(const std::string& path, double seconds, std::string& why)
{
    cGameObject* object = m_game->FindObject(path, &why);
    if (object == nullptr)
        return false;
    auto* set = dynamic_cast<cCharacterSet*>(object);
    if (set == nullptr) {
        why = path + " is no character set";
        return false;
    }
    const int frames = std::max(1, int(std::lround(seconds / m_game->GetFrameTime())));
    // The frames below can delete the set, so it is held by a reference and tested after each
    // frame before it is used.
    cObjectRef<cCharacterSet> watched(set);
    int restarts = 0;
    bool ended = false;
    std::string last;
    for (int frame = 1; frame <= frames; ++frame) {
        m_game->Frame();
        if (watched.Get() == nullptr || !m_game->IsRunning()) {
            why = "the set went away after " + std::to_string(frame) + " frames";
            return false;
        }
        cCharacter* shown = nullptr;
        int count = 0;
        for (cCharacter* figure : watched->GetCharacters()) {
            if (figure->IsVisible()) {
                shown = figure;
                ++count;
            }
        }
        // None is a gap and two are an overlap at the change of figures. The set must be visible
        // itself, as its figures would otherwise count while nothing is seen.
        if (count != 1 || !watched->IsVisibleInTree()) {
            why = "in frame " + std::to_string(frame) + " " + std::to_string(count) + " figures of " + path + " show";
            return false;
        }
        const bool playing = shown->IsAnimationPlaying("idle");
        // `ended` still tells of the frame before. If "idle" stops in frame 10 it is set there,
        // and frame 11 must show a figure playing, the same or another, which counts as one
        // restart. A second frame without "idle" fails.
        if (ended) {
            if (!playing) {
                why = "in frame " + std::to_string(frame) + ", after " + last + "'s \"idle\" ended, " +
                      shown->GetName() + " shows without playing it";
                return false;
            }
            ++restarts;
        }
        ended = !playing;
        last = shown->GetName();
    }
    // Without a restart the frames were in order, but the change this step is about did not come
    // up, so that is no success.
    if (restarts > 0)
        return true;
    why = "no \"idle\" of " + path + " ended within " + std::to_string(frames) + " frames";
    return false;
}
