/*
 * Serves the engine's file, folder and process needs with POSIX calls, for callers that write
 * paths with backslashes and in any letter case. ToSystemPath turns such a path into one for the
 * system and FromSystemPath turns results back; when a spelling is not on disk, the first asks a
 * shared per-folder cache of folded names. After an entry is created, moved or deleted here, its
 * parent folder is dropped from that cache. Programs start through StartProcess, whose built-in
 * starter hands each one to a single background thread that collects exit statuses, so exit
 * handlers run on that thread and not on the caller's.
 */
#include "engine/core/files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/singletone_base.h"
#include "engine/core/text_convert.h"

extern char** environ;

namespace {

// ---- case-insensitive resolution ---------------------------------------------------------

std::string FoldName(const std::string& systemName)
{
    // Lowering works on wide text because a letter outside ASCII takes several bytes in UTF-8 and
    // cannot be lowered byte by byte.
    return WideToSystemUtf8(ToLowerWide(SystemUtf8ToWide(systemName)));
}

bool Exists(const std::string& systemPath)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts: it
    // occupies the name.
    return ::lstat(systemPath.c_str(), &st) == 0;
}

// Folded name -> names on disk, per folder. A hit is checked against the disk and a
// miss rescans, so creates, deletes and moves are seen at once.
class cCaseCache {
public:
    // The entry of `folder` whose folded name equals the folded `name`, or empty.
    std::string Find(const std::string& folder, const std::string& name)
    {
        // The lock is held through the disk scan as well, so no other thread sees a half-filled
        // map. The result is a copy and stays good after the lock is released.
        std::lock_guard lock(m_mutex);
        const std::string key = FoldName(name);
        const std::string absolute = Absolute(folder);
        auto it = m_folders.find(absolute);
        if (it != m_folders.end()) {
            auto hit = it->second.find(key);
            // If "Data" was cached for "data" and has since been renamed to "DATA", this check
            // fails and the rescan below finds the new name.
            if (hit != it->second.end() && Exists(Join(folder, hit->second)))
                return hit->second;
        }
        // A folder seen for the first time gets an empty map here. One that cannot be opened keeps
        // it empty, so the next lookup simply scans again.
        auto& entries = m_folders[absolute];
        Scan(folder, entries);
        auto hit = entries.find(key);
        return hit != entries.end() ? hit->second : std::string();
    }

    // Needed even though hits are checked: with "readme" cached, a newly created "README" should
    // win by sort order, but "readme" still exists and would go on being returned until a rescan.
    void Forget(const std::string& folder)
    {
        std::lock_guard lock(m_mutex);
        m_folders.erase(Absolute(folder));
    }

    static std::string Join(const std::string& folder, const std::string& name)
    {
        // An empty folder stands for the current one, so the name stays relative. A folder ending
        // in a slash, such as the root, gets no second one.
        if (folder.empty())
            return name;
        if (folder.back() == '/')
            return folder + name;
        return folder + "/" + name;
    }

private:
    // Relative folders are keyed by where they lie, since the current folder moves.
    static std::string Absolute(const std::string& folder)
    {
        // With "/a" as current folder, "data" is keyed as "/a/data"; after a change to "/b" it is
        // keyed as "/b/data", so the two never share a map.
        if (!folder.empty() && folder[0] == '/')
            return folder;
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer) == nullptr)
            return folder;
        return Join(buffer, folder);
    }

    static void Scan(const std::string& folder, std::unordered_map<std::string, std::string>& entries)
    {
        entries.clear();
        // Join's convention again: empty means the current folder, which opendir has to be given
        // as ".".
        DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
        if (dir == nullptr)
            return;
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        // Of several names differing only in case, the byte-wise smallest wins, whatever readdir's order.
        std::sort(names.begin(), names.end());
        // emplace keeps the first name stored under a key, which is how the sort decides: "README"
        // sorts before "readme", so it is the one kept for "readme".
        for (auto& name : names)
            entries.emplace(FoldName(name), name);
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> m_folders;
};

cCaseCache& CaseCache()
{
    // Allocated once and never deleted, so it is still usable by code that runs while static
    // objects are being destroyed.
    static cCaseCache* cache = new cCaseCache();
    return *cache;
}

std::string ParentOf(const std::string& systemPath)
{
    // "/a/b" gives "/a", "/a" gives "/", and a bare "b" gives an empty string, which the cache
    // reads as the current folder.
    const size_t slash = systemPath.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return systemPath.substr(0, slash);
}

