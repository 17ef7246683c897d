#pragma once
// RIFF/WAVE files holding PCM: 1 or 2 channels of 8 or 16 bits.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/sound/sound_format_reader.h"

// What the chunk walk found in a WAV file; offsets are relative to the file's first byte.
struct cWavLayout {
    WAVEFORMATEX format;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0; // clamped to the bytes present, whole frames
};

// Walks the chunks of a RIFF/WAVE file from the stream's current position by their sizes
// (and pad bytes). False, with a reason, for a file that is no WAV or holds no playable
// PCM; the reason stays empty when the bytes are no RIFF/WAVE at all.
bool ParseWavLayout(cStream& stream, cWavLayout& layout, std::string& reason);

class cWavFormatReader : public cSoundFormatReader {
public:
    // Owns the stream; the file starts at its current position.
    cWavFormatReader(cStream* stream, const cWavLayout& layout);
    ~cWavFormatReader() override;

    float GetLength() override;
    uint32_t GetDataSize() override { return m_dataSize; }
    const WAVEFORMATEX* GetFormat() override;
    void SeekStream(uint32_t offset) override;
    int Read(cSoundReadState& state, void* buffer, int size) override;
    // Byte position of the frame; the end flag is left as it is.
    void SeekToFrame(cSoundReadState& state, int64_t frame) override;

private:
    std::unique_ptr<cStream> m_stream;
    std::unique_ptr<cSubStream> m_window; // the file from its first byte
    std::vector<uint8_t> m_formatBlock;   // the WAVEFORMATEX and any extra bytes
    uint32_t m_dataSize = 0;
    uint32_t m_dataOffset = 0;
    std::mutex m_lock; // the window's position is shared by every channel
};

// The registry's creator: a reader for a PCM WAV file, or null.
cSoundFormatReader* CreateWavReader(cStream* stream, std::string* reason);
