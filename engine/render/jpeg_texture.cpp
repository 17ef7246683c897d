/*
 * Turns JPEG bytes, or a container pairing a colour JPEG with an alpha JPEG, into textures of four
 * bytes a texel. The builder reads the header for the picture's size, creates and locks a texture,
 * then lets the decoder write into the locked rows. ReadHeader must succeed before Decode, since
 * it creates the codec and sets the size. Both decoders keep that size in shared members that
 * describe the stream read last, which matters for the container with its two streams.
 */
#include "engine/render/jpeg_texture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/render/directx_texture.h"
#include "platform/gpu/gpu_types.h"
#include "platform/gpu/jpeg_codec.h"

namespace {

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Rounds a row up to a multiple of 32 bytes: 10 pixels of 3 channels take 30 bytes and get a pitch
// of 32, while 33 bytes get 64.
uint32_t RowPitch32(uint32_t bytes) { return (bytes + 31) & ~31u; }

} // namespace

// Only the pointer is kept, so the bytes must outlive the decoder.
cJpegDecoder::cJpegDecoder(const uint8_t* data, uint32_t size)
    : m_data(data)
    , m_size(size)
{
}

cJpegDecoder::~cJpegDecoder() = default;

// Points the decoder at a stream and replaces the stored size and component count. The codec
// object is created on first use and reused for later streams. Returns 1, or -1 when the header
// cannot be read.
int cJpegDecoder::ReadStreamHeader(const uint8_t* data, uint32_t size, int threads)
{
    m_data = data;
    m_size = size;
    m_position = 0;
    if (m_decoder == nullptr)
        m_decoder = std::make_unique<cGpuJpegDecoder>();
    m_threads = threads;
    if (!m_decoder->ReadHeader(m_data, m_size, &m_width, &m_height, &m_components))
        return -1;
    return 1;
}

int cJpegDecoder::ReadHeader(uint32_t& width, uint32_t& height)
{
    if (ReadStreamHeader(m_data, m_size, 2) != 1)
        return -1;
    width = m_width;
    height = m_height;
    return 1;
}

// Sizes the image from the last header read, so that header must belong to the stream being
// decoded. A failed allocation gives false instead of throwing.
bool cJpegDecoder::DecodeToTemporary(uint32_t layout, uint32_t channels, std::unique_ptr<uint8_t[]>& image,
                                     uint32_t& pitch)
{
    m_colourCode = layout;
    m_channels = channels;
    pitch = RowPitch32(m_width * channels);
    image.reset(new (std::nothrow) uint8_t[size_t(pitch) * m_height]);
    return image != nullptr && m_decoder->Decode(image.get(), pitch, layout);
}

int cJpegDecoder::Decode(uint8_t* bits, int32_t pitch)
{
    if (bits == nullptr || m_decoder == nullptr)
        return -1;
    if (m_components == 4) {
        // Four samples a pixel: straight into the texture rows.
        m_colourCode = GPUJPEG_CMYK;
        m_channels = 4;
        return m_decoder->Decode(bits, size_t(pitch), GPUJPEG_CMYK) ? 1 : -1;
    }
    // Other component counts, such as a one-component grey picture, are not decoded. The rows are
    // zeroed before failing because BuildTexture ignores the result and may have skipped clearing
    // the texture.
    if (m_components != 3) {
        for (uint32_t y = 0; y < m_height; ++y)
            std::memset(bits + size_t(y) * pitch, 0, size_t(m_width) * 4);
        return -1;
    }
    // Blue, green, red and alpha 255 straight into the texture rows: the texels a temporary
    // three-channel image copied over would give, without the copy.
    m_colourCode = GPUJPEG_BGRA;
    m_channels = 4;
    if (!m_decoder->Decode(bits, size_t(pitch), GPUJPEG_BGRA))
        return -1;
    return 1;
}

// The container is a 4-byte colour length, the colour stream, a 4-byte alpha length and the alpha
// stream. With lengths 100 and 20, the alpha length sits at 104, its data at 108, and at least 128
// bytes are needed.
int cJimgDecoder::ReadHeader(uint32_t& width, uint32_t& height)
{
    const uint8_t* container = m_data;
    const uint64_t size = m_size;
    if (container == nullptr || size < 4) {
        ENGINE_LOG(2, "jimg container of %u bytes has no colour length\n", m_size);
        return -1;
    }
    const uint64_t colourSize = Get32(container);
    // The sum is 64-bit: in 32 bits a length of 0xFFFFFFFF would wrap to 7 and pass.
    if (4 + colourSize + 4 > size) {
        ENGINE_LOG(2, "jimg colour length %llu runs past the container's %u bytes\n",
                   static_cast<unsigned long long>(colourSize), m_size);
        return -1;
    }
    const uint64_t alphaSize = Get32(container + 4 + colourSize);
    if (8 + colourSize + alphaSize > size) {
        ENGINE_LOG(2, "jimg alpha length %llu runs past the container's %u bytes\n",
                   static_cast<unsigned long long>(alphaSize), m_size);
        return -1;
    }
    m_colour = container + 4;
    m_colourSize = uint32_t(colourSize);
    m_alpha = container + 8 + colourSize;
    m_alphaSize = uint32_t(alphaSize);
    // From here m_data and m_size describe the colour stream, not the container, so ReadHeader can
    // run only once per decoder.
    if (ReadStreamHeader(m_colour, m_colourSize, 1) != 1)
        return -1;
    width = m_width;
    height = m_height;
    return 1;
}

