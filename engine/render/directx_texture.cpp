/*
 * Wraps device textures: creates them blank or from image bytes, converts single texels, and hands
 * textures between objects. Each object pairs a device texture with a description whose scales
 * relate the picture's size to the real texture's size. Loading tries the generic image loader
 * first, then the registered readers, which fill the object through its public methods. Stages and
 * the current render target belong to the main thread, so work on other threads leaves them alone
 * and defers the release of device textures. Objects on the graphics resource list release their
 * texture before a reset and recreate it from the stored size, format and pool afterwards.
 */
#include "engine/render/directx_texture.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/render/graphics.h"
#include "engine/render/render_globals.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/image_file.h"

namespace {

struct cFormatEntry {
    int32_t code;
    uint32_t format;
    uint32_t bits;
};

// Searched from the top by both translations. Entries with 0 bits have no direct texel size, and
// BytesPerTexel then falls back to 4.
const cFormatEntry kFormats[] = {
    {1, GPUFMT_R8G8B8, 24}, {2, GPUFMT_A8R8G8B8, 32}, {3, GPUFMT_X8R8G8B8, 0}, {4, GPUFMT_R5G6B5, 16},
    {5, GPUFMT_A1R5G5B5, 16}, {6, GPUFMT_A4R4G4B4, 16}, {11, GPUFMT_V8U8, 0}, {12, GPUFMT_YUY2, 0},
    {13, GPUFMT_DXT5, 0}, {14, GPUFMT_DXT3, 0}, {15, GPUFMT_DXT1, 0},
};

struct cReaderList {
    std::mutex mutex;
    std::vector<tTextureImageReader> readers;
};

// The list is built on the first call, so a reader can be registered during static initialisation,
// whatever the order of the source files.
cReaderList& Readers()
{
    static cReaderList list;
    return list;
}

// Null while no cGraphics exists, so textures can still be made and destroyed then; callers test
// the result.
cGraphics* Graphics()
{
    return cGraphics::IsCreated() ? GetGraphics() : nullptr;
}

} // namespace

int32_t FormatCodeFromD3D(uint32_t format)
{
    for (const cFormatEntry& e : kFormats)
        if (e.format == format)
            return e.code;
    return 0;
}

uint32_t D3DFromFormatCode(int32_t code)
{
    for (const cFormatEntry& e : kFormats)
        if (e.code == code)
            return e.format;
    return GPUFMT_UNKNOWN;
}

uint32_t BytesPerTexel(int32_t code)
{
    // Code 1 gives 24 / 8 = 3 bytes; code 13 has 0 bits in the table and gives 4.
    for (const cFormatEntry& e : kFormats)
        if (e.code == code)
            return e.bits < 8 ? 4 : e.bits / 8;
    return 4;
}

