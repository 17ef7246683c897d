/*
 * Holds the vocabulary of the steps file as constant tables of verbs, conditions, key names and
 * form states, with lookups that compare names exactly, case included. A verb's row carries its
 * phase, its word limits, a usage text for messages and, for some verbs, a function that checks
 * what the words say. Conditions have no such function in their row; CheckConditionWords tells
 * them apart by name. The checks index words directly, so the caller must apply a row's word
 * limits before running them. Nothing here changes between calls, and no check looks at the game.
 */
#include "tests/demo/step_table.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/window/key_codes.h"
#include "tests/demo/step_script.h"

namespace {

// Only these two spellings count; "True", "1" and "yes" are refused.
bool IsBool(const std::string& word)
{
    return word == "true" || word == "false";
}

// Digits alone: "0" and "007" pass, while "-1", "+3" and "2.5" do not.
bool IsCount(const std::string& word)
{
    return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

bool IsNumber(const std::string& word)
{
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    // strtod takes nothing from an empty word and leaves `end` on its terminator, so emptiness is
    // tested separately. It also accepts "inf" and "nan", which isfinite refuses. "-12.5" and
    // "1e3" pass, "12px" does not.
    return !word.empty() && *end == '\0' && std::isfinite(value);
}

bool CheckData(const cStep& step, std::string& error)
{
    if (step.words[0] == "demo" || step.words[0] == "pack")
        return true;
    error = "\"data\" takes \"demo\" or \"pack\"";
    return false;
}

bool CheckDamage(const cStep& step, std::string& error)
{
    const std::string& how = step.words[0];
    const size_t count = step.words.size();
    // The table allows two to four words for the verb as a whole; the exact count depends on the
    // kind of damage and is settled here, the kind itself being one of the words.
    if ((how == "replace" && count == 4) || (how == "remove" && count == 2))
        return true;
    if (how == "cut" && count == 3) {
        char* end = nullptr;
        const long percent = std::strtol(step.words[2].c_str(), &end, 10);
        // The number must be followed by exactly one percent sign: "40%" gives 40 with "%" left
        // over, while "40" leaves nothing and is refused. 100% is out of range, 0% is allowed.
        if (std::string(end) == "%" && percent >= 0 && percent < 100)
            return true;
    }
    error = "\"damage\" takes \"replace <file> <text> <new text>\", \"cut <file> <0..99>%\" or \"remove <file>\"";
    return false;
}

// A number of seconds above 0 (up to ten minutes).
bool IsSeconds(const std::string& word)
{
    char* end = nullptr;
    const double seconds = std::strtod(word.c_str(), &end);
    // Needs no test for an empty word, which reads as 0 and fails the lower bound. Infinity fails
    // the upper bound, and "nan" fails both comparisons.
    return *end == '\0' && seconds > 0.0 && seconds <= 600.0;
}

bool CheckStep(const cStep& step, std::string& error)
{
    if (IsSeconds(step.words[0]))
        return true;
    error = "\"step\" takes a number of seconds above 0";
    return false;
}

bool CheckSeed(const cStep& step, std::string& error)
{
    const std::string& word = step.words[0];
    // Nine digits at most keep the number at or below 999999999, which fits a signed 32-bit
    // integer. A minus sign is not a digit, so negative seeds are refused.
    if (word == "off" || (!word.empty() && word.size() <= 9 && word.find_first_not_of("0123456789") == std::string::npos))
        return true;
    error = "\"seed\" takes a whole number or \"off\"";
    return false;
}

bool CheckSaves(const cStep& step, std::string& error)
{
    if (step.words[0] == "fail" || step.words[0] == "work")
        return true;
    error = "\"saves\" takes \"fail\" or \"work\"";
    return false;
}

bool CheckScreen(const cStep& step, std::string& error)
{
    for (const std::string& word : step.words) {
        char* end = nullptr;
        const long pixels = std::strtol(word.c_str(), &end, 10);
        // Width and height share the same limits. An empty word reads as 0 and falls below 320;
        // "1024px" leaves letters over and is refused.
        if (*end != '\0' || pixels < 320 || pixels > 8192) {
            error = "\"screen\" takes a width and a height of 320 to 8192 pixels";
            return false;
        }
    }
    return true;
}

bool CheckMovie(const cStep& step, std::string& error)
{
    // The size test guards words[1], since the second word is optional.
    if (step.words.size() < 2 || step.words[1] == "damaged")
        return true;
    error = "\"movie\" takes a movie name and an optional \"damaged\"";
    return false;
}

bool CheckFigures(const cStep& step, std::string& error)
{
    // Only the duration is checked; whether the path leads to anything cannot be told before the
    // game runs.
    if (IsSeconds(step.words[1]))
        return true;
    error = "\"figures\" takes a character set's scene path and a number of seconds above 0";
    return false;
}

// Two fractions 0..1 after the two paths.
bool CheckClickBetween(const cStep& step, std::string& error)
{
    // Words 0 and 1 are the paths, words 2 and 3 the fractions; the table's fixed count of four
    // makes the indexes valid.
    for (size_t i = 2; i < 4; ++i) {
        char* end = nullptr;
        const double fraction = std::strtod(step.words[i].c_str(), &end);
        // An empty word would read as 0, a valid fraction, so it has to be refused by name. Both
        // ends are allowed: 0 and 1 pass, 1.01 does not.
        if (*end != '\0' || step.words[i].empty() || fraction < 0.0 || fraction > 1.0) {
            error = "\"clickbetween\" takes two scene paths and two fractions from 0 to 1";
            return false;
        }
    }
    return true;
}

// A snapshot is a file of that name in the per-user folders' home: a plain word.
bool CheckSnapshotName(const std::string& name, std::string& error)
{
    // With no dot, slash or capital in the set, the word cannot hold a path or an extension. The
    // "snapshot" verb and the "snapshot" condition both go through here, so they accept the same
    // names.
    if (!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos)
        return true;
    error = "a snapshot's name is made of a-z, 0-9 and _";
    return false;
}

bool CheckSnapshot(const cStep& step, std::string& error)
{
    return CheckSnapshotName(step.words[0], error);
}

bool CheckKey(const cStep& step, std::string& error)
{
    // The code itself is thrown away; what counts is whether the name is known.
    uint8_t code = 0;
    if (FindKeyCode(step.words[0], code))
        return true;
    error = "unknown key \"" + step.words[0] + "\"";
    return false;
}

}  // namespace

// Expects w[0] to be a known condition and the number of words to be within its row of
// kConditions; the indexes below rest on that. Each test compares the name first, so a word's
// index is used only for a condition that has it: w[4] is read for "journal", whose row demands
// four words after the name. A condition without a test here, such as "location", passes with
// whatever words it has.
bool CheckConditionWords(const std::vector<std::string>& w, std::string& error)
{
    const std::string& name = w[0];
    if ((name == "visible" || name == "drawn" || name == "enabled" || name == "over") && !IsBool(w[2])) {
        error = "\"" + name + "\" ends in \"true\" or \"false\"";
        return false;
    }
    // "closed" and "shown" are accepted on top of the five names in kFormStates, and FindFormState
    // gives -1 for both. The "picture" condition takes just the five.
    if (name == "form" && FindFormState(w[2]) < 0 && w[2] != "closed" && w[2] != "shown") {
        error = "unknown form state \"" + w[2] + "\"";
        return false;
    }
    // The state is optional here, so w[2] may be read only when there are more than two words.
    if (name == "picture" && w.size() > 2 && FindFormState(w[2]) < 0) {
        error = "unknown form state \"" + w[2] + "\"";
        return false;
    }
    if (name == "journal" && ((w[3] != "visible" && w[3] != "enabled") || !IsBool(w[4]))) {
        error = "\"journal\" takes <location> <object> visible|enabled true|false";
        return false;
    }
    // Compared as a single character, so "6" and "05" are both refused. The counter's value, the
    // last word, is left to the next test.
    if (name == "statistics" && (w[1].size() != 1 || w[1][0] < '0' || w[1][0] > '5')) {
        error = "\"statistics\" names a counter of 0 to 5";
        return false;
    }
    // The count is the last word but not at a fixed index: w[1] for "strip", w[2] for "inventory".
    if ((name == "inventory" || name == "strip" || name == "statistics" || name == "particles") && !IsCount(w.back())) {
        error = "\"" + name + "\" ends in a count of 0 or more";
        return false;
    }
    if ((name == "flying" || name == "panel_effect") && !IsBool(w[1])) {
        error = "\"" + name + "\" takes \"true\" or \"false\"";
        return false;
    }
    if (name == "glowing" && !IsBool(w[2])) {
        error = "\"glowing\" ends in \"true\" or \"false\"";
        return false;
    }
    if (name == "panel" && w[1] != "0" && w[1] != "1" && w[1] != "2") {
        error = "\"panel\" takes a mode 0, 1 or 2";
        return false;
    }
    if (name == "playing" && !IsBool(w[3])) {
        error = "\"playing\" ends in \"true\" or \"false\"";
        return false;
    }
    if (name == "clip" && w[3] != "playing" && w[3] != "ended") {
        error = "\"clip\" ends in \"playing\" or \"ended\"";
        return false;
    }
    if (name == "goal" && !IsBool(w[2])) {
        error = "\"goal\" ends in \"true\" or \"false\"";
        return false;
    }
    if (name == "objective" && (w[2].size() != 1 || w[2][0] < '0' || w[2][0] > '3')) {
        error = "\"objective\" ends in a state of 0 to 3";
        return false;
    }
    if (name == "snapshot" && !CheckSnapshotName(w[1], error))
        return false;
    uint32_t rgb = 0;
    // Worked out before the name is known to be "colour"; the size test at the front keeps the
    // later indexes valid for shorter conditions.
    const bool colourAt = w.size() == 6 && w[3] == "at" && IsNumber(w[4]) && IsNumber(w[5]);
    // The row allows two to five words, but only two or five make sense. "colour room/lamp ff8000
    // at 10 -4" is six words with the name and passes; without the "-4" it is five, so colourAt is
    // false and it is refused. The parsed value is not used.
    if (name == "colour" && (!ParseColour(w[2], rgb) || (w.size() > 3 && !colourAt))) {
        error = "\"colour\" takes a scene path, a colour rrggbb and an optional \"at <x> <y>\"";
        return false;
    }
    if (name == "sound" && w.size() > 2 && w[2] != "looped") {
        error = "\"sound\" takes <name> and an optional \"looped\"";
        return false;
    }
    return true;
}

namespace {

// After the name and its id come the phase, the least and greatest number of words after the verb,
// the text that follows "takes" in a message, and the check. A null check means the words are not
// looked into by the table; for "wait" and "expect" the parser checks the condition instead. Their
// limits follow the longest condition: "colour" with "at" is six words including its name, and
// "within 60" makes it eight for "wait". A longer condition would need both limits raised.
const cVerbInfo kVerbs[] = {
    {"data", kVerbData, kBeforeStart, 1, 1, "\"demo\" or \"pack\"", &CheckData},
    {"damage", kVerbDamage, kBeforeStart, 2, 4, "how, a file and its words", &CheckDamage},
    {"setting", kVerbSetting, kBeforeStart, 2, 2, "a setting's id and its value", nullptr},
    {"screen", kVerbScreen, kBeforeStart, 2, 2, "a width and a height in pixels", &CheckScreen},
    {"cheat", kVerbCheat, kBeforeStart, 0, 0, "no words", nullptr},
    {"start", kVerbStart, kStart, 0, 64, "the command line's words", nullptr},
    {"wait", kVerbWait, kInGame, 1, 8, "a condition and an optional \"within <frames>\"", nullptr},
    {"expect", kVerbExpect, kInGame, 1, 6, "a condition", nullptr},
    {"step", kVerbStep, kInGame, 1, 1, "seconds", &CheckStep},
    {"hover", kVerbHover, kInGame, 1, 1, "a scene path", nullptr},
    {"click", kVerbClick, kInGame, 1, 1, "a scene path", nullptr},
    {"rightclick", kVerbRightClick, kInGame, 1, 1, "a scene path", nullptr},
    {"drag", kVerbDrag, kInGame, 2, 2, "two scene paths", nullptr},
    {"key", kVerbKey, kInGame, 1, 1, "a key name", &CheckKey},
    {"press", kVerbPress, kInGame, 1, 1, "a key name", &CheckKey},
    {"tap", kVerbTap, kInGame, 1, 1, "a key name", &CheckKey},
    {"type", kVerbType, kInGame, 1, 1, "one (quoted) text", nullptr},
    {"movie", kVerbMovie, kInGame, 1, 2, "a movie name and an optional \"damaged\"", &CheckMovie},
    {"quit", kVerbQuit, kInGame, 0, 0, "no words", nullptr},
    {"screenshot", kVerbScreenshot, kInGame, 1, 1, "a file path below the repository", nullptr},
    {"figures", kVerbFigures, kInGame, 2, 2, "a character set's scene path and seconds", &CheckFigures},
    {"clickbetween", kVerbClickBetween, kInGame, 4, 4, "two scene paths and two fractions", &CheckClickBetween},
    {"open_journal", kVerbOpenJournal, kInGame, 0, 0, "no words", nullptr},
    {"terminate", kVerbTerminate, kInGame, 0, 0, "no words", nullptr},
    {"snapshot", kVerbSnapshot, kInGame, 1, 1, "a snapshot's name", &CheckSnapshot},
    {"hint", kVerbHint, kInGame, 0, 0, "no words", nullptr},
    {"follow_hint", kVerbFollowHint, kInGame, 0, 0, "no words", nullptr},
    {"skip", kVerbSkip, kInGame, 0, 0, "no words", nullptr},
    {"seed", kVerbSeed, kInGame, 1, 1, "a whole number or \"off\"", &CheckSeed},
    {"saves", kVerbSaves, kInGame, 1, 1, "\"fail\" or \"work\"", &CheckSaves},
    {"keep", kVerbKeep, kInGame, 2, 2, "a name and a scene path", nullptr},
};

// The two numbers limit the words after the condition's name, which is not counted. The flag says
// whether the condition needs the running game; the rows with false, such as "log", "file" and
// "ended", can still be expected after a quit. Some names, such as "snapshot" and "setting", are
// verbs as well, which does not clash because the two tables are searched separately.
const cConditionInfo kConditions[] = {
    {"location", kConditionLocation, 1, 1, true, "a location name"},
    {"variable", kConditionVariable, 2, 2, true, "a variable name and its value"},
    {"hovered", kConditionHovered, 1, 1, true, "an object path of the location logic, or \"-\" for none"},
    {"visible", kConditionVisible, 2, 2, true, "a scene path and true|false"},
    {"drawn", kConditionDrawn, 2, 2, true, "a scene path and true|false"},
    {"absent", kConditionAbsent, 1, 1, true, "a scene path"},
    {"form", kConditionForm, 2, 2, true, "a scene path and a form state"},
    {"journal", kConditionJournal, 4, 4, true, "<location> <object> visible|enabled true|false"},
    {"sound", kConditionSound, 1, 2, true, "a sound name and an optional \"looped\""},
    {"music", kConditionMusic, 1, 1, true, "a music name"},
    {"cursor", kConditionCursor, 0, 0, true, "no words"},
    {"picture", kConditionPicture, 1, 2, true, "a scene path and an optional form state"},
    {"file", kConditionFile, 1, 1, false, "a path below the per-user folder"},
    {"log", kConditionLog, 1, 1, false, "a text"},
    {"no_log", kConditionNoLog, 1, 1, false, "a text"},
    {"clean_log", kConditionCleanLog, 0, 0, false, "no words"},
    {"inventory", kConditionInventory, 2, 2, true, "an item name and its count in the profile"},
    {"statistics", kConditionStatistics, 2, 2, true, "a play-statistics counter 0..5 and its value"},
    {"strip", kConditionStrip, 1, 1, true, "the number of the strip's slots holding an item"},
    {"held", kConditionHeld, 1, 1, true, "the item on the cursor, or \"-\" for none"},
    {"flying", kConditionFlying, 1, 1, true, "true|false"},
    {"glowing", kConditionGlowing, 2, 2, true, "a light's scene path and true|false"},
    {"panel", kConditionPanel, 1, 1, true, "the game panel's mode: 0 inventory, 1 minigame, 2 search"},
    {"playing", kConditionPlaying, 3, 3, true, "a scene path, a clip name and true|false"},
    {"clip", kConditionClip, 3, 3, true, "a scene path, a clip's name and playing|ended"},
    {"panel_effect", kConditionPanelEffect, 1, 1, true, "true|false"},
    {"particles", kConditionParticles, 2, 2, true, "a scene path and the least number of live particles"},
    {"same_on_one_thread", kConditionSameOnOneThread, 0, 0, true, "no words"},
    {"opened", kConditionOpened, 1, 1, false, "a link"},
    {"text", kConditionText, 2, 2, true, "a scene path and the text it shows"},
    {"setting", kConditionSetting, 2, 2, false, "a setting's id and its value"},
    {"title", kConditionTitle, 1, 1, false, "the window's title"},
    {"ended", kConditionEnded, 0, 0, false, "no words"},
    {"enabled", kConditionEnabled, 2, 2, true, "a scene path and true|false"},
    {"tooltip", kConditionTooltip, 1, 1, true, "the text beside the cursor (\"\" for none)"},
    {"tooltip_drawn", kConditionTooltipDrawn, 0, 0, true, "no words"},
    {"diary", kConditionDiary, 2, 2, true, "a journal entry's id and true|false"},
    {"finished", kConditionFinished, 1, 1, true, "true|false"},
    {"help", kConditionHelp, 2, 2, true, "an arrow key (d, lt, rt, dr) and true|false"},
    {"snapshot", kConditionSnapshot, 1, 1, true, "a snapshot's name"},
    {"goal", kConditionGoal, 2, 2, true, "a journal goal's text key and true|false"},
    {"objective", kConditionObjective, 2, 2, true, "an objective's id and its state 0..3"},
    {"colour", kConditionColour, 2, 5, true, "a scene path, a colour rrggbb and an optional \"at <x> <y>\""},
    {"kept", kConditionKept, 2, 2, true, "a scene path and the name a text was kept under"},
    {"over", kConditionOver, 2, 2, true, "a button's scene path and true|false"},
};

struct cKeyName {
    const char* name;
    uint8_t code;
};

// Keys whose names are longer than one character. Letters and digits are not listed, as
// FindKeyCode works out their codes from a start and an offset.
const cKeyName kKeys[] = {
    {"escape", KEY_ESCAPE}, {"space", KEY_SPACE}, {"return", KEY_RETURN}, {"backspace", KEY_BACKSPACE},
    {"tab", KEY_TAB},       {"left", KEY_LEFT},   {"right", KEY_RIGHT},   {"up", KEY_UP},
    {"down", KEY_DOWN},     {"f1", KEY_F1},       {"f2", KEY_F2},         {"f3", KEY_F3},
    {"f4", KEY_F4},         {"f5", KEY_F5},       {"f6", KEY_F6},         {"f7", KEY_F7},
    {"f8", KEY_F8},         {"f9", KEY_F9},       {"f10", KEY_F10},       {"f11", KEY_F11},
    {"f12", KEY_F12},
};

// The letters and digits by their place on the keyboard's rows.
const char kLetterRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// The code of the first letter of each row in kLetterRows, in the same order. This relies on key
// codes running on without gaps along a row: "e" is at index 2 of the first row, so its code is
// KEY_Q + 2.
const uint8_t kLetterRowStart[] = {KEY_Q, KEY_A, KEY_Z};

// A name's index is its state number, so the order matters. The length 5 is written out in both
// FindFormState and FormStateName and has to change with the list.
const char* const kFormStates[] = {"hidden", "appear", "working", "disappear", "done"};

}  // namespace

// The row belongs to a constant table, so the pointer stays good for the whole run. Null means the
// verb is unknown.
const cVerbInfo* FindVerbInfo(const std::string& name)
{
    for (const cVerbInfo& verb : kVerbs)
        if (name == verb.name)
            return &verb;
    return nullptr;
}

const cConditionInfo* FindConditionInfo(const std::string& name)
{
    for (const cConditionInfo& condition : kConditions)
        if (name == condition.name)
            return &condition;
    return nullptr;
}

// Tries the named keys first, then single characters. `code` is written only on success, which
// TypedKeys relies on to keep its 0 for a character without a key.
bool FindKeyCode(const std::string& name, uint8_t& code)
{
    for (const cKeyName& key : kKeys) {
        if (name == key.name) {
            code = key.code;
            return true;
        }
    }
    if (name.size() != 1)
        return false;
    const char c = name[0];
    if (c >= '1' && c <= '9') {
        // The codes from 1 to 9 are taken as consecutive, so "4" becomes KEY_1 + 3. Zero has its
        // own branch because its place on the row is after 9, not before 1.
        code = static_cast<uint8_t>(KEY_1 + (c - '1'));
        return true;
    }
    if (c == '0') {
        code = KEY_0;
        return true;
    }
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; kLetterRows[row][i] != '\0'; ++i) {
            if (kLetterRows[row][i] == c) {
                code = static_cast<uint8_t>(kLetterRowStart[row] + i);
                return true;
            }
        }
    }
    return false;
}

