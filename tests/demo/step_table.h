#pragma once
// The verbs and conditions of the steps language, with the number of words each takes and the
// checks the reader runs on them. The runner switches on the ids, so a verb added here without
// its handler is a compiler warning there.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct cStep;

enum eStepPhase { kBeforeStart, kStart, kInGame };

enum eVerb {
    kVerbData,
    kVerbDamage,
    kVerbSetting,
    kVerbScreen,
    kVerbCheat,
    kVerbStart,
    kVerbWait,
    kVerbExpect,
    kVerbStep,
    kVerbHover,
    kVerbClick,
    kVerbRightClick,
    kVerbDrag,
    kVerbKey,
    kVerbPress,
    kVerbTap,
    kVerbType,
    kVerbMovie,
    kVerbQuit,
    kVerbScreenshot,
    kVerbFigures,
    kVerbClickBetween,
    kVerbOpenJournal,
    kVerbTerminate,
    kVerbSnapshot,
    kVerbHint,
    kVerbFollowHint,
    kVerbSkip,
    kVerbSeed,
    kVerbSaves,
    kVerbKeep,
};

enum eCondition {
    kConditionLocation,
    kConditionVariable,
    kConditionHovered,
    kConditionVisible,
    kConditionDrawn,
    kConditionAbsent,
    kConditionForm,
    kConditionJournal,
    kConditionSound,
    kConditionMusic,
    kConditionCursor,
    kConditionPicture,
    kConditionFile,
    kConditionLog,
    kConditionNoLog,
    kConditionCleanLog,
    kConditionInventory,
    kConditionStatistics,
    kConditionStrip,
    kConditionHeld,
    kConditionFlying,
    kConditionGlowing,
    kConditionPanel,
    kConditionPlaying,
    kConditionClip,
    kConditionPanelEffect,
    kConditionParticles,
    kConditionSameOnOneThread,
    kConditionOpened,
    kConditionText,
    kConditionSetting,
    kConditionTitle,
    kConditionEnded,
    kConditionEnabled,
    kConditionTooltip,
    kConditionTooltipDrawn,
    kConditionDiary,
    kConditionFinished,
    kConditionHelp,
    kConditionSnapshot,
    kConditionGoal,
    kConditionObjective,
    kConditionColour,
    kConditionKept,
    kConditionOver,
};

struct cVerbInfo {
    const char* name;
    eVerb id;
    eStepPhase phase;
    int minWords;
    int maxWords;
    const char* usage;
    // Further checks of the words; null for none. False with the reason.
    bool (*check)(const cStep& step, std::string& error);
};

struct cConditionInfo {
    const char* name;
    eCondition id;
    int minWords;
    int maxWords;
    bool needsGame;
    const char* usage;
};

// Null for an unknown name.
const cVerbInfo* FindVerbInfo(const std::string& name);
const cConditionInfo* FindConditionInfo(const std::string& name);

// The condition's own words (its name first): states, flags and kinds by name. False with the
// reason.
bool CheckConditionWords(const std::vector<std::string>& words, std::string& error);

// The key of a "key" step: "escape", "space", "return", "backspace", "tab", "left", "right",
// "up", "down", "f1" to "f12", "a" to "z", "0" to "9". False for any other name.
bool FindKeyCode(const std::string& name, uint8_t& code);
// The presses that type the UTF-8 text: each character with the key that gives it (a letter its
// lower-case key, a blank "space"), 0 for a character no key gives.
std::vector<std::pair<uint8_t, std::string>> TypedKeys(const std::string& utf8);

// The colour of a "colour" condition (six hex digits, "rrggbb": "#" would begin a comment) as
// 0xRRGGBB. False for any other text.
bool ParseColour(const std::string& text, uint32_t& rgb);

// A form state's name ("hidden", "appear", "working", "disappear", "done") as its number; -1 for
// any other text ("closed" and "shown", which the "form" condition also takes, among them).
int FindFormState(const std::string& name);
const char* FormStateName(int state);
