#pragma once
// The checksummed block that frames profiles.data and the ".profile" files, and the
// replacement of a file through "temp_file" in its folder.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cStream;
class cMemoryStream;

// Adler-32 as published: 1 for empty input.
uint32_t Adler32(const uint8_t* data, uint32_t size);

// Writes u32 size, u32 Adler-32 and the content (little-endian, swapped under the byte-swap
// switch). False when the destination took fewer bytes than that.
bool WriteChecksummedBlock(cMemoryStream& content, cStream& destination);

// Reads a block from the stream's position into `payload` (replacing its content). True
// only when 8 header bytes and the whole stated payload were there and the checksum agrees;
// the payload is then rewound to 0. The stated size never allocates more than the stream holds.
bool ReadChecksummedBlock(cStream& file, cMemoryStream& payload);

// "temp_file" in the folder of `target`.
std::string GetTempFilePath(const std::string& target);

// Writes `content` to "temp_file" beside the target and renames it onto the target (an atomic
// replacement), then syncs the folder so that the rename survives a power cut. Every step is
// checked; on failure the temporary file is removed, an error is logged, the failure is kept
// for TakeFailedReplacements (errno holds its reason too) and the target keeps its old bytes.
// `checksummed` frames the content first.
bool ReplaceFileWith(const std::string& target, cMemoryStream& content, bool checksummed);

// A replacement that failed: the target kept its previous content, for the system's reason.
struct cFailedReplacement {
    std::string target;
    int error = 0; // errno
};
// The failures since the last call, oldest first (the exit save reports them).
std::vector<cFailedReplacement> TakeFailedReplacements();

// Tests: asked with each target before it is replaced; a non-zero errno fails the replacement
// as that error from the system would. An empty hook removes it.
void SetReplaceFailureHook(std::function<int(const std::string& target)> hook);

// fsync of the folder that holds `path`, so that renames and deletions in it are durable.
// False (logged) when the system refused.
bool SyncFolderOf(const std::string& path);
