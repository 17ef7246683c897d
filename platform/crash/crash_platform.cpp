/*
 * Catches the fatal signals of a Linux process, hands the callback a description of the fault and
 * then lets the default action end the process. InstallCrashSignals prepares what would be risky
 * to obtain inside a signal handler: the alternate stack, the loaded unwinder, the program path
 * and the UTC offset. The remaining functions serve the report: text building and writing, the
 * module list, symbols, the stack and the registers. They work in shared static buffers instead of
 * on the heap, so one thread at a time may use them; the handler sees to that by letting a single
 * thread report.
 */
#include "platform/crash/crash_platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <new>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kAltStackSize = 256 * 1024;
constexpr size_t kMaxModules = 256;

// A handler cannot run on a stack that has just overflowed, so it gets this one. Being static, it
// needs no allocation and stays valid for the life of the process.
alignas(16) char g_altStack[kAltStackSize];
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
tCrashCallback g_callback = nullptr;
// The id of the thread that reports, 0 while there is none. It is never set back, as the process
// ends after the report.
std::atomic<long> g_owner{0};
// Seconds east of UTC, taken at installation because localtime_r may lock or allocate. A later
// change to or from summer time is not followed.
long g_utcOffset = 0;
char g_programPath[512] = {};

cCrashModule g_modules[kMaxModules];
// 0 means that the list has not been read; FindCrashModule then reads it on demand.
size_t g_moduleCount = 0;
char g_readBuffer[8192];
char g_lineBuffer[1024];
char g_symbolOutput[2048];
void* g_rawFrames[128];

long CurrentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

void FillContext(int signal, siginfo_t* info, void* ucontext, cCrashContext& context)
{
    context.m_signal = signal;
    context.m_code = info != nullptr ? info->si_code : 0;
    context.m_address = info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    context.m_ucontext = ucontext;
#if defined(__x86_64__)
    if (ucontext != nullptr) {
        const auto* uc = static_cast<const ucontext_t*>(ucontext);
        context.m_pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
        context.m_sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
        context.m_fp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
    }
#endif
    // An estimate: a fault within 64 KiB of the stack pointer, on either side, counts as an
    // overflow. With the stack pointer at 0x7ffe0000, address 0x7ffdfff8 is 8 bytes away and
    // counts, while a null pointer does not. The smaller value is taken from the larger because
    // the difference is unsigned.
    if (signal == SIGSEGV && context.m_sp != 0) {
        const uintptr_t distance =
            context.m_address > context.m_sp ? context.m_address - context.m_sp : context.m_sp - context.m_address;
        context.m_stackOverflow = distance < 65536;
    }
}

void CrashSignalHandler(int signal, siginfo_t* info, void* ucontext)
{
    const long self = CurrentThreadId();
    long expected = 0;
    // Several threads can fault at once; the first to swap 0 for its id reports, which keeps the
    // shared buffers to one user.
    if (!g_owner.compare_exchange_strong(expected, self)) {
        // Another thread is writing its report; the process ends when it is done.
        for (;;)
            ::pause();
    }
    cCrashContext context;
    FillContext(signal, info, ucontext, context);
    if (g_callback != nullptr)
        g_callback(context);
    // The signal is blocked while the handler runs: raised now with the default action,
    // it ends the process as soon as the handler returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

// Moves p past the digits and stops at the first other character, so the caller can test the
// separator: "7f12-" in base 16 gives 0x7f12 with p at '-'. False when there is no digit.
bool ReadNumber(const char*& p, uintptr_t& value, int base)
{
    value = 0;
    const char* start = p;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        value = value * static_cast<uintptr_t>(base) + static_cast<uintptr_t>(digit);
    }
    return p != start;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
void TakeMapLine(const char* line, size_t capacity, cCrashModule* modules, size_t& count, bool& overflow)
{
    const char* p = line;
    uintptr_t start = 0, end = 0;
    if (!ReadNumber(p, start, 16) || *p != '-')
        return;
    ++p;
    if (!ReadNumber(p, end, 16))
        return;
    // Mappings without a file, such as the heap and the stack, have no slash and are left out.
    const char* path = std::strchr(p, '/');
    if (path == nullptr)
        return;
    // A file is mapped in several pieces, which are joined into one range: 1000-2000 and 2000-5000
    // become 1000-5000. The search comes before the capacity test, so known modules still grow
    // when the array is full.
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(modules[i].m_path, path) == 0) {
            if (start < modules[i].m_base)
                modules[i].m_base = start;
            if (end > modules[i].m_end)
                modules[i].m_end = end;
            return;
        }
    }
    if (count == capacity) {
        overflow = true;
        return;
    }
    cCrashModule& module = modules[count++];
    module.m_base = start;
    module.m_end = end;
    const size_t n = std::strlen(path);
    const size_t copy = n < sizeof module.m_path - 1 ? n : sizeof module.m_path - 1;
    std::memcpy(module.m_path, path, copy);
    module.m_path[copy] = 0;
}

