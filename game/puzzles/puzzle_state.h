#pragma once
// Reading and writing the puzzles' state strings (the location variables "__<type>_state"). A
// stored string may be anything a player's profile holds, so every reader stays inside the string
// and answers a fallback for what is not there. Characters are read as unsigned bytes (a state may
// hold codes above 127). Numbers are written "%f" and read as atof reads them.

#include <cstddef>
#include <string>
#include <vector>

// The string cut at every separator: N separators give N + 1 fields, empty ones kept, the last
// (unterminated) piece too, so "" gives one empty field and "a|" gives "a" and "".
std::vector<std::string> SplitStateFields(const std::string& text, char separator);

// The byte at `index` as 0..255; `fallback` past the end.
int StateByteAt(const std::string& text, size_t index, int fallback);
// The character at `index` is `flag` (false past the end).
bool IsStateFlagAt(const std::string& text, size_t index, char flag);
// The first character; '\0' for an empty string.
char StateLetter(const std::string& text);
// The text begins with `prefix`.
bool StateStartsWith(const std::string& text, const std::string& prefix);
// The character after the first occurrence of `name`; '\0' when the name is absent or ends the text.
char StateLetterAfter(const std::string& text, const std::string& name);

// "%f" (FloatToString), and the leading number of a field as atof reads it (0 when none).
std::string StateFloat(float value);
float ParseStateFloat(const std::string& field);
