/*
 * Turns a Vorbis track into PCM of the output format on demand. The constructor feeds the three
 * headers to libvorbis and opens the converter; a refusal at any step leaves m_ok false, and Read
 * then delivers nothing. Otherwise Read first serves bytes left from an earlier call, then has
 * NextPacket fetch a frame and DecodePacket synthesize it into the converter, whose output goes to
 * the caller or into m_pending. At the end of the track the converter is flushed once and drained.
 */
#include "engine/video/webm_vorbis_audio_data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/wave_format.h"
#include "engine/video/webm_segment.h"

bool SplitVorbisHeaders(const uint8_t* block, size_t size, cVorbisHeaderPackets& packets)
{
    // The first byte is the number of packets less one, so 2 means three. Only the first two sizes
    // are stored; the third packet is whatever remains.
    if (block == nullptr || size < 1 || block[0] != 2)
        return false;
    size_t at = 1;
    for (int i = 0; i < 2; ++i) {
        size_t packet = 0;
        for (;;) {
            if (at >= size)
                return false;
            // A size is the sum of its bytes up to and including the first below 255: 255, 45
            // means 300, and 255, 0 means 255.
            const uint8_t lace = block[at++];
            packet += lace;
            if (lace < 255)
                break;
        }
        packets.size[i] = packet;
    }
    // Subtracting from the bytes left avoids the wrap that adding two huge sizes could cause. The
    // second subtraction runs only once the first size is known to fit.
    if (packets.size[0] > size - at || packets.size[1] > size - at - packets.size[0])
        return false;
    packets.size[2] = size - at - packets.size[0] - packets.size[1];
    if (packets.size[2] == 0)
        return false;
    packets.data[0] = block + at;
    packets.data[1] = packets.data[0] + packets.size[0];
    packets.data[2] = packets.data[1] + packets.size[1];
    return true;
}

