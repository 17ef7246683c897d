// The demo played like a player: Playthrough.PlaysItsSection plays the section of
// tests/demo/playthrough.steps that $CURIO_PLAYTHROUGH_SECTION names, one game per process
// (ctest runs one case per section, tests/demo/CMakeLists.txt); the others check the reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/demo/screen_checks.h"
#include "tests/demo/step_runner.h"
#include "tests/demo/step_script.h"

namespace {

// Plays one section of a scripted playthrough and tests the script reader it rests on. A steps
// file is read whole into a string, ParseStepScript turns it into sections, and the section picked
// by name goes to a cStepRunner built from what Places collects. Parsing and playing both answer
// with a bool and leave the reason in `error`, which the assertions print. The contact sheet only
// reads pictures already in the work folder, so sections have to be played first. The reader's
// tests mostly use literal scripts, and the last test plays a small script that has to fail.
std::string ReadSteps(const std::string& path)
{
    // Binary mode hands the parser the bytes as stored, carriage returns included; SplitStepWords
    // treats those as blanks. A file that cannot be opened gives an empty string here, not an
    // error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// $CURIO_DEMO and $CURIO_DEMO_PACK play another build of the demo, $CURIO_PLAYTHROUGH_STEPS
// another steps file.
std::string FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset. The result is copied into a std::string, so
    // `fallback` must not be null.
    return value != nullptr && *value != '\0' ? value : fallback;
}

cPlaythroughPlaces Places()
{
    cPlaythroughPlaces places;
    // The demo and its pack are overridden separately, so a caller playing another build may need
    // to set both.
    places.demo = FromEnvironment("CURIO_DEMO", CURIO_DEMO_DIR);
    places.pack = FromEnvironment("CURIO_DEMO_PACK", CURIO_DEMO_PACK_DIR);
    places.repository = CURIO_SOURCE_DIR;
    // Fixed at build time, unlike the demo: MakesTheContactSheet looks for its pictures under the
    // same macro, so the two must stay the same folder.
    places.work = CURIO_PLAYTHROUGH_WORK;
    return places;
}

}  // namespace

TEST(Playthrough, PlaysItsSection)
{
    const char* name = std::getenv("CURIO_PLAYTHROUGH_SECTION");
    // A skip, not a failure, so the binary can be run without choosing a section. GTEST_SKIP
    // returns from the test, which keeps `name` non-null below.
    if (name == nullptr || *name == '\0')
        GTEST_SKIP() << "set CURIO_PLAYTHROUGH_SECTION to a section of " << CURIO_PLAYTHROUGH_STEPS;
    // The path is also handed to the parser and the runner as the file's name for their messages.
    const std::string steps = FromEnvironment("CURIO_PLAYTHROUGH_STEPS", CURIO_PLAYTHROUGH_STEPS);
    std::vector<cSection> sections;
    std::string error;
    ASSERT_TRUE(ParseStepScript(ReadSteps(steps), steps, sections, error)) << error;
    const cSection* section = FindSection(sections, name);
    // Has to be an ASSERT: a null section would be dereferenced by the Play call below.
    ASSERT_NE(section, nullptr) << "no section " << name << " in " << steps;
    cStepRunner runner(Places());
    EXPECT_TRUE(runner.Play(*section, steps, error)) << error;
}

// scripts/playthrough --sheet: the last frames the sections kept in the work folder, in the steps
// file's order and labelled, as one picture at $CURIO_PLAYTHROUGH_SHEET.
TEST(Playthrough, MakesTheContactSheet)
{
    const char* out = std::getenv("CURIO_PLAYTHROUGH_SHEET");
    if (out == nullptr || *out == '\0')
        GTEST_SKIP() << "set CURIO_PLAYTHROUGH_SHEET to the picture to write";
    const std::string steps = FromEnvironment("CURIO_PLAYTHROUGH_STEPS", CURIO_PLAYTHROUGH_STEPS);
    std::vector<cSection> sections;
    std::string error;
    // Nothing is played here; the script is parsed only for the sections' names and their order.
    ASSERT_TRUE(ParseStepScript(ReadSteps(steps), steps, sections, error)) << error;
    std::vector<std::pair<std::string, cFrame>> frames;
    for (const cSection& section : sections) {
        const std::string path = std::string(CURIO_PLAYTHROUGH_WORK) + "/" + section.name + ".png";
        cFrame frame;
        // A section never played has no file and is passed over, as is one whose picture cannot be
        // decoded; the sheet is made of the rest.
        if (std::ifstream(path).good() && ReadFramePng(path, frame, error))
            frames.emplace_back(section.name, std::move(frame));
    }
    // Without this, MakeContactSheet would return a frame of width 0 and WriteFramePng would
    // refuse it with a less telling message.
    ASSERT_FALSE(frames.empty()) << "no section kept its last frame in " << CURIO_PLAYTHROUGH_WORK;
    // 14 frames give (14 + 6 - 1) / 6 = 3 rows, the last holding two; fewer than six frames make a
    // narrower sheet.
    constexpr uint32_t kColumns = 6;
    ASSERT_TRUE(WriteFramePng(MakeContactSheet(frames, kColumns), out, error)) << error;
    std::printf("the last frames of %zu sections: %s\n", frames.size(), out);
}

