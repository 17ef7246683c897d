// The scene puzzles' state strings, which a player's profile hands back as it stored them: the
// bytes go to the LoadState of the kiosk, the death door, the octopus door, the table and tomb
// plate injectors, the crystal ball and the archive lock (each built with its parts, outside any
// location: below itself, or for the table and the plate below a plain root), whose SaveState
// must then write a string it reads back alike, and through the shared state and code readers; the crystal ball then turns its display
// through the code it read. The first byte picks the field separator for the split.
#include <memory>
#include <string>

#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/puzzle_round_trip.h"
#include "game/puzzles/hc_ce_l3_death_door.h"
#include "game/puzzles/hc_l11_octopus_door.h"
#include "game/puzzles/hc_l11_table_injector.h"
#include "game/puzzles/hc_l2_kiosk.h"
#include "game/puzzles/hc_l5_lock.h"
#include "game/puzzles/hc_l6_crystal_ball.h"
#include "game/puzzles/hc_l6_tomb_plate_injector.h"
#include "game/puzzles/puzzle_code.h"
#include "game/puzzles/puzzle_state.h"

namespace {

// The octopus door's two sliders with their rails, the crystal ball's symbols and buttons.
void AddMoreParts(cGameObject* octopus, cGameObject* ball)
{
    for (const char* name : {"slider1", "slider1_rail", "slider2", "slider2_rail"})
        new cGameObject(name, octopus);
    for (const char* prefix : {"symbol", "button", "click_button"})
        for (int n = 1; n <= 5; ++n)
            new cGameObject(prefix + std::to_string(n), ball);
    new cGameObject("back", ball);
}

// The kiosk's three stations and the door's nine positions, the solution highlighted.
void AddParts(cGameObject* kiosk, cGameObject* door)
{
    for (const char* name : {"station1", "station2", "station3", "red_button", "green_button", "text_up"})
        new cGameObject(name, kiosk);
    auto* strip = new cGameObject("rect", kiosk);
    for (const char* name : {"name_current", "name_left", "name_right"})
        new cGameObject(name, strip);
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 3; ++p) {
            auto* position = new cGameObject("slot" + std::to_string(s) + std::to_string(p), door);
            new cGameObject("figure", position);
            if (s == p)
                new cGameObject("hilight", position);
        }
}

// The table's buttons and the tomb plate's three slots, each taking pieces a, b and c (its own
// starred), below a plain root: outside a location they would find no parts.
void AddRootParts(cGameObject* root)
{
    new cGameObject("c_buttons", root);
    for (int n = 1; n <= 6; ++n)
        for (const char* prefix : {"button_", "button_pressed_", "c_button_"})
            new cGameObject(prefix + std::to_string(n), root);
    for (int n = 1; n <= 3; ++n) {
        auto* area = new cGameObject("mg_slot" + std::to_string(n), root);
        std::string items;
        int entry = 0;
        for (const char piece : {'a', 'b', 'c'}) {
            const std::string shown = "plate" + std::to_string(n) + "_" + piece;
            new cGameObject(shown, root);
            items += (items.empty() ? "" : ",") + shown;
            const std::string star = piece == 'a' + n - 1 ? "*" : "";
            SetPropertyValue(area->GetProperties(), "accept" + std::to_string(entry++), star + piece + "," + shown);
        }
        SetPropertyValue(area->GetProperties(), "items", items);
    }
}

}  // namespace

void FuzzSetUp()
{
    GetObjectManager();
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {{"empty", ""},          {"kiosk_index", "|1"},        {"kiosk_ticket", "|ticket:2"},
            {"door", "|*---*----"},   {"octopus", ":1.000000:2.000000:"}, {"high_byte", "|\x94\x94" "0"},
            {"ball_active", "|i31425"}, {"ball_solved", "|v"},        {"table", "|Up-p-p-"},
            {"plate", "|a||c"},         {"not_finite", ":nan:inf:"}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char separator = size > 0 ? static_cast<char>(data[0]) : '|';
    const std::string text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);

    auto kiosk = std::make_unique<HcL2Kiosk>("kiosk", nullptr);
    auto door = std::make_unique<HcCeL3DeathDoor>("door", nullptr);
    auto octopus = std::make_unique<HcL11OctopusDoor>("octopus", nullptr);
    auto table = std::make_unique<HcL11TableInjector>("table", nullptr);
    auto plate = std::make_unique<HcL6TombPlateInjector>("plate", nullptr);
    auto ball = std::make_unique<HcL6CrystalBall>("ball", nullptr);
    auto lock = std::make_unique<HcL5Lock>("lock", nullptr);
    AddParts(kiosk.get(), door.get());
    AddMoreParts(octopus.get(), ball.get());
    for (HcBase* puzzle : {static_cast<HcBase*>(kiosk.get()), static_cast<HcBase*>(door.get()),
                           static_cast<HcBase*>(octopus.get()), static_cast<HcBase*>(ball.get()),
                           static_cast<HcBase*>(lock.get())})
        puzzle->OnLoaded();
    auto root = std::make_unique<cGameObject>("root", nullptr);
    AddRootParts(root.get());
    table->BuildButtons(root.get());
    plate->BuildSlots(root.get());
    for (HcBase* puzzle : {static_cast<HcBase*>(kiosk.get()), static_cast<HcBase*>(door.get()),
                           static_cast<HcBase*>(octopus.get()), static_cast<HcBase*>(table.get()),
                           static_cast<HcBase*>(plate.get()), static_cast<HcBase*>(ball.get()),
                           static_cast<HcBase*>(lock.get())})
        CheckStateRoundTrip(*puzzle, text);
    ball->LoadState(text);
    for (int i = 0; i < 3; ++i)
        ball->Update(0.25f);

    for (const std::string& field : SplitStateFields(text, separator)) {
        (void)ParseStateFloat(field);
        (void)StateLetterAfter(text, field);
    }
    for (size_t i = 0; i <= text.size(); ++i)
        (void)StateByteAt(text, i, '0');
    const size_t half = text.size() / 2;
    const std::string entered = text.substr(0, half);
    const std::string code = text.substr(half);
    (void)CodeOverlap(entered, code);
    (void)CodeTailMatches(entered, code);
    (void)CodeDigitAt(code, 0);
    return 0;
}