int16_t VorbisSampleToPcm16(float sample)
{
    // Adding a half before the floor rounds to nearest: 0.5 becomes 16383.5, then 16384. NaN is
    // caught before the clamp, which would let it through to an undefined cast.
    const float value = std::floor(sample * 32767.0f + 0.5f);
    if (std::isnan(value))
        return 0;
    return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

WebmVorbisAudioData::WebmVorbisAudioData(const cWebmTrack& track, WebmMemoryReader& reader)
    : m_track(track)
    , m_reader(reader)
{
    m_playing = cSoundManager::IsCreated() && GetSoundManager()->IsDeviceOpen();
    m_packet.reserve(4096);
    vorbis_info_init(&m_info);
    vorbis_comment_init(&m_comment);

    cVorbisHeaderPackets headers;
    if (!SplitVorbisHeaders(track.codecPrivate.data(), track.codecPrivate.size(), headers)) {
        HeaderError();
        return;
    }
    // libvorbis wants the identification, comment and setup headers in this order, the first
    // marked as the beginning of the stream.
    for (int i = 0; i < 3; ++i) {
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(headers.data[i]);
        packet.bytes = static_cast<long>(headers.size[i]);
        packet.b_o_s = i == 0 ? 1 : 0;
        packet.packetno = i;
        if (vorbis_synthesis_headerin(&m_info, &m_comment, &packet) < 0)
            HeaderError();
    }
    m_packetNumber = 3;
    if (!m_ok)
        return;
    if (vorbis_synthesis_init(&m_dsp, &m_info) != 0) {
        HeaderError();
        return;
    }
    vorbis_block_init(&m_dsp, &m_block);
    m_synthesis = true;
    // Vorbis allows rates and channel counts the converter refuses (0 Hz, more than 8); rates
    // above what the sound system plays are refused as its readers refuse them.
    if (m_info.rate <= 0 || m_info.rate > static_cast<long>(kMaxSoundFrequency) ||
        !m_converter.Open(m_info.channels, static_cast<int>(m_info.rate), kOutputChannels, kOutputRate))
        HeaderError();
}

WebmVorbisAudioData::~WebmVorbisAudioData()
{
    // The block and synthesis state exist only if the constructor got that far, while the comment
    // and info are set up before its first early return and so are cleared in every case.
    if (m_synthesis) {
        vorbis_block_clear(&m_block);
        vorbis_dsp_clear(&m_dsp);
    }
    vorbis_comment_clear(&m_comment);
    vorbis_info_clear(&m_info);
}

void WebmVorbisAudioData::HeaderError()
{
    ENGINE_LOG(LOG_INFO, "webm vorbis init error");
    m_ok = false;
}

bool WebmVorbisAudioData::NextPacket()
{
    const std::vector<cWebmBlock>& blocks = m_track.blocks;
    const auto count = static_cast<int64_t>(blocks.size());
    if (m_entry < 0) {
        m_entry = 0;
        m_frameIndex = 0;
    } else if (m_entry < count && m_frameIndex >= blocks[m_entry].frameCount) {
        ++m_entry;
        m_frameIndex = 0;
    }
    if (m_entry >= count)
        return false;
    const cWebmBlock& block = blocks[m_entry];
    const cWebmFrame& frame = m_track.frames[block.firstFrame + m_frameIndex];
    ++m_frameIndex;
    // A failed read leaves m_packet empty but still counts as a packet: DecodePacket skips it and
    // playback goes on with the next frame.
    WebmSegment::ReadFrame(m_reader, frame, m_packet);
    return true;
}

void WebmVorbisAudioData::DecodePacket()
{
    if (m_packet.empty())
        return;
    ogg_packet packet{};
    packet.packet = m_packet.data();
    packet.bytes = static_cast<long>(m_packet.size());
    packet.packetno = m_packetNumber++;
    if (vorbis_synthesis(&m_block, &packet) != 0)
        return;
    vorbis_synthesis_blockin(&m_dsp, &m_block);
    const int channels = m_info.channels;
    float** pcm = nullptr;
    int frames = 0;
    // The first audio packet gives no samples, because Vorbis output needs two overlapping blocks.
    // Each round must report its samples as read, or libvorbis would offer the same ones again.
    while ((frames = vorbis_synthesis_pcmout(&m_dsp, &pcm)) > 0) {
        m_samples.resize(static_cast<size_t>(frames) * channels);
        for (int c = 0; c < channels; ++c) {
            const float* in = pcm[c];
            // Interleaves the channels: in stereo, channel 0 fills samples 0, 2, 4 and channel 1
            // fills 1, 3, 5.
            int16_t* out = m_samples.data() + c;
            for (int i = 0; i < frames; ++i, out += channels)
                *out = VorbisSampleToPcm16(in[i]);
        }
        vorbis_synthesis_read(&m_dsp, frames);
        m_converter.Put(m_samples.data(), static_cast<int>(m_samples.size() * sizeof(int16_t)));
    }
}

int WebmVorbisAudioData::Read(uint8_t* destination, int size)
{
    int delivered = 0;
    if (!m_ok)
        return 0;
    while (delivered < size) {
        if (m_pendingStart < m_pending.size()) {
            const size_t take = std::min(static_cast<size_t>(size - delivered), m_pending.size() - m_pendingStart);
            std::memcpy(destination + delivered, m_pending.data() + m_pendingStart, take);
            m_pendingStart += take;
            delivered += static_cast<int>(take);
            if (m_pendingStart == m_pending.size()) {
                m_pending.clear();
                m_pendingStart = 0;
            }
            continue;
        }
        // One packet is decoded per round, and if it yields no output the loop simply comes back
        // for another.
        if (!m_end) {
            if (NextPacket()) {
                DecodePacket();
            } else {
                m_end = true;
            }
        }
        if (m_end && !m_flushed) {
            // What the resampler holds back comes out at the end.
            m_converter.Flush();
            m_flushed = true;
        }
        const int available = m_converter.Available();
        int got = 0;
        // Output that fits goes straight to the caller. With 1000 bytes still wanted and 1500
        // available, all 1500 go to m_pending; the next round copies 1000 and leaves 500 for the
        // next call.
        if (available > 0 && available <= size - delivered) {
            got = m_converter.Get(destination + delivered, available);
            delivered += got;
        } else if (available > 0) {
            // Whole, for the reads that follow.
            m_pending.resize(static_cast<size_t>(available));
            got = m_converter.Get(m_pending.data(), available);
            m_pending.resize(static_cast<size_t>(got));
            m_pendingStart = 0;
        }
        // The track is over and the converter is dry, so the read comes back short. If it still
        // delivered bytes the audio counts as playing, and the following call, which delivers
        // none, clears that.
        if (got == 0 && m_end) {
            m_playing = delivered > 0;
            return delivered;
        }
    }
    return delivered;
}
