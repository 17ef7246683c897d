#pragma once
// "l6_4_book_injector": a drawing traced with a feather on a book page. The strokes form a tree
// read from the model's names: a node N exists when "stN" (the stroke) and "scN" (its pulsing
// spot) do, and every sibling of N's stroke named "l" + N + M (the line from N to M) makes M a
// child of N, the root being "1a". With the feather taken from "c_feather" a click on a pulsing
// spot draws its stroke and makes the next spots pulse; with every stroke drawn the feather goes
// back and "l6_4_book_unlocked" is "true". Clicks are read in OnInput. The state string holds
// each node's name and 'e' (pulsing), 'd' (drawn) or 'h'. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"

struct BookNode {
    std::string m_name;  // the stroke's name without "st"
    bool m_active = false;
    cObjectRef<cGameObject> m_line;  // from the parent; none for the root
    cObjectRef<cGameObject> m_spot;
    cObjectRef<cGameObject> m_stroke;
    BookNode* m_parent = nullptr;
    float m_phase = 1.0f;  // the pulse clock, seconds
};

class HcL6BookInjector : public HcBase {
public:
    // Acquires "pen" and "clean".
    HcL6BookInjector(const std::string& name, cGameObject* parent);

    // The opening step on the first input, then the feather and the clicks; then the base hook.
    // Never takes the input.
    bool OnInput() override;
    const char* GetType() const override { return "l6_4_book_injector"; }
    // Every pulsing, shown spot breathes with a period of 0.8 s.
    void Update(float dt) override;
    // "hand" over "c_feather" while the feather lies there.
    void GetCursor(std::string& cursor) override;
    // The pointer ray hits the bounds of "back" (false without it).
    bool HitTest() override;
    // A hint point at "c_feather" while it holds the feather, then at every pulsing stroke.
    bool IsHintAvailable() override;
    // The feather goes back.
    void OnLeave() override;
    // Finds the parts and builds the tree once, restores the state; a solved book draws all.
    void OnEnter() override;
    void SaveState(std::string& state) override;
    // A node named nowhere, or followed by 'h' or nothing, is hidden; 'd' draws it, 'e' makes it
    // pulse. Without a pulsing node and with a hidden one the opening step runs again.
    void LoadState(const std::string& state) override;

    // The tree from "1a" below `root` (the owning location in OnEnter), depth first, every part
    // hidden; nothing when it is built already. A node named twice is kept once.
    void BuildNodes(cGameObject* root);

    const std::vector<std::unique_ptr<BookNode>>& GetNodes() const { return m_nodes; }
    bool IsHolding() const { return m_holding; }
    bool IsUnlocked() const { return m_unlocked; }
    bool IsStarted() const { return m_started; }

private:
    void BuildNode(cGameObject* root, const std::string& name, BookNode* parent, cGameObject* line);
    void SetFeather(bool held);
    void Activate(BookNode& node);
    void Draw(BookNode& node);
    void Hide(BookNode& node);
    void Click(BookNode& node);

    cObjectRef<cGameObject> m_back;
    cObjectRef<cGameObject> m_feather;
    cObjectRef<cGameObject> m_featherInHand;
    cObjectRef<cGameObject> m_featherPlace;
    std::vector<std::unique_ptr<BookNode>> m_nodes;
    bool m_holding = false;
    bool m_unlocked = false;
    bool m_started = false;
    cResourceHandle m_drawSound;
    cResourceHandle m_featherSound;
};
