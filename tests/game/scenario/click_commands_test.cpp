// "click", "show", "hide", "enable", "disable", "isvisible" and "isenabled" on a fake location
// and journal: the click's road, the action walk, and object states.
#include <gtest/gtest.h>

#include "tests/game/scenario/script_commands_support.h"

namespace {

using ClickCommandsTest = cScriptCommandsTest;

// Each row steps the same loaded script once through Frame(), which gives back what the probes
// journalled. The clicked path becomes the click's own result, so the result filter picks the
// probe whose list holds "door". The click's name is the item that has to be in hand.
TEST_F(ClickCommandsTest, AClickRunsTheChildNamingTheClickedPathWithTheRightItemInHand)
{
    // The list "box, door" makes the second probe match where the first one fails. A probe without
    // a result would not do: it fits a parent that has no result of its own, and a click on "door"
    // has one.
    Load("<r><s name=\"startup\"><click><probe label=\"box\" result=\"box\"/><probe label=\"door\" result=\"box, door\"/>"
         "<probe label=\"plain\"/></click><click name=\"key\"><probe label=\"lock\" result=\"door\"/></click></s></r>");
    struct cCase {
        bool clicked;
        const char* held;
        bool lens;
        tLines ran;
    };
    const cCase cases[] = {
        {true, "", false, {"run door", "poll door"}},
        {false, "", false, {}},
        {true, "key", false, {"run lock", "poll lock"}},
        {true, "apple", false, {}},
        // A close-up target takes an empty-hand click whatever is held.
        {true, "apple", true, {"run door", "poll door"}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.held) + (c.clicked ? " clicked" : "") + (c.lens ? " lens" : ""));
        m_location.m_clicked = c.clicked;
        m_location.m_clickedPath = "door";
        m_location.m_lens = c.lens;
        // Cleared for each row, or a row that runs nothing would still see the flag set by the row
        // before.
        m_location.m_clickUsed = false;
        m_world.m_heldItem = c.held;
        EXPECT_EQ(Frame(), c.ran);
        EXPECT_EQ(m_location.m_clickUsed, !c.ran.empty());
    }
    // A click without a recorded path is no click on an object.
    m_location.m_clicked = true;
    // The lens is still on from the last row and the hand is emptied next, so neither can be what
    // stops this click; the empty path is the one cause left.
    m_location.m_clickedPath.clear();
    m_world.m_heldItem.clear();
    EXPECT_TRUE(Frame().empty());

    std::string text;
    State("startup")->GetChildren()[1]->Describe(text);
    EXPECT_EQ(text, "click key");
}

// A use of a held item and an empty-hand click on the same close-up target: the use runs only
// with its item in hand, and then it wins, in either order.
TEST_F(ClickCommandsTest, AHeldItemsUseOnACloseUpTargetDependsOnTheHandNotOnTheOrder)
{
    const std::string plain = "<click><probe label=\"open\" result=\"door\"/></click>";
    const std::string use = "<click name=\"key\"><probe label=\"unlock\" result=\"door\"/></click>";
    struct cCase {
        const char* held;
        bool lens;
        const char* ran;
    };
    // The second row is the contested one: with a lens the unnamed click would take "key" as it
    // takes "apple", yet the use has to win.
    const cCase cases[] = {
        {"", true, "open"}, {"key", true, "unlock"}, {"apple", true, "open"},
        {"", false, "open"}, {"key", false, "unlock"}, {"apple", false, ""},
    };
    // Both orders are needed because a parent stops at the first child that completes. With the
    // unnamed click in front, it would take the press with "key" in hand unless it gave way to the
    // use behind it.
    for (bool useFirst : {false, true}) {
        Load("<r><s name=\"startup\">" + (useFirst ? use + plain : plain + use) + "</s></r>");
        for (const cCase& c : cases) {
            SCOPED_TRACE(std::string(useFirst ? "use first, " : "use last, ") + "held '" + c.held + "'" +
                         (c.lens ? " lens" : ""));
            m_location.m_clicked = true;
            m_location.m_clickedPath = "door";
            m_location.m_lens = c.lens;
            m_world.m_heldItem = c.held;
            const tLines expected = *c.ran == 0 ? tLines{} : tLines{std::string("run ") + c.ran, std::string("poll ") + c.ran};
            EXPECT_EQ(Frame(), expected);
        }
    }
}

