/*
 * Locates the PCM data in a RIFF/WAVE stream and copies it out in blocks. CreateWavReader parses
 * the layout, puts the stream back at the file's start and builds the reader, which relies on that
 * position. Each caller brings its own cSoundReadState while the window is shared, so Read seeks
 * again under the lock on every call. Positions in that state count bytes from the file's first
 * byte, headers included.
 */
#include "engine/sound/wav_format_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kChunkHeaderBytes = 8;

// Builds the value byte by byte, so neither host byte order nor alignment matters: 44 AC 00 00 in
// hex gives 0xAC44, or 44100.
uint32_t Word(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint16_t Half(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

} // namespace

bool ParseWavLayout(cStream& stream, cWavLayout& layout, std::string& reason)
{
    reason.clear();
    const uint32_t start = stream.GetPosition();
    const uint32_t end = stream.GetSize();
    uint8_t header[12];
    if (end - start < sizeof header || stream.Read(header, sizeof header) != sizeof header ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;

    // Chunks are walked by their sizes, each odd-sized body followed by a pad byte, so
    // that nothing inside a body is taken for a chunk id. The RIFF size is not trusted:
    // files written by streaming tools often leave it wrong.
    bool haveFormat = false;
    bool haveData = false;
    uint8_t fmt[16] = {};
    uint32_t position = start + 12;
    // The two chunks may come in either order. The subtraction cannot wrap, because position
    // starts within the checked header and the walk stops before passing end.
    while (!(haveFormat && haveData) && end - position >= kChunkHeaderBytes) {
        uint8_t chunk[kChunkHeaderBytes];
        stream.Seek(static_cast<int32_t>(position), 0);
        if (stream.Read(chunk, sizeof chunk) != sizeof chunk)
            break;
        const uint32_t size = Word(chunk + 4);
        const uint32_t body = position + kChunkHeaderBytes;
        // A chunk may declare more than the file holds: 1000 declared with 600 left gives 600.
        const uint32_t present = std::min(size, end - body);
        if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
            // A longer chunk is an extensible or compressed format, a shorter one is cut off.
            if (size != sizeof fmt) {
                reason = "the fmt chunk is not the 16 bytes of plain PCM";
                return false;
            }
            if (stream.Read(fmt, sizeof fmt) != sizeof fmt) {
                reason = "the fmt chunk is cut off";
                return false;
            }
            haveFormat = true;
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            layout.dataOffset = body - start;
            layout.dataSize = present;
            haveData = true;
        }
        // Computed in 64 bits, since a huge declared size could wrap a 32-bit sum and send the
        // walk backwards. A body at 20 with size 5 puts the next chunk at 26.
        const uint64_t next = uint64_t(body) + size + (size & 1);
        if (next > end)
            break;
        position = static_cast<uint32_t>(next);
    }
    if (!haveFormat) {
        reason = "no fmt chunk";
        return false;
    }
    // Another tag's chunk carries an extra-size word and data that is no PCM.
    const uint16_t tag = Half(fmt);
    if (tag != kWaveFormatPcm) {
        reason = "format tag " + std::to_string(tag) + " is not PCM";
        return false;
    }
    const char* refusal = nullptr;
    // The offsets pick channels, bits per sample and sample rate. Success also guarantees a
    // non-zero nBlockAlign, which the remainder below divides by; with 4-byte frames, 1003 data
    // bytes become 1000.
    if (!MakePcmFormat(Half(fmt + 2), Half(fmt + 14), Word(fmt + 4), layout.format, refusal)) {
        reason = refusal;
        return false;
    }
    if (!haveData) {
        reason = "no data chunk";
        return false;
    }
    // A trailing part of a frame would make OpenAL refuse the last block.
    layout.dataSize -= layout.dataSize % layout.format.nBlockAlign;
    return true;
}

cWavFormatReader::cWavFormatReader(cStream* stream, const cWavLayout& layout)
    : m_stream(stream)
    , m_dataSize(layout.dataSize)
    , m_dataOffset(layout.dataOffset)
{
    // The window begins at the file's first byte, so the layout's relative offsets apply to it
    // unchanged even when the file starts inside a larger stream.
    const uint32_t start = stream->GetPosition();
    m_window = std::make_unique<cSubStream>(stream, start, stream->GetSize() - start);
    m_formatBlock.resize(sizeof(WAVEFORMATEX));
    std::memcpy(m_formatBlock.data(), &layout.format, sizeof(WAVEFORMATEX));
    m_startPosition = m_dataOffset;
}

cWavFormatReader::~cWavFormatReader()
{
    // The window reads through the stream, so it goes first.
    m_window.reset();
    m_stream.reset();
}

const WAVEFORMATEX* cWavFormatReader::GetFormat()
{
    return reinterpret_cast<const WAVEFORMATEX*>(m_formatBlock.data());
}

float cWavFormatReader::GetLength()
{
    const WAVEFORMATEX* format = GetFormat();
    // 176400 bytes of 16-bit stereo at 44100 Hz give 176400 / (4 x 44100) = 1 second.
    return static_cast<float>(m_dataSize) / (float(format->nBlockAlign) * float(format->nSamplesPerSec));
}

void cWavFormatReader::SeekStream(uint32_t offset)
{
    std::lock_guard lock(m_lock);
    m_stream->Seek(static_cast<int32_t>(offset), 0);
}

int cWavFormatReader::Read(cSoundReadState& state, void* buffer, int size)
{
    std::lock_guard lock(m_lock);
    const int64_t dataEnd = int64_t(m_dataOffset) + m_dataSize;
    auto* out = static_cast<uint8_t*>(buffer);
    // SeekToFrame does not check its frame, so the position is brought into the data here. One
    // past the end then reads nothing, or wraps when looping.
    state.m_position = std::clamp<int64_t>(state.m_position, m_dataOffset, dataEnd);
    m_window->Seek(static_cast<int32_t>(state.m_position), 0);
    int64_t sinceSeek = 0;
    int total = 0;
    bool rewound = false;
    while (size > 0) {
        // Keeps the read inside the data chunk, as other chunks may follow it. With the end at
        // 1044, position 1000 and 100 bytes wanted, the overshoot is 56 and 44 are allowed.
        const int64_t overshoot = state.m_position + sinceSeek + size - dataEnd;
        const int64_t allowed = std::max<int64_t>(overshoot > 0 ? size - overshoot : size, 0);
        const uint32_t got = allowed > 0 ? m_window->Read(out, static_cast<uint32_t>(allowed)) : 0;
        out += got;
        total += static_cast<int>(got);
        sinceSeek += got;
        if (got == 0) {
            // Nothing right after a rewind means there is nothing to loop over.
            if (!state.m_loop || rewound)
                break;
            // Looping continues within the same call, so the block is filled across the seam:
            // after those 44 bytes, the other 56 come from the beginning.
            Rewind(state);
            m_window->Seek(static_cast<int32_t>(state.m_position), 0);
            sinceSeek = 0;
            rewound = true;
            continue;
        }
        // Progress clears the flag, so a sound shorter than the buffer can wrap several times in
        // one call.
        rewound = false;
        size -= static_cast<int>(got);
    }
    // During the loop m_position stays at the last seek point and sinceSeek carries the progress;
    // only here does the state catch up for the next call.
    state.m_position = m_window->GetPosition();
    state.m_endReached = !state.m_loop && state.m_position >= dataEnd;
    return total;
}

void cWavFormatReader::SeekToFrame(cSoundReadState& state, int64_t frame)
{
    const WAVEFORMATEX* format = GetFormat();
    // With data at 44 and 16-bit stereo, frame 100 is byte 44 + 100 x 2 x 2 = 444.
    state.m_position = m_startPosition + frame * (format->wBitsPerSample / 8) * format->nChannels;
}

cSoundFormatReader* CreateWavReader(cStream* stream, std::string* reason)
{
    const uint32_t start = stream->GetPosition();
    cWavLayout layout;
    std::string refusal;
    const bool parsed = ParseWavLayout(*stream, layout, refusal);
    // Needed on both outcomes: the constructor takes this position as the file's start, and after
    // a refusal the caller gets the stream back where it was.
    stream->Seek(static_cast<int32_t>(start), 0);
    if (!parsed) {
        // An empty refusal means the bytes are not RIFF/WAVE, and leaves any text already in the
        // caller's string alone.
        if (reason != nullptr && !refusal.empty())
            *reason = "WAV: " + refusal;
        return nullptr;
    }
    return new cWavFormatReader(stream, layout);
}
