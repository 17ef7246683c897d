#pragma once
// Program entry: the data root, the command line, the language code, the hand-over
// to the game's main routine and the teardown after it.

#include <cstdint>
#include <string>
#include <vector>

struct cAppStartParams {
    void* m_instance = nullptr;
    int m_showCommand = 1;          // 0 hides the window
    void* m_parentWindow = nullptr; // always null: the window is top-level
    const char* m_commandLine = nullptr;
    uint8_t m_singleInstance = 1;
};

// Keeps the current folder as data root when it holds an entry matching "*data*" or
// named "resources.dat", else changes to the program's folder; takes "-loc" <code>
// as the language; runs GameMain, opens the beta page after it, destroys every
// singleton and returns GameMain's result. The previous instance is not used.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);

// The game's main routine (the game core defines it).
int GameMain(cAppStartParams* params);

// The language to use: "en" when none is set; a code from the command line only when
// an entry "localization." + code exists in the current folder; a code given by
// SetLanguage always. Valid until the next call.
const std::string& GetLanguage();
void SetLanguage(const std::string& code);
// WinMain's part: the forced flag is cleared, and the word after the first "-loc"
// (when there is one) becomes the code.
void ClearLanguageForced();
void TakeLanguageFromCommandLine(const char* commandLine);

// Appends the words of the text: separated by blanks, tabs and line breaks; a double
// quote starts a word that runs to the next quote (or the end); empty words are dropped.
// Inside a quoted word, backslashes right before a quote are halved and an odd one left
// makes that quote part of the word; elsewhere a backslash is a plain byte. Null or empty
// text gives no words.
void SplitCommandLine(std::vector<std::string>& words, const char* text);
// The inverse for a process's arguments: splitting the result gives the non-empty words back.
// Words holding a separator or starting with a quote are quoted, with their quotes escaped.
std::string JoinCommandLine(const std::vector<std::string>& words);

// The text of "beta_url.txt" up to its first zero byte, untrimmed; false when the file does not open.
bool ReadBetaPageText(std::string& text);
// Opens that text with the desktop opener when the file exists.
void OpenBetaPageAtExit();