bool IsSharedObjectFile(const char* path)
{
    // ELF e_type at byte 16: 2 a fixed-address executable, 3 position-independent.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // A file that cannot be read counts as position-independent, so its addresses are taken
    // relative to the module's base.
    if (fd < 0)
        return true;
    unsigned char header[18] = {};
    const ssize_t n = ::read(fd, header, sizeof header);
    ::close(fd);
    return n != static_cast<ssize_t>(sizeof header) || header[16] != 2;
}

} // namespace

bool InstallCrashSignals(tCrashCallback callback)
{
    // Set before the test, so a second call replaces the callback without installing the handlers
    // again.
    g_callback = callback;
    if (g_installed)
        return true;
    // An alternate stack belongs to the calling thread alone. Other threads need
    // AttachCrashStackToThread to report their own stack overflow.
    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    if (::sigaltstack(&stack, nullptr) != 0)
        return false;
    // The unwinder loads on first use, which allocates: do it now.
    void* warm[4];
    ::backtrace(warm, 4);
    // readlink writes no terminator, hence the byte kept free; on failure the path becomes empty.
    const ssize_t n = ::readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
    g_programPath[n > 0 ? n : 0] = 0;
    const time_t now = ::time(nullptr);
    struct tm local {};
    if (::localtime_r(&now, &local) != nullptr)
        g_utcOffset = local.tm_gmtoff;

    struct sigaction action {};
    action.sa_sigaction = CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault inside the handler is then fatal at once instead of recursing.
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    g_installed = true;
    return true;
}

void RestoreCrashSignals()
{
    // Without an earlier installation g_previous holds zeros, and restoring them would reset
    // handlers set by others to the default.
    if (!g_installed)
        return;
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed = false;
    g_callback = nullptr;
}

bool AreCrashSignalsInstalled() { return g_installed; }

// Returns the memory of the new stack, or null on failure. The caller keeps it and passes it to
// DetachCrashStackFromThread on the same thread before that thread ends.
void* AttachCrashStackToThread()
{
    constexpr size_t kThreadStackSize = 64 * 1024;
    void* memory = ::operator new(kThreadStackSize, std::nothrow);
    if (memory == nullptr)
        return nullptr;
    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = kThreadStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::operator delete(memory);
        return nullptr;
    }
    return memory;
}

void DetachCrashStackFromThread(void* memory)
{
    if (memory == nullptr)
        return;
    // The stack is switched off before its memory is freed; otherwise a later signal would run its
    // handler on freed memory.
    stack_t stack {};
    stack.ss_flags = SS_DISABLE;
    ::sigaltstack(&stack, nullptr);
    ::operator delete(memory);
}

cCrashText& cCrashText::Add(const char* text) { return AddCut(text, kCapacity); }

cCrashText& cCrashText::AddCut(const char* text, size_t maxLength)
{
    if (text == nullptr)
        return *this;
    // Text that does not fit is cut without notice, and one byte always remains for the
    // terminator.
    for (size_t i = 0; text[i] != 0 && i < maxLength && m_length + 1 < kCapacity; ++i)
        m_text[m_length++] = text[i];
    m_text[m_length] = 0;
    return *this;
}

cCrashText& cCrashText::AddHex(uint64_t value, int width)
{
    char digits[17];
    int n = 0;
    // Digits come out lowest first and AddDigits turns them round: 0x1F at width 4 gives "001F".
    // The do loop makes 0 print one digit.
    do {
        digits[n++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0 && n < 16);
    return AddDigits(digits, n, width, false);
}

cCrashText& cCrashText::AddDec(int64_t value, int width)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negated as unsigned, since the lowest int64_t has no positive counterpart.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return AddDigits(digits, n, width, negative);
}

cCrashText& cCrashText::AddDigits(const char* reversed, int n, int width, bool negative)
{
    char text[48];
    int length = 0;
    if (negative)
        text[length++] = '-';
    // The sign is not part of the width: -5 at width 2 gives "-05". Padding stops at 20
    // characters, so with at most 20 digits after it the buffer holds.
    for (int pad = width - n; pad > 0 && length < 20; --pad)
        text[length++] = '0';
    while (n > 0)
        text[length++] = reversed[--n];
    text[length] = 0;
    return Add(text);
}

