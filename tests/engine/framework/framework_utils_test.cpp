/*
 * Exercises cFrameworkUtils from end to end: choosing the localisation, running a pack build from
 * a command line, and loading game_config. FrameworkTest makes a temporary folder the current one,
 * and its helpers write a source tree, mount it and build packs from it. The packs are checked by
 * decoding their leading fields and by mounting them in place of the folders. Configuration tests
 * record what a target receives, or run the load in a child process that must abort. Mounts,
 * language, byte order and current folder outlive a test, so each change has to be undone by the
 * test or by TearDown.
 */
#include "engine/framework/framework_utils.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/entry.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_manager.h"
#include "engine/resources/text_resource.h"
#include "engine/resources/xml_resource.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

// The entry layer hands over to the game's main routine, which this test program has not.
int GameMain(cAppStartParams*) { return 0; }

namespace {

// The header fields of a pack file that the packer's switches decide.
struct cPackHeader {
    // Set only once the method length, the directory length and the record count have all fitted
    // inside the file. A header that fails half-way may still carry its tag, so check this field
    // before trusting the others.
    bool valid = false;
    std::string tag;
    std::string directoryMethod;
    std::vector<uint32_t> methodIndices;
    std::vector<std::string> resourceNames; // only for stored directories
};

// Puts the four bytes together by hand, so the result does not depend on the host's byte order.
// The value 1 is 01 00 00 00 in little-endian order; with bigEndian the index runs backwards, and
// 00 00 00 01 gives 1 as well.
uint32_t Get32(const std::string& b, size_t at, bool bigEndian)
{
    // A read that would run past the end yields 0, so a string list cut off at its count is taken
    // as empty.
    if (at + 4 > b.size())
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<uint8_t>(b[at + (bigEndian ? 3 - i : i)]);
        v |= static_cast<uint32_t>(byte) << (8 * i);
    }
    return v;
}

// Walks the fields in file order: the tag, a length and the directory method's name, a length and
// the directory, then a count of 20-byte records. With an empty method name the directory's length
// sits at offset 8, the directory starts at 12, and the record count follows directly after it.
cPackHeader ReadPackHeader(const std::string& bytes, bool bigEndian = false)
{
    cPackHeader h;
    // Sixteen bytes is the smallest possible header: the tag, two zero lengths and a zero record
    // count, four bytes each.
    if (bytes.size() < 16)
        return h;
    h.tag = bytes.substr(0, 4);
    const uint32_t n = Get32(bytes, 4, bigEndian);
    if (8 + n + 4 > bytes.size())
        return h;
    h.directoryMethod = bytes.substr(8, n);
    const uint32_t d = Get32(bytes, 8 + n, bigEndian);
    const size_t directoryAt = 12 + n;
    const size_t countAt = directoryAt + d;
    if (countAt + 4 > bytes.size())
        return h;
    const uint32_t count = Get32(bytes, countAt, bigEndian);
    // Where size_t has 64 bits, the widening keeps a misread count from wrapping: 0x80000000 times
    // 20 would come out as 0 in 32 bits and pass the check.
    if (countAt + 4 + size_t{count} * 20 > bytes.size())
        return h;
    // The method index is the last four bytes of a record, at offset 16.
    for (uint32_t i = 0; i < count; ++i)
        h.methodIndices.push_back(Get32(bytes, countAt + 4 + i * 20 + 16, bigEndian));
    // A directory with a named method is not decoded here, so resourceNames stays empty for it
    // even though valid becomes true.
    if (h.directoryMethod.empty()) {
        // Three string lists: methods, types, names.
        size_t at = directoryAt;
        for (int list = 0; list < 3; ++list) {
            const uint32_t strings = Get32(bytes, at, bigEndian);
            at += 4;
            for (uint32_t s = 0; s < strings; ++s) {
                const uint32_t length = Get32(bytes, at, bigEndian);
                if (list == 2)
                    h.resourceNames.push_back(bytes.substr(at + 4, length));
                // A string is a four-byte length followed by its characters, so the methods and
                // types have to be stepped over one by one to arrive at the names.
                at += 4 + length;
            }
        }
    }
    h.valid = true;
    return h;
}

