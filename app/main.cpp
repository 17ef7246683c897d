#include <string>
#include <vector>

#include "engine/core/crash_handler.h"
#include "engine/core/entry.h"

// Installed before anything else runs, so a crash during start-up is reported too.
static const bool g_crashHandlerInstalled = InstallCrashHandler();

int main(int argc, char** argv)
{
    (void)g_crashHandlerInstalled;
    // The engine takes one narrow command line and splits it itself.
    const std::vector<std::string> words(argv + 1, argv + argc);
    const std::string commandLine = JoinCommandLine(words);
    return WinMain(nullptr, nullptr, commandLine.c_str(), 1);
}
