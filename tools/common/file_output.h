#pragma once
// Whole-file reads and writes for the content tools. A written file appears whole or not at
// all: the bytes go to a temporary name beside it and are then renamed over it, so a tool that
// fails half-way never leaves a file that a later build takes as done.

#include <cstddef>
#include <filesystem>
#include <string>

// False, with the reason in `error` (naming the path), when the file cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error);

// False, with the reason in `error`, when the bytes could not be written or moved into place;
// the temporary file is removed then and an older file at `path` is left as it was.
bool WriteWholeFile(const std::filesystem::path& path, const void* data, size_t size, std::string& error);
inline bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes, std::string& error)
{
    return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}
