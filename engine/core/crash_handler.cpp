/*
 * Catches fatal signals and writes the crash report. A signal arrives in OnCrashSignal and passes
 * through CrashTopFilter to g_filter, which is CrashExceptionFilter unless SetCrashFilter replaced
 * it; that filter writes the dump, then the log lines, then starts the reporter. The work goes
 * through fixed global buffers, so the formatting functions overwrite each other's results and are
 * not reentrant. The paths must be stored with SetCrashLogPaths before a crash, because the filter
 * only reads the prepared character arrays.
 */
#include "engine/core/crash_handler.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace {

// Counts the terminating zero, so a stored path holds at most 1023 bytes.
constexpr size_t kPathCapacity = 1024;
constexpr size_t kMaxModules = 250;
constexpr size_t kMaxFrames = 64;

tCrashFilter g_filter = nullptr;
bool g_installed = false;
char g_logDirectory[kPathCapacity] = {};
char g_logFile[kPathCapacity] = {};
// Holds the text that DescribeCrash, FormatRegisters and FormatFrame return. g_line is the scratch
// buffer for lines written at once, so ListLoadedModules and WriteDump leave a returned text
// intact.
cCrashText g_text;
cCrashText g_line;
cCrashModule g_moduleList[kMaxModules];
// State of the current stack walk: BeginStackTrace fills the frames and resets the index, and
// FormatFrame moves it on by one for each line.
uintptr_t g_frames[kMaxFrames];
size_t g_frameCount = 0;
size_t g_frameIndex = 0;
cCrashSymbol g_symbol;

struct cCodeName {
    uint32_t code;
    const char* name;
};