// A development data root in a temporary folder, the current folder while the test runs,
// mounted the way the start-up mounts it.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the per-user data folder at a temporary one, so that the run does not depend on
        // the account it runs under.
        setenv("XDG_DATA_HOME", (m_home.Path()).c_str(), 1);
        GetTextManager(); // registers "text_resource"
        PushCurrentDir(m_root.EnginePath());
    }

    void TearDown() override
    {
        // Unmounts in the reverse order of mounting. Some tests have already removed a name that
        // is still listed here, so this relies on a second removal doing no harm.
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            GetResourceManager()->RemoveResourceFile(*it);
        // Mounts made without Mount() are not in m_mounts, so these names are taken off as well.
        for (const char* name : {"data", "SaveSlots", "splash", "localization", "localization.en"})
            GetResourceManager()->RemoveResourceFile(name);
        // The current folder is left while m_root still exists, since the members are destroyed
        // only after TearDown.
        PopCurrentDir();
        // A "-reorder" run and a target that was local to a test would otherwise reach into the
        // next test, the latter as a dangling pointer.
        SetByteSwap(false);
        cFrameworkUtils::SetGameConfigTarget(nullptr);
    }

    void Mount(const std::string& name)
    {
        GetResourceManager()->AddResourceFile(name);
        m_mounts.push_back(name);
    }

    void WriteDevelopmentTree()
    {
        // Between them the files cover a nested folder, an encoded line break in an attribute, a
        // text resource described inside a ".resource" document, several localisations, and a
        // folder "other" that no pack may come from. The runs of 300 equal characters would shrink
        // under compression, so storing them as they are is a matter of the folder's rule and not
        // of the content.
        m_root.WriteFile("data/a.xml", R"(<a x="1" y="two"><b>text</b><c/></a>)");
        m_root.WriteFile("data/notes.txt", std::string(300, 'n'));
        m_root.WriteFile("data/sub/deep.xml", R"(<deep><e name="line&#xA;break"/></deep>)");
        m_root.WriteFile("data/texts.resource",
                         R"(<r><resource name="described" type="text_resource"><chapter name="c">)"
                         R"(<section name="s"><phrase name="p" text="a\nb"/></section></chapter></resource></r>)");
        m_root.WriteFile("SaveSlots/slot0.dat", "slot");
        m_root.WriteFile("localization/strings_bare.xml", "<s><group/></s>");
        m_root.WriteFile("localization.en/strings.xml",
                         R"(<s><group><group name="texts"><group name="common"><group name="m"><group name="s">)"
                         R"(<phrase name="p" text="English"/></group></group></group></group></group></s>)");
        m_root.WriteFile("localization.de/strings_de.xml", "<s><group/></s>");
        m_root.WriteFile("dataAudio/song.ogg", std::string(300, 'o'));
        m_root.WriteFile("dataWallpapers/wall.jpg", std::string(300, 'w'));
        m_root.WriteFile("other/ignored.txt", "x");
    }

    // SelectLocalization depends on the current language and on the folders present, so the tree
    // has to be written and the language set before this call. With the development tree and "en"
    // it mounts "localization.en".
    void MountLikeTheStartUp()
    {
        Mount("data");
        Mount(cFrameworkUtils::SelectLocalization(""));
        Mount("SaveSlots");
    }

    // Returns the exit code; the run must end the program (false).
    int Pack(const std::string& commandLine, const std::string& prefix = "")
    {
        // Starts at a value that no test expects, so a run that ends without setting its exit code
        // is noticed.
        int exitCode = -1;
        EXPECT_FALSE(cFrameworkUtils::ParseCommandLine(commandLine, "../data", prefix, exitCode));
        return exitCode;
    }

    // Gives an empty string when the name yields no XML resource. The tests use this to tell
    // whether the folder or pack that holds a document is mounted.
    std::string XmlText(const std::string& name)
    {
        cResourceHandle handle;
        handle.AssignXml(name);
        auto* xml = dynamic_cast<cXmlResource*>(handle.Get());
        return xml != nullptr ? xml->GetDocument().ToString() : std::string();
    }

    TextTable DescribedTable(const std::string& name)
    {
        cResource* resource = GetTextResourceRegistry().Find(name);
        auto* text = dynamic_cast<cTextResource*>(resource);
        // The table is copied into a local before the resource is released, so the caller's result
        // does not depend on the resource staying alive.
        TextTable table = text != nullptr ? text->GetTable() : TextTable{};
        ReleaseResource(resource);
        return table;
    }

    cTempDir m_home;
    cTempDir m_root;
    cLogCapture m_log;
    // Holds the names in mounting order for TearDown. A test that unmounts everything itself, from
    // a folder it is about to leave, clears the list.
    std::vector<std::string> m_mounts;
};

} // namespace

