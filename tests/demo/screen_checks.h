#pragma once
// What the player sees, checked on the drawn frame at a section's checkpoints (a location or a
// window settled, a tutorial help come up, and the section's last frame): the game's picture
// fills its area with no band of the clear colour and nothing drawn beside it, lies where the
// first location of the chain of sections put it (so transitions and restarts in a saved video
// mode do not move it), the game's cursor model is drawn at the pointer, every open window and
// button lies inside the game's area, nothing of the room nor of the panel's buttons shows inside
// an open close-up, minigame or guide (drawn once more with the layers below it all but
// transparent), nothing of what lies below the topmost window shows on it, nothing covers a
// tutorial help's window and box, a close-up's parts stay on its frame, and the panel's buttons
// stand on its strip. Only the checkpoints draw, so the playthrough's other frames stay cheap.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/demo/playthrough.h"

// A frame read back from the device: 0xAARRGGBB, row by row.
struct cFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

class cScreenChecks {
public:
    // Draws the frame and runs every check; false with what was seen. The frame is kept.
    bool Check(cPlaythrough& game, std::string& why);
    const cFrame& GetLastFrame() const { return m_frame; }

    // The placements a section before this one saw, and writing them for the sections after.
    void ReadPlacements(const std::string& path);
    void WritePlacements(const std::string& path) const;

private:
    bool CheckBands(const cScreenRect& area, const cScreenPoint& pointer, std::string& why) const;
    bool CheckPlacement(const cScreenRect& area, std::string& why);
    bool CheckPointer(cPlaythrough& game, std::string& why) const;
    bool CheckWindows(cPlaythrough& game, const cScreenRect& area, std::string& why) const;
    // The topmost open close-up, minigame or guide over the game: its frame and buttons are the
    // same in the frame drawn again with what lies below it hidden.
    bool CheckOpenForm(cPlaythrough& game, std::string& why) const;
    // The topmost window at work (the options, a message box, the players' window) shows nothing
    // of what lies below it on its backdrop or its buttons.
    bool CheckOpenWindow(cPlaythrough& game, std::string& why) const;
    // A tutorial help on show, not under a window, has its text window and its box uncovered.
    bool CheckTutorialHelp(cPlaythrough& game, std::string& why) const;
    // The frame drawn again with `faint` all but transparent matches the checked frame on each
    // of `parts`, their edges left out; false with `where`, the part and `what` the points do.
    bool CheckAlone(cPlaythrough& game, const std::vector<cGameObject*>& faint,
                    const std::vector<std::pair<cGameObject*, cScreenRect>>& parts, const std::string& where,
                    const std::string& what, std::string& why) const;
    // Every drawn part of an open close-up lies on its frame (clipped by the clip rectangles it
    // stands in): none stands beside it over the room, nor off the screen.
    bool CheckInsideFrame(cPlaythrough& game, cGameObject* form, const cScreenRect& frame, const std::string& name,
                          std::string& why) const;
    // With the panel in view its sub-panel in use draws its strip under the panel's buttons.
    bool CheckPanelStrip(std::string& why) const;

    cFrame m_frame;
    // Per video mode ("<client width>x<client height> <mode>"), the game's area first seen in it.
    std::vector<std::pair<std::string, cScreenRect>> m_areas;
    // Where the game screen lay, in world units, at the first checkpoint with a location open
    // (the same for every location and every video mode).
    std::optional<std::pair<float, float>> m_location;
};

// The frame shrunk to fit `width` x `height` (each output pixel the mean of the pixels it
// covers), centred on black.
cFrame ShrinkFrame(const cFrame& frame, uint32_t width, uint32_t height);
// Frames in rows of `columns`, each under its label (lower-case letters, digits, "_", "." and "-";
// other characters show as blanks).
cFrame MakeContactSheet(const std::vector<std::pair<std::string, cFrame>>& frames, uint32_t columns);
// A frame as a PNG file and back (through the device's own PNG reader); false with the reason.
bool WriteFramePng(const cFrame& frame, const std::string& path, std::string& error);
bool ReadFramePng(const std::string& path, cFrame& frame, std::string& error);
