/*
 * Lists the texts of a search on the panel's numbered lines and strikes each one out when its last
 * item is found. The sorted counts and the lines are tied by position alone: the k-th entry of
 * m_textCounts belongs to m_lines[k], so a new or erased entry moves the texts after it and
 * RelayoutText has to run again. Open empties the counts, LayoutText refills them from the profile
 * record through AddItem, and StrikeOut takes them down one item at a time. FindLine uses the same
 * position to give an item's line.
 */
#include "game/search/ispy_text_list.h"

#include <algorithm>
#include <iterator>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/objects/game_object.h"
#include "engine/sound/sound_player.h"
#include "game/core/commands/script_commands.h"
#include "game/core/game_profile.h"
#include "game/search/ispy_manager.h"

namespace {

const char kShow[] = "show";
const char kComplete[] = "complete";
const char kPanelName[] = "ispy_panel";
const char kLinePrefix[] = "ispy_text_";
// The font of lines whose name holds an item added as interactive, and of all others.
const char kInteractiveFont[] = "17";
const char kPlainFont[] = "62";

void PlaySoundOnce(const cResourceHandle& sound)
{
    if (sound)
        GetSoundPlayer()->PlaySound(sound, false, 0.0f, 1.0f);
}

// Both clips of the name at their end pose at once.
void ShowEndPose(cGameObject* line, const char* name)
{
    // The clips are started so that their time can be set to the end, then stopped so that a line
    // posed by a layout does not count as playing when IsComplete waits.
    line->PlayMotion(name);
    line->PlayAnimation(name);
    line->SetMotionTime(name, line->GetMotionLength(name));
    line->SetAnimationTime(name, line->GetAnimationLength(name));
    line->StopNamedMotion(name);
    line->StopNamedAnimation(name);
}

}  // namespace

cIspyTextList::cIspyTextList(const std::string& name, cIspyManager* owner) : cIspyControl(name, owner)
{
    // A missing owner, panel or form ends in the same null as a missing "ispy_panel": m_lines
    // stays empty and texts are still counted, without a line.
    cInGamePanel* panel = owner != nullptr ? owner->GetPanel() : nullptr;
    cGameObject* form = panel != nullptr ? panel->GetForm() : nullptr;
    cGameObject* panelObject = form != nullptr ? form->FindDescendant(kPanelName) : nullptr;
    m_panelObject = panelObject;
    if (panelObject == nullptr) {
        WarnOnce(kPanelName, "the game panel has no \"ispy_panel\"; the list shows nothing");
    } else {
        std::vector<cGameObject*> lines;
        panelObject->CollectNumberedChildren(lines, kLinePrefix, 1);
        m_lines.assign(lines.begin(), lines.end());
    }
    m_panelChangeSound.AssignSound("panel_change");
    m_strikeOutSound.AssignSound("i_spy_strike_out");
}

cIspyTextList::~cIspyTextList() = default;

bool cIspyTextList::IsComplete(bool wait) const
{
    // The motion waited for here is the "complete" that StrikeOut starts, so a search does not end
    // before its last text is visibly struck out.
    if (wait) {
        if (!m_flights.empty())
            return false;
        for (const cObjectRef<cGameObject>& line : m_lines)
            if (cGameObject* object = line.Get(); object != nullptr && object->IsAnyMotionPlaying())
                return false;
    }
    return cIspyControl::IsComplete(wait);
}

void cIspyTextList::SetFound(const IspyItemQuery& item)
{
    cIspyControl::SetFound(item);
    PlayCommandSound("ispy_item_fly2", false);
    FlyFoundItem(item);
}

void cIspyTextList::Open()
{
    cIspyControl::Open();
    // Until the next LayoutText fills the counts again, FindLine gives null for every item.
    m_textCounts.clear();
    if (cGameObject* panel = m_panelObject.Get()) {
        panel->PlayMotion(kShow);
        panel->PlayAnimation(kShow);
    }
    if (cInGamePanel* panel = m_owner->GetPanel())
        panel->SwitchMode(2, kOpenFade, m_appearTime);
    PlayCommandSound("i_spy_begin", false);
    PlaySoundOnce(m_panelChangeSound);
}

void cIspyTextList::Close()
{
    cIspyControl::Close();
    PlaySoundOnce(m_panelChangeSound);
    if (cInGamePanel* panel = m_owner->GetPanel())
        panel->SwitchMode(0, kCloseFade, 0.0f);
    FinishFlights();
}

