/*
 * Keeps the current language code and converts between a command line and its list of words. The
 * language comes either from SetLanguage, which forces it, or from the "-loc" word, which is
 * checked against the localization files on each GetLanguage call. SplitCommandLine and
 * JoinCommandLine share one quoting scheme, so a change to either must be matched in the other.
 */
#include <string>
#include <vector>

#include "engine/core/entry.h"
#include "engine/core/files.h"
#include "engine/core/text_convert.h"

namespace {

struct cLanguageState {
    std::string m_code;
    bool m_forced = false;
};

cLanguageState& Language()
{
    // Created on first use and never deleted, so calls made before main or during exit still find
    // it.
    static cLanguageState* state = new cLanguageState();
    return *state;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

const std::string& GetLanguage()
{
    static const std::string kDefault = "en";
    cLanguageState& state = Language();
    if (state.m_code.empty())
        return kDefault;
    if (state.m_forced)
        return state.m_code;
    // An unforced code counts only while its localization listing has entries; otherwise the
    // default is returned and m_code stays as it was.
    if (!cDirectoryListing("localization." + state.m_code).IsEmpty())
        return state.m_code;
    return kDefault;
}

void SetLanguage(const std::string& code)
{
    Language().m_code = code;
    Language().m_forced = true;
}

void ClearLanguageForced() { Language().m_forced = false; }

// Leaves m_forced alone, so the code taken here still has to pass the listing check. A "-loc" that
// is the last word has no value and changes nothing.
void TakeLanguageFromCommandLine(const char* commandLine)
{
    if (commandLine == nullptr)
        return;
    std::vector<std::string> words;
    SplitCommandLine(words, commandLine);
    const int index = IndexOfString(words, "-loc");
    if (index >= 0 && static_cast<size_t>(index) + 1 < words.size())
        Language().m_code = words[static_cast<size_t>(index) + 1];
}

// Appends to words without clearing it first. Null text adds nothing.
void SplitCommandLine(std::vector<std::string>& words, const char* text)
{
    if (text == nullptr)
        return;
    const char* p = text;
    while (*p != 0) {
        while (*p != 0 && IsSeparator(*p))
            ++p;
        if (*p == 0)
            break;
        std::string word;
        if (*p == '"') {
            while (*p == '"')
                ++p;
            while (*p != 0 && *p != '"') {
                // Backslashes right before a quote are halved; an odd one left makes the quote a
                // byte of the word (how JoinCommandLine writes words holding quotes).
                size_t backslashes = 0;
                while (p[backslashes] == '\\')
                    ++backslashes;
                if (p[backslashes] != '"') {
                    const size_t plain = backslashes > 0 ? backslashes : 1;
                    word.append(p, plain);
                    p += plain;
                    continue;
                }
                // Three backslashes and a quote add one backslash and the quote, and the word goes
                // on; two backslashes and a quote add one backslash and end the word.
                word.append(backslashes / 2, '\\');
                p += backslashes;
                if (backslashes % 2 == 0)
                    break;
                word += *p++;
            }
            while (*p == '"')
                ++p;
        } else {
            while (*p != 0 && !IsSeparator(*p))
                word += *p++;
        }
        if (!word.empty())
            words.push_back(word);
    }
}

// Empty words are dropped, just as SplitCommandLine never produces one.
std::string JoinCommandLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        if (word.empty())
            continue;
        if (!line.empty())
            line += ' ';
        // Unquoted, a word runs to a blank and its quotes are plain bytes, but it cannot start
        // with one; quoted, its quotes and the backslashes before them are escaped.
        if (word.find_first_of(" \t\n\r") == std::string::npos && word[0] != '"') {
            line += word;
            continue;
        }
        line += '"';
        size_t backslashes = 0;
        for (const char c : word) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        // Backslashes at the end of the word stand before the closing quote, so they are doubled;
        // a single one would otherwise make that quote part of the word.
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}