// CollectActions describes what the script offers instead of running it. A record renders as kind,
// object path, item and position, with its child records in brackets: "0:door:key@1,2,3" is kind 0
// on "door" with "key".
TEST_F(ClickCommandsTest, TheActionWalkListsClickableTargetsAndRestoresItsContext)
{
    cGameObject* shelf = AddObject("shelf", m_location.m_object);
    AddObject("vase", m_location.m_object, {4.0f, 0.0f, 0.0f});
    AddObject("vase", shelf, {5.0f, 0.0f, 0.0f});
    // Index 2 counts on one object standing under the location before the shelf; another one added
    // earlier would shift it.
    for (cGameObject* vase : {m_location.m_object->GetChildren()[2].get(), shelf->GetChildren()[0].get()})
        SetClickEnabled(vase, true);
    // Two objects have to stay out of the list: this one takes clicks but is invisible, and
    // "plain" is visible but its clicks are not enabled here.
    cGameObject* hidden = AddObject("hidden", m_location.m_object);
    SetClickEnabled(hidden, true);
    hidden->SetVisible(false);
    AddObject("plain", m_location.m_object);
    Record("R").Record(kJournalVisible, "fence", "false", "");
    // The probe without a result names no target and the click for "*key" adds no record, so these
    // three clicks give five records, two of them for "vase".
    Load("<r><s name=\"startup\">"
         "<click><probe result=\"door\"><probe/></probe><probe result=\"hidden\"/><probe result=\"plain\"/>"
         "<probe result=\"vase\"/><probe result=\"R.gate\"/><probe result=\"R.fence\"/><probe/></click>"
         "<click name=\"key\"><probe result=\"door\"><probe/><delay><item name=\"1\"/></delay></probe></click>"
         "<click name=\"*key\"><probe result=\"door\"/></click></s></r>");
    // The walk changes this shared context as it goes down. It is filled with values that no
    // target here has, so a walk that did not put them back would show.
    cActionContext& context = GetActionContext();
    context.m_path = "outer";
    context.m_item = "held";
    context.m_position = cVector3{9.0f, 9.0f, 9.0f};
    cScriptAction root;
    State("startup")->CollectActions(root);
    // The shelf's vase at x = 5 comes first because the search goes down into the shelf before it
    // reaches the vase standing after it. The gate of R has no object here to give a place and
    // lands at 0,0,0. The probe inside "door" gives a kind 10 record only below the click with an
    // item.
    EXPECT_EQ(RenderActions(root.m_children),
              "1:door:@1,2,3 1:vase:@5,0,0 1:vase:@4,0,0 1:R.gate:@0,0,0 0:door:key@1,2,3[10::key@0,0,0]");
    EXPECT_EQ(context.m_path, "outer");
    EXPECT_EQ(context.m_item, "held");
    EXPECT_EQ(context.m_position.x, 9.0f);
}