void cIspyTextList::LayoutText(const std::vector<IspyItemQuery>& descriptions)
{
    m_items.clear();
    // The pointers lead into the caller's descriptions and are good for this call alone. Of two
    // objects with one name the first is kept.
    std::map<std::string, const IspyItemQuery*> byName;
    for (const IspyItemQuery& description : descriptions)
        if (cGameObject* object = description.object.Get())
            byName.emplace(object->GetName(), &description);
    const IspyRecord* record = FindRecord();
    if (record == nullptr || !record->open)
        return;

    m_textCounts.clear();
    // RelayoutText writes just the lines that have an entry, so texts left from a longer list
    // would stay without this.
    for (const cObjectRef<cGameObject>& line : m_lines)
        if (cGameObject* object = line.Get())
            SetPropertyValue(object->GetProperties(), "text", "");

    for (const auto& [name, state] : record->items) {
        auto it = byName.find(name);
        if (it == byName.end()) {
            // Held open by nothing: IsComplete counts it as found.
            WarnOnce("item " + name, "no \"ispy\" object \"" + name + "\" in the location; it counts as found");
            continue;
        }
        IspyItemQuery item = *it->second;
        if (item.text.empty()) {
            WarnOnce("text " + name, "\"" + name + "\" has no text; it is listed as its object name");
            item.text = ToWide(name);
        }
        // Each call may enter a text in the middle of the order and move later ones down a line,
        // so poses and fonts wait until all the items are in.
        AddItem(item);
    }

    for (const cObjectRef<cGameObject>& line : m_lines)
        if (cGameObject* object = line.Get())
            SetPropertyValue(object->GetProperties(), "font_id", kPlainFont);

    size_t k = 0;
    for (const auto& [text, count] : m_textCounts) {
        if (k >= m_lines.size()) {
            WarnOnce("line " + WideToUtf8String(text), "no line for \"" + WideToUtf8String(text) + "\"; it is not shown");
            ++k;
            continue;
        }
        cGameObject* line = m_lines[k++].Get();
        if (line == nullptr)
            continue;
        // The count is 0 here when all items of the text are found. With two "Key" items, one
        // found, it is 1 in either order, since a found item enters 0 but never lowers a count.
        ShowEndPose(line, count != 0 ? kShow : kComplete);
        for (const IspyItemQuery& description : descriptions) {
            cGameObject* object = description.object.Get();
            if (object == nullptr || (description.text.empty() ? ToWide(object->GetName()) : description.text) != text)
                continue;
            auto entry = record->items.find(object->GetName());
            if (entry != record->items.end() && entry->second.IsInteractive())
                SetPropertyValue(line->GetProperties(), "font_id", kInteractiveFont);
        }
    }

    // Found items had to pass through AddItem to give their text a line; now they leave the list,
    // which keeps the items still to find.
    for (const auto& [name, state] : record->items) {
        if (!state.IsFound())
            continue;
        auto it = std::find_if(m_items.begin(), m_items.end(), [&name](const IspyItemQuery& item) {
            return item.object.Get() != nullptr && item.object->GetName() == name;
        });
        if (it != m_items.end())
            m_items.erase(it);
    }
}

bool cIspyTextList::AddItem(const IspyItemQuery& item)
{
    if (!cIspyControl::AddItem(item))
        return false;
    bool found = false;
    const IspyRecord* record = FindRecord();
    if (cGameObject* object = item.object.Get(); record != nullptr && object != nullptr) {
        auto entry = record->items.find(object->GetName());
        found = entry != record->items.end() && entry->second.IsFound();
    }
    if (found)
        m_textCounts.try_emplace(item.text, 0);
    else
        ++m_textCounts[item.text];
    RelayoutText();
    return true;
}

bool cIspyTextList::OnLineStruck(cGameObject*)
{
    return true;
}

cGameObject* cIspyTextList::FindLine(const IspyItemQuery& item) const
{
    auto it = m_textCounts.find(item.text);
    if (it == m_textCounts.end())
        return nullptr;
    const size_t k = static_cast<size_t>(std::distance(m_textCounts.begin(), it));
    return k < m_lines.size() ? m_lines[k].Get() : nullptr;
}

void cIspyTextList::RelayoutText()
{
    size_t k = 0;
    for (auto it = m_textCounts.begin(); it != m_textCounts.end() && k < m_lines.size(); ++it, ++k) {
        cGameObject* line = m_lines[k].Get();
        if (line == nullptr)
            continue;
        std::string text = WideToUtf8String(it->first);
        // Counts of 1, 0 and -1 show the bare text, so a struck line keeps its name.
        if (it->second > 1)
            text += " x " + std::to_string(it->second);
        SetPropertyValue(line->GetProperties(), "text", text);
    }
}

void cIspyTextList::StrikeOut(const std::wstring& name)
{
    // The text should already be counted: operator[] would enter an unknown one and move the lines
    // after it. "Key" at 2 goes to 1, matches nothing below and is just rewritten as "Key"; at 1
    // it goes to 0 and is struck.
    --m_textCounts[name];
    size_t k = 0;
    for (auto it = m_textCounts.begin(); it != m_textCounts.end(); ++it, ++k) {
        if (it->second != 0 || it->first != name)
            continue;
        cGameObject* line = k < m_lines.size() ? m_lines[k].Get() : nullptr;
        if (line == nullptr) {
            // The erase ends the iterator's life, so the loop must be left at once.
            m_textCounts.erase(it);
            break;
        }
        line->PlayMotion(kComplete);
        line->PlayAnimation(kComplete);
        PlaySoundOnce(m_strikeOutSound);
        // With -1 the text no longer matches the test for 0, so its line is not struck a second
        // time.
        it->second = -1;
        OnLineStruck(line);
        break;
    }
    RelayoutText();
}
