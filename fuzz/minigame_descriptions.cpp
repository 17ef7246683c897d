// The minigames' XML descriptions: the bytes as a loose "xml" resource through the kit's reader,
// once with a required root and type and once with any root; every element below the root is
// asked for its attributes as text, bounded numbers and pairs, as the minigames read their grids
// and logic files; the same bytes as the clowns' grid, laid out on a fixed anchor with a clown
// on every clown cell asked which cells it guards; and the tiles' logic reader laying its grid
// and tiles over a fixture field (a 120 x 120 "field" under a holder under a board), every cell
// asked whether it is blocked.
#include <string>
#include <vector>

#include "engine/core/xml.h"
#include "engine/objects/game_object.h"
#include "fuzz/fuzz_support.h"
#include "game/minigames/minigame_kit.h"
#include "game/minigames/minigame_l3_clown.h"
#include "game/minigames/minigame_l9_tiles.h"
#include "tests/support/text_xml_resource.h"

namespace {

// Depth-first below the node, without recursion: any nesting is safe.
void ReadAll(const cMinigameDescription& description, const cXmlNode& root)
{
    std::vector<const cXmlNode*> open = {&root};
    while (!open.empty()) {
        const cXmlNode* node = open.back();
        open.pop_back();
        for (const cXmlNode* attribute = node->m_firstAttribute; attribute != nullptr; attribute = attribute->m_next) {
            const char* name = attribute->m_name.c_str();
            (void)description.GetText(*node, name);
            (void)description.GetInt(*node, name, 8, 1, 64);
            int32_t first = 0, second = 0;
            (void)description.GetIntPair(*node, name, ',', first, second, 0, 64);
            (void)description.GetIntPair(*node, name, 'x', first, second, 0, 64);
            (void)SplitIntPair(attribute->m_value, ',', first, second);
        }
        for (const cXmlNode* child = node->m_firstChild; child != nullptr; child = child->m_next)
            open.push_back(child);
    }
}

// The grid's cells, their boxes, and the clowns' guarded cells (each against the first cells).
void ReadClownGridOf(const cMinigameDescription& description)
{
    std::vector<ClownGridCell> cells = ReadClownGrid(description);
    LayoutClownGrid(cells, 1, 2, {512.0f, 384.0f, 0.0f}, 64.0f, 48.0f);
    constexpr size_t kAsked = 64;
    for (const ClownGridCell& cell : cells) {
        (void)cell.GetCentre();
        (void)cell.CanEnter();
        if (cell.kind < '1' || cell.kind > '4')
            continue;
        ClownRecord clown;
        clown.cell = &cell;
        for (char turn = '1'; turn < cell.kind; ++turn)
            clown.Turn(false);
        for (size_t i = 0; i < cells.size() && i < kAsked; ++i)
            (void)clown.Covers(cells[i]);
    }
}

// The board, holder and field, made once and kept for the run.
cGameObject* FixtureField()
{
    static cGameObject* field = [] {
        auto* board = new cGameObject("board", nullptr);
        auto* holder = new cGameObject("holder", board);
        auto* made = new cGameObject("field", holder);
        made->GetTransform().m_localBounds = {{0.0f, 0.0f, 0.0f}, {120.0f, 120.0f, 0.0f}};
        return made;
    }();
    return field;
}

void LayTiles(const cMinigameDescription& description, const cXmlNode& gamefield)
{
    TileField field;
    field.m_fieldObject = FixtureField();
    field.Load(description, gamefield, nullptr);
    for (int32_t y = 0; y <= field.m_height + 1; ++y)
        for (int32_t x = 0; x <= field.m_width + 1; ++x)
            (void)field.IsBlocked(x, y);
    (void)field.IsSolved();
    int32_t x = 0, y = 0;
    field.CellOf(119.9f, 0.1f, x, y);
}

}  // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"logic.xml", "<minigame type=\"l9_3_minigame\">\n<gamefield width=\"4\" height=\"4\">\n"
                      "<tile pos=\"1,1\" size=\"2x1\" model=\"tiles/tile_a\" targetpos=\"3,1\"/>\n"
                      "<tile pos=\"1,2\" size=\"1x1\"/>\n</gamefield>\n</minigame>\n"},
        {"grid.xml", "<minigame_l3_clown><grid><row val=\"s00\"/><row val=\"030\"/><row val=\"00f\"/></grid>"
                     "</minigame_l3_clown>"},
        {"clowns.xml", "<minigame_l3_clown><grid><row val=\"x  s0f\"/><row val=\"1234\"/><row/><row val=\"\"/></grid>"
                       "</minigame_l3_clown>"},
        {"bad.xml", "<minigame type=\"l9_3_minigame\"><gamefield width=\"0\" height=\"99999999999\">"
                    "<tile pos=\"2147483647,1\" size=\"-1x65\" targetpos=\",\"/></gamefield></minigame>"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cTextXmlResource resource("fuzz_description", std::string(reinterpret_cast<const char*>(data), size));
    cMinigameDescription typed;
    if (typed.Open("fuzz_description", "minigame", "l9_3_minigame"))
        if (const cXmlNode* field = typed.FindChild("gamefield", true)) {
            ReadAll(typed, *field);
            LayTiles(typed, *field);
        }
    cMinigameDescription any;
    if (any.Open("fuzz_description", std::string())) {
        ReadAll(any, *any.GetRoot());
        ReadClownGridOf(any);
    }
    return 0;
}
