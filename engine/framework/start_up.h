#pragma once
// The resource steps of the game's start-up, in their order: the resource manager and
// the text manager, the mounts, the packing command line, game_config.

// Runs after the window and the graphics device exist (they register the types that
// decide how entries are packed). False when the program must end without starting the
// game (a packing run), with the process's exit code in `exitCode`.
bool StartUpResources(const char* commandLine, int& exitCode);