int cJimgDecoder::Decode(uint8_t* bits, int32_t pitch)
{
    if (bits == nullptr || m_decoder == nullptr)
        return -1;
    // Saved now because reading the alpha header overwrites the members.
    const uint32_t width = m_width, height = m_height;
    {
        // The colour stream's component count is not checked: the decoder makes three channels.
        std::unique_ptr<uint8_t[]> image;
        uint32_t imagePitch = 0;
        if (!DecodeToTemporary(GPUJPEG_BGR, 3, image, imagePitch))
            return -1;
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* src = image.get() + size_t(y) * imagePitch;
            uint8_t* dst = bits + size_t(y) * pitch;
            for (uint32_t x = 0; x < width; ++x) {
                dst[x * 4 + 0] = src[x * 3 + 0];
                dst[x * 4 + 1] = src[x * 3 + 1];
                dst[x * 4 + 2] = src[x * 3 + 2];
            }
        }
    }
    if (ReadStreamHeader(m_alpha, m_alphaSize, 1) != 1)
        return -1;
    // A multi-component alpha stream is reduced to its grey (luminance) samples.
    std::unique_ptr<uint8_t[]> alpha;
    uint32_t alphaPitch = 0;
    if (!DecodeToTemporary(GPUJPEG_GREY, 1, alpha, alphaPitch))
        return -1;
    // The streams may differ in size, so only the overlap is written. With 64 colour columns and
    // 32 alpha columns, columns 32 to 63 keep the alpha byte the locked texture already had.
    const uint32_t rows = m_height < height ? m_height : height;
    const uint32_t columns = m_width < width ? m_width : width;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* src = alpha.get() + size_t(y) * alphaPitch;
        uint8_t* dst = bits + size_t(y) * pitch;
        for (uint32_t x = 0; x < columns; ++x)
            dst[x * 4 + 3] = src[x];
    }
    return 1;
}

namespace {

// `whole`: the decoder writes every texel (cJpegDecoder does, clearing what it cannot decode),
// so a texture of the picture's size need not be cleared first.
std::unique_ptr<cDirectXTexture> BuildTexture(cJpegDecoder& decoder, bool managed, bool whole)
{
    uint32_t width = 0, height = 0;
    if (decoder.ReadHeader(width, height) != 1)
        return nullptr;
    std::unique_ptr<cDirectXTexture> texture =
        cDirectXTexture::Create(width, height, 2, managed ? GPUPOOL_MANAGED : GPUPOOL_SYSTEMMEM, false);
    // An empty texture is returned undecoded; null means the header failed.
    if (texture->IsEmpty())
        return texture;
    const cGpuSurfaceDesc& desc = texture->GetDescription();
    cLockedTexture locked = texture->Lock(whole && desc.Width == width && desc.Height == height);
    if (locked.bits != nullptr) {
        decoder.Decode(locked.bits, locked.pitch);  // a failed decode still gives the texture
        texture->Unlock();
    }
    return texture;
}

// The texture of the bytes from the stream's position to its end.
template <typename tDecoder>
std::unique_ptr<cDirectXTexture> BuildTextureFromRest(cMemoryStream& stream, bool managed, bool whole)
{
    if (stream.GetBuffer() == nullptr)
        return nullptr;
    // Clamping keeps the subtraction below from wrapping: position 12 in a 10-byte stream leaves 0
    // bytes.
    const uint32_t position = std::min(stream.GetPosition(), stream.GetSize());
    tDecoder decoder(stream.GetBuffer() + position, stream.GetSize() - position);
    return BuildTexture(decoder, managed, whole);
}

} // namespace

std::unique_ptr<cDirectXTexture> CreateJpgTexture(cMemoryStream& stream, bool managed)
{
    return BuildTextureFromRest<cJpegDecoder>(stream, managed, true);
}

std::unique_ptr<cDirectXTexture> CreateJimgTexture(cMemoryStream& stream, bool managed)
{
    // Not whole: a smaller or unreadable alpha stream leaves texels partly unwritten.
    return BuildTextureFromRest<cJimgDecoder>(stream, managed, false);
}

cImageCodecInit::cImageCodecInit()
{
    GpuRegisterJpegImageLoader();
}