// Searched by ExceptionCodeName. Some entries, such as CRASH_BREAKPOINT, are not among the results
// of CrashExceptionCode.
const cCodeName kCodeNames[] = {
    {CRASH_GUARD_PAGE, "EXCEPTION_GUARD_PAGE"},
    {CRASH_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {CRASH_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
    {CRASH_SINGLE_STEP, "EXCEPTION_SINGLE_STEP"},
    {CRASH_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
    {CRASH_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
    {CRASH_INVALID_HANDLE, "EXCEPTION_INVALID_HANDLE"},
    {CRASH_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {CRASH_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {CRASH_INVALID_DISPOSITION, "EXCEPTION_INVALID_DISPOSITION"},
    {CRASH_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {CRASH_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {CRASH_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {CRASH_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT"},
    {CRASH_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
    {CRASH_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW"},
    {CRASH_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK"},
    {CRASH_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW"},
    {CRASH_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {CRASH_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW"},
    {CRASH_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
    {CRASH_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
};

// The system's description of a signal that has no code in the table.
const char* SignalText(int signal)
{
    // The result is never null, so DescribeCrash can append it directly.
    switch (signal) {
    case SIGABRT: return "SIGABRT (abort)";
    case SIGSEGV: return "SIGSEGV (invalid memory reference)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic exception)";
    case SIGILL: return "SIGILL (illegal instruction)";
    default: return "";
    }
}

// The target must have room for kPathCapacity bytes. A longer path is cut and still ends in a
// zero.
void CopyPath(char* target, const std::string& path)
{
    const size_t n = path.size() < kPathCapacity - 1 ? path.size() : kPathCapacity - 1;
    std::memcpy(target, path.data(), n);
    target[n] = 0;
}

// One crash line: to the log file and to the debugger output, as a level-0 line would go.
void EmitLine(int logFd, const char* text)
{
    // logFd is -1 when there is no log file to write to; the line still goes to stderr.
    const size_t n = std::strlen(text);
    CrashWrite(logFd, text, n);
    CrashWrite(logFd, "\n", 1);
    CrashWrite(STDERR_FILENO, text, n);
    CrashWrite(STDERR_FILENO, "\n", 1);
}

int CrashTopFilter(const cCrashContext& context)
{
    // The banner consists of constant strings and needs no formatting. It is written before the
    // filter check, so it appears even when no filter is set.
    if (context.m_stackOverflow) {
        static const char kBang[] = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
        static const char kText[] = "EXCEPTION_STACK_OVERFLOW occurred\n";
        CrashWrite(STDERR_FILENO, kBang, sizeof kBang - 1);
        CrashWrite(STDERR_FILENO, kText, sizeof kText - 1);
        CrashWrite(STDERR_FILENO, kBang, sizeof kBang - 1);
    }
    if (g_filter == nullptr)
        return 0;
    return g_filter(context);
}

// The signal handler has no result to pass on, so the filter's answer is dropped here.
void OnCrashSignal(const cCrashContext& context) { CrashTopFilter(context); }

// Formats the frame at g_frameIndex into g_text; null when the walk has ended.
const char* FormatFrame(int options, const cCrashContext& context)
{
    // The index does not move at the end of the walk, so further calls keep returning null.
    if (g_frameIndex >= g_frameCount)
        return nullptr;
    const uintptr_t pc = g_frames[g_frameIndex];
    const cCrashModule* module = FindCrashModule(pc);
    // A zero address or one outside the known modules ends the walk, even if more frames were
    // captured after it.
    if (pc == 0 || module == nullptr)
        return nullptr;
    // Return addresses point after the call; the call's own line is one byte back.
    const uintptr_t lookup = g_frameIndex == 0 ? pc : pc - 1;
    // Moved on before the text is built, so the early return for a frame without a symbol cannot
    // make the caller's loop repeat that frame.
    ++g_frameIndex;
    g_text.Clear();
    // The printed address is the captured one; the adjusted address serves only the symbol lookup.
    g_text.AddHex(CrashCodeSegment(context), 4).Add(":").AddHex(pc, 16);
    if ((options & 2) != 0)
        g_text.Add(" ").Add(ModuleBaseName(module->m_path));
    // The source line is nested inside the symbol option, so option 8 has no effect without 4.
    // When no symbol is found, the line ends after the address and the optional module name.
    if ((options & 4) != 0) {
        if (!LookupCrashSymbol(lookup, g_symbol))
            return g_text.Get();
        g_text.Add(", ");
        if (g_symbol.m_displacement != 0)
            g_text.Add(g_symbol.m_function).Add("()+").AddDec(static_cast<int64_t>(g_symbol.m_displacement), 4).Add(" byte(s)");
        else
            g_text.Add(g_symbol.m_function);
        if ((options & 8) != 0 && g_symbol.m_file[0] != 0)
            g_text.Add(", ").Add(g_symbol.m_file).Add(", line ").AddDec(g_symbol.m_line, 4);
    }
    return g_text.Get();
}

// Writes a plain text dump in sections, clearing g_line between them so that no single buffer has
// to hold the whole dump.
void WriteDump(int fd, const cCrashContext& context)
{
    g_line.Clear();
    g_line.Add("Curio crash dump\nSignal: ").AddDec(context.m_signal).Add("\nCode: ").AddDec(context.m_code);
    g_line.Add("\nAddress: 0x").AddHex(context.m_address, 16).Add("\nProgram: ").Add(CrashProgramPath()).Add("\n");
    CrashWrite(fd, g_line);
    g_line.Clear();
    FormatCrashRegisters(context, g_line);
    g_line.Add("\nFrames:\n");
    CrashWrite(fd, g_line);
    // A local array keeps this capture apart from the walk in g_frames. All captured addresses are
    // written, including those in no known module, where the log's stack trace would stop.
    uintptr_t frames[kMaxFrames];
    const size_t count = CaptureCrashStack(context, frames, kMaxFrames);
    for (size_t i = 0; i < count; ++i) {
        g_line.Clear();
        g_line.Add("0x").AddHex(frames[i], 16).Add("\n");
        CrashWrite(fd, g_line);
    }
    CrashWrite(fd, "Modules:\n", 9);
    CopyModuleMap(fd);
}

// The destructor of this static object runs at normal exit and puts the previous signal handlers
// back.
struct cCrashExit {
    ~cCrashExit() { UninstallCrashHandler(); }
} g_crashExit;

} // namespace

bool InstallCrashHandler()
{
    // Set before the signals are installed, so that a crash right afterwards already finds its
    // filter.
    g_filter = &CrashExceptionFilter;
    g_installed = InstallCrashSignals(&OnCrashSignal);
    return true;
}

// g_filter is kept, and a later SetCrashFilter with a filter installs the signals again.
void UninstallCrashHandler()
{
    RestoreCrashSignals();
    g_installed = false;
}

bool IsCrashHandlerInstalled() { return g_installed; }

bool SetCrashFilter(tCrashFilter filter)
{
    if (filter == nullptr) {
        // The handlers go first and the filter second, so a signal between the two steps does not
        // reach this handler with a null filter.
        UninstallCrashHandler();
        g_filter = nullptr;
        return true;
    }
    g_filter = filter;
    // Handlers already in place are reused, since OnCrashSignal reads g_filter at the time of the
    // crash.
    if (!g_installed)
        g_installed = InstallCrashSignals(&OnCrashSignal);
    return true;
}

// Converts the paths ahead of time, because this uses std::string, which may allocate, while the
// crash filter must not. An empty path skips the conversion and is stored as a leading zero byte,
// which the filter tests for.
void SetCrashLogPaths(const std::string& logDirectory, const std::string& logFile)
{
    CopyPath(g_logDirectory, logDirectory.empty() ? std::string() : ToSystemPath(logDirectory));
    CopyPath(g_logFile, logFile.empty() ? std::string() : ToSystemPath(logFile));
}

void UpdateCrashLogPaths()
{
    // IsCreated is asked first, so GetLog is called only when a log exists. Without an open log
    // the path is empty and the report leaves out the log file.
    const std::string file = cLog::IsCreated() && GetLog()->IsOpened() ? GetLog()->m_logFilePath : std::string();
    SetCrashLogPaths(GetLogDirectory(), file);
}

uint32_t CrashExceptionCode(const cCrashContext& context)
{
    switch (context.m_signal) {
    case SIGSEGV:
        // Both cases arrive as SIGSEGV; only the m_stackOverflow flag in the context tells them
        // apart.
        return context.m_stackOverflow ? CRASH_STACK_OVERFLOW : CRASH_ACCESS_VIOLATION;
    case SIGBUS:
        return context.m_code == BUS_ADRALN ? CRASH_DATATYPE_MISALIGNMENT : CRASH_IN_PAGE_ERROR;
    case SIGFPE:
        switch (context.m_code) {
        case FPE_INTDIV: return CRASH_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return CRASH_INT_OVERFLOW;
        case FPE_FLTDIV: return CRASH_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return CRASH_FLT_OVERFLOW;
        case FPE_FLTUND: return CRASH_FLT_UNDERFLOW;
        case FPE_FLTRES: return CRASH_FLT_INEXACT_RESULT;
        case FPE_FLTSUB: return CRASH_ARRAY_BOUNDS_EXCEEDED;
        default: return CRASH_FLT_INVALID_OPERATION;
        }
    case SIGILL:
        return context.m_code == ILL_PRVOPC || context.m_code == ILL_PRVREG ? CRASH_PRIV_INSTRUCTION
                                                                             : CRASH_ILLEGAL_INSTRUCTION;
    default:
        // SIGABRT, which is 6 on Linux, gives 0xE0000006. The table has no such code, so
        // DescribeCrash takes the name from SignalText instead.
        return 0xE0000000u + static_cast<uint32_t>(context.m_signal);
    }
}

const char* ExceptionCodeName(uint32_t code)
{
    for (const cCodeName& entry : kCodeNames) {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

// Builds one line in g_text: program, exception name, module, address and, when known, symbol and
// source line. Each early return leaves a usable, shorter text.
const char* DescribeCrash(const cCrashContext& context)
{
    g_text.Clear();
    g_text.Add(ModuleBaseName(CrashProgramPath())).Add(" caused an ");
    const char* name = ExceptionCodeName(CrashExceptionCode(context));
    g_text.Add(name != nullptr ? name : SignalText(context.m_signal));
    g_text.Add(" in module ");
    const cCrashModule* module = FindCrashModule(context.m_pc);
    g_text.Add(module != nullptr ? ModuleBaseName(module->m_path) : "<UNKNOWN>");
    g_text.Add(" at ").AddHex(CrashCodeSegment(context), 4).Add(":").AddHex(context.m_pc, 16);
    // The address of the crash itself is looked up unchanged, unlike the return addresses in
    // FormatFrame, which are moved back by one.
    if (module == nullptr || !LookupCrashSymbol(context.m_pc, g_symbol))
        return g_text.Get();
    g_text.Add(", ");
    const size_t nameLength = std::strlen(g_symbol.m_function);
    // The 32 keeps room for the displacement text after the name. With 600 characters present and
    // a name of 100, the sum is 732, so AddCut is given a limit of 118 and the displacement and
    // source line are left out. The comparison before the subtraction keeps the unsigned result
    // from wrapping when the text is already longer than 718.
    if (g_text.Length() + nameLength + 32 > 718) {
        g_text.AddCut(g_symbol.m_function, 718 > g_text.Length() ? 718 - g_text.Length() : 0);
        return g_text.Get();
    }
    if (g_symbol.m_displacement != 0)
        g_text.Add(g_symbol.m_function).Add("()+").AddDec(static_cast<int64_t>(g_symbol.m_displacement), 4).Add(" byte(s)");
    else
        g_text.Add(g_symbol.m_function).Add(" ");
    if (g_symbol.m_file[0] != 0) {
        g_text.Add(", ");
        const size_t fileLength = std::strlen(g_symbol.m_file);
        // The same scheme for the file name, with 16 reserved for the line number text. When the
        // limit is passed, the line number is left out.
        if (g_text.Length() + fileLength + 16 > 714) {
            g_text.AddCut(g_symbol.m_file, 714 > g_text.Length() ? 714 - g_text.Length() : 0);
            return g_text.Get();
        }
        g_text.Add(g_symbol.m_file).Add(", line ").AddDec(g_symbol.m_line, 4);
    }
    return g_text.Get();
}

// Overwrites the text returned by DescribeCrash, so that one must be written out before this call.
const char* FormatRegisters(const cCrashContext& context)
{
    g_text.Clear();
    FormatCrashRegisters(context, g_text);
    return g_text.Get();
}

// Captures the stack once; NextStackTrace then reads the stored frames and does not capture again.
// The options apply to each line separately, so both calls should receive the same value.
const char* BeginStackTrace(int options, const cCrashContext& context)
{
    g_frameCount = CaptureCrashStack(context, g_frames, kMaxFrames);
    g_frameIndex = 0;
    return FormatFrame(options, context);
}

const char* NextStackTrace(int options, const cCrashContext& context) { return FormatFrame(options, context); }

void ListLoadedModules(int fd)
{
    size_t count = 0;
    const bool listed = EnumLoadedModules(kMaxModules, g_moduleList, count);
    // The failure line is written only when nothing was found. If the listing fails part of the
    // way, the modules collected so far are still printed.
    if (!listed && count == 0) {
        static const char kFailed[] = "Failed getting loaded modules for this process!\n";
        CrashWrite(fd, kFailed, sizeof kFailed - 1);
    }
    for (size_t i = 0; i < count; ++i) {
        g_line.Clear();
        g_line.Add("   0x").AddHex(g_moduleList[i].m_base, 8).Add(" - ").Add(g_moduleList[i].m_path).Add("\n");
        CrashWrite(fd, g_line);
    }
    CrashWrite(fd, "\n", 1);
}

// Runs inside the signal handler. A file that cannot be opened is skipped, and the remaining steps
// still run.
int CrashExceptionFilter(const cCrashContext& context)
{
    // 1. The dump, named by the local time, in the log folder (the current folder when unset).
    cCrashTime time = CrashLocalTime();
    g_line.Clear();
    if (g_logDirectory[0] != 0)
        g_line.Add(g_logDirectory).Add("/");
    g_line.Add("crash_log_").AddDec(time.m_year, 4).AddDec(time.m_month, 2).AddDec(time.m_day, 2).Add("-");
    g_line.AddDec(time.m_hour, 2).AddDec(time.m_minute, 2).AddDec(time.m_second, 2).Add(".dmp");
    // The name is precise to one second, and O_TRUNC makes a second dump in that same second
    // replace the first. O_CLOEXEC keeps the descriptor out of any program started by exec, as on
    // the log file below, which is opened without O_CREAT and so must already exist.
    const int dumpFd = ::open(g_line.Get(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (dumpFd >= 0)
        WriteDump(dumpFd, context);

    // 2. The crash lines, appended to the log file.
    const int logFd = g_logFile[0] != 0 ? ::open(g_logFile, O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    time = CrashLocalTime();
    EmitLine(logFd, "==========CRASH==========");
    g_line.Clear();
    g_line.Add("Date: ").AddDec(time.m_month, 2).Add("-").AddDec(time.m_day, 2).Add("-").AddDec(time.m_year % 100, 2);
    g_line.Add(" ").AddDec(time.m_hour, 2).Add(":").AddDec(time.m_minute, 2).Add(":").AddDec(time.m_second, 2);
    EmitLine(logFd, g_line.Get());
    ListLoadedModules(logFd);
    ListLoadedModules(STDERR_FILENO);
    // This text and the two that follow share g_text, so each is written out before the next is
    // built.
    EmitLine(logFd, DescribeCrash(context));
    EmitLine(logFd, FormatRegisters(context));
    EmitLine(logFd, "Stack trace (DBGHELP.dll):");
    // 15 is 1 + 2 + 4 + 8, which turns on every stack line option.
    for (const char* frame = BeginStackTrace(15, context); frame != nullptr; frame = NextStackTrace(15, context))
        EmitLine(logFd, frame);
    // Both files are closed before the reporter starts, so it finds them complete.
    if (logFd >= 0)
        ::close(logFd);
    if (dumpFd >= 0)
        ::close(dumpFd);

    // 3. The crash reporter, relative to the current folder, with no arguments.
    StartCrashProcess("bin/crash_reporter");
    return 1;
}
