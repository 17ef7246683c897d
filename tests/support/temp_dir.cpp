/*
 * Gives a test its own directory under the system temp path, plus helpers that read and write
 * files by paths relative to it. The owner's pid is part of the directory name, so the first
 * directory made in a process can first sweep out those whose owners have ended.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <string_view>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kPrefix = "curio-test-";

}  // namespace

void SweepTempDirsOfEndedProcesses()
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, kPrefix.size(), kPrefix) != 0)
            continue;
        // For "curio-test-123-abcdef" the prefix is 11 long and the dash is found at 14, which
        // leaves "123" as the pid.
        const size_t dash = name.find('-', kPrefix.size());
        if (dash == std::string::npos || dash == kPrefix.size())
            continue;
        const std::string pidText = name.substr(kPrefix.size(), dash - kPrefix.size());
        if (pidText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long pid = std::strtol(pidText.c_str(), nullptr, 10);
        // To kill, pid 0 means the caller's own process group, not one process.
        if (pid <= 0 || pid == static_cast<long>(::getpid()))
            continue;
        // Signal 0 only probes for existence. A failure such as EPERM still means a live process,
        // so only ESRCH lets the directory go.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code removeError;
        std::filesystem::remove_all(entry.path(), removeError);
    }
}

cTempDir::cTempDir()
{
    static std::once_flag swept;
    std::call_once(swept, SweepTempDirsOfEndedProcesses);
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // mkdtemp overwrites the X's in place, so path holds the real name afterwards.
    std::string path = (base / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(path.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    m_path = path;
}

cTempDir::~cTempDir()
{
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string cTempDir::EnginePath() const
{
    // "/tmp/a" becomes "\tmp\a".
    std::string out = m_path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

void cTempDir::WriteFile(const std::string& relative, const std::string& content) const
{
    const std::filesystem::path path = std::filesystem::path(m_path) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string cTempDir::ReadFile(const std::string& relative) const
{
    // A file that can't be opened reads as an empty string.
    std::ifstream in(std::filesystem::path(m_path) / relative, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool cTempDir::Exists(const std::string& relative) const
{
    return std::filesystem::exists(std::filesystem::path(m_path) / relative);
}

std::string FixturePath(const std::string& relative)
{
    // Without the variable, the path is relative to the working directory.
    const char* root = std::getenv("CURIO_FIXTURES");
    return std::string(root != nullptr ? root : "tests/fixtures") + "/" + relative;
}
