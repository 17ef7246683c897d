/*
 * Cuts and reads state strings, checking the length before a character is indexed, so short text
 * gives a fallback.
 */
#include "game/puzzles/puzzle_state.h"

#include <cstdlib>

#include "engine/core/text_convert.h"

std::vector<std::string> SplitStateFields(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, end - start));
        // After a separator at the very end, start equals the text's size; find then fails and
        // substr yields the empty last field without throwing.
        start = end + 1;
    }
}

int StateByteAt(const std::string& text, size_t index, int fallback)
{
    // Where char is signed, a code above 127 would come out negative without the cast.
    return index < text.size() ? static_cast<unsigned char>(text[index]) : fallback;
}

bool IsStateFlagAt(const std::string& text, size_t index, char flag)
{
    return index < text.size() && text[index] == flag;
}

char StateLetter(const std::string& text)
{
    return text.empty() ? '\0' : text[0];
}

bool StateStartsWith(const std::string& text, const std::string& prefix)
{
    // compare clips the count to the text's length, so a text shorter than the prefix is simply
    // unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

char StateLetterAfter(const std::string& text, const std::string& name)
{
    const size_t at = text.find(name);
    if (at == std::string::npos || at + name.size() >= text.size())
        return '\0';
    return text[at + name.size()];
}

std::string StateFloat(float value)
{
    return FloatToString(value);
}

float ParseStateFloat(const std::string& field)
{
    return static_cast<float>(std::atof(field.c_str()));
}
