// The scene puzzles' state strings, which a player's profile hands back as it stored them: the
// bytes go to the kiosk's and the death door's LoadState (each built with all its parts, outside
// any location), whose SaveState must then write a string it reads back alike, and through the
// shared state and code readers. The first byte picks the field separator for the split.
#include <memory>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/puzzle_round_trip.h"
#include "game/puzzles/hc_ce_l3_death_door.h"
#include "game/puzzles/hc_l2_kiosk.h"
#include "game/puzzles/puzzle_code.h"
#include "game/puzzles/puzzle_state.h"

namespace {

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

}  // namespace

void FuzzSetUp()
{
    GetObjectManager();
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {{"empty", ""},      {"kiosk_index", "|1"},        {"kiosk_ticket", "|ticket:2"},
            {"door", "|*---*----"}, {"octopus", ":1.000000:2.000000:"}, {"high_byte", "|\x94\x94" "0"}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char separator = size > 0 ? static_cast<char>(data[0]) : '|';
    const std::string text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);

    auto kiosk = std::make_unique<HcL2Kiosk>("kiosk", nullptr);
    auto door = std::make_unique<HcCeL3DeathDoor>("door", nullptr);
    AddParts(kiosk.get(), door.get());
    kiosk->OnLoaded();
    door->OnLoaded();
    for (HcBase* puzzle : {static_cast<HcBase*>(kiosk.get()), static_cast<HcBase*>(door.get())})
        CheckStateRoundTrip(*puzzle, text);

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
