/*
 * Shows the locations map and answers the pointer with tooltips. Build loads the scene once,
 * indexes its fill objects by area, reads the pins from an XML resource and replays the state kept
 * in the profile. Each Show works out afresh which fills are lit by walking the current location's
 * graph, and each input pass looks for the pin under the pointer. The profile record is bound to
 * this object from LoadState until the destructor releases it.
 */
#include "game/journal/level_map.h"

#include <cmath>
#include <cstdio>
#include <deque>

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/resource.h"
#include "engine/resources/text_manager.h"
#include "engine/resources/xml_resource.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/location_graph.h"
#include "game/core/object_animation.h"
#include "game/core/scene_helpers.h"

namespace {

constexpr const char* kDescription = "locations_map";
constexpr const char* kFillPrefix = "fill";
// Must equal the length of the prefix above, as it is used to cut the area key out of the name.
// The same goes for the pair below.
constexpr size_t kFillPrefixLength = 4;
constexpr const char* kLocationWord = "location";
constexpr size_t kLocationWordLength = 8;

// "%f %f %f"; what is missing or not finite stays 0.
cVector3 ParseOffset(const std::string& text)
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // Scanning stops at the first field that is not a number: "12 abc 5" gives 12, 0, 0, and the 5
    // is never reached.
    std::sscanf(text.c_str(), "%f %f %f", &x, &y, &z);
    const auto finite = [](float value) { return std::isfinite(value) ? value : 0.0f; };
    return {finite(x), finite(y), finite(z)};
}

// Each vertex's first way in from the start, in breadth-first order; -1 where none leads.
std::vector<int> WaysIn(const tLocationGraph& graph, int start)
{
    std::vector<int> from(boost::num_vertices(graph), -1);
    std::deque<int> open{start};
    // The start is its own way in. That marks it as visited, and it is why a climb along these
    // links must stop at the start, or it would loop there forever. The index must be a valid
    // vertex.
    from[static_cast<size_t>(start)] = start;
    while (!open.empty()) {
        const int vertex = open.front();
        open.pop_front();
        for (auto [edge, end] = boost::out_edges(static_cast<size_t>(vertex), graph); edge != end; ++edge) {
            const auto next = boost::target(*edge, graph);
            // A vertex is marked when queued, not when taken out, so it enters the queue once and
            // cycles end. The first way found is also one with the fewest edges.
            if (from[next] < 0) {
                from[next] = vertex;
                open.push_back(static_cast<int>(next));
            }
        }
    }
    return from;
}

}  // namespace

cLevelMap::cLevelMap(const std::string& name, cGameObject* parent)
    : cFadingForm(name, parent)
{
    Build();
}

cLevelMap::~cLevelMap()
{
    // Looked up by name: a profile load since the map was built has replaced the record, and a
    // newer map may have bound it to itself.
    if (cGameProfile* profile = GetCurrentGameProfile())
        if (LocationFormProfile* record = profile->FindLocationProfile(GetName()); record != nullptr && record->GetRoot() == this)
            record->Unbind();
}

bool cLevelMap::GetAreaKey(const std::string& name, std::string& key)
{
    const size_t at = name.find(kLocationWord);
    // The word may stand anywhere in the name: "location3" gives "3", and so would
    // "old_location3". A bare "location" succeeds with an empty key; on failure the key is left
    // untouched.
    if (at == std::string::npos)
        return false;
    key = name.substr(at + kLocationWordLength);
    return true;
}

cGameObject* cLevelMap::GetFill(const std::string& area) const
{
    const auto found = m_fills.find(area);
    return found != m_fills.end() ? found->second.Get() : nullptr;
}

void cLevelMap::HideChildren()
{
    // Only direct children are switched; the background is turned back on afterwards because this
    // loop hides it too.
    for (const auto& child : m_children)
        child->SetVisible(false);
    if (cGameObject* background = FindChild("background"))
        background->SetVisible(true);
}

void cLevelMap::Build()
{
    {
        // Built ahead of its showing: the textures bind when the map is first drawn.
        cImmediateBindingScope lazily(false);
        LoadSceneModel(this, GetName());
    }
    m_fills.clear();
    for (const auto& child : m_children) {
        child->SetVisible(false);
        const std::string& name = child->GetName();
        // The strict size test keeps a child named just "fill" from being stored under an empty
        // key. "fill3" is stored as "3", the same key GetAreaKey cuts from "location3".
        if (name.size() > kFillPrefixLength && name.compare(0, kFillPrefixLength, kFillPrefix) == 0)
            m_fills[name.substr(kFillPrefixLength)] = child.get();
    }
    if (cGameObject* background = FindChild("background"))
        background->SetVisible(true);
    // Needs the loaded scene, because pins are matched to its objects by name.
    ReadPins();
    LoadState();
}

