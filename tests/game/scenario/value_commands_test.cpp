// "compare_variable", "set_variables", "animation", "animation_rnd" and "debug" on a fake
// location and journal.
#include <gtest/gtest.h>

#include "engine/render/motion_player.h"
#include "tests/game/scenario/script_commands_support.h"

namespace {

using ValueCommandsTest = cScriptCommandsTest;

// Operands are chosen so that the two ways of comparing disagree. With v = "10", "#v >= 3" is true
// as numbers (10 >= 3) but would be false as text, since "1" sorts before "3". With v = "abc", "#v
// > .5" is false as numbers (0 > 0.5) but would be true as text.
TEST_F(ValueCommandsTest, ConditionsCompareNumbersWhenEitherSideIsOneAndTextOtherwise)
{
    struct cCase {
        const char* items;
        std::map<std::string, std::string> variables;
        const char* result;
    };
    // "1e3" shows the reverse: with v = "abc", "#v < 1e3" is false as text because "a" sorts after
    // "1", while as numbers 0 < 1000 would hold.
    const cCase cases[] = {
        {"<item name=\"#v >= 3\"/>", {{"v", "10"}}, "true"},
        // A word reads as 0 against a number.
        {"<item name=\"#v >= 3\"/>", {{"v", "word"}}, "false"},
        // "10" against "9" is a number comparison, not a string one.
        {"<item name=\"#v>#w\"/>", {{"v", "10"}, {"w", "9"}}, "true"},
        {"<item name=\"#a == #b\"/>", {{"a", "x"}, {"b", "x"}}, "true"},
        {"<item name=\"#a == #b\"/>", {{"a", "x"}, {"b", "y"}}, "false"},
        {"<item name=\"#a != #b\"/>", {{"a", "x"}, {"b", "y"}}, "true"},
        // An empty right side compares strings with the empty text.
        {"<item name=\"#v ==\"/>", {}, "true"},
        {"<item name=\"#v ==\"/>", {{"v", "x"}}, "false"},
        // A number on either side still compares numbers: "" reads as 0.
        {"<item name=\"#v ==\"/>", {{"v", "0"}}, "true"},
        // "-1" and "1e3" are text: against text they compare as strings ("-2" > "-1" as text).
        {"<item name=\"#v &lt; -1\"/>", {{"v", "-2"}}, "false"},
        {"<item name=\"#v &lt; 1e3\"/>", {{"v", "abc"}}, "false"},
        {"<item name=\"#v == 1e3\"/>", {{"v", "1e3"}}, "true"},
        // ".5" is a number.
        {"<item name=\"#v > .5\"/>", {{"v", "abc"}}, "false"},
        {"<item name=\"#v > .5\"/>", {{"v", "0.75"}}, "true"},
        {"<item name=\"#v&lt;=2\"/>", {{"v", "2"}}, "true"},
        // Every condition must hold; none at all holds.
        {"<item name=\"#a == x\"/><item name=\"#b == x\"/>", {{"a", "x"}, {"b", "y"}}, "false"},
        {"", {}, "true"},
        // A variable of another record.
        {"<item name=\"#R.v == 1\"/>", {}, "false"},
        // An unknown operator never holds.
        {"<item name=\"#v => 3\"/>", {{"v", "10"}}, "false"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.items);
        // Replaces the whole map, so no variable of the case before remains; a name missing from
        // it reads as empty text.
        Record("L").m_variables = c.variables;
        auto script = Build("L", std::string("<r><s name=\"s\"><compare_variable>") + c.items + "</compare_variable></s></r>");
        cCommand& compare = *script->FindCommand("s")->GetChildren()[0];
        compare.Run();
        EXPECT_EQ(compare.GetOwnResult(), c.result);
    }
    // The log gathers over all the cases, and the condition with "=>" was run once, so one run
    // writes one message.
    EXPECT_EQ(m_log.Count("\"#v => 3\" has no known operator"), 1u);

    std::string text;
    // Describe is called without Run. It drops the spaces and the hashes on both sides and puts a
    // comma after each condition, the last one included.
    Build("L", "<r><s name=\"s\"><compare_variable><item name=\"#a==1\"/><item name=\"b >= #c\"/></compare_variable></s></r>")
        ->FindCommand("s")
        ->GetChildren()[0]
        ->Describe(text);
    EXPECT_EQ(text, "compare_variable(a==1,b>=c,)");
}

// The hash before the target name is optional, while before the value it makes the difference
// between a copy and plain text: "#b" stores what b holds, "there" is stored as it stands.
TEST_F(ValueCommandsTest, AssignmentsRunInOrderAndCopyThroughHashes)
{
    Record("L").m_variables["b"] = "from b";
    // The item for "#y" reads x, which only the item before it sets, so y becomes "1" only if the
    // items run in the order written.
    auto script = Build("L", "<r><s name=\"s\"><set_variables><item name=\"#a\" arg=\"#b\"/><item name=\"x\" arg=\"1\"/>"
                             "<item name=\"#y\" arg=\"#x\"/><item name=\"R.v\" arg=\"there\"/><item name=\"\" arg=\"lost\"/>"
                             "<item name=\"#Q.w\" arg=\"q\"/></set_variables></s></r>");
    script->FindCommand("s")->GetChildren()[0]->Run();
    auto& variables = Record("L").m_variables;
    EXPECT_EQ(variables["a"], "from b");
    EXPECT_EQ(variables["y"], "1");
    // "Q" names no record: a variable of the script's own location.
    EXPECT_EQ(variables["Q.w"], "q");
    EXPECT_EQ(Record("R").m_variables["v"], "there");
    // Uses count because operator[] on a map would itself insert the empty key.
    EXPECT_EQ(variables.count(""), 0u);
}

// Attributes are taken by position, not by name: x, y, z in the second item work like a, b, c. The
// leading digit of a journal line is 0 for start, 1 for stop and 2 for finish or loop, and the
// last word of a 2 line tells finish (false) from loop (true).
TEST_F(ValueCommandsTest, AnimationsJournalTheirActionsInTheOwnersRecord)
{
    Record("L").m_variables["anim"] = "wave";
    auto script = Build("L", "<r><s name=\"s\"><animation><item a=\"start\" b=\"open\" c=\"door\"/>"
                             "<item x=\"finish\" y=\"open\" z=\"door\"/><item a=\"stop\" b=\"open\" c=\"door\"/>"
                             "<item a=\"loop\" b=\"#anim\" c=\"R.gate\"/><item a=\"strat\" b=\"open\" c=\"door\"/>"
                             "<item a=\"start\" b=\"idle\"/><item/><item a=\"start\" b=\"x\" c=\"Q.nobody\"/>"
                             "</animation></s></r>");
    cCommand& animation = *script->FindCommand("s")->GetChildren()[0];
    animation.Run();
    EXPECT_EQ(Record("L").JournalLines(),
              (tLines{"0 door open ", "2 door open false", "1 door open ",
                      // Misspelt: stop.
                      "1 door open ",
                      // No path: the location form itself.
                      "0  idle ",
                      // "Q" has no record: a path inside the script's location.
                      "0 Q.nobody x "}));
    // A loop writes two lines, the 2 line before the start. "R.gate" is split, so the line goes to
    // the record of "R" with the path "gate", and "#anim" has been replaced by its value "wave".
    EXPECT_EQ(Record("R").JournalLines(), (tLines{"2 gate wave true", "0 gate wave "}));
    EXPECT_EQ(m_log.Count("<animation> item without attributes"), 1u);
    std::string text;
    animation.Describe(text);
    // Describe lists the second attribute of each item unresolved, so "#anim" stays as written;
    // the item without attributes adds nothing.
    EXPECT_EQ(text, "animation(open,open,open,#anim,open,idle,x,)");
}

TEST_F(ValueCommandsTest, ATimelessDelayInsideAnAnimationEndsTheFirstFrameItNoLongerPlays)
{
    Load("<r><s name=\"startup\"><animation><item a=\"start\" b=\"open\" c=\"door\"/><delay><item name=\"0\"/>"
         "<probe label=\"opened\"><state name=\"idle\"/></probe></delay></animation></s><s name=\"idle\"/></r>");
    // A motion clip stands in for whatever plays the named animation on the door.
    m_door->SetMotion("none.none");
    // The player holds a pointer to this clip, so the later changes of clip.loop reach it without
    // setting it again.
    cMotionClip clip;
    cMotionPlayer& player = *m_door->GetMotionPlayer();
    // The delay's 0 seconds have passed at once, so these fields alone decide how long it waits: a
    // clip that does not loop, under the name the script item starts, still playing.
    player.m_currentClip = &clip;
    player.m_currentName = "open";
    player.m_playing = true;
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(Frame().empty());
    // A looping clip does not hold the delay.
    clip.loop = true;
    // m_playing is still true here; the loop flag alone releases the delay.
    EXPECT_EQ(Frame(), (tLines{"run opened", "poll opened"}));
    clip.loop = false;
    // The probe's inner command has switched the script to "idle", so "startup" must be entered
    // again for the delay to wait a second time.
    m_manager->RestartToState("startup");
    EXPECT_TRUE(Frame().empty());
    player.m_playing = false;
    EXPECT_EQ(Frame(), (tLines{"run opened", "poll opened"}));
}

// The first item gives the period and the later ones the idles, each with the number from "arg",
// or 1 without it. In the first case "30" sets the period, "yawn" gets 2, "blink" gets 1, and the
// nameless item is still passed on with an empty name and 3.
TEST_F(ValueCommandsTest, RandomIdleAnimationsReachTheLogicAtAttach)
{
    struct cCase {
        const char* items;
        float period;
        tLines idles;
    };
    const cCase cases[] = {
        {"<item name=\"30\"/><item name=\"yawn\" arg=\"2\"/><item name=\"blink\"/><item arg=\"3\"/>", 30.0f,
         {"yawn 2.000000", "blink 1.000000", " 3.000000"}},
        // A single item sets only the period; a first item without "name" keeps 180.
        {"<item name=\"12.5\"/>", 12.5f, {}},
        {"<item arg=\"4\"/><item name=\"yawn\"/>", 180.0f, {"yawn 1.000000"}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.items);
        // No case expects -1, so finding it unchanged after Build shows that building alone leaves
        // the location untouched and only Attach hands the values over.
        m_location.m_idlePeriod = -1.0f;
        m_location.m_idles.clear();
        auto script = Build("L", std::string("<r><s name=\"s\"><animation_rnd>") + c.items + "</animation_rnd></s></r>");
        EXPECT_EQ(m_location.m_idlePeriod, -1.0f);
        script->Attach(&m_location);
        EXPECT_EQ(m_location.m_idlePeriod, c.period);
        EXPECT_EQ(m_location.m_idles, c.idles);
        // The next case attaches its own script to the same m_location.
        script->Detach();
    }
}

// The second attribute holds the object path or the variable whatever its name is. For "var", text
// without a hash is printed as its own value, so "global.location" shows itself and
// "#global.location" shows "L".
TEST_F(ValueCommandsTest, DebugWritesTheObjectAndVariableLines)
{
    Record("L").m_variables["v"] = "seven";
    (*m_world.GetVariable("global.location")) = "L";
    // Makes the two flags differ, so a mix-up of the Visible and Enable lines would show.
    m_door->SetVisible(false);
    auto script = Build("L", "<r><s name=\"s\"><debug><item name=\"object\" path=\"door\"/><item name=\"object\" x=\"ghost\"/>"
                             "<item name=\"var\" a=\"#v\"/><item name=\"var\" a=\"global.location\"/>"
                             "<item name=\"var\" a=\"#global.location\"/><item name=\"other\" a=\"door\"/></debug></s></r>");
    script->FindCommand("s")->Execute();
    tLines lines;
    // The whole log is compared, so a line written for the unknown kind "other" would fail the
    // test.
    for (const std::string& line : m_log.Lines())
        lines.push_back(line);
    EXPECT_EQ(lines, (tLines{"Object 'door'\n", "Visible: false\n", "Enable: true\n", "Object 'ghost' not found\n",
                             "Variable '#v' = 'seven'\n", "Variable 'global.location' = 'global.location'\n",
                             "Variable '#global.location' = 'L'\n"}));
}

} // namespace
