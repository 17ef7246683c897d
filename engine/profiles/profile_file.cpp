/*
 * Frames data with its size and Adler-32, and replaces whole files so that a failure leaves the
 * target's old bytes in place. ReplaceFileWith writes temp_file, through WriteChecksummedBlock
 * when asked, renames it onto the target and calls SyncFolderOf. A failed step's errno is passed
 * to RecordFailure, which keeps it in a mutex-guarded state shared with the test hook until
 * TakeFailedReplacements empties it.
 */
#include "engine/profiles/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/stream.h"

namespace {

constexpr uint32_t kAdlerModulo = 65521;
constexpr uint32_t kPayloadReserve = 1024 * 1024;

struct cReplaceState {
    std::mutex lock;
    std::vector<cFailedReplacement> failures;
    std::function<int(const std::string&)> hook;
};

// Allocated once and not deleted, so a replacement made during static destruction still finds a
// live mutex and list.
cReplaceState& ReplaceState()
{
    static cReplaceState* state = new cReplaceState();
    return *state;
}

// The step's errno, or EIO for a step that failed without one (a short count).
int FailureReason()
{
    return errno != 0 ? errno : EIO;
}

void RecordFailure(const std::string& target, int error)
{
    cReplaceState& state = ReplaceState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.failures.push_back({target, error});
}

} // namespace

uint32_t Adler32(const uint8_t* data, uint32_t size)
{
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint32_t i = 0; i < size; ++i) {
        // Reducing at each byte keeps both sums below 65521, so each fits its 16-bit half. The
        // single byte 0x61 gives a = 98 and b = 98, hence 0x00620062.
        a = (a + data[i]) % kAdlerModulo;
        b = (b + a) % kAdlerModulo;
    }
    return (b << 16) + a;
}

bool WriteChecksummedBlock(cMemoryStream& content, cStream& destination)
{
    const uint32_t size = content.GetSize();
    cMemoryStream header;
    WriteUInt32Swapped(header, size);
    WriteUInt32Swapped(header, Adler32(content.GetBuffer(), size));
    if (destination.Write(header.GetBuffer(), header.GetSize()) != header.GetSize())
        return false;
    return size == 0 || destination.Write(content.GetBuffer(), size) == size;
}

bool ReadChecksummedBlock(cStream& file, cMemoryStream& payload)
{
    uint32_t size = 0;
    uint32_t checksum = 0;
    const bool header = cStream::ReadUInt32(file, size) && cStream::ReadUInt32(file, checksum);
    // Emptied even when the header is short, so the caller is not left with the previous content.
    payload.SetSize(0);
    payload.Seek(0, 0);
    if (!header)
        return false;
    // The stated size is capped by the bytes left: a header claiming 4,000,000,000 with 100 bytes
    // left reserves only the 1 MiB minimum.
    payload.SetCapacity(std::max(kPayloadReserve, std::min(size, file.BytesLeft())));
    const uint32_t available = std::min(size, file.BytesLeft());
    payload.CopyFrom(file, available);
    const uint32_t copied = payload.GetSize();
    payload.Seek(0, 0);
    // A cut block fails on its length first: 50 stated with 20 left copies 20.
    return copied == size && Adler32(payload.GetBuffer(), copied) == checksum;
}

std::string GetTempFilePath(const std::string& target)
{
    const cPath path(target);
    if (path.m_directory.empty())
        return target.size() > 0 && target[0] == '\\' ? "\\temp_file" : "temp_file";
    return path.m_directory + "\\temp_file";
}

bool ReplaceFileWith(const std::string& target, cMemoryStream& content, bool checksummed)
{
    const std::string temp = GetTempFilePath(target);
    // The frame adds two 4-byte fields, so 100 content bytes must give a file of 108.
    uint32_t expected = content.GetSize() + (checksummed ? 8u : 0u);
    int error = 0;
    {
        std::function<int(const std::string&)> hook;
        {
            cReplaceState& state = ReplaceState();
            std::lock_guard<std::mutex> guard(state.lock);
            // Copied under the lock but called after it is released, so a hook may itself call the
            // functions that take this mutex.
            hook = state.hook;
        }
        if (hook)
            error = hook(target);
    }
    if (error == 0) {
        // Cleared so that FailureReason cannot report an errno left by an earlier call.
        errno = 0;
        cFileStream file(temp, 0, 6, 2);
        if (!file.IsOpen()) {
            error = FailureReason();
        } else {
            bool written = false;
            if (checksummed)
                written = WriteChecksummedBlock(content, file);
            else
                written = content.GetSize() == 0 ||
                          file.Write(content.GetBuffer(), content.GetSize()) == content.GetSize();
            // Size and flush are checked while the old target is still untouched; the stream then
            // leaves its scope before the rename.
            written = written && file.GetSize() == expected && file.Flush();
            if (!written)
                error = FailureReason();
        }
    }
    if (error == 0) {
        errno = 0;
        if (MoveFileAt(temp, target)) {
            // The new content is already in place, so a failed sync is logged but does not turn
            // the result into a failure.
            SyncFolderOf(target);
            return true;
        }
        error = FailureReason();
    }
    DeleteFileAt(temp);
    RecordFailure(target, error);
    ENGINE_LOG(2, "Could not replace %s (%s): the file keeps its previous content", target.c_str(),
               std::strerror(error));
    // Deleting and logging may change errno, so the reason is put back for callers that read it,
    // such as RenameProfile.
    errno = error;
    return false;
}

std::vector<cFailedReplacement> TakeFailedReplacements()
{
    cReplaceState& state = ReplaceState();
    std::lock_guard<std::mutex> guard(state.lock);
    std::vector<cFailedReplacement> taken;
    taken.swap(state.failures);
    return taken;
}

void SetReplaceFailureHook(std::function<int(const std::string& target)> hook)
{
    cReplaceState& state = ReplaceState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.hook = std::move(hook);
}

bool SyncFolderOf(const std::string& path)
{
    const cPath split(path);
    const std::string folder =
        ToSystemPath(!split.m_directory.empty() ? split.m_directory : !path.empty() && path[0] == '\\' ? "\\" : ".");
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = handle >= 0 && ::fsync(handle) == 0;
    // Taken before close, which could overwrite the reason that is logged.
    const int error = errno;
    if (handle >= 0)
        ::close(handle);
    if (!synced)
        ENGINE_LOG(2, "Could not sync the folder %s (%s): its last renames may not survive a power cut",
                   folder.c_str(), std::strerror(error));
    return synced;
}
