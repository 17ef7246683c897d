#include "game/core/location_graph.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "game/core/commands/location_cmds.h"
#include "game/core/game_profile.h"
#include "game/core/inventory_query.h"
#include "game/scenario/command.h"
#include "game/scenario/commands/click_cmd.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"

namespace {

// What each transition costs the player: a location change outweighs any number of close-ups
// on the way, a close-up any number of actions in it.
constexpr int32_t kCloseUpWeight = 100;
constexpr int32_t kLocationWeight = 1000;
constexpr int32_t kActionWeight = 10;
constexpr int32_t kRunningWeight = 9;

constexpr size_t kNone = static_cast<size_t>(-1);

// Kinds 0 to 31 as bits: every kind the rules ask about fits.
uint32_t KindBit(int32_t kind)
{
    return kind >= 0 && kind < 32 ? 1u << kind : 0u;
}

// An expectation tree in pre-order, each node with the kinds of its subtree, so that "contains"
// and "first node of a kind" cost no walk of their own.
class cFlatTree {
public:
    cFlatTree() = default;
    explicit cFlatTree(const cScriptAction& root) { Assign(root); }
    // Refills the tree, keeping its storage.
    void Assign(const cScriptAction& root)
    {
        m_nodes.clear();
        Add(root);
    }

    const cScriptAction& Node(size_t at) const { return *m_nodes[at].m_node; }
    // The node itself or a descendant has that kind.
    bool Contains(size_t at, int32_t kind) const { return (m_nodes[at].m_kinds & KindBit(kind)) != 0; }
    // One past the node's subtree: its next sibling's index when it has one.
    size_t End(size_t at) const { return at + m_nodes[at].m_size; }
    // The first node of that kind in the subtree, depth-first, parent before children; kNone.
    size_t First(size_t at, int32_t kind) const
    {
        const uint32_t bit = KindBit(kind);
        if ((m_nodes[at].m_kinds & bit) == 0)
            return kNone;
        for (size_t node = at, end = End(at); node < end;) {
            if (m_nodes[node].m_node->m_kind == kind)
                return node;
            // Subtrees without the kind are passed over whole.
            node = (m_nodes[node].m_kinds & bit) != 0 ? node + 1 : End(node);
        }
        return kNone;
    }

private:
    struct cEntry {
        const cScriptAction* m_node;
        uint32_t m_kinds;
        size_t m_size;
    };

    uint32_t Add(const cScriptAction& node)
    {
        const size_t at = m_nodes.size();
        m_nodes.push_back({&node, KindBit(node.m_kind), 1});
        uint32_t kinds = m_nodes[at].m_kinds;
        for (const cScriptAction& child : node.m_children)
            kinds |= Add(child);
        m_nodes[at].m_kinds = kinds;
        m_nodes[at].m_size = m_nodes.size() - at;
        return kinds;
    }

    std::vector<cEntry> m_nodes;
};

// Named vertices by name, the first of equal names kept: open addressing over the names' hashes,
// the names themselves read from the graph, so adding one allocates nothing of its own.
class cNameIndex {
public:
    explicit cNameIndex(const tLocationGraph& graph)
        : m_graph(graph)
        , m_slots(64)
    {
    }

    // -1 when absent.
    int Find(const std::string& name) const
    {
        const size_t hash = std::hash<std::string>{}(name);
        for (size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            const cSlot& slot = m_slots[at];
            if (slot.m_vertex < 0)
                return -1;
            if (slot.m_hash == hash && m_graph[static_cast<size_t>(slot.m_vertex)] == name)
                return slot.m_vertex;
        }
    }
    // Nothing when the name is there already.
    void Add(const std::string& name, int vertex)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        Put(std::hash<std::string>{}(name), name, vertex);
    }

private:
    struct cSlot {
        size_t m_hash = 0;
        int m_vertex = -1;
    };

    void Put(size_t hash, const std::string& name, int vertex)
    {
        for (size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            cSlot& slot = m_slots[at];
            if (slot.m_vertex < 0) {
                slot = cSlot{hash, vertex};
                ++m_count;
                return;
            }
            if (slot.m_hash == hash && m_graph[static_cast<size_t>(slot.m_vertex)] == name)
                return;
        }
    }
    void Grow()
    {
        std::vector<cSlot> old(m_slots.size() * 2);
        old.swap(m_slots);
        m_count = 0;
        for (const cSlot& slot : old)
            if (slot.m_vertex >= 0)
                Put(slot.m_hash, m_graph[static_cast<size_t>(slot.m_vertex)], slot.m_vertex);
    }

