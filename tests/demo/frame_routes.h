#pragma once
// The places whose frames the frames bench measures and the frames test compares, reached by
// playing: each route is a section of steps (tests/demo/playthrough.steps' language) played in
// one game, where a line "measure <place>" stands for the place the steps before it reached.

#include <map>
#include <sstream>
#include <string>

struct cFrameRoute {
    const char* name;
    const char* steps;
};

inline constexpr cFrameRoute kFrameRoutes[] = {
    {"chapter",
     "  start\n"
     "  wait visible \"Main Menu/movie\" true within 900\n"
     "  wait form \"Edit Box\" working within 900\n"
     "  type Ann\n"
     "  key return\n"
     "  wait visible \"Main Menu/start_se\" true\n"
     "  step 1\n"
     "measure main_menu\n"
     // Cheat mode, for the coin the close-up's kiosk takes.
     "  key f1\n"
     "  wait visible \"Main Menu/console\" true\n"
     "  type quillpen\n"
     "  key return\n"
     "  expect title \"Cheat mode\"\n"
     "  click \"Main Menu/start_se\"\n"
     "  wait location location_1_1 within 900\n"
     "  wait form difficultyMenu working\n"
     "  click difficultyMenu/window_profile_small/no\n"
     "  wait form difficultyMenu closed\n"
     "  step 1\n"
     "measure study\n"
     "  click location_1_1/desk\n"
     "  wait form location_1_1_ispy working\n"
     "  step 1\n"
     "measure desk_search\n"
     "  click location_1_1_ispy/close\n"
     "  wait form location_1_1_ispy closed\n"
     "  click location_1_1/exit_right\n"
     "  wait location location_1_2\n"
     // The snow, once it has run its course: about 20,000 small quads.
     "  step 4\n"
     "measure conservatory\n"
     "  key f4\n"
     "  wait form \"game_panel/Edit Box\" working\n"
     "  type coin\n"
     "  key return\n"
     "  wait inventory coin 1\n"
     "  wait flying false\n"
     "  wait form \"game_panel/Edit Box\" closed\n"
     "  step 0.3\n"
     "  click slot:coin\n"
     "  click location_1_2/kiosk\n"
     "  wait form location_1_2_cu working\n"
     "  step 1\n"
     "measure close_up\n"
     "  click location_1_2_cu/kiosk/right\n"
     "  step 0.7\n"
     "  click location_1_2_cu/kiosk/green_button\n"
     "  wait visible location_1_2_cu/ticket true\n"
     "  click location_1_2_cu/ticket\n"
     "  wait inventory ticket 1\n"
     "  wait flying false\n"
     "  click location_1_2_cu/close\n"
     "  wait form location_1_2_cu closed\n"
     "  click slot:ticket\n"
     "  click location_1_2/guard\n"
     "  wait variable location_1_2.guard_passed true\n"
     "  wait visible location_1_2/tile_panel true\n"
     "  click location_1_2/tile_panel\n"
     "  wait form l9_3_minigame working\n"
     "  step 1\n"
     "measure tiles\n"},
    // The bonus chapter's busiest room.
    {"bonus",
     "  start -location ce_location_1_3\n"
     "  wait location ce_location_1_3 within 900\n"
     "  step 2\n"
     "measure bonus_music_room\n"},
};

// The route as a section's text, the screen first: "measure" lines are taken out, and each
// place is tied to the line of the step before it.
inline std::string FrameRouteSection(const cFrameRoute& route, int width, int height,
                                     std::map<int, std::string>& places)
{
    std::string text = "section " + std::string(route.name) + "\n";
    text += "  screen " + std::to_string(width) + " " + std::to_string(height) + "\n";
    int line = 2;
    std::stringstream in(route.steps);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("measure ", 0) == 0) {
            places[line] = l.substr(8);
            continue;
        }
        text += l + "\n";
        ++line;
    }
    return text;
}
