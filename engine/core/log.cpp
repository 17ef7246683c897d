/*
 * Formats messages and sends them to the log file, stderr and an optional sink. The Message
 * variants go through MessageV, which sets the fields of the message and calls PrintV; Write then
 * builds a file text and a debugger text from the level. MessageV, PrintV, Write and WriteToFile
 * each lock the same mutex, which works because it is recursive. Open chooses and locks a file,
 * writes the header and then the lines kept so far. A fatal message ends the process inside Write.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "engine/core/files.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"

namespace {

// From this many matching files on, locked ones included, an unlocked log is recycled instead of a
// new index being used.
constexpr int kKeptLogs = 5;

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "\\" + name;
}

// True while another open file description holds a lock on the file (a running instance's log).
bool IsLockedByOther(const std::string& path)
{
    const int handle = ::open(ToSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened counts as unlocked.
    if (handle < 0)
        return false;
    bool locked = false;
    // A flock lock belongs to the open file description, so this fresh handle conflicts even with
    // a lock held by this same process. LOCK_NB gives EWOULDBLOCK instead of waiting, and a lock
    // gained here ends with the close.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0)
        locked = errno == EWOULDBLOCK;
    ::close(handle);
    return locked;
}

} // namespace

cLog::cLog() = default;

cLog::~cLog()
{
    std::lock_guard lock(m_mutex);
    // The footer has to precede CloseFile, since WriteToFile drops text once the stream is gone.
    WriteFooter();
    CloseFile();
}

void cLog::CloseFile()
{
    m_fileStream.reset();
    // Closing the handle also releases the lock, after which other instances may rotate this file.
    if (m_lockHandle >= 0) {
        ::close(m_lockHandle);
        m_lockHandle = -1;
    }
}

std::string cLog::FormatDate()
{
    const std::time_t now = std::time(nullptr);
    char buffer[64] = {};
    if (::ctime_r(&now, buffer) == nullptr)
        return std::string();
    std::string date = buffer;
    // ctime_r ends its text with a line feed, which would split the header and footer lines.
    while (!date.empty() && (date.back() == '\n' || date.back() == '\r'))
        date.pop_back();
    return date;
}

void cLog::WriteFooter()
{
    WriteToFile("\n======== " + m_shortName + " Log end: " + FormatDate() + " ========\n");
}

void cLog::Open(bool toFile)
{
    std::lock_guard lock(m_mutex);
    m_toFile = toFile;
    if (toFile) {
        // On a repeated Open this drops our own lock first; otherwise the rotation below would
        // take our previous log for one held by a running instance.
        CloseFile();
        std::string folder;
        GetSettings()->GetValue("log_directory", folder);
        GetSettings()->GetValue("short_name", m_shortName);
        // Without the per-user folder there is nowhere to keep logs: rotating in the current
        // folder would rename and delete files of the data root.
        if (!folder.empty()) {
            m_logFilePath = JoinPath(folder, PickLogFileNameIn(folder, m_shortName));
            // Mode 0 creates or truncates, so a reused name starts empty; access 6 is read (2)
            // plus write (4).
            auto stream = std::make_unique<cFileStream>(m_logFilePath, 0, 6, 2);
            if (stream->IsOpen()) {
                // The lock sits on a handle of its own, kept until CloseFile. If it is refused,
                // logging goes on without a lock.
                m_lockHandle = ::open(ToSystemPath(m_logFilePath).c_str(), O_RDONLY | O_CLOEXEC);
                if (m_lockHandle >= 0 && ::flock(m_lockHandle, LOCK_EX | LOCK_NB) != 0) {
                    ::close(m_lockHandle);
                    m_lockHandle = -1;
                }
            }
            m_fileStream = std::move(stream);
        }
    }
    // Must be set before the header is written, because WriteToFile ignores text while the log is
    // not opened.
    m_opened = true;
    WriteToFile("======== " + m_shortName + " Log: " + FormatDate() + " ========\n\n");
    for (const std::string& line : m_kept)
        WriteToFile(line);
    // Cleared so that a second Open does not write them again. Without a file stream the kept
    // lines are dropped here.
    m_kept.clear();
}

std::string cLog::PickLogFileName(const std::string& shortName)
{
    return PickLogFileNameIn(std::string(), shortName);
}

std::string cLog::PickLogFileNameIn(const std::string& folder, const std::string& shortName)
{
    cDirectoryListing listing(JoinPath(folder, shortName + "_*.txt"));
    std::vector<std::string> names;
    for (const cPath& file : listing.m_files)
        names.push_back(file.m_fullPath);
    std::sort(names.begin(), names.end());

    std::vector<std::string> unlocked;
    std::vector<std::string> locked;
    for (const std::string& name : names)
        (IsLockedByOther(JoinPath(folder, name)) ? locked : unlocked).push_back(name);

    if (static_cast<int>(names.size()) >= kKeptLogs && !unlocked.empty()) {
        DeleteFileAt(JoinPath(folder, unlocked.front()));
        // Each unlocked log takes the name before it in the unlocked list, stepping over locked
        // ones. With _0 to _4 present and _2 locked, _0 is deleted, _1 becomes _0, _3 becomes _1,
        // _4 becomes _3, and _4 is returned for the new log.
        for (size_t i = 1; i < unlocked.size(); ++i)
            MoveFileAt(JoinPath(folder, unlocked[i]), JoinPath(folder, unlocked[i - 1]));
        return unlocked.back();
    }
    // Fewer logs (or all of them held by running instances): the next index no running
    // instance holds.
    int index = static_cast<int>(names.size());
    // Ends because the locked list is finite. With _0 to _4 all locked the search starts at 5 and
    // returns _5.
    for (;;) {
        const std::string name = shortName + "_" + IntToString(index) + ".txt";
        if (std::find(locked.begin(), locked.end(), name) == locked.end())
            return name;
        ++index;
    }
}

void cLog::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

void cLog::PrintV(const char* format, va_list args)
{
    std::lock_guard lock(m_mutex);
    if (!m_enabled) {
        // Formatting is skipped, but Write must still run: it ends the process when the level is
        // fatal.
        Write(std::string());
        return;
    }
    char buffer[1000];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    Write(buffer);
}

void cLog::Message(int level, const char* sourcePath, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MessageV(level, sourcePath, line, false, format, args);
    va_end(args);
}

void cLog::MessageKept(int level, const char* sourcePath, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MessageV(level, sourcePath, line, true, format, args);
    va_end(args);
}

void cLog::MessageDebug(const char* sourcePath, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MessageV(LOG_INFO, sourcePath, line, false, format, args, true);
    va_end(args);
}

void cLog::MessageV(int level, const char* sourcePath, int line, bool keep, const char* format, va_list args,
                    bool debug)
{
    std::lock_guard lock(m_mutex);
    m_level = level;
    m_sourcePath = sourcePath != nullptr ? sourcePath : "";
    m_line = line;
    m_keepNext = keep;
    m_debugNext = debug;
    PrintV(format, args);
    // Reset so that a later direct Print is neither kept nor treated as a debug line; level, path
    // and line stay as set.
    m_keepNext = false;
    m_debugNext = false;
}

void cLog::Write(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (!m_enabled) {
        // A fatal error ends the process even while the log is silenced.
        if (m_level == LOG_FATAL)
            ::_exit(3);
        return;
    }
    std::string fileLine;
    std::string debugText;
    const std::string where = std::string(m_sourcePath) + "(" + IntToString(m_line) + "): ";
    switch (m_level) {
    case LOG_INFO:
        fileLine = text + "\n";
        debugText = fileLine;
        break;
    case LOG_WARNING:
        fileLine = "Warning: " + text + "!\n";
        debugText = "Warning: " + text + "\n";
        break;
    case LOG_ERROR:
        fileLine = where + "Error: " + text + "!\n";
        debugText = where + "Error: " + text + "\n";
        break;
    case LOG_FATAL:
        fileLine = where + "PROGRAM ABORTING! " + text + "\n";
        debugText = fileLine;
        break;
    default:
        // An unknown level leaves fileLine empty, so the message reaches stderr and the sink but
        // not the file.
        debugText = text + "\n";
        break;
    }
    // No line is written twice: while m_opened is false, the WriteToFile below discards what is
    // kept here.
    if (m_keepNext && !m_opened && !fileLine.empty())
        m_kept.push_back(fileLine);
    WriteToFile(fileLine);
    if (m_stderr && (!m_debugNext || m_debugOutput)) {
        // One write call per message keeps lines whole between processes too.
        ssize_t written = ::write(STDERR_FILENO, debugText.data(), debugText.size());
        (void)written;
    }
    // Called under the lock, so a slow sink holds up every other thread that logs.
    if (m_sink)
        m_sink(m_level, debugText);
    if (m_level == LOG_FATAL) {
        // Still under the lock: no other thread's message lands after the footer.
        WriteFooter();
        // fsync acts on the file, not on one handle, so it also covers what the stream wrote.
        // _exit runs no destructors, which is why the footer is written by hand above.
        if (m_lockHandle >= 0)
            ::fsync(m_lockHandle);
        ::_exit(3);
    }
}

void cLog::WriteToFile(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (text.empty() || !m_opened || !m_toFile || !m_fileStream)
        return;
    m_fileStream->Write(text.data(), static_cast<uint32_t>(text.size()));
}

void cLog::SetDebugSink(tSink sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
}

void cLog::AttachFile(std::unique_ptr<cStream> stream)
{
    std::lock_guard lock(m_mutex);
    // No header, kept lines or lock come with an attached stream; it simply receives the lines
    // from now on.
    m_fileStream = std::move(stream);
    m_toFile = true;
    m_opened = true;
}

std::unique_ptr<cStream> cLog::DetachFile()
{
    std::lock_guard lock(m_mutex);
    m_toFile = false;
    // With this cleared, MessageKept collects lines again until the next Open.
    m_opened = false;
    return std::move(m_fileStream);
}

std::string GetLogDirectory()
{
    std::string folder;
    GetSettings()->GetValue("log_directory", folder);
    return folder;
}