    const tLocationGraph& m_graph;
    std::vector<cSlot> m_slots;
    size_t m_count = 0;
};

cHintTarget MakeTarget(int32_t kind, const std::string& name, const std::string& second)
{
    cHintTarget target;
    target.m_kind = kind;
    target.m_name = name;
    target.m_second = second;
    return target;
}

// One record, copied once for each of the kinds the unit holds; each copy changes only its own
// fields, so later copies carry the destination and cursor of earlier ones. The last one is moved.
void AddUnitTransitions(const cFlatTree& tree, size_t unit, std::vector<cHintTarget>& out)
{
    const bool exit = tree.Contains(unit, 5);
    const bool closeUp = tree.Contains(unit, 2);
    const int actions = int(tree.Contains(unit, 4)) + int(tree.Contains(unit, 6)) + int(tree.Contains(unit, 10));
    const bool itemUse = tree.Contains(unit, 7);
    int remaining = int(exit) + int(closeUp) + actions + int(itemUse);
    if (remaining == 0)
        return;
    const cScriptAction& node = tree.Node(unit);
    cHintTarget record = MakeTarget(node.m_kind, node.m_objectPath, node.m_itemName);
    const auto emit = [&] {
        if (--remaining == 0)
            out.push_back(std::move(record));
        else
            out.push_back(record);
    };
    if (exit) {
        record.m_kind = 5;
        record.m_destination = tree.Node(tree.First(unit, 5)).m_itemName;
        const size_t cursor = tree.First(unit, 16);
        record.m_cursor = cursor != kNone ? tree.Node(cursor).m_objectPath : "down";
        emit();
    }
    if (closeUp) {
        record.m_kind = 2;
        record.m_destination = tree.Node(tree.First(unit, 2)).m_objectPath;
        emit();
    }
    for (int action = 0; action < actions; ++action) {
        record.m_kind = 10;
        emit();
    }
    if (itemUse) {
        record.m_kind = 7;
        record.m_second = tree.Node(tree.First(unit, 7)).m_itemName;
        emit();
    }
}

void WalkTransitions(const cFlatTree& tree, size_t at, std::vector<cHintTarget>& out)
{
    const cScriptAction& node = tree.Node(at);
    // Kind 14 keeps a unit, and everything a container lists directly, out of the way-finding.
    const bool excluded = tree.Contains(at, 14);
    if (node.m_kind == 1 && !node.m_children.empty()) {
        if (!excluded)
            AddUnitTransitions(tree, at, out);
        return;
    }
    if (node.m_kind == 0) {
        if (!excluded)
            out.push_back(MakeTarget(10, node.m_objectPath, node.m_itemName));
        return;
    }
    for (size_t child = at + 1, end = tree.End(at); child < end; child = tree.End(child)) {
        // A child with units in it is walked; its own kind is neither 0 nor 1 past the first test.
        const int32_t kind = tree.Node(child).m_kind;
        if (kind == 0 || kind == 1 || tree.Contains(child, 0) || tree.Contains(child, 1))
            WalkTransitions(tree, child, out);
        else if (!excluded)
            AddUnitTransitions(tree, child, out);
    }
}

void WalkItemUses(const cScriptAction& node, const cScriptAction* unit, std::vector<cHintTarget>& out)
{
    if (node.m_kind == 7 && unit != nullptr) {
        cHintTarget use;
        use.m_kind = 7;
        use.m_name = unit->m_objectPath;
        use.m_destination = node.m_objectPath;
        out.push_back(std::move(use));
    }
    // A held item's use gives items too: its unit is a kind 0.
    const cScriptAction* outermost = unit != nullptr || (node.m_kind != 0 && node.m_kind != 1) ? unit : &node;
    for (const cScriptAction& child : node.m_children)
        WalkItemUses(child, outermost, out);
}

bool Closes(const cCommand& command)
{
    if (const auto* sub = dynamic_cast<const cSublocationCmd*>(&command))
        if (sub->GetTarget().empty() || sub->GetTarget() == "!")
            return true;
    for (const auto& child : command.GetChildren())
        if (Closes(*child))
            return true;
    return false;
}

