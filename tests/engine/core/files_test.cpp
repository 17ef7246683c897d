/*
 * Tests the file layer that gives Windows-style paths, with backslashes and names matched without
 * regard to case, on a case-sensitive disk. Files are created and checked through the temporary
 * folder's own functions, with forward slashes and exact names, while the code under test gets the
 * engine form of the same path. The two views together show which spelling really ended up on
 * disk. Several tests move the process's current folder, and later steps build on the files that
 * earlier ones left.
 */
#include "engine/core/files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "engine/core/stream.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace {
// The listing's order is kept, so comparing the result also checks the sorting. Even for a mask
// with a full path, m_fullPath holds just the file's name.
std::vector<std::string> FileNames(const cDirectoryListing& listing)
{
    std::vector<std::string> names;
    for (const cPath& p : listing.m_files)
        names.push_back(p.m_fullPath);
    return names;
}

// A temporary tree made current for the test, restored afterwards.
class FilesTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The names mix cases on purpose, and the .profile ending belongs to a file as well as to
        // a folder, so one mask has to sort its matches into two lists.
        dir.WriteFile("Data/Sub/file.txt", "hello");
        dir.WriteFile("x.PROFILE", "p");
        dir.WriteFile("notes.txt", "n");
        dir.WriteFile("README", "r");
        std::filesystem::create_directory(dir.Path() + "/saves.profile");
        saved = GetCurrentDir();
        SetCurrentDir(dir.EnginePath());
    }
    void TearDown() override { SetCurrentDir(saved); }

    cTempDir dir;
    std::string saved;
};
} // namespace

TEST_F(FilesTree, ListingsWithBareMasks)
{
    struct Case {
        const char* mask;
        std::vector<std::string> folders, files;
    };
    // As on Windows, *.* also matches names without a dot, such as README and Data. The order
    // ignores case: notes.txt comes before README, which a plain byte comparison would turn round.
    // Results carry the spelling on disk, not that of the mask.
    const Case cases[] = {
        {"*data*", {"Data"}, {}},
        {"*.profile", {"saves.profile"}, {"x.PROFILE"}},
        {"*.*", {"Data", "saves.profile"}, {"notes.txt", "README", "x.PROFILE"}},
        {"x.profile", {}, {"x.PROFILE"}},
        {"DATA", {"Data"}, {}},
        {"n?tes.TXT", {}, {"notes.txt"}},
        {"missing*", {}, {}},
        {"absent.txt", {}, {}},
        {"Data\\sub\\*", {}, {"file.txt"}},
    };
    for (const Case& c : cases) {
        cDirectoryListing listing(c.mask);
        EXPECT_EQ(listing.m_folders, c.folders) << c.mask;
        EXPECT_EQ(FileNames(listing), c.files) << c.mask;
    }
}

TEST_F(FilesTree, ListingsWithFullPaths)
{
    const std::string root = dir.EnginePath();
    EXPECT_EQ(FileNames(cDirectoryListing(root + "\\*.txt")), (std::vector<std::string>{"notes.txt"}));
    // Without a wildcard the last part names the entry itself, so this gives the folder Data and
    // not what is inside it.
    EXPECT_EQ(cDirectoryListing(root + "\\data").m_folders, (std::vector<std::string>{"Data"}));
    EXPECT_EQ(FileNames(cDirectoryListing(root + "\\DATA\\SUB\\FILE.TXT")), (std::vector<std::string>{"file.txt"}));
    EXPECT_TRUE(cDirectoryListing(root + "\\nothere\\*").IsEmpty());
    // Nothing follows the last backslash, so there is no name to match and the result is empty.
    EXPECT_TRUE(cDirectoryListing(root + "\\").IsEmpty());
    // A listing is a snapshot: more.txt is written after it was taken and appears only through
    // Refresh. That notes.txt is listed once shows that Refresh replaces the old entries.
    cDirectoryListing files(root + "\\*.txt");
    dir.WriteFile("more.txt", "m");
    files.Refresh();
    EXPECT_EQ(FileNames(files), (std::vector<std::string>{"more.txt", "notes.txt"}));
}

