#pragma once
// The griffin's ring ("l4_1_mg_griffin"): segments "segment1", "segment2", ... stand on a ring of
// places in a shuffled order; two clicks swap two segments, which travel round the ring to each
// other's places (lifted 100 and 200 towards the viewer, the shorter way). Segments 2k+1 and
// 2k+2 are a pair (ids 3k and 3k+1); a pair standing side by side in ring order lights
// ("show_glow", "solved" "true"), and one swapped away goes out on both halves ("hide_glow").
// Won once every segment is lit: end clip "end", finish sound "l4_1_minigame_masks_finish".
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/key_animator.h"
#include "game/core/minigame_base.h"

class MinigameL4Griffin : public MinigameBase {
public:
    static constexpr int32_t kReshuffles = 32;

    // Shuffled; shuffled again (at most kReshuffles times) while the whole ring would light.
    MinigameL4Griffin(const std::string& name, cGameObject* parent);
    ~MinigameL4Griffin() override;

    // A press selects a segment, or swaps it with the one selected. Never takes the input.
    bool OnInput() override;
    // The base's, then the movers, the pairs lit and the win.
    void Update(float dt) override;

    // The segment at each ring place.
    const std::vector<cObjectRef<cGameObject>>& GetSlots() const { return m_slots; }
    int32_t GetSelected() const { return m_selected; }
    bool IsBusy() const { return m_busy; }
    const cKeyAnimator& GetFirstMover() const { return m_firstMover; }
    const cKeyAnimator& GetSecondMover() const { return m_secondMover; }

    // Every segment would light in the pair scan of a ring with nothing lit yet.
    bool IsRingInOrder() const;

private:
    // For each place i, the segments at i and at Rand mod n exchange places.
    void Shuffle();
    int32_t IdAt(int32_t place) const;
    bool IsSolvedAt(int32_t place) const;
    void SetSolved(int32_t place, const char* value, const char* clip);
    // Before the segment at `place` leaves it: its lit pairs go out.
    void Unlink(int32_t place);
    void Swap(int32_t place, int32_t other);

    std::vector<cObjectRef<cGameObject>> m_slots;
    int32_t m_selected = -1;
    bool m_busy = false;
    cKeyAnimator m_firstMover;
    cKeyAnimator m_secondMover;
    cResourceHandle m_clickSound;
};