// The object an empty-hand "click" in the subtree closes the close-up through: the first result of
// the click's child that holds a closing "sublocation".
bool FindCloser(const cCommand& command, std::string& out)
{
    if (const auto* click = dynamic_cast<const cClickCmd*>(&command);
        click != nullptr && click->GetRequiredItem().empty() && !click->IsHidden()) {
        for (const auto& child : command.GetChildren()) {
            child->UpdateResults();
            if (!child->GetResults().empty() && Closes(*child)) {
                out = child->GetResults().front();
                return true;
            }
        }
    }
    for (const auto& child : command.GetChildren())
        if (FindCloser(*child, out))
            return true;
    return false;
}

// A fresh expectation tree of one command, the commands' shared context reset first.
cScriptAction Expectations(cCommand& command)
{
    cScriptAction root;
    root.m_kind = -1;
    ResetActionContext();
    command.CollectActions(root);
    return root;
}

} // namespace

bool cHintTarget::Less(const cHintTarget& a, const cHintTarget& b)
{
    return std::tie(a.m_kind, a.m_name, a.m_second, a.m_destination) <
           std::tie(b.m_kind, b.m_name, b.m_second, b.m_destination);
}

void cLocationGraph::CollectItemUses(const cScriptAction& root, std::vector<cHintTarget>& out)
{
    WalkItemUses(root, nullptr, out);
}

void cLocationGraph::CollectTransitions(const cScriptAction& root, std::vector<cHintTarget>& out)
{
    WalkTransitions(cFlatTree(root), 0, out);
}

// One exploration. Locations nest (a close-up met in a state is explored before the state's next
// transition), so the walk keeps its own stacks rather than recursing once per location and
// per state switch, which deep content would turn into a stack overflow.
struct cLocationGraph::cBuild {
    // A location being explored: the states met in it so far (by command: a state name without
    // one has nothing to explore). Each location keeps its own set, so a close-up explored
    // meanwhile cannot hide a same-named state of the location around it.
    struct cLocation {
        int m_vertex;
        ScenarioScript* m_script;
        std::set<const cCommand*> m_visited;
        // Where this location's states start on the state stack.
        size_t m_stateBase;
        bool m_onRunEntered = false;
    };
    // A state whose transitions are being followed, and the state it switches to afterwards.
    struct cState {
        std::vector<cHintTarget> m_transitions;
        size_t m_next = 0;
        std::optional<std::string> m_switchTo;
    };

    cBuild(tLocationGraph& graph, std::vector<cHintTarget>& itemUses)
        : m_graph(graph)
        , m_itemUses(itemUses)
        , m_names(graph)
    {
    }

    // Each close-up's way back leads to the location that opened it: the open ones' openers are
    // given, a close-up met on the way is opened by the location it was met in.
    void SetOpeners(const std::string& start, const std::vector<std::string>& openers)
    {
        const std::string* closeUp = &start;
        for (const std::string& opener : openers) {
            m_openedBy.emplace(*closeUp, opener);
            closeUp = &opener;
        }
    }

    int AddVertex(const std::string& name)
    {
        const int vertex = static_cast<int>(boost::add_vertex(name, m_graph));
        m_names.Add(name, vertex);
        return vertex;
    }
    int FindVertex(const std::string& name) const { return m_names.Find(name); }
    // The property is moved in: adding it whole would copy it once more.
    void AddEdge(int from, int to, cHintTarget&& target, int32_t weight)
    {
        cHintEdge& edge = m_graph[boost::add_edge(from, to, m_graph).first];
        edge.m_target = std::move(target);
        edge.m_weight = weight;
    }
    int AddLeaf(int from, cHintTarget&& target, int32_t weight)
    {
        const int leaf = static_cast<int>(boost::add_vertex(std::string(), m_graph));
        AddEdge(from, leaf, std::move(target), weight);
        return leaf;
    }

    void Run(int start)
    {
        EnterLocation(start);
        while (!m_locations.empty()) {
            cLocation& location = m_locations.back();
            if (m_stateDepth > location.m_stateBase) {
                cState& state = m_states[m_stateDepth - 1];
                if (state.m_next < state.m_transitions.size()) {
                    // Taken out, and nothing of the stacks used after: following may push onto them.
                    Follow(location.m_vertex, std::move(state.m_transitions[state.m_next++]));
                    continue;
                }
                const std::optional<std::string> next = std::move(state.m_switchTo);
                --m_stateDepth;
                cCommand* switchTo = next ? location.m_script->FindCommand(*next) : nullptr;
                if (switchTo != nullptr && location.m_visited.count(switchTo) == 0)
                    EnterState(*switchTo);
                continue;
            }
            if (!location.m_onRunEntered) {
                location.m_onRunEntered = true;
                if (cCommand* onRun = location.m_script->FindCommand("on_run"))
                    EnterState(*onRun);
                continue;
            }
            m_locations.pop_back();
        }
    }

