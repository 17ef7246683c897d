#pragma once
// Turns a crash (a fatal signal; a pure virtual call ends in abort) into a dump file
// in the log folder, a block of crash lines appended to the log file and the start of
// "bin\crash_reporter". Nothing here calls into the normal log (the crash may hold
// its lock), allocates, locks or uses stdio once installed: the report is written with
// open(2)/write(2) from buffers reserved at installation.

#include <cstdint>
#include <string>

#include "platform/crash/crash_platform.h"

// Installs the handlers with CrashExceptionFilter as the crash filter. True.
bool InstallCrashHandler();
// Puts the previous handlers back (the exit-time clean-up does this too).
void UninstallCrashHandler();
bool IsCrashHandlerInstalled();

// The crash filter: 1 when it handled the crash. Null removes it and restores the
// previous handlers. True.
using tCrashFilter = int (*)(const cCrashContext& context);
bool SetCrashFilter(tCrashFilter filter);
// Writes the dump, the crash lines and starts the crash reporter; returns 1.
int CrashExceptionFilter(const cCrashContext& context);

// Where the report goes: the log folder (the dump; the current folder when empty)
// and the log file (the crash lines; none when empty). Engine paths; called on the
// main thread when the log has been opened. UpdateCrashLogPaths takes them from the
// setting "log_directory" and the open log.
void SetCrashLogPaths(const std::string& logDirectory, const std::string& logFile);
void UpdateCrashLogPaths();

// Structured-exception codes the crash report names. A signal maps onto one of them.
enum : uint32_t {
    CRASH_GUARD_PAGE = 0x80000001u,
    CRASH_DATATYPE_MISALIGNMENT = 0x80000002u,
    CRASH_BREAKPOINT = 0x80000003u,
    CRASH_SINGLE_STEP = 0x80000004u,
    CRASH_ACCESS_VIOLATION = 0xC0000005u,
    CRASH_IN_PAGE_ERROR = 0xC0000006u,
    CRASH_INVALID_HANDLE = 0xC0000008u,
    CRASH_ILLEGAL_INSTRUCTION = 0xC000001Du,
    CRASH_NONCONTINUABLE_EXCEPTION = 0xC0000025u,
    CRASH_INVALID_DISPOSITION = 0xC0000026u,
    CRASH_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu,
    CRASH_FLT_DENORMAL_OPERAND = 0xC000008Du,
    CRASH_FLT_DIVIDE_BY_ZERO = 0xC000008Eu,
    CRASH_FLT_INEXACT_RESULT = 0xC000008Fu,
    CRASH_FLT_INVALID_OPERATION = 0xC0000090u,
    CRASH_FLT_OVERFLOW = 0xC0000091u,
    CRASH_FLT_STACK_CHECK = 0xC0000092u,
    CRASH_FLT_UNDERFLOW = 0xC0000093u,
    CRASH_INT_DIVIDE_BY_ZERO = 0xC0000094u,
    CRASH_INT_OVERFLOW = 0xC0000095u,
    CRASH_PRIV_INSTRUCTION = 0xC0000096u,
    CRASH_STACK_OVERFLOW = 0xC00000FDu,
};
// The code of a signal; a signal without one (SIGABRT) gives 0xE0000000 + the signal number.
uint32_t CrashExceptionCode(const cCrashContext& context);
// "EXCEPTION_ACCESS_VIOLATION" and the other names of the table; null for other codes.
const char* ExceptionCodeName(uint32_t code);

// Report pieces, each in a buffer shared by all of them (valid until the next call).
const char* DescribeCrash(const cCrashContext& context);
const char* FormatRegisters(const cCrashContext& context);
// Stack line options: 1 parameters (none on this platform), 2 module, 4 symbol, 8 source line.
const char* BeginStackTrace(int options, const cCrashContext& context);
// Null when the walk has ended.
const char* NextStackTrace(int options, const cCrashContext& context);
// Writes the module lines and the empty line after them.
void ListLoadedModules(int fd);
