#include "game/core/selection_highlighter.h"

#include <utility>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/scene_helpers.h"
#include "game/scenario/script_world.h"

namespace {

// In front of the whole scene.
constexpr float kCarriedZ = -1745.0f;

cInGamePanel* GamePanel()
{
    GameMainForm* main = GetGameMainForm();
    return main != nullptr ? main->GetGamePanel() : nullptr;
}

void PlaceAt(cGameObject* object, const cMatrix& world)
{
    object->GetTransform().SetObjectWorldMatrix(world);
}

} // namespace

cSelectionHighlighter::cSelectionHighlighter(cLocationForm* location) : m_location(location) {}

void cSelectionHighlighter::Collect(cGameObject* sceneRoot)
{
    if (sceneRoot == nullptr)
        return;
    std::vector<cGameObject*> selectables;
    FindChildrenByProperty(sceneRoot, selectables, "selectable", "true");
    for (cGameObject* object : selectables) {
        cEntry& entry = m_entries[object->GetName()];
        cGameObject* companion = sceneRoot->FindChild(object->GetName() + "_i");
        entry.m_object = object;
        entry.m_companion = companion;
        // The scene is collected while it is being built, before a pass has placed it.
        entry.m_home = CurrentWorldMatrix(companion != nullptr ? companion : object);
        if (companion != nullptr)
            companion->SetVisible(false);
    }
}

void cSelectionHighlighter::Select(const std::string& name)
{
    cInGamePanel* panel = GamePanel();
    if (panel != nullptr)
        panel->GetInventory().ReleaseSelectedItem();
    ClearSelection();
    const auto found = m_entries.find(name);
    if (found == m_entries.end())
        return;
    const cEntry& entry = found->second;
    cGameObject* object = entry.m_object.Get();
    if (object == nullptr)
        return;

    // The journal holds the object visible, so a rebuilt location shows it; the colour it may
    // set on the way is put back, and the object is hidden outside the journal.
    float* color = object->GetTransform().m_color;
    const float saved[4] = {color[0], color[1], color[2], color[3]};
    color[0] = color[1] = color[2] = 1.0f;
    color[3] = 0.0f;
    object->GetTransform().m_colorDirty = true;
    if (LocationFormProfile* profile = m_location->GetProfile())
        profile->Record(kJournalVisible, name, "true", std::string());
    for (int i = 0; i < 4; ++i)
        color[i] = saved[i];
    object->GetTransform().m_colorDirty = true;
    object->SetVisible(false);

    if (cGameObject* companion = entry.m_companion.Get()) {
        companion->SetVisible(true);
        cMatrix home = entry.m_home;
        home.m[14] = kCarriedZ;
        PlaceAt(companion, home);
        if (panel != nullptr)
            panel->GetCursorManager().AttachObject(companion, cMatrix());
    }
    // The logic first: a selection change there clears the highlighter's, which is still empty.
    if (cGameLogic* logic = m_location->GetLogic())
        logic->SelectObject(name);
    m_selected = name;
}

void cSelectionHighlighter::ClearSelection()
{
    if (m_selected.empty())
        return;
    // Emptied first: the logic's and the panel's answers may clear the selection again.
    const std::string selected = std::exchange(m_selected, std::string());
    const auto found = m_entries.find(selected);
    if (found != m_entries.end()) {
        const cEntry& entry = found->second;
        if (cGameObject* companion = entry.m_companion.Get()) {
            // Only the companion: a null here would drop every object the cursor carries.
            if (cInGamePanel* panel = GamePanel())
                panel->GetCursorManager().RemoveAttached(companion);
            companion->SetVisible(false);
            PlaceAt(companion, entry.m_home);
        }
        if (cGameObject* object = entry.m_object.Get())
            object->SetVisible(true);
    }
    if (cGameLogic* logic = m_location->GetLogic())
        logic->SelectObject(std::string());
}
