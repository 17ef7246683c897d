#pragma once
// The audio track of one movie cursor: libvorbis set up from the track's codec private, the
// track's blocks decoded packet by packet, the float samples turned into interleaved 16-bit
// integers and converted to the movie sound's one format, 16-bit signed little-endian stereo
// at 44100 Hz. The sound channel pulls the bytes on the streaming thread.

#include <vorbis/codec.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_converter.h"

struct cWebmTrack;
class WebmMemoryReader;

// The three Vorbis header packets of a codec private in Xiph lacing: a count byte of 2, the
// sizes of the first two packets as runs of 255 ended by a smaller byte, then the packets,
// the third running to the end. False unless the count is 2, the runs and sizes end inside
// the block and the third packet is not empty.
struct cVorbisHeaderPackets {
    const uint8_t* data[3] = {};
    size_t size[3] = {};
};
bool SplitVorbisHeaders(const uint8_t* block, size_t size, cVorbisHeaderPackets& packets);

// floor(x x 32767 + 0.5) in single precision, limited to -32768..32767 (NaN gives 0).
int16_t VorbisSampleToPcm16(float sample);

class WebmVorbisAudioData {
public:
    static constexpr int kOutputChannels = 2;
    static constexpr int kOutputRate = 44100;

    // Sets the decoder up; a header that libvorbis or the converter refuses logs "webm vorbis
    // init error" and leaves IsOk false. The track and the reader must outlive the decoder.
    WebmVorbisAudioData(const cWebmTrack& track, WebmMemoryReader& reader);
    ~WebmVorbisAudioData();
    WebmVorbisAudioData(const WebmVorbisAudioData&) = delete;
    WebmVorbisAudioData& operator=(const WebmVorbisAudioData&) = delete;

    // Up to `size` bytes of converted PCM (whole output frames for whole-frame sizes); returns
    // how many. Called with the resource manager's lock held (WebmStream::ReadAudio).
    int Read(uint8_t* destination, int size);

    bool IsOk() const { return m_ok; }
    // The track's last packet has been taken.
    bool IsEnd() const { return m_end.load(); }
    // Data may still come: false from the first read that found nothing after the end, and
    // from the start when no sound device is open.
    bool IsPlaying() const { return m_playing.load(); }
    void SetPlaying(bool playing) { m_playing.store(playing); }

private:
    void HeaderError();
    // The next packet's bytes into m_packet; false at the end of the track. A frame that
    // cannot be read leaves the packet empty.
    bool NextPacket();
    // Synthesis of m_packet; the samples go into the converter.
    void DecodePacket();

    const cWebmTrack& m_track;
    WebmMemoryReader& m_reader;
    bool m_ok = true;
    std::atomic<bool> m_end{false};
    std::atomic<bool> m_playing{false};
    bool m_flushed = false;
    int64_t m_entry = -1;
    uint32_t m_frameIndex = 0;
    std::vector<uint8_t> m_packet;
    std::vector<uint8_t> m_pending;
    size_t m_pendingStart = 0;
    std::vector<int16_t> m_samples;
    vorbis_info m_info;
    vorbis_comment m_comment;
    vorbis_dsp_state m_dsp;
    vorbis_block m_block;
    bool m_synthesis = false;
    int64_t m_packetNumber = 0;
    cAudioConverter m_converter;
};
