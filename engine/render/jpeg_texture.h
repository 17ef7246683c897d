#pragma once
// JPEG and JIMG pictures as 32-bit textures (texel bytes blue, green, red, alpha). A JIMG is a
// colour JPEG and a greyscale JPEG of the same size in one container, the second giving alpha.

#include <cstdint>
#include <memory>

#include "engine/core/singletone_base.h"

class cDirectXTexture;
class cGpuJpegDecoder;
class cMemoryStream;

// Decodes one JPEG file held in memory (not copied) into locked texture rows.
class cJpegDecoder {
public:
    cJpegDecoder(const uint8_t* data, uint32_t size);
    virtual ~cJpegDecoder();
    cJpegDecoder(const cJpegDecoder&) = delete;
    cJpegDecoder& operator=(const cJpegDecoder&) = delete;

    // 1 with the image's size, -1 for bytes that are not a readable JPEG header.
    virtual int ReadHeader(uint32_t& width, uint32_t& height);
    // Writes width x height texels of 4 bytes into rows `pitch` bytes apart: 1, or -1 for a
    // component count other than 3 and 4 (all texels cleared) or damaged data (what was decoded
    // stays, the rest is cleared).
    virtual int Decode(uint8_t* bits, int32_t pitch);

protected:
    // Points the input window at one stream and reads its header.
    int ReadStreamHeader(const uint8_t* data, uint32_t size, int threads);
    // Decodes the current stream into a temporary image of `channels` samples a pixel whose rows
    // are padded to 32 bytes; false on failure.
    bool DecodeToTemporary(uint32_t layout, uint32_t channels, std::unique_ptr<uint8_t[]>& image, uint32_t& pitch);

    const uint8_t* m_data = nullptr;  // input window
    uint32_t m_size = 0;
    uint32_t m_position = 0;
    std::unique_ptr<cGpuJpegDecoder> m_decoder;  // made by the first header read
    int m_threads = 1;                           // accepted; decoding runs on the calling thread
    uint32_t m_colourCode = 0;
    uint32_t m_channels = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_components = 0;
};

// The JIMG container: u32 colour length C, colour JPEG, u32 alpha length A, alpha JPEG.
class cJimgDecoder : public cJpegDecoder {
public:
    using cJpegDecoder::cJpegDecoder;

    // -1 also when C or A run past the container's end (logged).
    int ReadHeader(uint32_t& width, uint32_t& height) override;
    // Colour into bytes 0 to 2, then the alpha image into byte 3; -1 when either pass fails.
    int Decode(uint8_t* bits, int32_t pitch) override;

private:
    const uint8_t* m_colour = nullptr;
    uint32_t m_colourSize = 0;
    const uint8_t* m_alpha = nullptr;
    uint32_t m_alphaSize = 0;
};

// Builders over the stream's bytes from its position to its end, used in place. `managed`
// chooses the managed pool, else system memory. Null when the stream has no data or the header
// cannot be read; a texture whose data fail to decode after a good header is still returned.
std::unique_ptr<cDirectXTexture> CreateJpgTexture(cMemoryStream& stream, bool managed);
std::unique_ptr<cDirectXTexture> CreateJimgTexture(cMemoryStream& stream, bool managed);

// Initialises the imaging library once: makes jpg files readable by the image-file loader
// (aimg colour and alpha images may be JPEG). Created before the texture types are registered.
class cImageCodecInit : public cSingleton<cImageCodecInit> {
public:
    cImageCodecInit();
};