TEST(StepScriptTest, TheStepsFileReads)
{
    std::vector<cSection> sections;
    std::string error;
    // Reads the built-in path even when $CURIO_PLAYTHROUGH_STEPS names another file.
    ASSERT_TRUE(ParseStepScript(ReadSteps(CURIO_PLAYTHROUGH_STEPS), "playthrough.steps", sections, error)) << error;
    EXPECT_FALSE(sections.empty());
}

TEST(StepScriptTest, WordsSplitAtBlanksAndKeepQuotedTextWhole)
{
    struct cCase {
        std::string line;
        std::vector<std::string> words;
    };
    const cCase cases[] = {
        {"  click   location_1_1/vase  ", {"click", "location_1_1/vase"}},
        {"type \"two words\" # a comment", {"type", "two words"}},
        {"expect variable a \"\"", {"expect", "variable", "a", ""}},
        {"type \"say \\\"hi\\\" \\\\ #\"", {"type", "say \"hi\" \\ #"}},
        {"# only a comment", {}},
        {"key\tspace\r", {"key", "space"}},
    };
    for (const cCase& c : cases) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_TRUE(SplitStepWords(c.line, words, error)) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(SplitStepWords("type \"open", words, error));
    // The splitter knows no file or line; ParseStepScript puts those in front, as "t:3: a quote is
    // not closed" in the faults below.
    EXPECT_EQ(error, "a quote is not closed");
}

TEST(StepScriptTest, SectionsHoldTheirStepsWithLinesAndWaitsTheirBudget)
{
    const std::string text =
        "# header\n"
        "section first\n"
        "  damage replace data/a.xml \"<click\" \"<clack\"\n"
        "  start -location location_1_1\n"
        "  wait location location_1_1 within 900\n"
        "  click location_1_1/vase\n"
        "  quit\n"
        "  expect file profiles.data\n"
        "\n"
        "section second after first\n"
        "  start -load\n"
        "  wait variable location_1_1.vase_gone true\n"
        "section picture manual\n"
        "  start\n";
    std::vector<cSection> sections;
    std::string error;
    ASSERT_TRUE(ParseStepScript(text, "t.steps", sections, error)) << error;
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, "first");
    EXPECT_EQ(sections[0].line, 2);
    ASSERT_EQ(sections[0].steps.size(), 6u);
    // `words` leaves out the verb and the quotes. Text() puts the verb back but not the quotes.
    EXPECT_EQ(sections[0].steps[0].words, (std::vector<std::string>{"replace", "data/a.xml", "<click", "<clack"}));
    EXPECT_EQ(sections[0].steps[2].line, 5);
    EXPECT_EQ(sections[0].steps[0].Text(), "damage replace data/a.xml <click <clack");
    EXPECT_EQ(sections[1].after, "first");
    EXPECT_FALSE(sections[1].manual);
    EXPECT_TRUE(sections[2].manual);

    std::vector<std::string> condition;
    int frames = 0;
    ASSERT_TRUE(SplitCondition(sections[0].steps[2], condition, frames, error));
    EXPECT_EQ(condition, (std::vector<std::string>{"location", "location_1_1"}));
    EXPECT_EQ(frames, 900);
    // `condition` still holds two words from the call above, so a size of 3 also shows that the
    // words are replaced, not appended.
    ASSERT_TRUE(SplitCondition(sections[1].steps[1], condition, frames, error));
    EXPECT_EQ(frames, kDefaultWaitFrames);
    EXPECT_EQ(condition.size(), 3u);
}