void CrashWrite(int fd, const char* text, size_t length)
{
    // write may take part of the text or be interrupted by a signal, so the loop goes on with the
    // rest. Any other error drops what is left; a negative descriptor writes nothing.
    while (fd >= 0 && length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void CrashWrite(int fd, const cCrashText& text) { CrashWrite(fd, text.Get(), text.Length()); }

cCrashTime CrashLocalTime()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t seconds = static_cast<int64_t>(now.tv_sec) + g_utcOffset;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds towards zero, so times before 1970 need a step back: second -1 becomes day
    // -1 with 86399 seconds, the last second of 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    // Years are counted from 1 March, which puts the leap day at the end, in eras of 400 years or
    // 146097 days. Day 0 has become 719468: era 4, day 135080 of it, year 369, day 306 of that
    // year. mp is then 10, which is January, day 1, and the year 369 + 1600 + 1 = 1970.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    cCrashTime time;
    time.m_year = static_cast<int>(year);
    time.m_month = static_cast<int>(month);
    time.m_day = static_cast<int>(day);
    time.m_hour = static_cast<int>(rest / 3600);
    time.m_minute = static_cast<int>(rest / 60 % 60);
    time.m_second = static_cast<int>(rest % 60);
    return time;
}

bool EnumLoadedModules(size_t capacity, cCrashModule* modules, size_t& count)
{
    count = 0;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool overflow = false;
    size_t lineLength = 0;
    for (;;) {
        const ssize_t n = ::read(fd, g_readBuffer, sizeof g_readBuffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = g_readBuffer[i];
            // A line may be split between two reads, so it is gathered in g_lineBuffer, which
            // lives across them. Characters that do not fit are dropped up to the line's end.
            if (c == '\n') {
                g_lineBuffer[lineLength] = 0;
                TakeMapLine(g_lineBuffer, capacity, modules, count, overflow);
                lineLength = 0;
            } else if (lineLength + 1 < sizeof g_lineBuffer) {
                g_lineBuffer[lineLength++] = c;
            }
        }
    }
    ::close(fd);
    // A list read into the caller's array is also kept here, at most 256 modules of it, so that
    // FindCrashModule works from the same state.
    if (modules != g_modules) {
        g_moduleCount = count < kMaxModules ? count : kMaxModules;
        std::memcpy(g_modules, modules, g_moduleCount * sizeof(cCrashModule));
    } else {
        g_moduleCount = count;
    }
    // False on overflow too, although the array then holds valid modules up to the capacity.
    return !overflow && count > 0;
}

const cCrashModule* FindCrashModule(uintptr_t address)
{
    // The list is read once and then reused; a library loaded later is found after the next
    // EnumLoadedModules. The returned pointer leads into that list, so its content changes with
    // the next reading.
    if (g_moduleCount == 0) {
        size_t count = 0;
        EnumLoadedModules(kMaxModules, g_modules, count);
    }
    for (size_t i = 0; i < g_moduleCount; ++i) {
        if (address >= g_modules[i].m_base && address < g_modules[i].m_end)
            return &g_modules[i];
    }
    return nullptr;
}

const char* ModuleBaseName(const char* path)
{
    if (path == nullptr)
        return "";
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

const char* CrashProgramPath() { return g_programPath; }

bool LookupCrashSymbol(uintptr_t address, cCrashSymbol& symbol)
{
    symbol = cCrashSymbol();
    const cCrashModule* module = FindCrashModule(address);
    if (module == nullptr)
        return false;
    // addr2line wants addresses as the file has them. A position-independent file loaded at
    // 0x7f0000400000 turns 0x7f0000401234 into 0x1234; a fixed-address executable keeps the
    // address.
    const uintptr_t lookup = IsSharedObjectFile(module->m_path) ? address - module->m_base : address;
    cCrashText hex;
    hex.Add("0x").AddHex(lookup, 1);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        // Messages of the tool are discarded, as the output is read for exactly two lines.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        char* argv[] = {const_cast<char*>("addr2line"), const_cast<char*>("-f"), const_cast<char*>("-C"),
                        const_cast<char*>("-e"), const_cast<char*>(module->m_path), const_cast<char*>(hex.Get()),
                        nullptr};
        ::execve("/usr/bin/addr2line", argv, environ);
        ::execve("/bin/addr2line", argv, environ);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent has closed its own writing end; with that open, read would never report the end
    // of the output and the loop would hang after the child's exit.
    size_t length = 0;
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], g_symbolOutput + length, sizeof g_symbolOutput - 1 - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length += static_cast<size_t>(n);
        if (length + 1 >= sizeof g_symbolOutput)
            break;
    }
    g_symbolOutput[length] = 0;
    ::close(pipeFds[0]);
    int status = 0;
    // Collects the child so that no zombie stays. The exit status is not examined: a tool that
    // could not start leaves empty output, which fails below.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Two lines: the function ("??" when unknown) and "file:line" ("??:0" or "??:?").
    char* newline = std::strchr(g_symbolOutput, '\n');
    if (newline == nullptr)
        return false;
    *newline = 0;
    char* second = newline + 1;
    char* end = std::strchr(second, '\n');
    if (end != nullptr)
        *end = 0;
    if (std::strcmp(g_symbolOutput, "??") == 0 || g_symbolOutput[0] == 0)
        return false;
    const size_t nameLength = ::strnlen(g_symbolOutput, sizeof symbol.m_function - 1);
    std::memcpy(symbol.m_function, g_symbolOutput, nameLength);
    symbol.m_function[nameLength] = 0;
    // Drop a discriminator note ("file:12 (discriminator 3)").
    char* note = std::strstr(second, " (");
    if (note != nullptr)
        *note = 0;
    char* colon = std::strrchr(second, ':');
    if (colon != nullptr && second[0] != '?') {
        *colon = 0;
        std::strncpy(symbol.m_file, second, sizeof symbol.m_file - 1);
        const char* digits = colon + 1;
        uintptr_t line = 0;
        if (ReadNumber(digits, line, 10))
            symbol.m_line = static_cast<int>(line);
    }
    return true;
}

