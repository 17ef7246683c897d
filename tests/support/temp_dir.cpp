#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

cTempDir::cTempDir()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/curio-test-XXXXXX";
    if (::mkdtemp(base.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    m_path = base;
}

cTempDir::~cTempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string cTempDir::EnginePath() const
{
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
    const char* root = std::getenv("CURIO_FIXTURES");
    return std::string(root != nullptr ? root : "tests/fixtures") + "/" + relative;
}
