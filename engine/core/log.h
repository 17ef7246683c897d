#pragma once
// The one log of the process. Each message is one unit: level, source path and
// line are set and the text written under one lock, so concurrent callers never
// see each other's fields. Lines go to the debugger output (stderr) and, once the
// log is opened, to the log file <log_directory>\<short_name>_<0..4>.txt, which
// starts with a header line and ends with a footer line. Debug lines (traces of
// state for developers) go to the file always, to stderr only with the debug output on.

#include <atomic>
#include <cstdarg>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/singletone_base.h"

class cStream;

enum eLogLevel { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2, LOG_FATAL = 3 };

class cLog : public cSingleton<cLog> {
public:
    cLog();
    ~cLog() override;

    // Level, source path and line of the next message; they keep their values until set again.
    int m_level = 0;
    const char* m_sourcePath = "";
    int m_line = 0;

    // Formats into a 1000-character buffer (longer texts are cut to 999) and writes it.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintV(const char* format, va_list args);
    // Formats the text by the current level and writes it out. Level 3 then writes the
    // footer, still under the lock, flushes and ends the process at once with status 3
    // (no exit-time sweep runs under threads that are still running).
    void Write(const std::string& text);
    // Appends the text to the log file when it is open; unbuffered, one write per call.
    void WriteToFile(const std::string& text);

    // Sets level, path and line and prints, all under the log's lock.
    void Message(int level, const char* sourcePath, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // The same; before Open the file line is also kept and written into the log file when it
    // opens, after its header (for start-up code that reads files before the log opens).
    void MessageKept(int level, const char* sourcePath, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // A level-0 message that reaches stderr only while the debug output is on; the file and
    // the sink take it as any other.
    void MessageDebug(const char* sourcePath, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Held by callers who set the fields by hand around Print.
    std::recursive_mutex& Mutex() { return m_mutex; }

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    // Receives every debugger text as well as stderr does (tests read the log through it).
    using tSink = std::function<void(int level, const std::string& debuggerText)>;
    void SetDebugSink(tSink sink);
    // Silences stderr (tests that provoke many errors keep their output readable).
    void SetStderr(bool enabled) { m_stderr = enabled; }
    // Debug lines on stderr too (the developer switch turns it on); off at construction.
    void SetDebugOutput(bool enabled) { m_debugOutput = enabled; }
    bool IsDebugOutput() const { return m_debugOutput; }

    // With `toFile`, picks the log file in the settings' "log_directory" (rotating older
    // logs), opens it, locks it against other instances' rotation and writes the header.
    // Without a log folder (the per-user folder could not be made) only the debugger output goes on.
    void Open(bool toFile);
    // Rotation in the current folder: returns "<shortName>_<n>.txt" after deleting the oldest
    // log and shifting the others down when five or more exist. Files locked by a running
    // instance are neither deleted, renamed nor reused.
    std::string PickLogFileName(const std::string& shortName);
    // The same in the given folder ("" for the current one).
    static std::string PickLogFileNameIn(const std::string& folder, const std::string& shortName);

    // The date as the log's header and footer write it ("Thu Dec 17 00:59:12 2026").
    static std::string FormatDate();

    // File output without Open (tests); Open sets it up itself.
    void AttachFile(std::unique_ptr<cStream> stream);
    std::unique_ptr<cStream> DetachFile();
    bool IsOpened() const { return m_opened; }

    std::string m_shortName;
    std::string m_logFilePath;

protected:
    void MessageV(int level, const char* sourcePath, int line, bool keep, const char* format, va_list args,
                  bool debug = false);
    void WriteFooter();
    void CloseFile();

    bool m_enabled = true;
    bool m_opened = false;
    bool m_toFile = false;
    bool m_stderr = true;
    std::atomic<bool> m_debugOutput{false};
    // The next Write keeps its file line while the log is not open yet.
    bool m_keepNext = false;
    // The next Write is a debug line.
    bool m_debugNext = false;
    std::vector<std::string> m_kept;
    std::unique_ptr<cStream> m_fileStream;
    int m_lockHandle = -1; // holds the advisory lock on the open log file
    std::recursive_mutex m_mutex;
    tSink m_sink;
};

inline cLog* GetLog() { return cLog::GetInstance(); }

// The settings' "log_directory" (the per-user folder); "" before the settings were loaded.
std::string GetLogDirectory();

#define ENGINE_LOG(level, ...) GetLog()->Message((level), __FILE__, __LINE__, __VA_ARGS__)
// ENGINE_LOG whose line reaches the log file even when written before the log opens.
#define ENGINE_LOG_KEPT(level, ...) GetLog()->MessageKept((level), __FILE__, __LINE__, __VA_ARGS__)
// A debug line: level 0 in the file, on stderr only with the debug output on.
#define ENGINE_LOG_DEBUG(...) GetLog()->MessageDebug(__FILE__, __LINE__, __VA_ARGS__)

// Logs the failed expression at level 0 and carries on.
#define ENGINE_VERIFY(expression)                                                                   \
    do {                                                                                            \
        if (!(expression))                                                                          \
            GetLog()->Message(0, __FILE__, __LINE__, "%s", "ENGINE_VERIFY FAILED: " #expression); \
    } while (0)