TEST_F(FilesTree, OpeningIgnoresCaseAndSeesChangesAtOnce)
{
    {
        // The inner block ends the stream's life before the file is deleted below.
        cFileStream file("DATA\\Sub\\FILE.txt", 3, 2, 2);
        ASSERT_TRUE(file.IsOpen());
        char text[5];
        EXPECT_EQ(file.Read(text, 5), 5u);
        EXPECT_EQ(std::string(text, 5), "hello");
    }
    // Delete, then create with another case, then move: each is seen at once.
    DeleteFileAt("data\\sub\\file.TXT");
    EXPECT_FALSE(dir.Exists("Data/Sub/file.txt"));
    // The very path that opened a moment ago must now fail, so a remembered name lookup would be
    // caught here.
    EXPECT_FALSE(cFileStream("DATA\\Sub\\FILE.txt", 3, 2, 2).IsOpen());
    dir.WriteFile("Data/Sub/File.TXT", "again");
    EXPECT_TRUE(cFileStream("data\\sub\\file.txt", 3, 2, 2).IsOpen());
    // The folder part is matched to the existing Data, while the new last name is taken as
    // written.
    EXPECT_TRUE(MoveFileAt("data\\sub\\file.txt", "DATA\\moved.bin"));
    EXPECT_TRUE(dir.Exists("Data/moved.bin"));
    EXPECT_FALSE(cFileStream("data\\sub\\file.txt", 3, 2, 2).IsOpen());
    EXPECT_TRUE(cFileStream("data\\MOVED.BIN", 3, 2, 2).IsOpen());
    // A new file in a folder found by case lands in that folder.
    {
        cFileStream created("DATA\\SUB\\new.txt", 0, 6, 2);
        EXPECT_TRUE(created.IsOpen());
    }
    EXPECT_TRUE(dir.Exists("Data/Sub/new.txt"));
}

TEST(FilesPath, Splits)
{
    struct Case {
        const char* path;
        const char *extension, *directory, *name, *directoryAndName;
    };
    // Only the backslash separates folders, so a/b stays one name. The extension is lowered and is
    // looked for in the last part alone, which leaves dir.d\file without one. The joined form puts
    // a backslash between directory and name even when the directory is empty: name becomes \name,
    // and .profile, which is all extension, leaves a single backslash.
    const Case cases[] = {
        {"a\\b.c\\File.PNG", "png", "a\\b.c", "File", "a\\b.c\\File"},
        {"folder\\sub\\Pic.JPG", "jpg", "folder\\sub", "Pic", "folder\\sub\\Pic"},
        {"name", "", "", "name", "\\name"},
        {"dir.d\\file", "", "dir.d", "file", "dir.d\\file"},
        {".profile", "profile", "", "", "\\"},
        {"a/b.txt", "txt", "", "a/b", "\\a/b"},
    };
    for (const Case& c : cases) {
        cPath p(c.path);
        EXPECT_EQ(p.m_fullPath, c.path);
        EXPECT_EQ(p.m_extension, c.extension) << c.path;
        EXPECT_EQ(p.m_directory, c.directory) << c.path;
        EXPECT_EQ(p.m_name, c.name) << c.path;
        EXPECT_EQ(p.m_directoryAndName, c.directoryAndName) << c.path;
    }
}

TEST(FilesOpen, CreationModes)
{
    cTempDir dir;
    const std::string path = dir.EnginePath() + "\\f.bin";
    // The stream lives only for the call, so each check sees the file as the previous one left it.
    // The steps below therefore depend on their order. A stream that failed to open reports size
    // 0.
    auto sizeAfter = [&](int mode) {
        cFileStream s(path, mode, 6, 2);
        return std::make_pair(s.IsOpen(), s.GetSize());
    };
    EXPECT_EQ(sizeAfter(3), std::make_pair(false, 0u)); // open existing: missing fails
    EXPECT_EQ(sizeAfter(2), std::make_pair(true, 0u));  // open always: created
    dir.WriteFile("f.bin", "abcd");
    EXPECT_EQ(sizeAfter(2), std::make_pair(true, 4u)); // content kept
    EXPECT_EQ(sizeAfter(3), std::make_pair(true, 4u));
    EXPECT_EQ(sizeAfter(7), std::make_pair(true, 4u)); // any other value: open existing
    EXPECT_EQ(sizeAfter(1), std::make_pair(false, 0u)); // create new: exists, fails
    EXPECT_EQ(sizeAfter(0), std::make_pair(true, 0u)); // create always: truncated
    // Mode 1 succeeds only if the file is absent, so the one truncated above has to go first.
    DeleteFileAt(path);
    EXPECT_EQ(sizeAfter(1), std::make_pair(true, 0u));

    cFileStream s(path, 2, 6, 2);
    s.Write("123456", 6);
    // Cuts the six written bytes to two. Seeking by 0 with origin 2 counts from the end and so
    // returns 2, the new length.
    s.SetSize(2);
    EXPECT_EQ(s.GetSize(), 2u);
    EXPECT_EQ(s.Seek(0, 2), 2u);
}

