/*
 * Turns the text of a steps file into sections of checked steps, and a step back into text for
 * messages. ParseStepScript takes the text line by line: SplitStepWords cuts out the words, and
 * the first word decides between opening a section and adding a step to the last one opened. A
 * step joins its section only after passing the verb table, the rules on its place around "start"
 * and quitting, and the checks on its words. Reading ends at the first fault, with its file and
 * line in the message.
 */
#include "tests/demo/step_script.h"

#include <cstdlib>
#include <sstream>

#include "tests/demo/step_table.h"

namespace {

// An unquoted empty word would vanish when the line is read again, a blank would split the word in
// two, and a "#" at its start would begin a comment.
bool NeedsQuotes(const std::string& word)
{
    if (word.empty())
        return true;
    for (char c : word)
        if (c == ' ' || c == '\t' || c == '"' || c == '#' || c == '\\')
            return true;
    return false;
}

// Puts a backslash before inner quotes and backslashes, the two escapes SplitStepWords undoes: say
// "hi" is written as "say \"hi\"" and reads back as the same word.
std::string Quote(const std::string& word)
{
    if (!NeedsQuotes(word))
        return word;
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Checks the words of a "wait" or "expect" step: a condition and its words.
bool CheckCondition(const cStep& step, bool afterQuit, std::string& error)
{
    std::vector<std::string> words;
    int frames = 0;
    if (!SplitCondition(step, words, frames, error))
        return false;
    // The verb's word count does not rule this out: "wait within 60" has two words, and
    // SplitCondition takes both away. The test must come before words[0] is used.
    if (words.empty()) {
        error = "\"" + step.verb + "\" needs a condition";
        return false;
    }
    const cConditionInfo* condition = FindConditionInfo(words[0]);
    if (condition == nullptr) {
        error = "unknown condition \"" + words[0] + "\"";
        return false;
    }
    // The condition's own name is not counted: "visible room/door true" is three words here and
    // counts as two.
    const int count = static_cast<int>(words.size()) - 1;
    if (count < condition->minWords || count > condition->maxWords) {
        error = "\"" + words[0] + "\" takes " + condition->usage;
        return false;
    }
    // After a quit, what is left is "expect" with a condition that does not need the game, such as
    // "log" or "file".
    if (afterQuit && condition->needsGame) {
        error = "\"" + words[0] + "\" needs the game, which has quit";
        return false;
    }
    if (afterQuit && step.verb == "wait") {
        error = "nothing to wait for once the game has quit";
        return false;
    }
    // Must follow the count check, because CheckConditionWords indexes the words without looking
    // at how many there are.
    return CheckConditionWords(words, error);
}

}  // namespace

bool SplitCondition(const cStep& step, std::vector<std::string>& condition, int& frames, std::string& error)
{
    condition = step.words;
    frames = kDefaultWaitFrames;
    // The size test comes first because size() - 2 would wrap around for a single word. For
    // "expect" a "within" is not split off and stays among the condition's words.
    if (step.verb != "wait" || condition.size() < 2 || condition[condition.size() - 2] != "within")
        return true;
    char* end = nullptr;
    const long value = std::strtol(condition.back().c_str(), &end, 10);
    // "60x" stops at the "x" and is refused. An empty word reads as 0 and an overflowing number as
    // the largest long, so the range test refuses both.
    if (*end != '\0' || value <= 0 || value > 100000) {
        error = "\"within\" takes a number of frames above 0, not \"" + condition.back() + "\"";
        return false;
    }
    frames = static_cast<int>(value);
    // Drops "within" and its number: "wait visible room/door true within 60" leaves "visible",
    // "room/door", "true", with 60 frames.
    condition.resize(condition.size() - 2);
    return true;
}

std::string cStep::Text() const
{
    std::string out = verb;
    for (const std::string& word : words)
        out += " " + Quote(word);
    return out;
}

bool SplitStepWords(const std::string& line, std::vector<std::string>& words, std::string& error)
{
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // std::getline removes only the line feed, so the carriage return of a Windows line end is
        // skipped as a blank.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Reached only where a word would begin: in "a #b" the rest is a comment, while "a#b" is
        // one word.
        if (c == '#')
            break;
        std::string word;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // Other backslashes are kept as they are, so \n inside quotes remains two
                // characters.
                if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\'))
                    word += line[i++];
                else
                    word += d;
            }
            if (!closed) {
                error = "a quote is not closed";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        // An empty pair of quotes gets here with an empty word, which is kept and counts as a
        // word.
        words.push_back(word);
    }
    return true;
}