TEST_F(FrameworkTest, SelectLocalizationFollowsCodeThenEnglishThenBare)
{
    struct cCase {
        std::vector<std::string> entries; // folders, or files when they end in "!"
        const char* code;
        const char* base;
        const char* expected;
    };
    // The result is the first entry that exists in the order code, "en", bare name. For "de" with
    // only "localization.en" and "localization" present, the English one is taken. With nothing
    // present the bare name still comes back, so a returned name is no proof that the entry
    // exists. The base is put in front of both the lookup and the result.
    const std::vector<cCase> cases = {
        {{"localization.de", "localization.en", "localization"}, "de", "", "localization.de"},
        {{"localization.de!"}, "de", "", "localization.de"}, // a pack file counts too
        {{"localization.en", "localization"}, "de", "", "localization.en"},
        {{"localization"}, "de", "", "localization"},
        {{}, "de", "", "localization"},
        {{"sub/localization.fr"}, "fr", "sub\\", "sub\\localization.fr"},
        {{"sub/localization.en"}, "fr", "sub\\", "sub\\localization.en"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const cTempDir root;
        for (std::string entry : cases[i].entries) {
            if (entry.back() == '!')
                root.WriteFile(entry.substr(0, entry.size() - 1), "pack");
            else
                std::filesystem::create_directories(root.Path() + "/" + entry);
        }
        PushCurrentDir(root.EnginePath());
        SetLanguage(cases[i].code);
        EXPECT_EQ(cFrameworkUtils::SelectLocalization(cases[i].base), cases[i].expected);
        PopCurrentDir();
    }
    // The language is not part of the fixture, so the last case's code would otherwise carry over
    // into later tests.
    SetLanguage("en");
}

TEST_F(FrameworkTest, WithoutPackEveryLocSwitchMountsItsLocalisation)
{
    // Each folder holds a document with a name of its own, so finding that document shows exactly
    // which localisation was mounted.
    m_root.WriteFile("localization.de/only_de.xml", "<de/>");
    m_root.WriteFile("localization.fr/only_fr.xml", "<fr/>");
    m_root.WriteFile("localization.it/only_it.xml", "<it/>");
    struct cCase {
        const char* commandLine;
        bool de, fr, it;
    };
    const std::vector<cCase> cases = {
        {"-loc de -loc fr", true, true, false},
        {"curio -loc it", false, false, true},
        {"-loc", false, false, false},
        {"-loc de -loc", true, false, false}, // a switch that is the last word has no value
        {"", false, false, false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.commandLine);
        int exitCode = -1;
        // Without "-pack" the call returns true, meaning the program should go on, and the exit
        // code becomes 0.
        EXPECT_TRUE(cFrameworkUtils::ParseCommandLine(c.commandLine, "../data", "", exitCode));
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(!XmlText("only_de").empty(), c.de);
        EXPECT_EQ(!XmlText("only_fr").empty(), c.fr);
        EXPECT_EQ(!XmlText("only_it").empty(), c.it);
        // The mounts of one case must be gone before the next, or "-loc" alone would still find
        // the documents of an earlier case.
        for (const char* name : {"localization.de", "localization.fr", "localization.it"})
            GetResourceManager()->RemoveResourceFile(name);
    }
}

TEST_F(FrameworkTest, PackWritesEveryPackTheRunNamesAndTheyReadBackTheSame)
{
    WriteDevelopmentTree();
    // Has to come before the mounting, which picks the localisation by language.
    SetLanguage("en");
    MountLikeTheStartUp();
    const std::string a = XmlText("a");
    const std::string deep = XmlText("deep");
    const std::string strings = XmlText("strings");
    const TextTable described = DescribedTable("described");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(strings.empty());
    ASSERT_FALSE(described.empty());

    EXPECT_EQ(Pack("-pack -o out"), 0);

    // The run also packs folders that were never mounted here, such as "localization.de" and
    // "dataAudio", next to the mounted ones.
    for (const char* pack : {"data", "SaveSlots", "localization", "localization.en", "localization.de", "dataAudio",
                             "dataWallpapers"}) {
        SCOPED_TRACE(pack);
        const cPackHeader header = ReadPackHeader(m_root.ReadFile(std::string("out/") + pack));
        ASSERT_TRUE(header.valid);
        EXPECT_EQ(header.tag, "RDFZ");
    }
    EXPECT_FALSE(m_root.Exists("out/other"));
    EXPECT_FALSE(m_root.Exists("out/temp_file"));
    EXPECT_EQ(ReadPackHeader(m_root.ReadFile("out/data")).directoryMethod, "Zlib");
    // The audio and wallpaper packs are stored even without "-no_compress": the directory has no
    // method name, and the single record has index 0.
    for (const char* stored : {"out/dataAudio", "out/dataWallpapers"}) {
        const cPackHeader header = ReadPackHeader(m_root.ReadFile(stored));
        EXPECT_EQ(header.directoryMethod, "") << stored;
        EXPECT_EQ(header.methodIndices, std::vector<uint32_t>{0}) << stored;
    }
    EXPECT_FALSE(m_log.Contains("Error"));

    // The packs in place of the folders give the same documents and tables.
    for (const char* name : {"data", "SaveSlots", "localization.en"})
        GetResourceManager()->RemoveResourceFile(name);
    // Proves that the folder no longer supplies the document, so the comparisons below can only be
    // met by the packs.
    ASSERT_TRUE(XmlText("a").empty());
    Mount("out\\data");
    Mount("out\\localization.en");
    EXPECT_EQ(XmlText("a"), a);
    EXPECT_EQ(XmlText("deep"), deep);
    EXPECT_EQ(XmlText("strings"), strings);
    EXPECT_EQ(DescribedTable("described"), described);
}

TEST_F(FrameworkTest, NoCompressStoresEveryEntry)
{
    WriteDevelopmentTree();
    MountLikeTheStartUp();
    EXPECT_EQ(Pack("-pack -no_compress -o out"), 0);
    for (const char* pack : {"data", "SaveSlots", "localization.en", "dataAudio"}) {
        SCOPED_TRACE(pack);
        const cPackHeader header = ReadPackHeader(m_root.ReadFile(std::string("out/") + pack));
        ASSERT_TRUE(header.valid);
        EXPECT_EQ(header.directoryMethod, "");
        // Without this the loop below would pass on a pack that has no records at all.
        ASSERT_FALSE(header.methodIndices.empty());
        for (uint32_t method : header.methodIndices)
            EXPECT_EQ(method, 0u);
    }
}

TEST_F(FrameworkTest, ReorderWritesByteSwappedPacks)
{
    WriteDevelopmentTree();
    MountLikeTheStartUp();
    // "-no_compress" leaves the directory readable, which ReadPackHeader needs to fill
    // resourceNames.
    EXPECT_EQ(Pack("-pack -reorder -no_compress -o out"), 0);
    SetByteSwap(false);
    const std::string bytes = m_root.ReadFile("out/SaveSlots");
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), "RDFZ");
    const cPackHeader header = ReadPackHeader(bytes, true);
    ASSERT_TRUE(header.valid);
    EXPECT_EQ(header.resourceNames, std::vector<std::string>{"slot0"});
    EXPECT_EQ(header.methodIndices, std::vector<uint32_t>{0});
    // Read in the wrong order, a small directory length turns huge: 48 is stored as 00 00 00 30
    // and comes out as 0x30000000, far past the end of the file. The tag is the same in both
    // orders and cannot tell them apart.
    EXPECT_FALSE(ReadPackHeader(bytes, false).valid);
}

