/*
 * Supplies the default cursor moves, which change the caller's state and leave the reader alone,
 * so channels sharing one reader stay independent, and finds a reader for a stream by offering it
 * to the listed creators until one accepts.
 */
#include "engine/sound/sound_format_reader.h"

#include <algorithm>

#include "engine/core/stream.h"

void cSoundFormatReader::Rewind(cSoundReadState& state)
{
    state.m_endReached = false;
    state.m_position = m_startPosition;
    state.m_spare = 0;
}

void cSoundFormatReader::SeekToFrame(cSoundReadState& state, int64_t frame)
{
    state.m_position = frame;
    state.m_endReached = false;
}

uint32_t cSoundFormatReader::GetLengthInFrames()
{
    const WAVEFORMATEX* format = GetFormat();
    // 16-bit stereo gives 16 / 8 * 2 = 4 bytes a frame. Fewer than 8 bits gives 0, which the next
    // line keeps out of the division.
    const uint32_t frameBytes = format->wBitsPerSample / 8u * format->nChannels;
    return frameBytes == 0 ? 0 : GetDataSize() / frameBytes;
}

void cSoundFormatRegistry::AddCreator(tSoundReaderCreator creator)
{
    if (creator != nullptr && std::find(m_creators.begin(), m_creators.end(), creator) == m_creators.end())
        m_creators.push_back(creator);
}

cSoundFormatReader* cSoundFormatRegistry::CreateReader(cStream* stream, std::string* reason)
{
    if (stream == nullptr) {
        if (reason != nullptr)
            *reason = "no data";
        return nullptr;
    }
    std::string firstRefusal;
    for (tSoundReaderCreator creator : m_creators) {
        const uint32_t start = stream->GetPosition();
        std::string refusal;
        if (cSoundFormatReader* reader = creator(stream, &refusal))
            return reader;
        // Later explanations don't replace the first one.
        if (firstRefusal.empty())
            firstRefusal = refusal;
        // A creator may have read ahead before refusing, and the next one must see the same start.
        stream->Seek(static_cast<int32_t>(start), 0);
    }
    delete stream;
    if (reason != nullptr)
        *reason = firstRefusal.empty() ? "neither a PCM WAV nor an Ogg Vorbis file" : firstRefusal;
    return nullptr;
}