size_t CaptureCrashStack(const cCrashContext& context, uintptr_t* frames, size_t capacity)
{
    const int n = ::backtrace(g_rawFrames, static_cast<int>(sizeof g_rawFrames / sizeof g_rawFrames[0]));
    // The unwinder starts inside this handler; the faulting frame follows the signal frame.
    int first = -1;
    for (int i = 0; i < n; ++i) {
        if (reinterpret_cast<uintptr_t>(g_rawFrames[i]) == context.m_pc) {
            first = i;
            break;
        }
    }
    size_t count = 0;
    // When the faulting address is not in the trace, for instance after a jump to a bad pointer,
    // it is put first and the whole trace follows, handler frames included.
    if (first < 0) {
        if (context.m_pc != 0 && count < capacity)
            frames[count++] = context.m_pc;
        first = 0;
    }
    for (int i = first; i < n && count < capacity; ++i)
        frames[count++] = reinterpret_cast<uintptr_t>(g_rawFrames[i]);
    return count;
}

void FormatCrashRegisters(const cCrashContext& context, cCrashText& out)
{
#if defined(__x86_64__)
    if (context.m_ucontext == nullptr)
        return;
    const auto* uc = static_cast<const ucontext_t*>(context.m_ucontext);
    const greg_t* r = uc->uc_mcontext.gregs;
    struct cEntry {
        const char* name;
        int index;
    };
    static const cEntry kLines[3][6] = {
        {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI}, {"RDI", REG_RDI}},
        {{"RBP", REG_RBP}, {"RSP", REG_RSP}, {"RIP", REG_RIP}, {"FLG", REG_EFL}, {"R8", REG_R8}, {"R9", REG_R9}},
        {{"R10", REG_R10}, {"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15}},
    };
    for (int line = 0; line < 3; ++line) {
        if (line > 0)
            out.Add("\n");
        for (int i = 0; i < 6; ++i) {
            if (i > 0)
                out.Add("  ");
            out.Add(kLines[line][i].name).Add("=").AddHex(static_cast<uint64_t>(r[kLines[line][i].index]), 16);
        }
    }
    // One 64-bit slot packs the selectors, 16 bits each, with CS lowest, then GS, then FS:
    // 0x002b000000000033 prints CS=0033 and zeros for the other two.
    const uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
    out.Add("\nCS=").AddHex(segments & 0xFFFF, 4);
    out.Add("   GS=").AddHex((segments >> 16) & 0xFFFF, 4);
    out.Add("  FS=").AddHex((segments >> 32) & 0xFFFF, 4);
#else
    out.Add("PC=").AddHex(context.m_pc, 16).Add("  SP=").AddHex(context.m_sp, 16);
#endif
}

uint32_t CrashCodeSegment(const cCrashContext& context)
{
#if defined(__x86_64__)
    if (context.m_ucontext != nullptr) {
        const auto* uc = static_cast<const ucontext_t*>(context.m_ucontext);
        return static_cast<uint32_t>(static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_CSGSFS]) & 0xFFFF);
    }
#endif
    (void)context;
    return 0;
}

// True means that the child was created, not that the program runs: if execve fails, the child
// just exits with 127. Nobody waits for it here.
bool StartCrashProcess(const char* path)
{
    if (::access(path, X_OK) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Its own session, so it outlives the crashed process and its terminal.
        ::setsid();
        char* argv[] = {const_cast<char*>(path), nullptr};
        ::execve(path, argv, environ);
        ::_exit(127);
    }
    return true;
}

void CopyModuleMap(int fd)
{
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    for (;;) {
        // Uses the same buffer as EnumLoadedModules, so the two must not overlap. The bytes go out
        // as they are, whatever the line lengths.
        const ssize_t n = ::read(maps, g_readBuffer, sizeof g_readBuffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        CrashWrite(fd, g_readBuffer, static_cast<size_t>(n));
    }
    ::close(maps);
}