TEST_F(FrameworkTest, MaskPacksOnlyMatchingFoldersUnderPrefixAndName)
{
    WriteDevelopmentTree();
    MountLikeTheStartUp();
    // The mask is compared with the source folder's name, without the prefix: "data*" takes data,
    // dataAudio and dataWallpapers, and "retina_" is added only to the files written.
    EXPECT_EQ(Pack("-pack -o first -f data* -o out", "retina_"), 0); // the last "-o" wins
    for (const char* pack : {"out/retina_data", "out/retina_dataAudio", "out/retina_dataWallpapers"})
        EXPECT_TRUE(ReadPackHeader(m_root.ReadFile(pack)).valid) << pack;
    for (const char* absent : {"first", "out/retina_SaveSlots", "out/SaveSlots", "out/retina_localization.en"})
        EXPECT_FALSE(m_root.Exists(absent)) << absent;
}

TEST_F(FrameworkTest, DefaultOutputIsThePlatformDataFolder)
{
    m_root.WriteFile("root/data/a.xml", "<a/>");
    // Goes one level deeper so that "../data" still lies inside m_root. The folder is then
    // m_root's "data", and the pack "data" inside it gives "data/data".
    PushCurrentDir(m_root.EnginePath() + "\\root");
    Mount("data");
    EXPECT_EQ(Pack("-pack"), 0);
    EXPECT_TRUE(ReadPackHeader(m_root.ReadFile("data/data")).valid); // into "../data" from the data root
    GetResourceManager()->RemoveResourceFile("data");
    // The mount was removed while its own folder was current, so TearDown has nothing left to undo
    // for it.
    m_mounts.clear();
    PopCurrentDir();
}

