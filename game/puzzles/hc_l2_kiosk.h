#pragma once
// "hc_l2_kiosk": a ticket machine with a carousel of destination stations. The arrows step the
// carousel one station per strip clip (queued steps, at most 18 either way); the wanted station
// (its "goal" is "true") shows the green button, which buys the ticket ("global.ticket_kiosk_done"
// := "true"); elsewhere the red button and the map make the heroine comment. The state string
// holds the station and whether the ticket was bought ("ticket:" then the index digit).
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "game/core/hc_base.h"

class HcL2Kiosk : public HcBase {
public:
    HcL2Kiosk(const std::string& name, cGameObject* parent);

    // Finds the parts below the puzzle and subscribes to the buttons' clicks.
    void OnLoaded() override;
    // The map's press; then the base hook. Never takes the input.
    bool OnInput() override;
    const char* GetType() const override { return "hc_l2_kiosk"; }
    // The first update restores the state; then finished strip clips show their station and queued
    // steps are taken one per clip.
    void Update(float dt) override;
    bool IsHintAvailable() override;
    void SaveState(std::string& state) override;
    // An index that names no station becomes 1 (0 with a single station).
    void LoadState(const std::string& state) override;

    int32_t GetIndex() const { return m_index; }
    int32_t GetPendingSteps() const { return m_pendingSteps; }
    const std::string& GetStripClip() const { return m_stripClip; }
    bool IsBought() const { return m_bought; }
    const std::vector<cGameObject*>& GetStations() const { return m_stations; }

private:
    void OnArrowClick(cGameObject* sender);
    void OnButtonClick(cGameObject* sender);
    void TakeStep();
    void ShowCurrentName();
    void ShowStation();
    bool IsGoal(int32_t index) const;

    cGameObject* m_redButton = nullptr;
    cGameObject* m_greenButton = nullptr;
    cGameObject* m_left = nullptr;
    cGameObject* m_right = nullptr;
    cGameObject* m_infoText = nullptr;
    cGameObject* m_strip = nullptr;
    cGameObject* m_map = nullptr;
    std::vector<cGameObject*> m_stations;
    int32_t m_index = 1;
    int32_t m_pendingSteps = 0;
    std::string m_stripClip;
    bool m_started = false;
    bool m_bought = false;
};