// Gives one press per UTF-8 character, pairing a key code with the text typed. "Aé" makes two
// presses: the code of the "a" key with the text "A", then code 0 with the two bytes of "é".
std::vector<std::pair<uint8_t, std::string>> TypedKeys(const std::string& utf8)
{
    std::vector<std::pair<uint8_t, std::string>> presses;
    for (size_t at = 0; at < utf8.size();) {
        size_t length = 1;
        // Bytes of the form 10xxxxxx continue a character, so they are gathered with the byte
        // before them. Starting from length 1 means the loop moves on even when the text begins
        // with such a byte.
        while (at + length < utf8.size() && (static_cast<unsigned char>(utf8[at + length]) & 0xC0) == 0x80)
            ++length;
        uint8_t code = 0;
        if (length == 1) {
            // The key table knows lower case only, so the letter is lowered for the lookup while
            // the text below keeps its case. The cast to unsigned char is needed because tolower
            // is undefined for other negative values.
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(utf8[at])));
            FindKeyCode(c == ' ' ? std::string("space") : std::string(1, c), code);
        }
        presses.emplace_back(code, utf8.substr(at, length));
        at += length;
    }
    return presses;
}

bool ParseColour(const std::string& text, uint32_t& rgb)
{
    // Checked character by character because strtoul alone would also take a sign, leading blanks
    // or "0x". On failure `rgb` is left as it was.
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    // Red ends up in the highest of the three bytes: "ff8000" becomes 0xff8000, with red 255,
    // green 128 and blue 0.
    rgb = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

// Gives the index in kFormStates, so "working" is 2. The -1 for an unknown name is what
// CheckConditionWords tests for.
int FindFormState(const std::string& name)
{
    for (int i = 0; i < 5; ++i)
        if (name == kFormStates[i])
            return i;
    return -1;
}

// Turns a state number back into its name and is meant for numbers out of range too: -1 or 5 gives
// "unknown" instead of reading outside the table.
const char* FormStateName(int state)
{
    return state >= 0 && state < 5 ? kFormStates[state] : "unknown";
}