TEST_F(FrameworkTest, PackFailuresAreLoggedAndEndNonZero)
{
    WriteDevelopmentTree();
    MountLikeTheStartUp();
    m_root.WriteFile("blocked", "a file where the output folder should be");
    EXPECT_EQ(Pack("-pack -o blocked"), 1);
    EXPECT_TRUE(m_log.Contains("\"blocked\" cannot be created"));

    // One target that cannot be written does not stop the others.
    std::filesystem::create_directories(m_root.Path() + "/out/SaveSlots");
    // A folder already occupies the path of the SaveSlots pack. The exit code is 1 for that single
    // failure, although the other packs are written and valid.
    EXPECT_EQ(Pack("-pack -o out"), 1);
    EXPECT_TRUE(m_log.Contains("Pack \"out/SaveSlots\" not written: a folder of that name exists"));
    EXPECT_TRUE(ReadPackHeader(m_root.ReadFile("out/data")).valid);
    EXPECT_TRUE(ReadPackHeader(m_root.ReadFile("out/dataAudio")).valid);
}

TEST_F(FrameworkTest, OutputOntoAMountedSourcePackIsRefused)
{
    // A data root of packs: "data" is a pack file, mounted as the start-up mounts it.
    WriteDevelopmentTree();
    Mount("data");
    const std::string a = XmlText("a");
    EXPECT_EQ(Pack("-pack -f data -o packs"), 0);
    GetResourceManager()->RemoveResourceFile("data");
    m_mounts.clear();
    // A second root, so that "data" can be a pack file here while m_root keeps its "data" folder.
    const cTempDir packedRoot;
    const std::string pack = m_root.ReadFile("packs/data");
    packedRoot.WriteFile("data", pack);
    PushCurrentDir(packedRoot.EnginePath());
    Mount("data");

    // With "." as the output folder the target path is "data" itself, the very file the documents
    // are being read from.
    EXPECT_EQ(Pack("-pack -o ."), 1);
    EXPECT_TRUE(m_log.Contains("it is \"data\", a source of this run"));
    EXPECT_EQ(packedRoot.ReadFile("data"), pack); // the pack being read is untouched
    EXPECT_FALSE(XmlText("a").empty());

    // Written elsewhere, the pack of a pack holds the same documents.
    EXPECT_EQ(Pack("-pack -o repacked"), 0);
    // The source pack is taken off first, so the documents below come from the repacked file
    // alone.
    GetResourceManager()->RemoveResourceFile("data");
    m_mounts.clear();
    Mount("repacked\\data");
    EXPECT_EQ(XmlText("a"), a);
    EXPECT_FALSE(DescribedTable("described").empty());
    GetResourceManager()->RemoveResourceFile("repacked\\data");
    m_mounts.clear();
    PopCurrentDir();
}

// ---- game_config ---------------------------------------------------------------------------

