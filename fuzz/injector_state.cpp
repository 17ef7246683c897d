// The state strings of the bell, safe, book and chest injectors, which a player's profile hands
// back as it stored them: each puzzle is built with its parts from a plain root (outside any
// location, so nothing fades), the bytes go to its LoadState, and what its SaveState then writes
// it must read back alike. The book's page holds a line back up its tree, the chest's names one
// inside another.
#include <memory>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/puzzle_round_trip.h"
#include "game/puzzles/hc_l6_book_injector.h"
#include "game/puzzles/hc_l8_chest_injector.h"
#include "game/puzzles/hc_l9_bell_injector.h"
#include "game/puzzles/hc_l9_safe_injector.h"

namespace {

void AddParts(cGameObject* root)
{
    for (const char* name : {"c_play_small", "c_play_large", "bell_anim"})
        new cGameObject(name, root);
    for (int d = 1; d <= 3; ++d)
        for (int p = 1; p <= 4; ++p)
            new cGameObject("qa" + std::to_string(d) + "_" + std::to_string(p), root);
    auto* page = new cGameObject("page", root);
    for (const char* node : {"1a", "2b", "3c", "3d"}) {
        new cGameObject(std::string("st") + node, page);
        new cGameObject(std::string("sc") + node, page);
    }
    for (const char* line : {"l1a2b", "l2b3c", "l2b3d", "l2b1a"})
        new cGameObject(line, page);
    for (const char* coin : {"coin1", "coin10", "coin2"}) {
        new cGameObject(std::string("mg_") + coin, root);
        new cGameObject(coin, root);
    }
}

}  // namespace

void FuzzSetUp()
{
    GetObjectManager();
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {{"empty", ""},           {"bell", "V"},           {"safe", "123"},
            {"safe_nothing", "\x94\x94\x94"}, {"book", "1ad2bd3ce3de"}, {"book_restart", "1ad2bh3ch3dh"},
            {"chest", "coin1coin10"}, {"chest_none", "-"}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto root = std::make_unique<cGameObject>("root", nullptr);
    AddParts(root.get());
    auto bell = std::make_unique<HcL9BellInjector>("bell", nullptr);
    auto safe = std::make_unique<HcL9SafeInjector>("safe", nullptr);
    auto book = std::make_unique<HcL6BookInjector>("book", nullptr);
    auto chest = std::make_unique<HcL8ChestInjector>("chest", nullptr);
    bell->BuildBells(root.get());
    safe->BuildDials(root.get());
    book->BuildNodes(root.get());
    chest->BuildToggles(root.get());
    for (HcBase* puzzle : {static_cast<HcBase*>(bell.get()), static_cast<HcBase*>(safe.get()),
                           static_cast<HcBase*>(book.get()), static_cast<HcBase*>(chest.get())})
        CheckStateRoundTrip(*puzzle, text);
    // The book's opening step and pulse after whatever the string left.
    book->OnInput();
    book->Update(0.1f);
    return 0;
}