TEST_F(ClickCommandsTest, OtherCommandsWalkIntoTheirOwnRecordsOrOnlyTheirMatchingChildren)
{
    Record("L").m_variables["v"] = "b";
    Record("R").Record(kJournalVisible, "fence", "false", "");
    Record("R").Record(kJournalEnabled, "fence", "false", "");
    struct cCase {
        const char* body;
        const char* actions;
    };
    // States inside a click on the door take over its place 1,2,3, at every depth; outside a click
    // they are listed at 0,0,0. For the comparison, the switch and the tests, the child whose
    // result fits is walked and the other is not. A call lists the content of its handler and not
    // its own child "never".
    const cCase cases[] = {
        {"<state name=\"s2\"/>", "12:s2:@0,0,0"},
        {"<click><state result=\"door\" name=\"s2\"><state name=\"inner\"/></state></click>",
         "1:door:@1,2,3[12:s2:@1,2,3[12:inner:@1,2,3]]"},
        {"<click name=\"key\"><animation result=\"door\"><item a=\"start\" b=\"x\"/></animation></click>",
         "0:door:key@1,2,3[8:door:key@1,2,3[10::key@0,0,0]]"},
        {"<click><animation_rnd result=\"door\"/></click>", "1:door:@1,2,3[8:door:@1,2,3]"},
        {"<call><item name=\"h\"/><state name=\"never\"/></call>", "12:in_h:@0,0,0"},
        {"<call><item name=\"absent\"/><state name=\"never\"/></call>", ""},
        // A handler the walk is inside: the state the walk started in.
        {"<click><call result=\"door\"><item name=\"startup\"/></call></click>", "1:door:@1,2,3"},
        {"<compare_variable><item name=\"1 == 1\"/><state name=\"t\" result=\"true\"/><state name=\"f\" result=\"false\"/>"
         "</compare_variable>",
         "12:t:@0,0,0"},
        {"<switch_variable><item name=\"#v\"/><state name=\"a\" result=\"a\"/><state name=\"b\" result=\"b\"/>"
         "</switch_variable>",
         "12:b:@0,0,0"},
        {"<isvisible><item name=\"R.fence\"/><state name=\"t\" result=\"true\"/><state name=\"f\" result=\"false\"/>"
         "</isvisible>",
         "12:f:@0,0,0"},
        {"<isenabled><item name=\"R.gate\"/><state name=\"t\" result=\"true\"/><state name=\"f\" result=\"false\"/>"
         "</isenabled>",
         "12:t:@0,0,0"},
        {"<thread><item name=\"is_working\" arg=\"bg\"/><state name=\"t\" result=\"true\"/>"
         "<state name=\"f\" result=\"false\"/></thread>",
         "12:f:@0,0,0"},
        {"<thread><item name=\"run\" arg=\"bg\"/><state name=\"t\"/></thread>", "12:t:@0,0,0"},
        {"<event name=\"exit\"><state name=\"x\"/></event>", ""},
        {"<event name=\"on_show\"><state name=\"x\"/></event>", "12:x:@0,0,0"},
        // "hint": the last kind it knows, at the click's item and place; a leaf adds no kind 10.
        {"<click name=\"key\"><hint result=\"door\"><item name=\"action\"/><item name=\"disable_active\"/>"
         "<item name=\"other\"/></hint></click>",
         "0:door:key@1,2,3[15::key@1,2,3]"},
        {"<click><hint result=\"door\"><item name=\"disable_hint\"/><state name=\"s3\"/></hint></click>",
         "1:door:@1,2,3[14::@1,2,3[12:s3:@1,2,3]]"},
        {"<click name=\"key\"><hint result=\"door\"><item name=\"action\"/></hint></click>",
         "0:door:key@1,2,3[10::key@1,2,3]"},
        // Without a kind no record; the children are walked.
        {"<hint><item name=\"other\"/><state name=\"s4\"/></hint>", "12:s4:@0,0,0"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.body);
        Load(std::string("<r><s name=\"startup\">") + c.body + "</s><h name=\"h\"><state name=\"in_h\"/></h></r>");
        EXPECT_EQ(Walk("startup"), c.actions);
    }
}

// The way-finding walks the scripts of locations that are not open: a call there finds its
// handler in its own script, so the walk lists what it lists on the open location.
TEST_F(ClickCommandsTest, ACallWalksItsHandlerAlsoInAScriptThatIsNotAttached)
{
    const char* const text = "<r><s name=\"startup\"><click><call result=\"door\"><item name=\"h\"/></call></click></s>"
                             "<h name=\"h\"><state name=\"next\"/></h><s name=\"next\"/></r>";
    std::unique_ptr<ScenarioScript> detached = Build("R", text);
    ASSERT_NE(detached->FindCommand("startup"), nullptr);
    // This walk calls CollectActions directly on the shared context, so it is reset first; an item
    // or a position left over from before would be rendered into the records.
    ResetActionContext();
    cScriptAction root;
    detached->FindCommand("startup")->CollectActions(root);
    EXPECT_EQ(RenderActions(root.m_children), "1:door:@0,0,0[12:next:@0,0,0]");
    Load(text);
    EXPECT_EQ(Walk("startup"), "1:door:@1,2,3[12:next:@1,2,3]");
}

