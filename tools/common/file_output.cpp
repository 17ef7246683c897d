/*
 * Moves whole files between disk and memory, reporting failure through a return value and a
 * message that names the path; writing goes through a temporary file and a rename.
 */
#include "tools/common/file_output.h"

#include <fstream>
#include <iterator>
#include <system_error>

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path.string() + ": cannot be read";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path.string() + ": cannot be read";
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::filesystem::path& path, const void* data, size_t size, std::string& error)
{
    std::filesystem::path temporary = path;
    // "a.ogg" becomes "a.ogg.part" in the same folder, so the rename need not cross file systems.
    temporary += ".part";
    std::error_code ignored;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Closing flushes what is still buffered, so the test below also catches a late write
        // error, besides a failed open.
        out.close();
        if (!out) {
            error = temporary.string() + ": cannot be written";
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code failed;
    std::filesystem::rename(temporary, path, failed);
    if (failed) {
        error = path.string() + ": " + failed.message();
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}