    void EnterLocation(int vertex)
    {
        const std::string name = m_graph[vertex];
        ScenarioScript* script = GetScenarioScriptCache()->GetScript(name);
        if (script == nullptr)
            return;
        if (script->GetCurrentState() == nullptr) {
            // Never entered: going there is the step, whatever waits behind it.
            const int leaf = static_cast<int>(boost::add_vertex(name, m_graph));
            AddEdge(vertex, leaf, cHintTarget{10, {}, {}, {}, {}}, kActionWeight);
            return;
        }
        m_locations.push_back(cLocation{vertex, script, {}, m_stateDepth});
        EnterState(*script->GetCurrentState());
    }

    void EnterState(cCommand& command)
    {
        cLocation& location = m_locations.back();
        location.m_visited.insert(&command);
        m_running.clear();
        command.CollectProcessing(m_running);
        for (cCommand* waiting : m_running) {
            const cScriptAction tree = Expectations(*waiting);
            m_flat.Assign(tree);
            if (m_flat.Contains(0, 7))
                CollectItemUses(tree, m_itemUses);
            m_scratch.clear();
            WalkTransitions(m_flat, 0, m_scratch);
            if (!m_scratch.empty())
                AddLeaf(location.m_vertex, cHintTarget{11, {}, {}, {}, {}}, kRunningWeight);
        }
        // Frames are reused from state to state, with their storage.
        if (m_stateDepth == m_states.size())
            m_states.emplace_back();
        cState& state = m_states[m_stateDepth++];
        state.m_transitions.clear();
        state.m_next = 0;
        state.m_switchTo.reset();
        const cScriptAction tree = Expectations(command);
        m_flat.Assign(tree);
        if (m_flat.Contains(0, 7))
            CollectItemUses(tree, m_itemUses);
        WalkTransitions(m_flat, 0, state.m_transitions);
        if (m_flat.Contains(0, 3))
            state.m_transitions.push_back(MakeTarget(3, tree.m_objectPath, tree.m_itemName));
        const size_t switchTo = m_flat.First(0, 12);
        if (switchTo != kNone)
            state.m_switchTo = m_flat.Node(switchTo).m_objectPath;
        // The way back out, through the object that closes the close-up.
        const auto opener = m_openedBy.find(m_graph[location.m_vertex]);
        std::string closer;
        if (opener != m_openedBy.end() && FindCloser(command, closer)) {
            cHintTarget back = MakeTarget(2, closer, "");
            back.m_destination = opener->second;
            state.m_transitions.push_back(std::move(back));
        }
    }

    void Follow(int vertex, cHintTarget&& transition)
    {
        if (transition.m_kind == 2 || transition.m_kind == 5) {
            // No name would find an action leaf: such a transition leads nowhere.
            if (transition.m_destination.empty())
                return;
            const int32_t weight = transition.m_kind == 2 ? kCloseUpWeight : kLocationWeight;
            int to = FindVertex(transition.m_destination);
            if (to >= 0) {
                AddEdge(vertex, to, std::move(transition), weight);
                return;
            }
            to = AddVertex(transition.m_destination);
            if (transition.m_kind == 2)
                m_openedBy.emplace(transition.m_destination, m_graph[vertex]);
            AddEdge(vertex, to, std::move(transition), weight);
            EnterLocation(to);
            return;
        }
        if (transition.m_kind == 3 || transition.m_kind == 10) {
            // Whether an item use elsewhere gives the item is known once every location is met.
            const bool needItem = !transition.m_second.empty() && !HasInventoryItem(transition.m_second, 1);
            std::string item = needItem ? transition.m_second : std::string();
            const int leaf = AddLeaf(vertex, std::move(transition), kActionWeight);
            if (needItem)
                m_needItem.emplace_back(leaf, std::move(item));
        }
    }

    tLocationGraph& m_graph;
    std::vector<cHintTarget>& m_itemUses;
    cNameIndex m_names;
    std::vector<cLocation> m_locations;
    // States being followed: the first m_stateDepth.
    std::vector<cState> m_states;
    size_t m_stateDepth = 0;
    // Close-up name to the location that opened it.
    std::map<std::string, std::string> m_openedBy;
    // Action leaves whose item is not held, with the item.
    std::vector<std::pair<int, std::string>> m_needItem;
    // Reused from state to state.
    std::vector<cCommand*> m_running;
    std::vector<cHintTarget> m_scratch;
    cFlatTree m_flat;
};