// Builds the value from single bytes, lowest first, so the source needs no alignment. Narrow
// channels are shifted up with their low bits left at zero, so a full 5-bit channel of 31 reads as
// 248, not 255.
void ReadTexel(int32_t code, const uint8_t*& source, uint32_t& value)
{
    const uint8_t* p = source;
    switch (code) {
    case 1:
        value = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        source += 3;
        break;
    case 2:
        value = (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        source += 4;
        break;
    case 4: {
        const uint32_t v = p[0] | (uint32_t(p[1]) << 8);
        // Red moves from bits 11-15 to bits 19-23, so 31 becomes 0xF80000. Green has six bits and
        // reaches 252. The format has no alpha, so the texel is made opaque.
        value = 0xFF000000u | (((v >> 11) & 31) << 19) | (((v >> 5) & 63) << 10) | ((v & 31) << 3);
        source += 2;
        break;
    }
    case 5: {
        const uint32_t v = p[0] | (uint32_t(p[1]) << 8);
        // The single alpha bit becomes 0 or 255, with nothing in between.
        value = ((v & 0x8000) ? 0xFF000000u : 0u) | (((v >> 10) & 31) << 19) | (((v >> 5) & 31) << 11) |
                ((v & 31) << 3);
        source += 2;
        break;
    }
    case 6: {
        const uint32_t v = p[0] | (uint32_t(p[1]) << 8);
        // Each 4-bit channel lands in the upper half of its byte: alpha 15 reads as 240.
        value = (((v >> 12) & 15) << 28) | (((v >> 8) & 15) << 20) | (((v >> 4) & 15) << 12) | ((v & 15) << 4);
        source += 2;
        break;
    }
    default:
        break;
    }
}

// The reverse of ReadTexel: the low bits of each channel are cut off, not rounded. With code 4,
// 0xFFFF8040 gives red 31, green 32 and blue 8, packed as 0xFC08 and stored as the bytes 08 FC.
void WriteTexel(int32_t code, uint32_t value, uint8_t*& destination)
{
    const uint32_t a = value >> 24, r = (value >> 16) & 0xFF, g = (value >> 8) & 0xFF, b = value & 0xFF;
    uint8_t* p = destination;
    uint32_t v = 0;
    switch (code) {
    case 1:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        destination += 3;
        return;
    case 2:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        p[3] = uint8_t(a);
        destination += 4;
        return;
    case 4:
        v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        break;
    case 5:
        // Alpha of 128 or more sets the top bit; anything lower clears it.
        v = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        break;
    case 6:
        v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
        break;
    // Returns before the shared two-byte store below, which serves only the 16-bit codes.
    default:
        return;
    }
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t(v >> 8);
    destination += 2;
}

void cTextureDescription::ApplyToTextureMatrix(cMatrix& matrix) const
{
    // The fourth column stays as it is. With an identity matrix and m_scaleU 0.78125, u = 1 maps
    // to 0.78125, the right edge of a 100-texel picture in a 128-texel texture.
    for (int c = 0; c < 3; ++c) {
        matrix.m[0 + c] *= m_scaleU;
        matrix.m[4 + c] *= m_scaleV;
        matrix.m[8 + c] *= m_scaleW;
    }
    matrix.m[12] *= m_scaleU;
    matrix.m[13] *= m_scaleV;
    if (m_renderTarget) {
        if (cGraphics* graphics = Graphics())
            matrix = graphics->m_orientation->m_matrices[1] * matrix;
    }
}

cDirectXTexture::~cDirectXTexture()
{
    // Leave the list first, so a reset walk never reaches a half-destroyed texture.
    RemoveGraphicsResource(this);
    UnbindEverywhere();
    // Render targets are made, bound and freed on the main thread only.
    if (cGraphics* graphics = Graphics(); graphics != nullptr && graphics->IsMainThread())
        if (graphics->m_currentRenderTarget == this)
            graphics->m_currentRenderTarget = nullptr;
    ReleaseTexture();
}

void cDirectXTexture::UnbindEverywhere()
{
    // The stages are the main thread's, which unbinds them all at every frame's start; a loader
    // (refilling or freeing a texture) leaves them alone.
    cGraphics* graphics = Graphics();
    if (graphics == nullptr || !graphics->IsMainThread())
        return;
    for (int stage = 0; stage < 8; ++stage)
        if (graphics->GetCurrentTexture(stage) == this)
            graphics->SetTexture(stage, nullptr);
}

void cDirectXTexture::ReleaseTexture()
{
    // An empty object has nothing to release, so calling this twice in a row is harmless.
    if (m_texture != nullptr) {
        // The main thread may be binding it in this frame: off it, the release waits for the next
        // frame's start.
        cGraphics* graphics = Graphics();
        if (graphics != nullptr && !graphics->IsMainThread())
            graphics->ReleaseLater(m_texture);
        else
            m_texture->Release();
    }
    m_texture = nullptr;
}

void cDirectXTexture::ReadDescription()
{
    // Zeroed first, so an object without a texture reports no size instead of the previous
    // texture's.
    m_description = cGpuSurfaceDesc{};
    if (m_texture != nullptr)
        m_texture->GetLevelDesc(0, &m_description);
    m_formatCode = FormatCodeFromD3D(m_description.Format);
}

// No reference is added: the caller's own reference passes to this object and is given up in
// ReleaseTexture. The picture rectangle and scales stay untouched, so a reader sets them with
// SetImageSize afterwards.
void cDirectXTexture::AttachTexture(cGpuTexture* texture, uint32_t pool)
{
    ReleaseTexture();
    m_texture = texture;
    m_pool = pool;
    ReadDescription();
}

bool cDirectXTexture::CreateTexture(uint32_t width, uint32_t height)
{
    cGpuDevice* device = GetGpuDevice();
    // Preset so that a missing device takes the same failure path as a refused creation.
    cGpuResult result = GPUERR_INVALIDCALL;
    if (device != nullptr) {
        const uint32_t usage = m_renderTarget ? GPUUSAGE_RENDERTARGET : 0u;
        // Writes straight over m_texture, so callers must have released the old one. Create starts
        // from a fresh object and AfterReset releases first.
        result = GpuCreateTexture(device, width, height, 1, usage, D3DFromFormatCode(m_formatCode), m_pool, &m_texture);
    }
    if (GpuFailed(result) || m_texture == nullptr) {
        ENGINE_LOG(2, "Create texture failed ( %x ) w: %i, h: %i\n", static_cast<uint32_t>(result),
                   static_cast<int>(width), static_cast<int>(height));
        m_texture = nullptr;
        return false;
    }
    // ReadDescription replaces the code with the one found for the device's format, or 0 if the
    // table lacks it. The requested code is then put back, so a later recreation asks for the same
    // format.
    const int32_t code = m_formatCode;
    ReadDescription();
    if (m_formatCode == 0)
        m_formatCode = code;
    return true;
}

std::unique_ptr<cDirectXTexture> cDirectXTexture::Create(uint32_t width, uint32_t height, int32_t formatCode,
                                                          uint32_t pool, bool renderTarget)
{
    auto texture = std::make_unique<cDirectXTexture>();
    // Both sizes must be 0 for this; a single 0 is passed on to the device as it is.
    if (width == 0 && height == 0) {
        texture->m_screenSized = true;
        if (cGraphics* graphics = Graphics()) {
            width = graphics->GetGameViewport().Width;
            height = graphics->GetGameViewport().Height;
        }
    }
    // Kept because AfterReset takes the size of a fixed-size texture from here.
    texture->m_rect = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    texture->m_formatCode = formatCode == 0 ? GetRenderGlobals().defaultTextureFormat : formatCode;
    texture->m_pool = pool;
    texture->m_renderTarget = renderTarget;
    if (!texture->CreateTexture(width, height)) {
        // The same pool value as an object that never had a texture. Returning here also skips the
        // listing below, so a reset does not try this creation again.
        texture->m_pool = 0x7FFFFFFF;
        return texture;
    }
    if (renderTarget)
        AddGraphicsResource(texture.get());
    return texture;
}

// Stages are cleared while the texture still exists, so none goes on naming an object that has
// lost it. Size, format code and pool are kept for AfterReset.
void cDirectXTexture::BeforeReset()
{
    UnbindEverywhere();
    ReleaseTexture();
}

void cDirectXTexture::AfterReset()
{
    // Normally empty already after BeforeReset, but CreateTexture would overwrite a remaining
    // pointer without releasing it.
    ReleaseTexture();
    uint32_t width = static_cast<uint32_t>(m_rect.right);
    uint32_t height = static_cast<uint32_t>(m_rect.bottom);
    if (m_screenSized) {
        if (cGraphics* graphics = Graphics()) {
            width = graphics->GetGameViewport().Width;
            height = graphics->GetGameViewport().Height;
        }
        m_rect = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    }
    CreateTexture(width, height);
}

std::unique_ptr<cDirectXTexture> cDirectXTexture::LoadFromStream(cMemoryStream& stream, int32_t formatCode, bool managed)
{
    auto texture = std::make_unique<cDirectXTexture>();
    const uint32_t pool = managed ? GPUPOOL_MANAGED : GPUPOOL_SYSTEMMEM;
    // Clamped so the size below cannot wrap: position 120 in a stream of 100 bytes becomes 100 and
    // leaves 0 bytes.
    const uint32_t position = std::min(stream.GetPosition(), stream.GetSize());
    const uint8_t* data = stream.GetBuffer() != nullptr ? stream.GetBuffer() + position : nullptr;
    const uint32_t size = stream.GetSize() - position;

    cGpuImageInfo info{};
    const bool haveInfo = data != nullptr && GpuSucceeded(GpuGetImageInfoFromFileInMemory(data, size, &info));
    int32_t code = formatCode;
    // A DDS format outside the table gives code 0, which goes to the loader as UNKNOWN.
    if (code == 0)
        code = haveInfo && info.ImageFileFormat == GPUIFF_DDS ? FormatCodeFromD3D(info.Format)
                                                               : GetRenderGlobals().defaultTextureFormat;

    cGpuResult result = GPUERR_INVALIDDATA;
    cGpuDevice* device = GetGpuDevice();
    if (device != nullptr && data != nullptr) {
        cGpuImageInfo created{};
        result = GpuCreateTextureFromFileInMemoryEx(device, data, size, GPUX_DEFAULT_NONPOW2, GPUX_DEFAULT_NONPOW2, 1, 0,
                                                    D3DFromFormatCode(code), pool, GPUX_FILTER_NONE, GPUX_FILTER_NONE,
                                                    0, &created, &texture->m_texture);
        if (GpuSucceeded(result) && texture->m_texture != nullptr) {
            texture->m_pool = pool;
            // The rectangle is the size reported by the loader, while ReadDescription takes the
            // device's. The scales at the end make up for a difference.
            texture->m_rect = {0, 0, static_cast<int32_t>(created.Width), static_cast<int32_t>(created.Height)};
            texture->ReadDescription();
        } else {
            texture->m_texture = nullptr;
        }
    }
    if (texture->m_texture == nullptr) {
        bool recognised = false;
        std::vector<tTextureImageReader> readers;
        {
            // The list is copied under the lock and the readers run without it, so a slow reader
            // blocks nobody and one that registers another reader cannot deadlock.
            std::lock_guard<std::mutex> lock(Readers().mutex);
            readers = Readers().readers;
        }
        for (tTextureImageReader reader : readers) {
            // The first reader to return true ends the search, even if it left the texture empty.
            // That case still returns an empty object below, but without the log line for
            // unrecognised bytes.
            if (data != nullptr && reader(*texture, data, size, pool)) {
                recognised = true;
                break;
            }
        }
        if (!recognised)
            ENGINE_LOG(2, "Loading image failed: %x\n", static_cast<uint32_t>(result));
        if (texture->m_texture == nullptr) {
            texture->m_pool = 0x7FFFFFFF;
            return texture;
        }
    }
    texture->m_renderTarget = false;
    texture->m_screenSized = false;
    const float describedWidth = static_cast<float>(texture->m_description.Width);
    const float describedHeight = static_cast<float>(texture->m_description.Height);
    // Worked out again for textures filled by a reader too: a 100-texel picture in a 128-texel
    // texture gives 0.78125. A described width of 0 keeps 1 and avoids dividing by zero.
    texture->m_scaleU = describedWidth > 0 ? static_cast<float>(texture->m_rect.right) / describedWidth : 1.0f;
    texture->m_scaleV = describedHeight > 0 ? static_cast<float>(texture->m_rect.bottom) / describedHeight : 1.0f;
    texture->m_scaleW = 1.0f;
    return texture;
}

void cDirectXTexture::SetImageSize(uint32_t width, uint32_t height)
{
    m_rect = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // Read again so the ratios use the size of the texture attached now; without one, both sizes
    // are 0 and the scales stay 1.
    ReadDescription();
    m_scaleU = m_description.Width != 0 ? static_cast<float>(width) / static_cast<float>(m_description.Width) : 1.0f;
    m_scaleV = m_description.Height != 0 ? static_cast<float>(height) / static_cast<float>(m_description.Height) : 1.0f;
    m_scaleW = 1.0f;
}

cLockedTexture cDirectXTexture::Lock(bool overwrite)
{
    cLockedTexture locked;
    cGpuLockedRect rect{};
    if (m_texture != nullptr) {
        cGpuSurfaceDesc desc{};
        m_texture->GetLevelDesc(0, &desc);
        if (GpuSucceeded(m_texture->LockRect(0, &rect, nullptr, overwrite ? GPULOCK_DISCARD : 0u)) &&
            rect.pBits != nullptr) {
            locked.bits = static_cast<uint8_t*>(rect.pBits);
            // Step from row to row by this value, not by width times texel size, since the device
            // may pad rows.
            locked.pitch = rect.Pitch;
            locked.height = desc.Height;
        }
    }
    if (locked.bits == nullptr)
        ENGINE_LOG(2, "texture lock failed");
    return locked;
}

void cDirectXTexture::Unlock()
{
    if (m_texture != nullptr)
        m_texture->UnlockRect(0);
}

void cDirectXTexture::Bind(int stage)
{
    if (cGraphics* graphics = Graphics())
        graphics->SetTexture(stage, this);
}

void cDirectXTexture::UnbindStage(int stage)
{
    if (cGraphics* graphics = Graphics())
        graphics->SetTexture(stage, nullptr);
}

uint32_t cDirectXTexture::GetMemorySize() const
{
    // Counts level 0 only. A 256 x 256 texture with code 2 gives 262144 bytes, and one with code
    // 15 gives the same, because its table entry has 0 bits. An empty object gives 0.
    return m_description.Width * m_description.Height * BytesPerTexel(m_formatCode);
}

void cDirectXTexture::CopyFrom(const cDirectXTexture& other)
{
    if (&other == this)
        return;
    ReleaseTexture();
    m_scaleU = other.m_scaleU;
    m_scaleV = other.m_scaleV;
    m_scaleW = other.m_scaleW;
    m_texture = other.m_texture;
    // Both objects now hold a reference of their own, so either may release first.
    if (m_texture != nullptr)
        m_texture->AddRef();
    m_rect = other.m_rect;
    m_formatCode = other.m_formatCode;
    m_renderTarget = other.m_renderTarget;
    m_screenSized = other.m_screenSized;
    m_pool = other.m_pool;
    m_description = other.m_description;
    // A shared default-pool texture must be let go before a reset, or the reset is refused.
    if (m_renderTarget)
        AddGraphicsResource(this);
}

void cDirectXTexture::TakeFrom(cDirectXTexture& other)
{
    if (&other == this)
        return;
    UnbindEverywhere();
    ReleaseTexture();
    // Assigns only the description part: rectangle, format code, scales and flags.
    static_cast<cTextureDescription&>(*this) = other;
    m_texture = other.m_texture;
    m_description = other.m_description;
    m_pool = other.m_pool;
    // The reference has moved without AddRef, so the other object must forget the pointer or Clear
    // would release the texture taken here.
    other.m_texture = nullptr;
    // A listed (default-pool) texture keeps its place in the device-loss list under this object.
    if (RemoveGraphicsResource(&other))
        AddGraphicsResource(this);
    // Has to follow the hand-over above: Clear also takes the other object off the list, and its
    // listing could no longer be detected.
    other.Clear();
}

void cDirectXTexture::Clear()
{
    RemoveGraphicsResource(this);
    UnbindEverywhere();
    ReleaseTexture();
    // A fresh description resets the rectangle, code, scales and flags together, so a cleared
    // render target no longer counts as one.
    static_cast<cTextureDescription&>(*this) = cTextureDescription{};
    m_description = cGpuSurfaceDesc{};
    m_pool = 0x7FFFFFFF;
}

std::unique_ptr<cDirectXTexture> NewRenderTexture()
{
    return cDirectXTexture::Create(0, 0, 2, GPUPOOL_DEFAULT, true);
}

std::unique_ptr<cDirectXTexture> NewWhiteTexture()
{
    std::unique_ptr<cDirectXTexture> texture = cDirectXTexture::Create(1, 1, 2, GPUPOOL_MANAGED, false);
    // If creation failed, the bits are null and the empty object is returned as it is.
    cLockedTexture locked = texture->Lock();
    if (locked.bits != nullptr) {
        // WriteTexel moves the pointer it is given, so it gets a copy.
        uint8_t* p = locked.bits;
        WriteTexel(2, 0xFFFFFFFFu, p);
        texture->Unlock();
    }
    return texture;
}

void RegisterTextureImageReader(tTextureImageReader reader)
{
    cReaderList& list = Readers();
    std::lock_guard<std::mutex> lock(list.mutex);
    // Search and insertion share one lock, so two threads registering the same reader cannot both
    // add it. Null is ignored.
    if (reader != nullptr && std::find(list.readers.begin(), list.readers.end(), reader) == list.readers.end())
        list.readers.push_back(reader);
}