TEST(StepScriptTest, FaultsNameTheFileAndLine)
{
    struct cCase {
        std::string text;
        std::string error;
    };
    const std::string start = "section s\nstart\n";
    const std::string kColourUsage =
        "t:3: \"colour\" takes a scene path, a colour rrggbb and an optional \"at <x> <y>\"";
    // Some faults show only later but name the line they belong to: a section that never starts
    // the game is reported at its own heading, t:1, not where the next one begins. After a quit
    // every wait on the log or click is refused, yet "expect file" is still accepted, as the test
    // above shows.
    const cCase cases[] = {
        {"click a\n", "t:1: a step before the first section"},
        {start + "jump a\n", "t:3: unknown verb \"jump\""},
        {start + "click\n", "t:3: \"click\" takes a scene path"},
        {start + "wait\n", "t:3: \"wait\" takes a condition and an optional \"within <frames>\""},
        {start + "expect smell roses\n", "t:3: unknown condition \"smell\""},
        {start + "expect variable a\n", "t:3: \"variable\" takes a variable name and its value"},
        {start + "wait form a/b opening\n", "t:3: unknown form state \"opening\""},
        {start + "wait visible a maybe\n", "t:3: \"visible\" ends in \"true\" or \"false\""},
        {start + "wait location a within soon\n", "t:3: \"within\" takes a number of frames above 0, not \"soon\""},
        {start + "key hyper\n", "t:3: unknown key \"hyper\""},
        {start + "figures a/b soon\n",
         "t:3: \"figures\" takes a character set's scene path and a number of seconds above 0"},
        {start + "expect glowing a/b maybe\n", "t:3: \"glowing\" ends in \"true\" or \"false\""},
        {start + "wait clip a/b go_1 done\n", "t:3: \"clip\" ends in \"playing\" or \"ended\""},
        {start + "wait clip a/b playing\n", "t:3: \"clip\" takes a scene path, a clip's name and playing|ended"},
        {start + "expect statistics 6 1\n", "t:3: \"statistics\" names a counter of 0 to 5"},
        {start + "expect statistics 3 one\n", "t:3: \"statistics\" ends in a count of 0 or more"},
        {start + "wait form a/b showing\n", "t:3: unknown form state \"showing\""},
        {start + "step -1\n", "t:3: \"step\" takes a number of seconds above 0"},
        {start + "seed -1\n", "t:3: \"seed\" takes a whole number or \"off\""},
        {start + "expect colour a/b red\n", kColourUsage},
        {start + "expect colour a/b 3a2418 at 1\n", kColourUsage},
        {start + "wait colour a/b 3a2418 near 1 2\n", kColourUsage},
        {start + "expect colour a/b 3a2418 at 1 up\n", kColourUsage},
        {"section s\ndamage cut data/m.webm\nstart\n",
         "t:2: \"damage\" takes \"replace <file> <text> <new text>\", \"cut <file> <0..99>%\" or \"remove <file>\""},
        {start + "start\n", "t:3: \"start\" belongs before \"start\""},
        {"section s\nclick a\n", "t:2: \"click\" needs the game: put it after \"start\""},
        {start + "quit\nclick a\n", "t:4: \"click\" after the game has quit"},
        {start + "terminate\nsnapshot a\n", "t:4: \"snapshot\" after the game has quit"},
        {start + "terminate\nexpect snapshot a\n", "t:4: \"snapshot\" needs the game, which has quit"},
        {start + "snapshot ../a\n", "t:3: a snapshot's name is made of a-z, 0-9 and _"},
        {start + "expect snapshot A\n", "t:3: a snapshot's name is made of a-z, 0-9 and _"},
        {start + "quit\nexpect variable a b\n", "t:4: \"variable\" needs the game, which has quit"},
        {start + "quit\nwait log x\n", "t:4: nothing to wait for once the game has quit"},
        {start + "section s\nstart\n", "t:3: section \"s\" comes twice"},
        {"section s after r\nstart\n", "t:1: \"after\" names no earlier section: \"r\""},
        {"section s later\nstart\n", "t:1: a section takes \"after <section>\" and \"manual\", not \"later\""},
        {"section s\n\nsection t\nstart\n", "t:1: section \"s\" never starts the game"},
        {start + "type \"a\n", "t:3: a quote is not closed"},
    };
    for (const cCase& c : cases) {
        std::vector<cSection> sections;
        std::string error;
        EXPECT_FALSE(ParseStepScript(c.text, "t", sections, error)) << c.text;
        // Messages are compared whole, so rewording one in the parser means changing it here too.
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// A hint press the heroine answers with her "nothing to do" line fails the step, naming it: in
// the doll house entered with no location to go back to.
TEST(StepRunnerTest, AHintWithNothingToDoFails)
{
    const std::string text = "section nothing_left\n"
                             "  screen 1024 768\n"
                             "  start -location dollhouse\n"
                             "  wait location dollhouse within 900\n"
                             "  step 0.5\n"
                             "  hint\n"
                             "  quit\n";
    std::vector<cSection> sections;
    std::string error;
    ASSERT_TRUE(ParseStepScript(text, "t", sections, error)) << error;
    cPlaythroughPlaces places = Places();
    // Keeps this run away from the folder whose pictures the contact sheet collects.
    places.work.clear();
    cStepRunner runner(places);
    EXPECT_FALSE(runner.Play(sections[0], "t", error));
    // Only the first line of the message is compared; without a line break find gives npos and
    // substr takes it all. The hint is the sixth line of the text, hence t:6.
    EXPECT_EQ(error.substr(0, error.find('\n')), "t:6: hint: the hint had the heroine say there is nothing to do (\"exitkp\")");
}
