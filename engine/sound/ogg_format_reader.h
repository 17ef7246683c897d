#pragma once
// Ogg Vorbis files, decoded with vorbisfile to 16-bit PCM over the engine's streams.

#include <vorbis/vorbisfile.h>

#include <memory>
#include <mutex>
#include <string>

#include "engine/core/stream.h"
#include "engine/sound/sound_format_reader.h"

class cOggFormatReader : public cSoundFormatReader {
public:
    ~cOggFormatReader() override;

    float GetLength() override;
    // Frames of the whole stream times the block align.
    uint32_t GetDataSize() override { return m_dataSize; }
    const WAVEFORMATEX* GetFormat() override { return &m_format; }
    void SeekStream(uint32_t offset) override;
    // Seeks the decoder only when it does not stand at the state's frame already, so
    // one channel reading on pays no seek per call.
    int Read(cSoundReadState& state, void* buffer, int size) override;

    // A reader over the stream (at the file's start), or null leaving the stream to the
    // caller, with a reason when the stream is Vorbis but not playable.
    static cOggFormatReader* Open(cStream* stream, std::string* reason);

private:
    explicit cOggFormatReader(cStream* stream);

    std::unique_ptr<cStream> m_stream;
    std::mutex m_lock;
    OggVorbis_File m_file{};
    bool m_open = false;
    alignas(4) WAVEFORMATEX m_format; // aligned: every field then lies at its natural alignment
    uint32_t m_dataSize = 0;
};

// The registry's creator: a reader for an Ogg Vorbis file, or null.
cSoundFormatReader* CreateOggReader(cStream* stream, std::string* reason);

// vorbisfile's callbacks over a cStream (the stream is the data source; close does nothing).
ov_callbacks GetStreamOggCallbacks();
