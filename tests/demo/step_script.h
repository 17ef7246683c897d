#pragma once
// The playthrough's steps file: sections of steps, one step a line, each a verb and its words.
// The language is described at the top of tests/demo/playthrough.steps; this reader only splits
// and checks the words against the verb table, so that a misspelt step fails before any game
// starts, with its file and line.

#include <string>
#include <vector>

struct cStep {
    int line = 0;
    std::string verb;
    std::vector<std::string> words;  // after the verb, quotes removed

    // The step as written again (for messages), quoting words that need it.
    std::string Text() const;
};

struct cSection {
    int line = 0;
    std::string name;
    // The section whose per-user folder this one goes on with (its game is a new process); empty
    // for a fresh one.
    std::string after;
    // Played only when asked for by name, never by ctest.
    bool manual = false;
    std::vector<cStep> steps;
};

// Frames a "wait" takes at most unless it says "within <frames>".
constexpr int kDefaultWaitFrames = 300;

// The condition of a "wait" or "expect" step (its name first) and the frames a wait may take.
// False with the reason for a "within" without a number of frames above 0.
bool SplitCondition(const cStep& step, std::vector<std::string>& condition, int& frames, std::string& error);

// Splits a line into words: blanks separate them, double quotes hold blanks ("" is an empty
// word; \" and \\ inside quotes), a "#" outside quotes starts a comment. False with the reason
// for an unclosed quote.
bool SplitStepWords(const std::string& line, std::vector<std::string>& words, std::string& error);

// Reads the whole file. False with "<file>:<line>: <reason>" in `error` for the first fault:
// a step outside a section, an unknown verb or condition, a wrong number of words, a duplicate
// section, an "after" naming no earlier section, a setup step after "start", a game step
// before it, or a section without "start".
bool ParseStepScript(const std::string& text, const std::string& fileName, std::vector<cSection>& sections,
                     std::string& error);

// Null when no section has that name.
const cSection* FindSection(const std::vector<cSection>& sections, const std::string& name);
