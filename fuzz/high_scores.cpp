// The high-score table's block, as the profile list hands it over: flag bit 0 picks the game value
// 1 (the framed list, with its reserved word) or -1 (the old list, without). A block that loads
// must save and load back to the same bytes; one that is refused must leave the table as it was.
#include <cstdlib>

#include "engine/core/stream.h"
#include "fuzz/fuzz_support.h"
#include "game/menus/high_scores.h"

namespace {

std::string Saved(cHighScores& table)
{
    cMemoryStream stream;
    table.Save(stream);
    return FuzzBytes(stream);
}

} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    StartFuzzRun();
    cHighScores* table = GetHighScores();
    const std::string defaults = Saved(*table);
    table->AddScore(5000, L"Ann");
    table->AddScore(5000, L"B\u00e9a");
    const std::string played = Saved(*table);
    EndFuzzRun();
    return {
        {"defaults", WithFuzzFlags(1, defaults)},
        {"played", WithFuzzFlags(1, played)},
        {"old", WithFuzzFlags(0, played.substr(0, played.size() - 4))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    const int32_t gameValue = (flags & 1) != 0 ? 1 : -1;
    StartFuzzRun();
    cHighScores* table = GetHighScores();
    const std::string before = Saved(*table);
    cMemoryStream stream;
    FillFuzzStream(stream, data, size);
    if (table->Load(stream, gameValue)) {
        const std::string saved = Saved(*table);
        cMemoryStream again;
        again.Write(saved.data(), static_cast<uint32_t>(saved.size()));
        again.Seek(0, 0);
        // Load replaces the whole table, so the same one reads its own bytes back.
        if (!table->Load(again, 1) || Saved(*table) != saved)
            std::abort();
        ReportFuzzRead(saved.size());
    } else if (Saved(*table) != before) {
        std::abort();
    } else {
        ReportFuzzRead(0);
    }
    EndFuzzRun();
    return 0;
}