cLocationGraph::cLocationGraph(std::string locationName, std::vector<std::string> openers)
    : m_locationName(std::move(locationName))
    , m_openers(std::move(openers))
{
}

int cLocationGraph::BuildGraph(tLocationGraph& graph)
{
    m_itemUses.clear();
    m_withoutItem.clear();
    m_built = true;
    cBuild build(graph, m_itemUses);
    build.SetOpeners(m_locationName, m_openers);
    const int start = build.AddVertex(m_locationName);
    build.Run(start);
    std::vector<const std::string*> given;
    given.reserve(m_itemUses.size());
    for (const cHintTarget& use : m_itemUses)
        given.push_back(&use.m_destination);
    const auto byText = [](const std::string* a, const std::string* b) { return *a < *b; };
    std::sort(given.begin(), given.end(), byText);
    for (const auto& [leaf, item] : build.m_needItem)
        if (!std::binary_search(given.begin(), given.end(), &item, byText))
            m_withoutItem.push_back(leaf);
    return start;
}

bool cLocationGraph::FindItemSource(const std::string& item, cHintTarget& out)
{
    if (!m_built) {
        tLocationGraph graph;
        BuildGraph(graph);
    }
    for (const cHintTarget& use : m_itemUses) {
        if (use.m_destination != item)
            continue;
        out = cHintTarget();
        out.m_kind = 7;
        out.m_name = use.m_name;
        return true;
    }
    return false;
}

bool cLocationGraph::FindPath(std::vector<cHintTarget>& out)
{
    tLocationGraph graph;
    const int start = BuildGraph(graph);
    return Search(graph, start, out);
}

bool cLocationGraph::Search(const tLocationGraph& graph, int startVertex, std::vector<cHintTarget>& out) const
{
    using tVertex = tLocationGraph::vertex_descriptor;
    using tEdge = tLocationGraph::edge_descriptor;
    const tVertex start = static_cast<tVertex>(startVertex);
    const size_t count = boost::num_vertices(graph);
    std::vector<char> unusable(count, 0);
    for (int leaf : m_withoutItem)
        unusable[static_cast<size_t>(leaf)] = 1;

    cGameProfile* profile = GetCurrentGameProfile();
    std::vector<tEdge> targets;
    for (auto [edge, end] = boost::edges(graph); edge != end; ++edge) {
        const cHintTarget& target = graph[*edge].m_target;
        if (target.m_kind == 3 || target.m_kind == 10 || target.m_kind == 11) {
            if (unusable[boost::target(*edge, graph)] == 0)
                targets.push_back(*edge);
        } else if (target.m_kind == 2 && profile != nullptr && profile->FindIspyRecord(target.m_destination) != nullptr) {
            targets.push_back(*edge);
        }
    }
    if (targets.empty())
        return false;

    constexpr int kInfinity = std::numeric_limits<int>::max();
    std::vector<int> distance(count, kInfinity);
    std::vector<tVertex> predecessor(count);
    const auto index = boost::get(boost::vertex_index, graph);
    boost::dijkstra_shortest_paths(graph, start,
                                   boost::predecessor_map(boost::make_iterator_property_map(predecessor.begin(), index))
                                       .distance_map(boost::make_iterator_property_map(distance.begin(), index))
                                       .weight_map(boost::get(&cHintEdge::m_weight, graph))
                                       .distance_inf(kInfinity)
                                       .distance_zero(0));

    // Only the first target is used: the nearest, equal distances by the order of the targets.
    const auto best = std::min_element(targets.begin(), targets.end(), [&](const tEdge& a, const tEdge& b) {
        const int da = distance[boost::target(a, graph)];
        const int db = distance[boost::target(b, graph)];
        if (da != db)
            return da < db;
        return cHintTarget::Less(graph[a].m_target, graph[b].m_target);
    });
    tVertex step = boost::target(*best, graph);
    if (distance[step] == kInfinity)
        return false;
    while (predecessor[step] != start && predecessor[step] != step)
        step = predecessor[step];
    // Of parallel edges the lightest is the one the shortest path took; the first of equal ones.
    const tVertex from = predecessor[step];
    const cHintEdge* first = nullptr;
    for (auto [edge, end] = boost::out_edges(from, graph); edge != end; ++edge)
        if (boost::target(*edge, graph) == step && (first == nullptr || graph[*edge].m_weight < first->m_weight))
            first = &graph[*edge];
    if (first == nullptr)
        return false;
    out.push_back(first->m_target);
    return true;
}
