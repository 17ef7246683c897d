#pragma once
// The minigames' models as the tests write them: the rotating chips' board (chips 100 units
// apart, column 0 at x 100, row 0 at y 600 and row 5 at y 100), its rotator whose "rotate" moves
// each cell one ring place along the "turn" gscene, and the collision rectangles the chips use.

#include <string>
#include <vector>

#include "tests/engine/render/gscene_test_support.h"
#include "tests/game/puzzles/puzzle_models.h"

inline constexpr float kChipStep = 100.0f;
inline constexpr float kChipLeft = 100.0f;
inline constexpr float kChipTop = 600.0f;
inline constexpr float kRotateTime = 0.3f;

// The ring around a centre as (column, row) offsets: each place takes the chip of the next.
inline constexpr int kChipRing[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// Cell j (1..9, row by row) of a 3 x 3 block as (column, row) offsets.
inline void ChipCellOffset(int cell, int& column, int& row)
{
    column = (cell - 1) % 3 - 1;
    row = (cell - 1) / 3 - 1;
}

// "turn.cell1" .. "turn.cell9": two keys from the cell's rest place (no offset) to the place the
// ring sends its chip to; the centre stays.
inline std::string ChipTurnBytes()
{
    std::vector<cTrackKeys> tracks;
    for (int cell = 1; cell <= 9; ++cell) {
        int column = 0, row = 0;
        ChipCellOffset(cell, column, row);
        int toColumn = column, toRow = row;
        for (int k = 0; k < 8; ++k) {
            if (kChipRing[k][0] == column && kChipRing[k][1] == row) {
                toColumn = kChipRing[(k + 7) % 8][0];
                toRow = kChipRing[(k + 7) % 8][1];
            }
        }
        cTrackKeys track{"cell" + std::to_string(cell), {0, 1}, {}, {}, {}, {}};
        track.translations = {{0, 0, 0},
                              {(toColumn - column) * kChipStep, -(toRow - row) * kChipStep, 0}};
        tracks.push_back(track);
    }
    return MotionTrackBytes(tracks);
}

inline const std::vector<cHitRect>& ChipHits()
{
    static const std::vector<cHitRect> rects = {{"chip", -40, -40, 40, 40}};
    return rects;
}

// The rotator with `cells` of its nine cells.
inline std::string ChipRotator(int cells = 9)
{
    std::string xml = "<object name=\"anim\">";
    for (int cell = 1; cell <= cells; ++cell) {
        int column = 0, row = 0;
        ChipCellOffset(cell, column, row);
        char length[32];
        std::snprintf(length, sizeof length, "%g", static_cast<double>(kRotateTime));
        xml += "<object name=\"obj_" + std::to_string(cell) + "\" motion=\"turn.cell" + std::to_string(cell) + "\"" +
               At(column * kChipStep, -row * kChipStep) + "><add_motion name=\"rotate\" first=\"0\" last=\"1\" length=\"" +
               length + "\"/></object>";
    }
    return xml + "</object>";
}

// The chips' templates of the kinds given.
inline std::string ChipTemplates(const std::string& kinds = "1234")
{
    std::string xml = "<object name=\"chips\">";
    for (char kind : kinds)
        xml += std::string("<object name=\"chip_") + kind + "\" collision=\"hits.chip\"/>";
    return xml + "</object>";
}

// The whole board: templates, "start", "end", the rotator and "fx", on which "end" plays 0.5 s.
inline std::string ChipsModel()
{
    return ChipTemplates() + "<object name=\"start\"" + At(kChipLeft, kChipTop, -1.0f) + "/><object name=\"end\"" +
           At(kChipLeft + 5 * kChipStep, kChipTop - 5 * kChipStep) + "/>" + ChipRotator() +
           "<object name=\"fx\" motion=\"clips.still\">" + Clip("end", 0.5f) + "</object>";
}