void ForgetParent(const std::string& systemPath)
{
    CaseCache().Forget(ParentOf(systemPath));
}

bool IsDirectory(const std::string& systemPath)
{
    struct stat st;
    // stat follows links, unlike the lstat in Exists, so a link to a folder counts as a folder and
    // a dangling link does not.
    return ::stat(systemPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- wildcard masks -----------------------------------------------------------------------

bool HasWildcard(const std::string& pattern)
{
    return pattern.find_first_of("*?") != std::string::npos;
}

bool MatchWildcard(const std::wstring& pattern, size_t p, const std::wstring& name, size_t n)
{
    // Iterative with one backtrack point: linear for any number of stars.
    size_t starP = std::wstring::npos, starN = 0;
    // starP is the last star seen and starN the place in the name where the text after it is being
    // tried. On a mismatch the star swallows one more character and matching restarts behind it.
    // For "a*c" and "abcc", the star first takes nothing, then "b"; "c" matches but a character is
    // left over, so it takes "bc" and the last "c" completes the match.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::wstring::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match nothing at all, so "save*" accepts "save". Any other leftover pattern
    // character means the name was too short.
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

bool MatchMask(const std::string& pattern, const std::string& systemName)
{
    // "*.*" means every name, as on Windows; the general matcher would demand a dot and leave out
    // names such as "readme".
    if (pattern == "*.*" || pattern == "*")
        return true;
    const std::wstring p = ToLowerWide(SystemUtf8ToWide(pattern));
    const std::wstring n = ToLowerWide(SystemUtf8ToWide(systemName));
    return MatchWildcard(p, 0, n, 0);
}

std::vector<std::string> g_dirStack;
std::string g_currentDir;

} // namespace

std::string FromSystemPath(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::string ToSystemPath(const std::string& path)
{
    std::string raw = path;
    std::replace(raw.begin(), raw.end(), '\\', '/');
    // The exact spelling wins without touching the cache, which also keeps the common case cheap.
    if (raw.empty() || Exists(raw))
        return raw;

    // Resolve component by component, keeping what exists and matching the rest by case.
    std::string resolved;
    size_t pos = 0;
    if (raw[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    // Once one component has no match, nothing below it can exist, so the rest is appended as
    // written. This is what makes paths of new files work: with "data/save" on disk,
    // "Data\Save\New.txt" becomes "data/save/New.txt".
    bool missing = false;
    while (pos <= raw.size()) {
        size_t next = raw.find('/', pos);
        if (next == std::string::npos)
            next = raw.size();
        std::string component = raw.substr(pos, next - pos);
        pos = next + 1;
        // Doubled slashes leave empty components, which are skipped: "a//b" becomes "a/b". An
        // empty one at the end comes from a trailing slash and ends the loop.
        if (component.empty()) {
            if (next == raw.size())
                break;
            continue;
        }
        std::string candidate = cCaseCache::Join(resolved, component);
        // "." and ".." are never looked up by case, since the cache leaves them out of its maps.
        if (!missing && component != "." && component != ".." && !Exists(candidate)) {
            const std::string match = CaseCache().Find(resolved, component);
            if (!match.empty())
                candidate = cCaseCache::Join(resolved, match);
            else
                missing = true;
        }
        resolved = candidate;
        if (next == raw.size())
            break;
    }
    // The loop drops a trailing slash, so it is put back here: "DATA/" resolves to "data/", not
    // "data".
    if (raw.back() == '/' && (resolved.empty() || resolved.back() != '/'))
        resolved.push_back('/');
    return resolved;
}

// ---- cWin32File -----------------------------------------------------------------------------

cWin32File::cWin32File(const std::string& path, int creationMode, int access, int share)
{
    (void)share;
    // Bit 2 of access asks for reading and bit 4 for writing, so 6 asks for both; with neither,
    // the file is opened for reading. O_CLOEXEC keeps the descriptor from being inherited by
    // programs that StartProcess launches.
    int flags = O_CLOEXEC;
    const bool read = (access & 2) != 0;
    const bool write = (access & 4) != 0;
    if (read && write)
        flags |= O_RDWR;
    else if (write)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    // Mode 0 creates the file or empties an existing one, 1 fails if it already exists, 2 opens or
    // creates it, and other values open only what is there.
    switch (creationMode) {
    case 0: flags |= O_CREAT | O_TRUNC; break;
    case 1: flags |= O_CREAT | O_EXCL; break;
    case 2: flags |= O_CREAT; break;
    default: break;
    }
    const std::string systemPath = ToSystemPath(path);
    m_handle = ::open(systemPath.c_str(), flags, 0644);
    // The system lets a folder be opened for reading, so that case is turned into a failed open
    // here. errno is set last because the calls before it may change it.
    if (m_handle >= 0 && IsDirectory(systemPath)) {
        ::close(m_handle);
        m_handle = -1;
        errno = EISDIR;
    }
    if (m_handle < 0) {
        // The caller may still want the reason: the log line must not change it.
        const int error = errno;
        ENGINE_LOG(LOG_ERROR, "Could not open file: %s (%s)", path.c_str(), std::strerror(error));
        errno = error;
        return;
    }
    // Modes 0 and 2 may only have opened an existing file; forgetting the folder then costs no
    // more than a rescan.
    if (flags & O_CREAT)
        ForgetParent(systemPath);
}

cWin32File::~cWin32File()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

bool cWin32File::Read(void* buffer, uint32_t n, uint32_t& count)
{
    m_endOfFile = false;
    count = 0;
    if (m_handle < 0)
        return false;
    auto* out = static_cast<char*>(buffer);
    // A single read may deliver less than asked, so the loop goes on until n bytes are in, the
    // file ends or an error occurs. Near the end the call still returns true, with a smaller
    // count; after an error, count holds what arrived before it.
    while (count < n) {
        const ssize_t got = ::read(m_handle, out + count, n - count);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        count += static_cast<uint32_t>(got);
    }
    // The flag is raised by a read that gets nothing, not by one that comes up short. Reading a
    // 10-byte file in blocks of 8 gives 8, then 2 with the flag still clear, then 0 with it set.
    if (count == 0)
        m_endOfFile = true;
    return true;
}

bool cWin32File::Write(const void* buffer, uint32_t n, uint32_t& count)
{
    m_endOfFile = false;
    count = 0;
    if (m_handle < 0)
        return false;
    const auto* in = static_cast<const char*>(buffer);
    // write may take only part of the data, so the rest is offered again. On failure, count tells
    // how much was already written.
    while (count < n) {
        const ssize_t put = ::write(m_handle, in + count, n - count);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        count += static_cast<uint32_t>(put);
    }
    return true;
}

uint32_t cWin32File::Seek(int32_t offset, int origin)
{
    m_endOfFile = false;
    if (m_handle < 0)
        return 0;
    // Origin 1 counts from the current position and 2 from the end; other values count from the
    // start.
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    const off_t at = ::lseek(m_handle, offset, whence);
    // A refused seek, such as one to before the start, leaves the position alone, so the caller is
    // told where the file still stands.
    if (at < 0)
        return static_cast<uint32_t>(::lseek(m_handle, 0, SEEK_CUR));
    return static_cast<uint32_t>(at);
}

bool cWin32File::SetSize(uint32_t n)
{
    m_endOfFile = false;
    if (m_handle < 0)
        return false;
    // ftruncate does not move the file position, so it is set to the new end first. It stays moved
    // even if the resize then fails.
    if (::lseek(m_handle, n, SEEK_SET) < 0)
        return false;
    return ::ftruncate(m_handle, n) == 0;
}

bool cWin32File::Flush()
{
    return m_handle >= 0 && ::fsync(m_handle) == 0;
}

uint32_t cWin32File::GetSize() const
{
    if (m_handle < 0)
        return 0;
    struct stat st;
    if (::fstat(m_handle, &st) != 0)
        return 0;
    return static_cast<uint32_t>(st.st_size);
}

// ---- cFile -----------------------------------------------------------------------------------

cFile::cFile(const std::string& path, int creationMode, int access, int share)
{
    // Only a file that opened is kept, so an empty m_file means "not open" and is the single test
    // the methods below need.
    auto* file = new cWin32File(path, creationMode, access, share);
    if (file->IsValid())
        m_file.Reset(file);
    else
        delete file;
}

uint32_t cFile::GetSize() const { return m_file ? m_file->GetSize() : 0; }
uint32_t cFile::Seek(int32_t offset, int origin) { return m_file ? m_file->Seek(offset, origin) : 0; }
bool cFile::SetSize(uint32_t n) { return m_file && m_file->SetSize(n); }
// Without an open file this reports the end, so a loop that reads until the end stops.
bool cFile::IsEOF() const { return !m_file || m_file->IsEOF(); }
bool cFile::Flush() { return m_file && m_file->Flush(); }

bool cFile::Read(void* buffer, uint32_t n, uint32_t& count)
{
    // Cleared here too, because without an open file the inner call, which would clear it, is
    // never made.
    count = 0;
    return m_file && m_file->Read(buffer, n, count);
}

bool cFile::Write(const void* buffer, uint32_t n, uint32_t& count)
{
    count = 0;
    return m_file && m_file->Write(buffer, n, count);
}

// ---- cPath -----------------------------------------------------------------------------------

cPath::cPath(const std::string& path)
{
    m_fullPath = path;
    std::string rest = path;
    // For "data\v1.2\Town.BMP" the directory is "data\v1.2", the name "Town" and the extension
    // "bmp". Cutting the folder off before looking for the dot keeps the one in "v1.2" from being
    // taken for the extension's. Only backslashes separate here, so callers pass engine paths.
    const size_t slash = rest.find_last_of('\\');
    if (slash != std::string::npos) {
        m_directory = rest.substr(0, slash);
        rest = rest.substr(slash + 1);
    }
    const size_t dot = rest.find_last_of('.');
    if (dot != std::string::npos) {
        m_extension = ToLower(rest.substr(dot + 1));
        rest = rest.substr(0, dot);
    }
    m_name = rest;
    m_directoryAndName = m_directory + "\\" + m_name;
}

// ---- cDirectoryListing -----------------------------------------------------------------------

bool EntryExists(const std::string& path)
{
    // Folders count as well as files, and a mask with wildcards is true as soon as one entry
    // matches.
    return !cDirectoryListing(path).IsEmpty();
}

cDirectoryListing::cDirectoryListing(const std::string& mask)
    : m_mask(mask)
{
    Refresh();
}

void cDirectoryListing::Refresh()
{
    m_folders.clear();
    m_files.clear();
    // A mask ending in a separator names no entry, so the listing stays empty instead of showing
    // the folder's contents.
    if (m_mask.empty() || m_mask.back() == '\\' || m_mask.back() == '/')
        return;
    std::string raw = m_mask;
    std::replace(raw.begin(), raw.end(), '/', '\\');
    const size_t slash = raw.find_last_of('\\');
    // A mask directly below the root keeps the root as its folder.
    const std::string folder = slash == std::string::npos ? std::string()
                               : slash == 0               ? raw.substr(0, 1)
                                                          : raw.substr(0, slash);
    const std::string pattern = slash == std::string::npos ? raw : raw.substr(slash + 1);
    const std::string systemFolder = folder.empty() ? std::string() : ToSystemPath(folder);
    if (!systemFolder.empty() && !IsDirectory(systemFolder))
        return;

    std::vector<std::string> names;
    // A plain name is looked up directly, without reading the whole folder. The exact spelling is
    // preferred; otherwise the listing carries the name as it is on disk, not as the caller wrote
    // it.
    if (!HasWildcard(pattern)) {
        if (pattern == "." || pattern == "..")
            return;
        const std::string candidate = cCaseCache::Join(systemFolder, pattern);
        if (Exists(candidate))
            names.push_back(pattern);
        else {
            const std::string match = CaseCache().Find(systemFolder, pattern);
            if (!match.empty())
                names.push_back(match);
        }
    } else {
        DIR* dir = ::opendir(systemFolder.empty() ? "." : systemFolder.c_str());
        if (dir == nullptr)
            return;
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (MatchMask(pattern, entry->d_name))
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        // Sorted without regard to case, with ties broken by bytes, so the result does not depend
        // on readdir's order: "b", "a", "A" come out as "A", "a", "b".
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            const std::string fa = FoldName(a), fb = FoldName(b);
            return fa != fb ? fa < fb : a < b;
        });
    }
    for (const std::string& name : names) {
        const std::string engineName = FromSystemPath(name);
        // Whatever is not a folder is listed as a file, including a link whose target is gone.
        if (IsDirectory(cCaseCache::Join(systemFolder, name)))
            m_folders.push_back(engineName);
        else
            m_files.emplace_back(engineName);
    }
}

// ---- folders ---------------------------------------------------------------------------------

std::string GetCurrentDir()
{
    char buffer[4096];
    // When the current folder cannot be read, the result is an empty string.
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        buffer[0] = 0;
    g_currentDir = FromSystemPath(buffer);
    return g_currentDir;
}

void SetCurrentDir(const std::string& path)
{
    // The current folder belongs to the whole process, so this changes what relative paths mean on
    // every thread.
    const std::string systemPath = ToSystemPath(path);
    if (::chdir(systemPath.c_str()) != 0) {
        // A missing folder leaves the current one in place, as the callers expect.
    }
}

void PushCurrentDir(const std::string& path)
{
    // The old folder is saved even if the change then fails, so each push can be matched by
    // exactly one pop.
    g_dirStack.push_back(GetCurrentDir());
    SetCurrentDir(path);
}

void PopCurrentDir()
{
    if (g_dirStack.empty())
        return;
    SetCurrentDir(g_dirStack.back());
    g_dirStack.pop_back();
}

void DeleteFileAt(const std::string& path)
{
    const std::string systemPath = ToSystemPath(path);
    // unlink does not remove folders on Linux, so this deletes files and links only. A failure is
    // not reported, and the cache is then left as it was.
    if (::unlink(systemPath.c_str()) == 0)
        ForgetParent(systemPath);
}

static bool CopyFileContents(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Zero is the normal end of the source; a negative value is a read error and makes the
            // copy fail.
            ok = got == 0;
            break;
        }
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    // The calls stand before "&& ok" so that they run even after a failed copy; in the other order
    // the descriptor would stay open. Their own failures count too, since delayed write errors may
    // only show up here.
    ok = (::fsync(out) == 0) && ok;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    return ok;
}

bool MoveFileAt(const std::string& from, const std::string& to)
{
    const std::string source = ToSystemPath(from);
    const std::string target = ToSystemPath(to);
    // rename replaces an existing target in one step, so other programs see either the old file or
    // the new one.
    if (::rename(source.c_str(), target.c_str()) == 0) {
        ForgetParent(source);
        ForgetParent(target);
        return true;
    }
    // EXDEV means source and target lie on different file systems, the one failure that copying
    // can get round. Others go back to the caller with errno intact.
    if (errno != EXDEV)
        return false;
    // Across file systems: the source goes only once the copy is whole.
    if (!CopyFileContents(source, target)) {
        // A failed copy may already have created the target, so its folder is forgotten in this
        // case as well.
        ForgetParent(target);
        return false;
    }
    ::unlink(source.c_str());
    ForgetParent(source);
    ForgetParent(target);
    return true;
}

bool LinkFileAt(const std::string& from, const std::string& to)
{
    const std::string target = ToSystemPath(to);
    // This makes a hard link: a second name for the same data. It fails if the target exists or
    // lies on another file system, so it never overwrites anything.
    if (::link(ToSystemPath(from).c_str(), target.c_str()) != 0)
        return false;
    ForgetParent(target);
    return true;
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    // Device and inode together identify a file, so two spellings, a hard link or a symbolic link
    // to it all compare equal. If either path cannot be examined, the answer is false.
    return ::stat(ToSystemPath(a).c_str(), &first) == 0 && ::stat(ToSystemPath(b).c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool CreateDirectoryTree(const std::string& path)
{
    if (path.empty())
        return true;
    cDirectoryListing self(path);
    if (!self.m_folders.empty())
        return true;
    // Missing parents are made first, by recursion. With only "a" present, "a\b\c" first calls
    // itself for "a\b", finds "a" there and creates "b", then returns to create "c".
    cPath split(path);
    if (!split.m_directory.empty()) {
        cDirectoryListing parent(split.m_directory);
        // The parent's failure is the reason: the folder's own step would only say it is missing.
        if (parent.m_folders.empty() && !CreateDirectoryTree(split.m_directory))
            return false;
    }
    const std::string systemPath = ToSystemPath(path);
    if (::mkdir(systemPath.c_str(), 0755) == 0) {
        ForgetParent(systemPath);
        return true;
    }
    // Saved at once, because the check that follows makes a system call of its own and may
    // overwrite errno.
    const int error = errno;
    // mkdir also fails when the folder has appeared in the meantime, for instance made by another
    // program; the goal is met, so that is success.
    if (IsDirectory(systemPath))
        return true;
    // Something else holds the name: the folders below it cannot be made.
    errno = error == EEXIST ? ENOTDIR : error;
    return false;
}

std::string GetModuleDir()
{
    char buffer[4096];
    // readlink writes no terminating zero, so one byte is kept free for the one added below. On
    // failure the current folder stands in for the program's.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return GetCurrentDir();
    buffer[n] = 0;
    return FromSystemPath(ParentOf(buffer));
}

std::string GetProfileFolder()
{
    std::string folder;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as it would make the profile move with the current
    // folder. The fallback is ".local/share" under HOME, or under "/tmp" when HOME is unset or
    // empty.
    if (xdg != nullptr && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr && home[0] != 0 ? home : "/tmp") + "/.local/share";
    }
    // Trailing slashes go, but a lone "/" is kept: "/home/u/data//" becomes "/home/u/data".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string engineFolder = FromSystemPath(folder);
    // The result is not checked: the path is returned even if the folder could not be made, and
    // callers meet the error when they use it.
    CreateDirectoryTree(engineFolder);
    return engineFolder;
}

bool IsShellOpenAllowed(const std::string& text)
{
    const std::string lower = ToLower(text);
    for (const char* scheme : {"http://", "https://", "mailto:"}) {
        const size_t n = std::strlen(scheme);
        if (lower.size() > n && lower.compare(0, n, scheme) == 0)
            return text.find_first_of("\r\n") == std::string::npos;
    }
    return false;
}

namespace {

int ExitStatusOf(int waitStatus)
{
    // Follows the shell's convention: an exit code is passed on as it is, and a program ended by
    // signal 9 gives 128 + 9 = 137.
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Awaits the ends of started programs on one thread, polling, and runs their exit handlers
// there. Destroyed with the other services (after the log, which the handlers may write to, was
// made): it then gives up on programs still running, which go on as orphans.
class cProcessWaiter : public cSingleton<cProcessWaiter> {
public:
    // The thread starts in the constructor's body, when the mutex, the condition variable and the
    // list that Loop uses are already built.
    cProcessWaiter() { m_thread = std::thread([this] { Loop(); }); }
    ~cProcessWaiter() override
    {
        {
            // Set under the mutex, so Loop cannot test the flag, miss the change and then sleep
            // through the notification. The join afterwards also waits for a handler that is still
            // running.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void Await(pid_t pid, const tProcessExitHandler& onExit)
    {
        {
            std::lock_guard lock(m_mutex);
            m_waiting.push_back({pid, onExit});
        }
        m_wake.notify_all();
    }

private:
    struct cChild {
        pid_t pid;
        tProcessExitHandler onExit;
    };

    void Loop()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            // With nothing to watch, the thread sleeps until Await or the destructor wakes it. The
            // loop tests everything again afterwards, so a spurious wake-up does no harm.
            if (m_waiting.empty()) {
                m_wake.wait(lock);
                continue;
            }
            std::vector<std::pair<tProcessExitHandler, int>> ended;
            for (auto it = m_waiting.begin(); it != m_waiting.end();) {
                int waitStatus = 0;
                // Asks about one program at a time and returns at once. Waiting for any child
                // instead would also take the statuses of children started elsewhere in the
                // process.
                const pid_t result = ::waitpid(it->pid, &waitStatus, WNOHANG);
                if (result == 0 || (result < 0 && errno == EINTR)) {
                    ++it;
                    continue;
                }
                // -1: reaped by someone else, the status is lost.
                ended.emplace_back(std::move(it->onExit), result == it->pid ? ExitStatusOf(waitStatus) : -1);
                // erase returns the next element, so the iterator is not advanced on this path.
                it = m_waiting.erase(it);
            }
            // Handlers run without the lock, so they may start another program: Await takes the
            // same mutex and would otherwise deadlock. That is also why ended programs are
            // collected in a separate list first.
            lock.unlock();
            for (auto& [onExit, status] : ended)
                if (onExit)
                    onExit(status);
            lock.lock();
            // The end of a program does not signal the condition variable, so the list is polled
            // every 20 ms while it holds something. A new entry or the stop request cuts the wait
            // short.
            if (!m_waiting.empty() && !m_stop)
                m_wake.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<cChild> m_waiting;
    bool m_stop = false;
    std::thread m_thread;
};

int SpawnProcess(const std::vector<std::string>& argv, const tProcessExitHandler& onExit)
{
    if (argv.empty() || argv[0].empty())
        return EINVAL;
    // posix_spawnp wants writable strings, hence the copy. It is not resized after this, so the
    // pointers taken from it stay valid until the call.
    std::vector<std::string> arguments = argv;
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for the program and passes on this process's environment. The error number is
    // the return value itself; errno is not used.
    const int error = ::posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ);
    if (error != 0)
        return error;
    // Registered even when there is no handler: someone has to collect the exit status, or the
    // ended program would remain as a zombie.
    cProcessWaiter::GetInstance()->Await(pid, onExit);
    return 0;
}

tProcessStarter g_processStarter;

} // namespace

void SetProcessStarter(tProcessStarter starter)
{
    g_processStarter = std::move(starter);
}

int StartProcess(const std::vector<std::string>& argv, const tProcessExitHandler& onExit)
{
    // An installed starter takes over completely, including the duty to call onExit; setting an
    // empty one brings SpawnProcess back. Zero means the program was started, other values are
    // error numbers.
    return g_processStarter ? g_processStarter(argv, onExit) : SpawnProcess(argv, onExit);
}

bool OpenInShell(const std::string& page)
{
    // Texts read from files (the beta page) may end in a line break.
    std::string text = page;
    // Trimming has to come before the check, which refuses text that holds a line break.
    TrimString(text);
    if (!IsShellOpenAllowed(text)) {
        ENGINE_LOG(LOG_WARNING, "Refused to open \"%s\": only http, https and mailto links are opened", text.c_str());
        return false;
    }
    // The text is one argument of the opener; no shell ever sees it.
    if (StartProcess({"xdg-open", text}) != 0) {
        ENGINE_LOG(LOG_WARNING, "Could not start xdg-open for \"%s\"", text.c_str());
        return false;
    }
    // True says that the opener was started, not that it managed to show the page.
    return true;
}

std::string FileUriFromSystemPath(const std::string& systemPath)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : systemPath) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (unreserved) {
            uri += c;
            continue;
        }
        uri += '%';
        uri += kHex[byte >> 4];
        uri += kHex[byte & 0xF];
    }
    return uri;
}

namespace {

bool IsGnomeDesktop()
{
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktops == nullptr)
        return false;
    // A colon-separated list, most specific first ("ubuntu:GNOME").
    const std::string list = desktops;
    size_t start = 0;
    while (start <= list.size()) {
        // find gives npos for the last item, which min turns into the end of the list. In
        // "ubuntu:GNOME" the first item is 0 to 6 and the second 7 to 12, which matches. Whole
        // items are compared, so "GNOME-Classic" alone does not count.
        const size_t end = std::min(list.find(':', start), list.size());
        if (list.compare(start, end - start, "GNOME") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Receives both a program's exit status, on the waiter's thread, and the error number of a failed
// start, on the caller's.
void ReportWallpaperStatus(int status)
{
    if (status != 0)
        ENGINE_LOG(LOG_INFO, "Set wallpaper failed with error %d", status);
}

} // namespace

void SetDesktopWallpaper(const std::string& path)
{
    std::error_code error;
    // A file URI needs a full path, and the desktop reads it later without knowing this process's
    // current folder. If the path cannot be made absolute, it is used as resolved.
    std::filesystem::path absolute = std::filesystem::absolute(ToSystemPath(path), error);
    const std::string systemPath = error ? ToSystemPath(path) : absolute.string();
    if (!IsGnomeDesktop()) {
        ENGINE_LOG(LOG_INFO, "Setting the desktop wallpaper is not supported on this desktop; the picture is %s",
                   systemPath.c_str());
        return;
    }
    // Values in gsettings' own text form: quoted strings. The URI holds no quote to escape.
    const std::string uri = "'" + FileUriFromSystemPath(systemPath) + "'";
    const char* kSchema = "org.gnome.desktop.background";
    const std::vector<std::vector<std::string>> commands = {
        {"gsettings", "set", kSchema, "picture-options", "'stretched'"},
        {"gsettings", "set", kSchema, "picture-uri", uri},
        {"gsettings", "set", kSchema, "picture-uri-dark", uri},
    };
    // The commands are started one after another without waiting for each to end, and a failure is
    // only logged, so one rejected key does not keep the others from being set.
    for (const std::vector<std::string>& command : commands) {
        const int started = StartProcess(command, &ReportWallpaperStatus);
        if (started != 0)
            ReportWallpaperStatus(started);
    }
}