bool ParseStepScript(const std::string& text, const std::string& fileName, std::vector<cSection>& sections,
                     std::string& error)
{
    sections.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Both describe the section being read and are reset when the next one opens.
    bool started = false, quit = false;
    auto fail = [&](int at, const std::string& reason) {
        error = fileName + ":" + std::to_string(at) + ": " + reason;
        return false;
    };
    // Runs at every "section" line and once at the end. Before the first section there is nothing
    // to finish, so a file without sections passes.
    auto finishSection = [&]() {
        if (!sections.empty() && !started)
            return fail(sections.back().line, "section \"" + sections.back().name + "\" never starts the game");
        return true;
    };
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> words;
        std::string reason;
        if (!SplitStepWords(line, words, reason))
            return fail(number, reason);
        if (words.empty())
            continue;

        if (words[0] == "section") {
            if (!finishSection())
                return false;
            if (words.size() < 2)
                return fail(number, "a section needs a name");
            cSection section;
            section.line = number;
            section.name = words[1];
            // The new section is not in the list yet, so neither this test nor the one for "after"
            // can find the section itself.
            if (FindSection(sections, section.name) != nullptr)
                return fail(number, "section \"" + section.name + "\" comes twice");
            for (size_t w = 2; w < words.size(); ++w) {
                if (words[w] == "manual") {
                    section.manual = true;
                } else if (words[w] == "after" && w + 1 < words.size()) {
                    // Steps over the name as well, so "manual" may stand before or after the pair.
                    // An "after" that ends the line has no name to take and falls to the last
                    // branch.
                    section.after = words[++w];
                    if (FindSection(sections, section.after) == nullptr)
                        return fail(number, "\"after\" names no earlier section: \"" + section.after + "\"");
                } else {
                    return fail(number, "a section takes \"after <section>\" and \"manual\", not \"" + words[w] + "\"");
                }
            }
            sections.push_back(section);
            started = quit = false;
            continue;
        }
        if (sections.empty())
            return fail(number, "a step before the first section");

        cStep step;
        step.line = number;
        step.verb = words[0];
        step.words.assign(words.begin() + 1, words.end());
        const cVerbInfo* verb = FindVerbInfo(step.verb);
        if (verb == nullptr)
            return fail(number, "unknown verb \"" + step.verb + "\"");
        const int count = static_cast<int>(step.words.size());
        if (count < verb->minWords || count > verb->maxWords)
            return fail(number, "\"" + step.verb + "\" takes " + verb->usage);
        // "start" has a phase of its own, so this also refuses a second "start" in a section.
        if (verb->phase != kInGame && started)
            return fail(number, "\"" + step.verb + "\" belongs before \"start\"");
        if (verb->phase == kInGame && !started)
            return fail(number, "\"" + step.verb + "\" needs the game: put it after \"start\"");
        if (verb->phase == kInGame && quit && step.verb != "wait" && step.verb != "expect")
            return fail(number, "\"" + step.verb + "\" after the game has quit");
        if ((step.verb == "wait" || step.verb == "expect") && !CheckCondition(step, quit, reason))
            return fail(number, reason);
        // The verb's check reads its words by index and relies on the word count tested above.
        if (verb->check != nullptr && !verb->check(step, reason))
            return fail(number, reason);
        // Set only after the tests above, so that "start" is not refused as coming after itself.
        if (step.verb == "start")
            started = true;
        if (step.verb == "quit" || step.verb == "terminate")
            quit = true;
        sections.back().steps.push_back(step);
    }
    return finishSection();
}

// The pointer goes into the vector and no longer holds once a section is added to it.
const cSection* FindSection(const std::vector<cSection>& sections, const std::string& name)
{
    for (const cSection& section : sections)
        if (section.name == name)
            return &section;
    return nullptr;
}