namespace {
// Turns each call into one line of text, in the order of arrival. Comparing the whole list then
// checks the arguments, the order and that no further call was made.
class cRecordingTarget : public cGameConfigTarget {
public:
    void SetTextSwitches(bool invertHorizontal, bool skipWrap) override
    {
        calls.push_back("switches " + BoolToString(invertHorizontal) + " " + BoolToString(skipWrap));
    }
    void AddFont(int id, const std::string& name, bool noFilter) override
    {
        calls.push_back("font " + IntToString(id) + " " + name + " " + BoolToString(noFilter));
    }
    void AddCursorModel(const std::string& cursor, const std::string& model) override
    {
        calls.push_back("cursor " + cursor + " " + model);
    }
    void SetCursorHotSpot(const std::string& cursor, float x, float y, float z) override
    {
        calls.push_back("hotspot " + cursor + " " + FloatToString(x) + " " + FloatToString(y) + " " +
                        FloatToString(z));
    }
    std::vector<std::string> calls;
};
} // namespace

TEST_F(FrameworkTest, GameConfigAppliesEveryElementThroughItsService)
{
    // Besides plain entries the document holds the edge cases: elements with unknown names, a text
    // document that does not exist, a font without an id, a number with trailing letters, and
    // cursors with a full, a partial and no offset. Its root is <engine>, which is accepted
    // because it holds known elements.
    m_root.WriteFile("data/game_config.xml", R"(<engine>
  <texts><text name="strings_gc"/><ignored name="x"/><text name="missing_doc"/></texts>
  <config invert_horizontal="true" skip_wrap="1" localename="fr"/>
  <appstore link="http://example.org/app" enabled="true"/>
  <fonts><font name="big" id="12px" no_filter="true"/><font name="plain"/><other/></fonts>
  <cursors>
    <cursor name="arrow" model="cursors.g_arrow" offset="1.5 -2 3"/>
    <cursor name="hand" model="cursors.g_hand"/>
    <cursor name="short" model="m" offset="4"/>
  </cursors>
  <unknown/>
</engine>)");
    m_root.WriteFile("data/strings_gc.xml",
                     R"(<s><group><group name="texts"><group name="common"><group name="gc"><group name="s">)"
                     R"(<phrase name="p" text="common"/></group></group></group><group name="pc"><group name="gc">)"
                     R"(<group name="s"><phrase name="p" text="pc"/></group></group></group></group></group></s>)");
    Mount("data");
    cRecordingTarget target;
    cFrameworkUtils::SetGameConfigTarget(&target);

    cFrameworkUtils::LoadGameConfig("pc");

    // The phrase exists under both "common" and "pc"; the group of the platform passed to
    // LoadGameConfig wins.
    EXPECT_EQ(GetTextManager()->GetText("gc/s/p"), L"pc");
    // A text document that cannot be loaded is logged and does not stop the load, as the settings
    // and target calls below show.
    EXPECT_TRUE(m_log.Contains("Error loading TextManager from \"missing_doc\""));
    EXPECT_EQ(GetLanguage(), "fr");
    std::string value;
    GetSettings()->GetValue("app_link", value);
    EXPECT_EQ(value, "http://example.org/app");
    GetSettings()->GetValue("app_enabled", value);
    EXPECT_EQ(value, "true");
    // The element has no attribute for this one, and the setting is still written, as "false".
    GetSettings()->GetValue("app_visible", value);
    EXPECT_EQ(value, "false");
    // "12px" is read as 12 and a missing id as 0. The offset "4" fills the missing parts with
    // zeros, giving 4 0 0, while a cursor without an offset gets no hot spot call. The expected
    // numbers go through FloatToString too, so the list does not depend on its format.
    EXPECT_EQ(target.calls, (std::vector<std::string>{
                                "switches true true",
                                "font 12 big true",
                                "font 0 plain false",
                                "cursor arrow cursors.g_arrow",
                                "hotspot arrow " + FloatToString(1.5f) + " " + FloatToString(-2.0f) + " " +
                                    FloatToString(3.0f),
                                "cursor hand cursors.g_hand",
                                "cursor short m",
                                "hotspot short " + FloatToString(4.0f) + " " + FloatToString(0.0f) + " " +
                                    FloatToString(0.0f),
                            }));
    const std::vector<std::string> lines = m_log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Engine is initialized."), std::string::npos);
    EXPECT_TRUE(m_log.Contains("Setting AppStore vars..."));
    SetLanguage("en");
}

namespace {
// WEXITSTATUS has a meaning only after WIFEXITED holds, so the order matters. A child killed by a
// signal does not count as a proper abort.
bool ExitedNonZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }
} // namespace