TEST_F(ClickCommandsTest, ShowAndHideJournalOrFadeTheirObjects)
{
    AddObject("fade", m_location.m_object);
    cGameObject map("locations_map", nullptr);
    cGameObject* pin = AddObject("pin", &map);
    pin->SetVisible(false);
    m_world.m_levelMap = &map;
    // Read through "#which": hide expands the variable before it journals, so the record names
    // "door".
    Record("L").m_variables["which"] = "door";
    struct cCase {
        const char* command;
        // In these lines kind 6 carries the visible flag and kind 4 a number that is 1 after a
        // show and 0 after a hide.
        tLines journalL;
        tLines journalR;
        tLines fades;
    };
    // Without "fade" in front the journal is written at once and a fade on the object is
    // cancelled. With it, an object of the open location just has its fade started and nothing is
    // journalled yet. The last number of the fade is the item's arg, 2 in the fourth row, or -1
    // where there is none.
    const cCase cases[] = {
        {"<show><item name=\"door\"/></show>", {"6 door true ", "4 door 1.000000 "}, {}, {"cancel door"}},
        {"<hide><item name=\"#which\"/></hide>", {"6 door false ", "4 door 0.000000 "}, {}, {"cancel door"}},
        {"<show><item name=\"fade\"/><item name=\"door\"/></show>", {}, {}, {"start door in 0 -1.000000"}},
        {"<hide><item name=\"fade\" arg=\"2\"/><item name=\"door\"/></hide>", {}, {}, {"start door out 0 2.000000"}},
        // "fade" in second place is an object.
        {"<show><item name=\"door\"/><item name=\"fade\"/></show>",
         {"6 door true ", "4 door 1.000000 ", "6 fade true ", "4 fade 1.000000 "},
         {},
         {"cancel door", "cancel fade"}},
        // An object of an unloaded location cannot fade: its journal takes the end state.
        {"<show><item name=\"fade\"/><item name=\"R.gate\"/></show>", {}, {"6 gate true ", "4 gate 1.000000 "}, {}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.command);
        Record("L").m_journal.clear();
        Record("R").m_journal.clear();
        m_location.m_fades.clear();
        auto script = Build("L", std::string("<r><s name=\"s\">") + c.command + "</s></r>");
        // The fades are started on the location, which the script knows only while it is attached.
        // It is detached again before it is destroyed at the end of the row.
        script->Attach(&m_location);
        script->FindCommand("s")->Execute();
        EXPECT_EQ(Record("L").JournalLines(), c.journalL);
        EXPECT_EQ(Record("R").JournalLines(), c.journalR);
        EXPECT_EQ(m_location.m_fades, c.fades);
        script->Detach();
    }
    // The level map's objects are shown directly; its record takes the journal too.
    auto script = Build("L", "<r><s name=\"s\"><show><item name=\"locations_map.pin\"/></show></s></r>");
    script->FindCommand("s")->Execute();
    EXPECT_TRUE(pin->IsVisible());
    EXPECT_EQ(Record("locations_map").JournalLines(), (tLines{"6 pin true ", "4 pin 1.000000 "}));

    std::string text;
    // "fade" is an option and not an object, so it is left out; each name is followed by a comma,
    // the last one too. The script is a temporary that lives until the end of this statement, long
    // enough for Describe to fill the text.
    Build("L", "<r><s name=\"s\"><show><item name=\"fade\"/><item name=\"a\"/><item name=\"b\"/></show></s></r>")
        ->FindCommand("s")
        ->GetChildren()[0]
        ->Describe(text);
    EXPECT_EQ(text, "show(a,b,)");
}

TEST_F(ClickCommandsTest, ATimelessDelayWaitsForTheFadesAbove)
{
    // Below a fading show or hide a delay of 0 does not end at once but holds until the object has
    // reached its end alpha. The probe's child then moves on to "idle", which is empty, so later
    // frames add nothing to the journal.
    Load("<r><s name=\"startup\"><show><item name=\"fade\"/><item name=\"door\"/><delay><item name=\"0\"/>"
         "<probe label=\"shown\"><state name=\"idle\"/></probe></delay></show></s>"
         "<s name=\"hiding\"><hide><item name=\"fade\"/><item name=\"door\"/><delay><item name=\"0\"/>"
         "<probe label=\"hidden\"><state name=\"idle\"/></probe></delay></hide></s><s name=\"idle\"/></r>");
    // The test moves the door's alpha by hand through this reference and so decides how far the
    // fade has come in each frame.
    float& alpha = m_door->GetTransform().m_color[3];
    alpha = 0.0f;
    EXPECT_TRUE(Frame().empty());
    // The show counts as complete from 0.9999 on, so 0.9998 still holds. The hide below mirrors
    // this: 0.0002 holds and 0.0001 lets go.
    alpha = 0.9998f;
    EXPECT_TRUE(Frame().empty());
    alpha = 0.9999f;
    EXPECT_EQ(Frame(), (tLines{"run shown", "poll shown"}));

    // A fading "hide" holds while the object under a parent visible in the tree is not yet clear.
    m_location.m_object->UpdateEffectiveFlags(false, false);
    m_manager->RestartToState("hiding");
    EXPECT_TRUE(Frame().empty());
    alpha = 0.0002f;
    EXPECT_TRUE(Frame().empty());
    alpha = 0.0001f;
    EXPECT_EQ(Frame(), (tLines{"run hidden", "poll hidden"}));
    // Under a parent hidden in the tree nothing holds (the restart steps the state at once).
    alpha = 1.0f;
    // The alpha is back at 1, where the delay would hold under a visible parent, so the hidden
    // parent is what ends the wait.
    m_location.m_object->SetVisible(false);
    m_location.m_object->UpdateEffectiveFlags(false, false);
    TakeJournal();
    m_manager->RestartToState("hiding");
    EXPECT_EQ(TakeJournal(), (tLines{"run hidden", "poll hidden"}));
}