TEST(FilesFolders, CreateTreeCurrentDirStackAndMoves)
{
    cTempDir dir;
    const std::string root = dir.EnginePath();
    EXPECT_TRUE(CreateDirectoryTree(root + "\\a\\b\\c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/a/b/c"));
    EXPECT_TRUE(CreateDirectoryTree(root + "\\A\\B")); // exists, by case
    EXPECT_TRUE(CreateDirectoryTree(""));
    dir.WriteFile("plain", "x");
    // The path runs through plain, which is a file, so no folder can be made beneath it.
    EXPECT_FALSE(CreateDirectoryTree(root + "\\plain\\below"));

    const std::string before = GetCurrentDir();
    EXPECT_EQ(before.find('/'), std::string::npos);
    PopCurrentDir(); // empty stack: nothing
    EXPECT_EQ(GetCurrentDir(), before);
    PushCurrentDir(root + "\\a");
    EXPECT_EQ(GetCurrentDir(), root + "\\a");
    // A relative folder is taken from the current one, which is now a; the two pops below undo the
    // two pushes in reverse order.
    PushCurrentDir("b");
    EXPECT_EQ(GetCurrentDir(), root + "\\a\\b");
    PopCurrentDir();
    PopCurrentDir();
    EXPECT_EQ(GetCurrentDir(), before);
    // A change to a folder that does not exist leaves the current one as it was.
    SetCurrentDir(root + "\\missing");
    EXPECT_EQ(GetCurrentDir(), before);

    // A move replaces the target whole.
    dir.WriteFile("temp_file", "new");
    dir.WriteFile("target", "old");
    EXPECT_TRUE(MoveFileAt(root + "\\temp_file", root + "\\target"));
    EXPECT_EQ(dir.ReadFile("target"), "new");
    EXPECT_FALSE(dir.Exists("temp_file"));
    // The source is gone after the first move. This second try must fail without touching the
    // target.
    EXPECT_FALSE(MoveFileAt(root + "\\temp_file", root + "\\target"));
    EXPECT_EQ(dir.ReadFile("target"), "new");
}

TEST(FilesFolders, ProfileFolderIsCreatedAndUsesBackslashes)
{
    cTempDir dir;
    std::string folder;
    {
        // The variable is set only inside this block. Neither one nor two exists yet, so both
        // levels have to be created.
        cScopedEnvironment home("XDG_DATA_HOME", (dir.Path() + "/one/two").c_str());
        folder = GetProfileFolder();
    }
    EXPECT_EQ(folder, dir.EnginePath() + "\\one\\two");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/one/two"));
    EXPECT_EQ(GetModuleDir().find('/'), std::string::npos);
}

TEST(FilesShell, OnlyWebAndMailLinksAreOpened)
{
    struct Case {
        const char* text;
        bool allowed;
    };
    const Case cases[] = {
        {"http://example.com/page", true},
        {"HTTPS://example.com/?a=1&b=2;rm -rf", true}, // one argument: the shell never sees it
        {"mailto:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"https://x\n--help", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsShellOpenAllowed(c.text), c.allowed) << c.text;
    // Only refused links are passed to OpenInShell, as an allowed one could start a program on the
    // machine running the tests.
    EXPECT_FALSE(OpenInShell("file:///etc/passwd"));
    EXPECT_FALSE(OpenInShell(" javascript:x\r\n"));
}
