#pragma once
// The engine's whole contact with the file system. Paths are narrow UTF-8 with `\`
// separators, relative to the current folder (the data root); each component is
// resolved without regard to case, as on the file systems the data was made on.
// Every path this layer returns uses `\`.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/shared_ref.h"

// Creation modes: 0 create or truncate, 1 create new (fail when present),
// 2 open or create, 3 (and any other) open existing.
// Access bits: 2 read, 4 write. Share bits are accepted and not enforced.
class cWin32File {
public:
    // On failure logs "Could not open file: %s error: %x" and stays invalid.
    cWin32File(const std::string& path, int creationMode, int access, int share);
    virtual ~cWin32File();
    cWin32File(const cWin32File&) = delete;
    cWin32File& operator=(const cWin32File&) = delete;

    bool IsValid() const { return m_handle >= 0; }
    // False on failure; a read of 0 bytes sets end of file.
    bool Read(void* buffer, uint32_t n, uint32_t& count);
    bool Write(const void* buffer, uint32_t n, uint32_t& count);
    // Origin 0 start, 1 current, 2 end; returns the new position (low 32 bits).
    uint32_t Seek(int32_t offset, int origin);
    bool SetSize(uint32_t n);
    uint32_t GetSize() const;
    bool IsEOF() const { return m_endOfFile; }
    // Puts the written bytes on disk (before a replacing move, so the move never exposes a hole).
    bool Flush();

private:
    int m_handle = -1;
    bool m_endOfFile = false;
};

// A counted reference to an open file; empty when the open failed, and then every
// operation yields 0 or false.
class cFile {
public:
    cFile() = default;
    cFile(const std::string& path, int creationMode, int access, int share);
    virtual ~cFile() = default;

    bool IsOpen() const { return static_cast<bool>(m_file); }
    uint32_t GetSize() const;
    uint32_t Seek(int32_t offset, int origin);
    bool SetSize(uint32_t n);
    bool Read(void* buffer, uint32_t n, uint32_t& count);
    bool Write(const void* buffer, uint32_t n, uint32_t& count);
    bool IsEOF() const;
    bool Flush();

private:
    cSharedRef<cWin32File> m_file;
};

class cPath {
public:
    cPath() = default;
    explicit cPath(const std::string& path);

    std::string m_fullPath;
    std::string m_extension;        // after the last ".", lower-cased
    std::string m_directory;        // before the last "\"
    std::string m_name;             // without directory and extension
    std::string m_directoryAndName; // directory, "\", name
};

// Lists the entries matching a mask: a folder path, a file name or a wildcard
// pattern ("*" and "?", matched without regard to case; "*.*" matches every name).
// A mask naming one entry exactly lists just that entry. Entries come sorted by name.
class cDirectoryListing {
public:
    explicit cDirectoryListing(const std::string& mask);
    void Refresh();
    bool IsEmpty() const { return m_folders.empty() && m_files.empty(); }

    std::string m_mask;
    std::vector<std::string> m_folders;
    std::vector<cPath> m_files;
};

// True when a file or folder of that exact name exists: lets callers tell an expected absence
// (checked quietly) from a failed open (which the file layer logs).
bool EntryExists(const std::string& path);

std::string GetCurrentDir();
void SetCurrentDir(const std::string& path);
void PushCurrentDir(const std::string& path);
// Does nothing with an empty stack.
void PopCurrentDir();
void DeleteFileAt(const std::string& path);
// Renames (atomic on one file system, replacing the target); across file systems
// copies and deletes the source only when the copy succeeded. False when nothing moved.
bool MoveFileAt(const std::string& from, const std::string& to);
// A second name for the file (a hard link); false, with errno, when the system has none to give
// (the target exists, or the file system keeps no links).
bool LinkFileAt(const std::string& from, const std::string& to);
// True when both names lead to one file (one of them a link of the other).
bool IsSameFile(const std::string& a, const std::string& b);
// Creates the folder and its missing parents; false when it does not exist afterwards, errno
// then holding the reason of the step that failed.
bool CreateDirectoryTree(const std::string& path);
std::string GetModuleDir();
// The per-user data folder ($XDG_DATA_HOME or ~/.local/share), created when missing.
std::string GetProfileFolder();
// Called once with a started program's exit status (its exit code, or 128 + the number of the
// signal that ended it), on a thread of the engine's own.
using tProcessExitHandler = std::function<void(int status)>;
// Starts argv[0], looked up on PATH, with the other entries as its arguments, never through a
// shell. Returns 0 once the program runs, `onExit` (when given) following when it ends; else the
// error number of the failed start, and `onExit` is never called.
using tProcessStarter = std::function<int(const std::vector<std::string>& argv, const tProcessExitHandler& onExit)>;
// Every program the engine starts goes through the installed starter (tests record argv lists
// with one); an empty starter restores the default, posix_spawnp with the ends awaited on one
// thread, which gives up on programs still running when the engine's services are destroyed.
// Main thread.
void SetProcessStarter(tProcessStarter starter);
int StartProcess(const std::vector<std::string>& argv, const tProcessExitHandler& onExit = {});

// Opens a web or mail address with the desktop opener: one argument, no shell,
// only http, https and mailto (surrounding blanks and line breaks are trimmed); anything
// else is logged and ignored. False when refused or when the opener could not be started.
bool OpenInShell(const std::string& text);
bool IsShellOpenAllowed(const std::string& text);
// Makes the picture file (an engine path) the desktop's wallpaper, stretched over the screen:
// under GNOME (XDG_CURRENT_DESKTOP lists it) through gsettings; elsewhere one line says that it
// is not supported. A program that cannot be started or ends with a non-zero status is logged
// ("Set wallpaper failed with error %d"), the latter once it has ended.
void SetDesktopWallpaper(const std::string& path);
// "file://" and the absolute system path with every byte but letters, digits, "-._~" and "/"
// percent-encoded (upper-case hex), so the URI holds no quote, blank or non-ASCII byte.
std::string FileUriFromSystemPath(const std::string& systemPath);

// The system path of an engine path (resolving case); used by code that must hand
// a path to a library.
std::string ToSystemPath(const std::string& path);
// The engine form of a system path (`/` becomes `\`).
std::string FromSystemPath(const std::string& path);
