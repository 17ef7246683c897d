#pragma once
// Signal-level crash support: handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT
// on an alternate stack, and the pieces a crash report is made of. Everything that
// runs inside a handler uses only async-signal-safe calls on memory reserved at
// installation: no allocation, no locks, no stdio.

#include <cstddef>
#include <cstdint>

struct cCrashContext {
    int m_signal = 0;
    int m_code = 0;            // si_code
    uintptr_t m_address = 0;   // the faulting address (si_addr)
    uintptr_t m_pc = 0;        // program counter at the fault
    uintptr_t m_sp = 0;
    uintptr_t m_fp = 0;
    bool m_stackOverflow = false; // a SIGSEGV next to the stack pointer
    void* m_ucontext = nullptr;
};

// Called once per crash on the crashing thread (other threads that crash meanwhile
// wait). The process then ends by the signal's default action.
using tCrashCallback = void (*)(const cCrashContext& context);

// Reserves the alternate stack and the buffers and installs the handlers. The
// previous actions are kept for RestoreCrashSignals. False when the stack cannot be reserved.
bool InstallCrashSignals(tCrashCallback callback);
void RestoreCrashSignals();
bool AreCrashSignalsInstalled();

// The alternate stack is per thread: worker threads take their own at start (so a
// stack overflow there is reported too) and give it back before they end.
void* AttachCrashStackToThread();
void DetachCrashStackFromThread(void* stack);

// A fixed-size text that formats without allocating; text beyond its capacity is cut.
class cCrashText {
public:
    static constexpr size_t kCapacity = 1024;
    void Clear() { m_length = 0; m_text[0] = 0; }
    cCrashText& Add(const char* text);
    cCrashText& AddCut(const char* text, size_t maxLength);
    // Upper-case hexadecimal, zero-padded to `width` digits.
    cCrashText& AddHex(uint64_t value, int width);
    // Decimal, zero-padded to `width` digits (0: no padding).
    cCrashText& AddDec(int64_t value, int width = 0);
    const char* Get() const { return m_text; }
    size_t Length() const { return m_length; }

private:
    // Digits given last first, after an optional sign and zero padding to `width`.
    cCrashText& AddDigits(const char* reversed, int n, int width, bool negative);

    char m_text[kCapacity] = {};
    size_t m_length = 0;
};

// Writes the whole text to a descriptor (retries short writes).
void CrashWrite(int fd, const char* text, size_t length);
void CrashWrite(int fd, const cCrashText& text);

// Local time from the offset measured at installation (localtime takes locks).
struct cCrashTime {
    int m_year, m_month, m_day, m_hour, m_minute, m_second;
};
cCrashTime CrashLocalTime();

// Loaded modules (executable and shared objects) from /proc/self/maps: base address
// and full path. Fails (false) when the list cannot be read or holds more than `capacity`.
struct cCrashModule {
    uintptr_t m_base = 0;
    uintptr_t m_end = 0;
    char m_path[256] = {};
};
bool EnumLoadedModules(size_t capacity, cCrashModule* modules, size_t& count);
// The module list read by the last EnumLoadedModules (the handler's own copy).
const cCrashModule* FindCrashModule(uintptr_t address);
// The file name after the last "/".
const char* ModuleBaseName(const char* path);
// The path of the running program.
const char* CrashProgramPath();

// The function, source file and line of an address, looked up by an `addr2line`
// child; false when there is no symbol. Strings live until the next call.
struct cCrashSymbol {
    char m_function[256] = {};
    uintptr_t m_displacement = 0; // bytes from the function's start; 0 when unknown
    char m_file[256] = {};
    int m_line = 0;
};
bool LookupCrashSymbol(uintptr_t address, cCrashSymbol& symbol);

// Program counters of the crashed thread, the faulting one first. Returns the count.
size_t CaptureCrashStack(const cCrashContext& context, uintptr_t* frames, size_t capacity);

// The registers of the context, three lines in the platform's order.
void FormatCrashRegisters(const cCrashContext& context, cCrashText& out);
// The code segment register (0 where there is none).
uint32_t CrashCodeSegment(const cCrashContext& context);

// Starts the program with no arguments and does not wait; false when it cannot be started.
bool StartCrashProcess(const char* path);

// Copies /proc/self/maps into the descriptor (the dump's module map).
void CopyModuleMap(int fd);