namespace {
// The text as a death test's pattern matches it literally.
std::string Literally(const std::string& text)
{
    std::string pattern;
    for (const char c : text) {
        // Characters with a meaning in a pattern get a backslash: "game_config.xml" becomes
        // "game_config\.xml", so the dot matches only a dot.
        if (std::string_view("()[]{}.*+?^$|\\").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// The packed game_config of a pack, its root's name length broken: the entry is there but unreadable.
std::string PackWithDamagedGameConfig()
{
    const cTempDir source;
    source.WriteFile("src/game_config.xml", "<zzconfig><config/></zzconfig>");
    PushCurrentDir(source.EnginePath());
    GetResourceManager()->AddResourceFile("src");
    cMemoryStream pack;
    EXPECT_TRUE(GetResourceManager()->BuildResourceFile("src", pack, 2));
    GetResourceManager()->RemoveResourceFile("src");
    PopCurrentDir();
    const auto data = pack.ToVector();
    std::string bytes(data.begin(), data.end());
    // The root's name has 8 characters, so it is searched for as the length 08 00 00 00 followed
    // by the text. The explicit size of 4 is needed because a plain literal would end at its first
    // zero byte. The search finds it only if the entry's bytes stand uncompressed in the pack.
    const std::string root = std::string("\x08\0\0\0", 4) + "zzconfig";
    const size_t at = bytes.find(root);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        bytes.replace(at, 4, "\xf0\xff\xff\xff");
    return bytes;
}
} // namespace

TEST_F(FrameworkTest, MissingOrDamagedGameConfigIsFatalAndSaysWhich)
{
    // In this style the child starts the test program again and runs this test from its beginning,
    // so the cases, folders and mounts before EXPECT_EXIT are set up a second time there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct cCase {
        const char* what;
        std::string file;  // data/game_config.xml; empty for none
        std::string pack;  // "data" as a pack instead of a folder
        std::string message;
    };
    // At most one of file and pack is filled in, since "data" cannot be a folder and a pack at
    // once. When both are empty, an empty "data" folder is mounted, and that is the one case
    // reported as missing.
    const cCase cases[] = {
        {"no file", "", "", "PROGRAM ABORTING! game_config.xml is missing!"},
        {"unparsable", "<game_config>\n<texts name></texts></game_config>", "",
         "PROGRAM ABORTING! game_config.xml is damaged (line 2: Xml::Expected '=' but found >)!"},
        {"well-formed but empty", "<game_config/>", "",
         "PROGRAM ABORTING! game_config.xml is damaged (it holds no configuration)!"},
        {"its pack entry damaged", "", PackWithDamagedGameConfig(),
         "PROGRAM ABORTING! game_config.xml is damaged (damaged packed XML)!"},
        {"well-formed XML of another kind",
         "<?xml version=\"1.0\"?>\n<svg width=\"10\"><g><path d=\"M0 0\"/></g><text>config</text></svg>", "",
         "PROGRAM ABORTING! game_config.xml is damaged (its root <svg> holds none of texts, config, appstore, fonts, "
         "cursors)!"},
        // Not "missing": the pack that holds it was refused.
        {"its pack's header damaged", "", std::string("RDFX") + std::string(40, '\0'),
         "PROGRAM ABORTING! game_config.xml cannot be read: pack data (it does not begin with \"RDFZ\") is damaged!"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        const cTempDir root;
        if (!c.file.empty())
            root.WriteFile("data/game_config.xml", c.file);
        if (!c.pack.empty())
            root.WriteFile("data", c.pack);
        else
            std::filesystem::create_directories(root.Path() + "/data");
        PushCurrentDir(root.EnginePath());
        GetResourceManager()->AddResourceFile("data");
        // The message is matched against the child's standard error, so the log is sent there
        // before the load. These changes happen in the child and leave the log of the test program
        // as it was.
        EXPECT_EXIT(
            {
                GetLog()->SetDebugSink(nullptr);
                GetLog()->SetStderr(true);
                cFrameworkUtils::LoadGameConfig("pc");
            },
            ExitedNonZero, Literally(c.message));
        GetResourceManager()->RemoveResourceFile("data");
        PopCurrentDir();
    }
}
