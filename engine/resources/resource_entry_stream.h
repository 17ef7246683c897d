#pragma once
// The window of one pack entry onto the pack's shared file stream.

#include "engine/core/stream.h"

class cResourceEntryStream : public cSubStream {
public:
    // The pack stream belongs to the mount and must outlive the entry stream.
    cResourceEntryStream(cStream* packStream, uint32_t startOffset, uint32_t size);

    // Every read seeks the shared pack stream, so it holds the resource manager's lock.
    uint32_t Read(void* buffer, uint32_t n) override;
};
