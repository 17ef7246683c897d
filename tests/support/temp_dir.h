#pragma once
// A fresh folder per test, removed with everything in it afterwards. Paths are
// system paths (`/`); EnginePath gives the engine's `\` form.

#include <string>

class cTempDir {
public:
    cTempDir();
    ~cTempDir();
    cTempDir(const cTempDir&) = delete;
    cTempDir& operator=(const cTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string EnginePath() const;
    // Writes a file below the folder (creating its folders); `relative` uses `/`.
    void WriteFile(const std::string& relative, const std::string& content) const;
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::string m_path;
};

// Removes the folders of test processes that have ended without removing their own (a fatal
// error's _exit, a death test's child, a kill on timeout): each folder's name holds its owner's
// pid. The first cTempDir of a process runs it.
void SweepTempDirsOfEndedProcesses();

// The fixtures folder (tests/fixtures), for the few files no test can build in code.
std::string FixturePath(const std::string& relative);
