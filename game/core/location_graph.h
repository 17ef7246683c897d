#pragma once
// Way-finding for the hint: when nothing in the current location can be pointed at, the graph of
// what the scripts of this location and of every place reachable from it wait for gives the first
// step toward the nearest open task. Vertices are locations (and unnamed action leaves), edges the
// transitions the scripts offer, weighted by what they cost the player. Rebuilt for every query
// from the script cache; main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/graph/adjacency_list.hpp>

struct cScriptAction;

// One transition of the graph, or one hint step.
struct cHintTarget {
    // 2 open a close-up, 3 a hidden-object search, 5 change location, 7 an item use,
    // 10 an action here, 11 a running command waits.
    int32_t m_kind = 0;
    // The object path of the unit the step belongs to (what the player clicks).
    std::string m_name;
    // The unit's target text; for an item use, the required item.
    std::string m_second;
    // The location or close-up the step leads to (kinds 2 and 5).
    std::string m_destination;
    // For a location change, the cursor to show.
    std::string m_cursor;

    // Name, second and destination all empty; the kind is not looked at.
    bool IsEmpty() const { return m_name.empty() && m_second.empty() && m_destination.empty(); }
    // By kind, then name, second and destination, byte-wise; the cursor is not compared.
    static bool Less(const cHintTarget& a, const cHintTarget& b);
};

struct cHintEdge {
    cHintTarget m_target;
    int32_t m_weight = 0;
};

// Vertices in the order added, named by location (empty for action leaves); out-edges in the
// order added.
using tLocationGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, std::string, cHintEdge>;

class cLocationGraph {
public:
    // The name of the owning location (or close-up) form: where every query starts; for a
    // close-up, the names of the open locations around it, innermost first, where its way back
    // and theirs lead.
    explicit cLocationGraph(std::string locationName, std::vector<std::string> openers = {});

    // Appends the first step toward the cheapest target and returns true; false, leaving `out`
    // as it was, when there is no target or it cannot be reached.
    bool FindPath(std::vector<cHintTarget>& out);

    // FindPath's search after the build, on the graph and start vertex BuildGraph just gave.
    bool Search(const tLocationGraph& graph, int start, std::vector<cHintTarget>& out) const;

    // Fills an empty graph with the start location and everything reachable from it; returns
    // the start vertex. Refills the item-use list and the leaves of actions without their item.
    int BuildGraph(tLocationGraph& graph);

    // The kind-7 records the last build met: name = the unit that gives the item, destination =
    // the item.
    const std::vector<cHintTarget>& GetItemUses() const { return m_itemUses; }
    // Where the item comes from: the first of the last build's item uses that gives it, as kind 7
    // with the giving unit's name; false when none gives it. Builds the graph once when it was
    // never built.
    bool FindItemSource(const std::string& item, cHintTarget& out);
    // The action leaves of the last build whose item is neither held nor given by an item use:
    // no target.
    const std::vector<int>& GetLeavesWithoutItem() const { return m_withoutItem; }
    const std::string& GetLocationName() const { return m_locationName; }

    // Appends the item uses of an expectation tree: each 7 below a unit (0 or 1), named by the
    // outermost unit.
    static void CollectItemUses(const cScriptAction& root, std::vector<cHintTarget>& out);
    // Appends the transitions of an expectation tree, in tree order.
    static void CollectTransitions(const cScriptAction& root, std::vector<cHintTarget>& out);

private:
    struct cBuild;

    std::string m_locationName;
    std::vector<std::string> m_openers;
    std::vector<cHintTarget> m_itemUses;
    std::vector<int> m_withoutItem;
    bool m_built = false;
};
