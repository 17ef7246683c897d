#pragma once
// The source of PCM every sound channel pulls from, the per-channel read cursor, and the
// registry that picks a reader for a stream. One reader serves every channel of its sound:
// it keeps no playback position of its own, each channel brings its cSoundReadState.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/shared_ref.h"
#include "engine/core/singletone_base.h"
#include "engine/sound/wave_format.h"

class cStream;

// A reader's own cursor object inside a read state (the movie sound keeps its decoder
// position here); WAV and Ogg leave it empty.
class cSoundReadCursor {
public:
    virtual ~cSoundReadCursor() = default;
};

struct cSoundReadState {
    bool m_endReached = false; // no more data; set only when not looping
    bool m_loop = false;       // wrap to the data start at its end instead of ending
    int64_t m_position = 0;    // next data to read: WAV byte offset, Ogg sample frame
    uint32_t m_spare = 0;      // cleared by Rewind; the movie sound counts its bytes here
    cSharedRef<cSoundReadCursor> m_cursor;
};

class cSoundFormatReader {
public:
    virtual bool HasFailed() { return false; }
    // Seconds of audio.
    virtual float GetLength() = 0;
    // Bytes of PCM (whole frames).
    virtual uint32_t GetDataSize() = 0;
    // Valid while the reader lives. Always PCM, 1 or 2 channels of 8 or 16 bits for the
    // readers of this library.
    virtual const WAVEFORMATEX* GetFormat() = 0;
    // Deletes the stream the reader owns.
    virtual ~cSoundFormatReader() = default;
    // Back to the data start: end flag cleared, spare word 0; the loop flag and the cursor stay.
    virtual void Rewind(cSoundReadState& state);
    // Positions the owned stream at an absolute byte offset.
    virtual void SeekStream(uint32_t offset) = 0;
    // Up to `size` bytes of PCM from the state's position, advancing it; whole frames for
    // whole-frame sizes. A looped state wraps inside one call; a non-looped one returns less
    // at the end and sets its end flag. Safe to call for different states on several threads.
    virtual int Read(cSoundReadState& state, void* buffer, int size) = 0;
    // Positions the state at a sample frame. The base takes the frame as the position and
    // clears the end flag.
    virtual void SeekToFrame(cSoundReadState& state, int64_t frame);

    // Frames of the whole sound (0 for an empty one or a format without whole frames).
    uint32_t GetLengthInFrames();
    // True for readers that stream; a reader with its whole PCM in memory plays from one buffer.
    bool IsStreaming() const { return m_memoryBlock.empty(); }

    int64_t m_startPosition = 0;
    std::vector<uint8_t> m_memoryBlock;
};

// Takes a stream at the position where a file starts. Returns a reader that owns the
// stream, or null leaving the stream to the caller; `reason` (when given) may then say why
// a file of the creator's kind was refused.
using tSoundReaderCreator = cSoundFormatReader* (*)(cStream* stream, std::string* reason);

class cSoundFormatRegistry : public cSingleton<cSoundFormatRegistry> {
public:
    // A creator already listed is not added again.
    void AddCreator(tSoundReaderCreator creator);
    // Asks each creator in the order they were added, rewinding the stream between them.
    // Takes ownership of the stream: it is deleted when no creator accepts it. `reason`
    // gets the first refusal a creator explained, or a generic one.
    cSoundFormatReader* CreateReader(cStream* stream, std::string* reason = nullptr);

    const std::vector<tSoundReaderCreator>& GetCreators() const { return m_creators; }

private:
    std::vector<tSoundReaderCreator> m_creators;
};

inline cSoundFormatRegistry* GetSoundFormatRegistry() { return cSoundFormatRegistry::GetInstance(); }
