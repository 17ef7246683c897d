/*
 * Runs the real start-up through the fixture's Start with various command lines and folder
 * contents, then looks at what it leaves behind: mounted resources, camera, window title, log,
 * exit code, registered types and script commands. Each test lays its files into the temporary
 * data root before Start, because the start-up reads them from there. A run that ends early makes
 * Start return false, and the exit code then tells a finished packing run from a failed one. Tests
 * that care about saving call ShutDown themselves and look for the profile list afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <string>

#include "engine/core/entry.h"
#include "engine/core/files.h"
#include "engine/core/win32_application.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/render/graphics.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource.h"
#include "engine/resources/xml_resource.h"
#include "game/core/character.h"
#include "game/core/light_object.h"
#include "game/core/screen_manager.h"
#include "game/scenario/command.h"
#include "game/scenario/command_factory.h"
#include "platform/window/single_instance.h"
#include "game/main/game_main.h"
#include "game/main/game_splash_form.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/support/hang_guard.h"
#include "tests/support/temp_dir.h"

namespace {

using StartUpTest = cGameMainTest;

// The "v" attribute of the xml resource of that name; empty when there is none.
std::string ProbeValue(const std::string& name)
{
    cResourceHandle handle;
    handle.AssignXml(name);
    const auto* xml = dynamic_cast<const cXmlResource*>(handle.Get());
    // The cast gives null both for a missing resource and for one of another type, so both read as
    // empty, like a document without "v".
    if (xml == nullptr)
        return {};
    const cXmlNode* value = xml->GetDocument().m_root.FindAttribute("v");
    return value != nullptr ? value->m_value : std::string();
}

}  // namespace

TEST_F(StartUpTest, LaterMountsWinAndTheScreenIsSetUp)
{
    // probe_k lies in the first k + 1 sources; each must resolve to the last of them.
    const char* sources[] = {"data", "../resources/editor/pictures", "localization.en", "SaveSlots", "splash",
                             "wallpapers.en"};
    // Source s holds probes s to 5, so probe_0 lies in "data" alone and probe_5 in all six, 21
    // files together. Each file's "v" names its source: probe_2 is in the first three, and
    // "localization.en" must win.
    for (int source = 0; source < 6; ++source)
        for (int probe = source; probe < 6; ++probe) {
            const std::string file = std::string(sources[source]) + "/probe_" + std::to_string(probe) + ".xml";
            // The editor pictures lie beside the game folder, not in it, so source 1 is written
            // without the "game/" prefix and without the "..".
            m_top.WriteFile(source == 1 ? std::string("resources/editor/pictures/probe_") + std::to_string(probe) + ".xml"
                                        : "game/" + file,
                            "<p v=\"" + std::string(sources[source]) + "\"/>");
        }
    // An empty file is enough: its presence brings in the editor pictures. Without it probe_1
    // would still read "data".
    WriteRoot("use_editor", "");
    WriteRoot("data/probe_scene.rscene", "<m><object name=\"a\"/></m>");
    ASSERT_TRUE(Start());

    for (int probe = 0; probe < 6; ++probe)
        EXPECT_EQ(ProbeValue("probe_" + std::to_string(probe)), sources[probe]) << probe;
    cResourceHandle scene;
    scene.AssignScene("probe_scene");
    EXPECT_NE(dynamic_cast<cSceneResource*>(scene.Get()), nullptr);

    cCamera expected;
    expected.SetOrtho(0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 2000.0f);
    cMatrix place;
    // LookAt is given only the target, so the place has to be in the matrix first.
    place.MakeTranslation({0.0f, 0.0f, -1800.0f});
    place.LookAt({0.0f, 0.0f, 0.0f});
    expected.SetWorldMatrix(place);
    const cCamera& camera = GetObjectManager()->GetDefaultCamera()->GetCamera();
    // All 16 elements of both matrices are compared, so a change to the projection alone or to the
    // placement alone is caught.
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(camera.GetProjection().m[i], expected.GetProjection().m[i]) << i;
        EXPECT_FLOAT_EQ(camera.GetView().m[i], expected.GetView().m[i]) << i;
    }
    EXPECT_EQ(m_window->GetTitle(), "Probe Title");
    EXPECT_TRUE(m_log.Contains("Engine is initialized."));
    // The data root as the system writes it, for whoever reads the log.
    EXPECT_TRUE(m_log.Contains("Data root: " + m_top.Path() + "/game\n")) << "no line \"Data root: " << m_top.Path() << "/game\"";
    // A first run: no profile list, slot list, "use_editor" or "startup.txt" to open quietly.
    EXPECT_FALSE(m_log.Contains("Could not open file"));

    m_main->ShutDown();
    EXPECT_TRUE(m_home.Exists(ProfileFolder() + "VeilmarchCE.xml"));
}

TEST_F(StartUpTest, WithoutTheEditorFileOrTheTitleTheDefaultsHold)
{
    // This table has only the phrase "other", so the start-up finds no window title in it.
    WriteRoot("localization.en/strings.xml", Strings("other", "x"));
    // The same probe lies in both folders, and no "use_editor" is written, so the editor's copy
    // must stay out of sight.
    m_top.WriteFile("resources/editor/pictures/probe.xml", "<p v=\"editor\"/>");
    WriteRoot("data/probe.xml", "<p v=\"data\"/>");
    ASSERT_TRUE(Start());
    EXPECT_EQ(ProbeValue("probe"), "data");
    EXPECT_EQ(m_window->GetTitle(), "Loading...");
}

TEST_F(StartUpTest, TheWallpapersFollowTheLocalisation)
{
    struct cCase {
        const char* folder;
        const char* language;
        const char* wallpapers;
    };
    // A plain "localization" gives a name without a suffix. In the last row the language is "de"
    // but only "localization.en" exists, and the folder decides: "wallpapers.en".
    for (const cCase& c : {cCase{"localization", "en", "wallpapers"}, cCase{"localization.de", "de", "wallpapers.de"},
                           cCase{"localization.en", "de", "wallpapers.en"}}) {
        cTempDir root;
        root.WriteFile(std::string(c.folder) + "/a.xml", "<a/>");
        // The folder is looked for from the current directory, so each case enters a root of its
        // own. The check is an EXPECT, so the directory is popped even after a mismatch, before
        // the root goes out of scope.
        PushCurrentDir(root.EnginePath());
        SetLanguage(c.language);
        EXPECT_EQ(GetWallpapersFolderName(), c.wallpapers) << c.folder;
        PopCurrentDir();
    }
}

TEST_F(StartUpTest, APackingRunWritesThePacksAndStopsBeforeTheGame)
{
    WriteRoot("data/game_config.xml", "<c/>");  // fatal, were it read
    // Start answers false although the packing succeeds, since no game follows. Only the exit code
    // 0 marks success.
    EXPECT_FALSE(Start("-pack -o OUT"));
    EXPECT_EQ(m_main->GetExitCode(), 0);
    EXPECT_EQ(m_top.ReadFile("game/OUT/data").substr(0, 4), "RDFZ");
    EXPECT_EQ(m_main->GetGame(), nullptr);
    EXPECT_FALSE(m_log.Contains("Engine is initialized."));
    // Shutting down after a run that made no game must not write a profile list either.
    m_main->ShutDown();
    EXPECT_FALSE(m_home.Exists(ProfileFolder() + "VeilmarchCE.xml"));
    EXPECT_FALSE(m_log.Contains("Saving..."));
}

TEST_F(StartUpTest, AFailedPackingRunEndsWithCodeOne)
{
    // The output is the data root itself: every pack would overwrite its own source.
    EXPECT_FALSE(Start("-pack -o ."));
    EXPECT_EQ(m_main->GetExitCode(), 1);
    EXPECT_EQ(m_main->GetGame(), nullptr);
}

TEST_F(StartUpTest, ASecondInstanceStopsBeforeADeviceExists)
{
    // Declared before the lock so that it outlives the callback holding a reference to it.
    std::atomic<int> raised{0};  // the lock's listener thread counts
    cSingleInstanceLock first;
    const std::string folder = FromSystemPath(m_home.Path() + "/" + ProfileFolder());
    // The name is built from the game and the profile folder exactly as the start-up builds it.
    // With any other folder the two would not meet, as the next test shows.
    ASSERT_TRUE(first.Acquire(cWin32Application::SingleInstanceName("VeilmarchCE", folder), [&raised] { ++raised; }));
    // Acquire can succeed without ownership. Nothing would then hold the second start back, so the
    // test has nothing to check.
    if (!first.IsOwner())
        GTEST_SKIP() << "no single-instance lock on this machine";
    m_params.m_singleInstance = 1;
    EXPECT_FALSE(Start());
    EXPECT_NE(m_main->GetExitCode(), 0);
    EXPECT_TRUE(m_log.Contains("Another instance is running"));
    EXPECT_FALSE(cGraphics::IsCreated());
    // The refused start must leave the lock with its first owner.
    EXPECT_TRUE(first.IsOwner());
    // The listener raises it on its own thread, however long the machine takes.
    EXPECT_TRUE(WaitUntil([&raised] { return raised != 0; }, "the first instance raised"));
    EXPECT_EQ(raised, 1);
}

TEST_F(StartUpTest, AGameOnAnotherFolderAndToolRunsDoNotStopAStart)
{
    cTempDir other;
    cSingleInstanceLock elsewhere;
    // Same game name, different profile folder: the lock names differ, so the start below goes
    // ahead.
    ASSERT_TRUE(elsewhere.Acquire(
        cWin32Application::SingleInstanceName("VeilmarchCE", FromSystemPath(other.Path() + "/" + ProfileFolder())),
        [] {}));
    if (!elsewhere.IsOwner())
        GTEST_SKIP() << "no single-instance lock on this machine";
    m_params.m_singleInstance = 1;
    EXPECT_TRUE(Start());
    EXPECT_FALSE(m_log.Contains("Another instance is running"));

    // The runs that only pack or time take no lock, so they run beside a game on their folder.
    EXPECT_TRUE(IsToolRun("-pack -o out"));
    EXPECT_TRUE(IsToolRun("-no_compress -pack"));
    EXPECT_TRUE(IsToolRun("-test_load"));
    // Here "-test_load" stands where the value of "-location" is expected, so it does not count as
    // an option and the run is a game.
    EXPECT_FALSE(IsToolRun("-location -test_load"));
    EXPECT_FALSE(IsToolRun(""));
}

TEST_F(StartUpTest, TheSplashPreloadsThenOpensTheMainMenu)
{
    WriteRoot("data/mainmenu.rscene", "<m><object name=\"menu_picture\"/></m>");
    ASSERT_TRUE(Start());
    // Made on the main thread before the splash's worker, its other user, runs.
    EXPECT_TRUE(cScreenManager::IsCreated());
    ASSERT_NE(m_main->GetSplash(), nullptr);
    EXPECT_EQ(m_main->GetSplash()->GetParent(), GetObjectManager()->GetDefaultCamera());
    // The menu counts as open once its form has a parent, not when the form merely exists in its
    // slot.
    ASSERT_TRUE(FramesUntil([] {
        cGameForm* menu = GetScreenManager()->GetSlot(cScreenManager::kMainMenu).GetForm();
        return menu != nullptr && menu->GetParent() != nullptr;
    }));
    // The splash may outlast the menu's opening, so its end is waited for separately.
    EXPECT_TRUE(FramesUntil([this] { return m_main->GetSplash() == nullptr; }));
    EXPECT_EQ(GetScreenManager()->GetCurrentScreen(), cScreenManager::kMainMenu);
    cGameForm* menu = GetScreenManager()->GetSlot(cScreenManager::kMainMenu).GetForm();
    EXPECT_NE(menu->FindChild("menu_picture"), nullptr);
}

TEST_F(StartUpTest, TheGameTypesWithClassesAreRegisteredAndSetsAreMadeOnlyByTheirRegistry)
{
    ASSERT_TRUE(Start());
    cObjectManager* objects = GetObjectManager();
    // Created with a null parent, so the test owns the object and the unique_ptr deletes it.
    std::unique_ptr<cGameObject> light(objects->CreateByTypeIndex(objects->FindTypeIndex("light"), "l", nullptr));
    EXPECT_NE(dynamic_cast<cLightObject*>(light.get()), nullptr);
    std::unique_ptr<cGameObject> figure(objects->CreateByTypeIndex(objects->FindTypeIndex("character"), "c", nullptr));
    EXPECT_NE(dynamic_cast<cCharacter*>(figure.get()), nullptr);
    EXPECT_EQ(objects->FindTypeIndex("character_set"), -1);
    // The table is searched as well as the registry, so a row for sets is caught even if it was
    // never registered.
    for (const cGameTypeRow& row : GetGameTypeTable())
        EXPECT_STRNE(row.keyword, "character_set");
}

TEST_F(StartUpTest, TheStartUpKnowsTheWholeScriptVocabulary)
{
    ASSERT_TRUE(Start());
    const char* const keywords[] = {
        "changedialog", "dialog",      "ask",         "addinventory",     "dropinventory", "isininventory",
        "click",        "disable",     "enable",      "hide",             "isenabled",     "isvisible",
        "show",         "ispy",        "command",     "special",          "compare_variable", "set_variables",
        "switch_variable", "sound",    "sound_effects", "music",          "animation",     "animation_rnd",
        "delay",        "event",       "location",    "game",             "sublocation",   "state",
        "debug",        "journey",     "thread",      "call",             "hint"};
    // A keyword added to or dropped from the list fails to compile until the count is changed too.
    static_assert(std::size(keywords) == 35);
    // Each keyword makes a command of its own class, which answers to that keyword.
    for (const char* keyword : keywords) {
        // Comparing the command's own keyword catches a factory entry that makes the wrong class,
        // which a null check alone would miss.
        std::unique_ptr<cCommand> command(GetCommandFactory()->Create(keyword));
        ASSERT_NE(command, nullptr) << keyword;
        EXPECT_STREQ(command->GetKeyword(), keyword);
    }
    // The top-level element's class is not a keyword.
    EXPECT_EQ(GetCommandFactory()->Create("state_declaration"), nullptr);
}