TEST_F(ClickCommandsTest, EnableAndTheTestsReadTheJournalByTheNamesAsWritten)
{
    // The variable holds the name of a real object, so "#v" in the journal shows that enable keeps
    // the name unexpanded, unlike show and hide.
    Record("L").m_variables["v"] = "door";
    auto script = Build("L", "<r><s name=\"on\"><enable><item name=\"#v\"/><item name=\"R.gate\"/></enable></s>"
                             "<s name=\"off\"><disable><item name=\"door\"/></disable></s>"
                             "<s name=\"vis\"><isvisible><item name=\"Q.never_built\"/><item name=\"door\"/>"
                             "<probe label=\"t\" result=\"true\"/><probe label=\"f\" result=\"false\"/></isvisible></s>"
                             "<s name=\"en\"><isenabled><item name=\"door\"/>"
                             "<probe label=\"t\" result=\"true\"/><probe label=\"f\" result=\"false\"/></isenabled></s></r>");
    script->Attach(&m_location);
    script->FindCommand("on")->Execute();
    EXPECT_EQ(Record("L").JournalLines(), (tLines{"7 #v true "}));
    // The part before the dot chooses the record and is dropped from the line, so "R.gate" is
    // stored as "gate" in R's journal.
    EXPECT_EQ(Record("R").JournalLines(), (tLines{"7 gate true "}));
    // Never recorded: true, also for a location never built.
    TakeJournal();
    script->FindCommand("vis")->Execute();
    script->FindCommand("en")->Execute();
    EXPECT_EQ(TakeJournal(), (tLines{"run t", "poll t", "run t", "poll t"}));
    script->FindCommand("off")->Execute();
    // The script has no hide, so the visible flag is recorded directly. "Q.never_built" still
    // passes in the state "vis", which shows that one false name is enough to turn the answer.
    Record("L").Record(kJournalVisible, "door", "false", "");
    script->FindCommand("vis")->Execute();
    script->FindCommand("en")->Execute();
    EXPECT_EQ(TakeJournal(), (tLines{"run f", "poll f", "run f", "poll f"}));
    script->Detach();
}

TEST_F(ClickCommandsTest, UnknownObjectsWarnOncePerCommandAndName)
{
    auto script = Build("L", "<r><s name=\"s\"><show><item name=\"ghost\"/><item name=\"L.ghost2\"/>"
                             "<item name=\"Q.x\"/><item name=\"R.x\"/><item name=\"gpanel.p\"/><item name=\"door\"/>"
                             "</show><hide><item name=\"ghost\"/></hide></s></r>");
    for (int i = 0; i < 2; ++i)
        for (const auto& child : script->FindCommand("s")->GetChildren())
            child->Run();
    // The three are "ghost" and "L.ghost2" from the show and "ghost" from the hide; the second
    // round adds none. "Q.x" and "R.x" lie in other locations and are not reported, nor is the
    // panel path while there is no panel.
    EXPECT_EQ(m_log.Count("names the object"), 3u);
    EXPECT_EQ(m_log.Count("<show> names the object \"ghost\""), 1u);
    EXPECT_EQ(m_log.Count("<hide> names the object \"ghost\""), 1u);
    EXPECT_EQ(m_log.Count("\"L.ghost2\""), 1u);
    EXPECT_TRUE(m_log.Contains("script \"L\", state \"s\", line 1: <show>"));
    // Commands without objects warn as they load; the tests answer "true" and stay quiet.
    Build("L", "<r><s name=\"e\"><show/><hide><item name=\"fade\"/></hide><enable/><disable/><isvisible/></s></r>");
    // The hide does have an item, but "fade" in first place is an option, so it counts as naming
    // no object.
    for (const char* keyword : {"<show>", "<hide>", "<enable>", "<disable>"})
        EXPECT_EQ(m_log.Count(std::string(keyword) + " names no object"), 1u) << keyword;
    EXPECT_EQ(m_log.Count("names no object"), 4u);
    // Panel paths are checked once there is a panel.
    cGameObject panel("panel", nullptr);
    m_world.m_panel = &panel;
    // Child 0 is the show. The panel exists now but has no object "p", so this third run is the
    // first to warn about that path.
    script->FindCommand("s")->GetChildren()[0]->Run();
    EXPECT_EQ(m_log.Count("\"gpanel.p\""), 1u);
}

} // namespace