void cLevelMap::ReadPins()
{
    m_pins.clear();
    cResourceHandle description;
    description.AssignXml(kDescription);
    // The cast gives null for a missing resource as well as for one of another type; the map then
    // works without pins or tooltips.
    const auto* resource = dynamic_cast<const cXmlResource*>(description.Get());
    if (resource == nullptr)
        return;
    for (const cXmlNode* node = resource->GetDocument().m_root.m_firstChild; node != nullptr; node = node->m_next) {
        const std::string objectName = GetXmlAttribute(node, "object");
        cGameObject* object = objectName.empty() ? nullptr : FindDescendant(objectName);
        if (object == nullptr) {
            ENGINE_LOG(LOG_WARNING, "Map: the pin \"%s\" (line %u of \"%s\") names no object of the map, skipped",
                       objectName.c_str(), node->m_line, kDescription);
            continue;
        }
        // Pins keep the order of the XML, which decides between overlapping ones in OnInput.
        m_pins.push_back({object, GetXmlAttribute(node, "text_id"), ParseOffset(GetXmlAttribute(node, "offset", "0 0 0"))});
    }
}

void cLevelMap::LoadState()
{
    // The plain map comes first and the replay last; the other way round, this call would hide
    // whatever the replay had shown.
    HideChildren();
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr)
        return;
    LocationFormProfile& record = profile->GetLocationProfile(GetName());
    ENGINE_LOG_DEBUG("Map: Loading state from \"%s\"", GetName().c_str());
    // Binds the record to this map, which is the link the destructor checks before unbinding.
    record.SetLocation(this, this);
    record.Replay(this);
}

void cLevelMap::LightAreas()
{
    // All fills go dark before any early return, so without a graph the map shows no area lit.
    // Alpha is restored as well, so a fill made visible below is opaque.
    for (const auto& [area, fill] : m_fills) {
        if (cGameObject* object = fill.Get()) {
            object->GetTransform().m_color[3] = 1.0f;
            object->GetTransform().m_colorDirty = true;
            object->SetVisible(false);
        }
    }
    // Between locations, or while one is being switched, there is no graph to ask.
    GameMainForm* game = GetGameMainForm();
    cLocationForm* location = game != nullptr && !game->IsBusy() ? game->GetLocation() : nullptr;
    cLocationGraph* way = location != nullptr ? location->GetGraph() : nullptr;
    if (way == nullptr)
        return;
    tLocationGraph graph;
    const int start = way->BuildGraph(graph);
    const std::vector<int> from = WaysIn(graph, start);
    std::string area;
    for (auto [edge, end] = boost::edges(graph); edge != end; ++edge) {
        const int32_t kind = graph[*edge].m_target.m_kind;
        // Only edges of these two kinds light an area, but WaysIn follows edges of every kind to
        // find the paths.
        if (kind != 3 && kind != 10)
            continue;
        // A never-entered location's leaf is named after it; an action's is unnamed and belongs
        // to the place it leaves from.
        size_t vertex = boost::target(*edge, graph);
        if (graph[vertex].empty())
            vertex = boost::source(*edge, graph);
        // A close-up named otherwise lies in the area of the location it opens from.
        while (!GetAreaKey(graph[vertex], area) && from[vertex] >= 0 && static_cast<int>(vertex) != start)
            vertex = static_cast<size_t>(from[vertex]);
        // The climb may also end at the start or at an unreachable vertex, so the name is tested
        // again. For example, an edge to "desk", first reached from "location3", climbs one step,
        // gets the key "3" and lights "fill3".
        if (!GetAreaKey(graph[vertex], area))
            continue;
        // Several edges may lead to one area, which is merely shown again; an area without a fill
        // is passed over.
        if (cGameObject* fill = GetFill(area))
            fill->SetVisible(true);
    }
}

void cLevelMap::Show()
{
    // Done before the fade begins, so the map appears with its areas already settled. They are not
    // updated while it stays open.
    LightAreas();
    cFadingForm::Show();
    PlayObjectAnimation(this, "map_show");
}

void cLevelMap::Hide()
{
    // The journal hides this page on closing whichever tab is up, so without the test "map_hide"
    // would play on a map that is not showing.
    if (m_state != kAppear && m_state != kWorking)
        return;
    cFadingForm::Hide();
    PlayObjectAnimation(this, "map_hide");
}

bool cLevelMap::OnInput()
{
    // Cleared on each pass, so a pin the pointer has left does not keep its tooltip.
    m_tooltipKey.clear();
    m_tooltipTarget.Reset();
    for (const cPin& pin : m_pins) {
        cGameObject* object = pin.object.Get();
        // A pin faded to nothing does not answer the pointer. The negated comparison also skips an
        // alpha that is NaN.
        if (object == nullptr || !object->IsVisibleInTree() || !(object->GetTransform().m_color[3] > 0.0001f))
            continue;
        if (!object->GetTransform().m_collisionShape.HitTest(object->GetPointerRay()))
            continue;
        m_tooltipKey = pin.textKey;
        m_tooltipTarget = object;
        // The first matching pin in list order wins.
        break;
    }
    GameMainForm* game = GetGameMainForm();
    // With no pin hit, an empty string is sent on purpose, replacing the text of the previous pin.
    if (game != nullptr && game->HasPanel())
        game->SetCursorTooltip(m_tooltipKey.empty() ? std::wstring() : GetTextManager()->GetText(m_tooltipKey));
    return cFadingForm::OnInput();
}
