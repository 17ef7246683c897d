#pragma once
// The developer options' helper; the options themselves are Game::ApplyCommandLineOptions
// (game.h), built in developer_options.cpp.

#include <string>
#include <vector>

// The first word of [first, last) equal to `word`; `last` when none is.
std::vector<std::string>::const_iterator FindCommandLineWord(std::vector<std::string>::const_iterator first,
                                                             std::vector<std::string>::const_iterator last,
                                                             const char* word);
