/*
 * Builds sound files in memory by two routes. The WAVE route nests strings: samples become
 * little-endian bytes, Wav wraps them and the format in chunks, and Riff adds the outer header.
 * The Ogg route runs libvorbisenc in EncodeVorbisPackets, which pulls samples from one callback
 * and pushes packets to two others; EncodeOgg supplies those callbacks and pages the packets with
 * libogg.
 */
#include "tools/media/sound_encoding.h"

#include <algorithm>

#include "tools/media/byte_builder.h"

namespace sound_builder {

// The stored size leaves out the id, the size word and the pad byte: a 3-byte body stores 3 but
// occupies 12 bytes. `id` must have at least four characters, since exactly four are read.
std::string Chunk(const char* id, const std::string& body, bool pad)
{
    std::string chunk(id, 4);
    byte_builder::Put32(chunk, static_cast<uint32_t>(body.size()));
    chunk += body;
    if (pad && body.size() % 2 == 1)
        chunk.push_back('\0');
    return chunk;
}

std::string FmtChunk(const cFmt& fmt)
{
    // With the defaults, align is 2 * 16 / 8 = 4 and the byte rate 4 * 22050 = 88200. A non-zero
    // blockAlign also feeds the derived byte rate.
    const uint16_t align = fmt.blockAlign != 0 ? fmt.blockAlign : static_cast<uint16_t>(fmt.channels * fmt.bits / 8);
    std::string body;
    byte_builder::Put16(body, fmt.tag);
    byte_builder::Put16(body, fmt.channels);
    byte_builder::Put32(body, fmt.rate);
    byte_builder::Put32(body, fmt.bytesPerSecond != 0 ? fmt.bytesPerSecond : align * fmt.rate);
    byte_builder::Put16(body, align);
    byte_builder::Put16(body, fmt.bits);
    return Chunk("fmt ", body + fmt.extra);
}

std::string Riff(const std::vector<std::string>& chunks)
{
    std::string body = "WAVE";
    for (const std::string& chunk : chunks)
        body += chunk;
    std::string riff = "RIFF";
    // The size covers "WAVE" and every chunk with its header and padding, but not these first 8
    // bytes.
    byte_builder::Put32(riff, static_cast<uint32_t>(body.size()));
    return riff + body;
}

std::string Wav(const cFmt& fmt, const std::string& pcm)
{
    return Riff({FmtChunk(fmt), Chunk("data", pcm)});
}

std::vector<int16_t> Samples16(uint32_t frames, int channels, const std::function<int16_t(uint32_t, int)>& sample)
{
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (uint32_t frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            samples[size_t(frame) * channels + channel] = sample(frame, channel);
    return samples;
}

std::string Bytes(const std::vector<int16_t>& samples)
{
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t sample : samples)
        byte_builder::Put16(bytes, static_cast<uint16_t>(sample));
    return bytes;
}

bool EncodeVorbisPackets(size_t frames, int channels, int rate, float quality,
                                const std::function<float(size_t, int)>& sample,
                                const std::function<void(ogg_packet&)>& header,
                                const std::function<void(ogg_packet&)>& packet)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // Refusal is detected before any callback runs, so the caller receives no partial output.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    // Packet memory belongs to the encoder and is reused, so the callbacks must copy what they
    // keep.
    for (ogg_packet& h : headers)
        header(h);

    constexpr size_t kStep = 4096;
    // 5000 frames give steps of 4096, 904 and 0; the zero step tells the encoder that the stream
    // has ended, and the drain below then yields the last packets.
    for (size_t at = 0;; at += kStep) {
        const size_t count = at < frames ? std::min(kStep, frames - at) : 0;
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = sample(at + i, c);
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet out;
            while (vorbis_bitrate_flushpacket(&dsp, &out) != 0)
                packet(out);
        }
        if (count == 0)
            break;
    }
    // The info goes last because dsp still refers to it.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

std::string EncodeOgg(const std::vector<int16_t>& samples, int channels, int rate, float quality,
                      uint32_t serial, const tHeaderEdit& editHeader)
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));
    std::string out;
    ogg_page page;
    auto append = [&out](const ogg_page& p) {
        out.append(reinterpret_cast<const char*>(p.header), static_cast<size_t>(p.header_len));
        out.append(reinterpret_cast<const char*>(p.body), static_cast<size_t>(p.body_len));
    };
    bool headersFlushed = false;
    int headerIndex = 0;
    const bool encoded = EncodeVorbisPackets(
        samples.size() / static_cast<size_t>(channels), channels, rate, quality,
        [&](size_t frame, int c) { return samples[frame * channels + c] / 32768.0f; },
        [&](ogg_packet& header) {
            // Edits work on a copy, so a header may grow or shrink; the page checksum is computed
            // later, over the edited bytes.
            std::string bytes(reinterpret_cast<const char*>(header.packet), static_cast<size_t>(header.bytes));
            if (editHeader)
                editHeader(headerIndex++, bytes);
            ogg_packet edited = header;
            edited.packet = reinterpret_cast<unsigned char*>(bytes.data());
            edited.bytes = static_cast<long>(bytes.size());
            ogg_stream_packetin(&stream, &edited); // copies the bytes
        },
        [&](ogg_packet& packet) {
            // The headers end on pages of their own.
            for (; !headersFlushed && ogg_stream_flush(&stream, &page) != 0;)
                append(page);
            // Once this is set, later packets skip the flush and share pages, while the first
            // audio packet starts a fresh one.
            headersFlushed = true;
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0)
                append(page);
        });
    // Writes out the last page, which pageout holds back until it is full.
    while (encoded && ogg_stream_flush(&stream, &page) != 0)
        append(page);
    ogg_stream_clear(&stream);
    return encoded ? out : std::string();
}

} // namespace sound_builder
