#pragma once
// Textures of the device and the engine's pixel-format codes. Render targets live in the default
// pool and are listed for device loss: they are recreated (contents lost) after each reset,
// screen-sized ones at the game viewport's size of that moment. A failed creation leaves an
// empty object that draws nothing.

#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/render/graphics_resource.h"
#include "platform/gpu/gpu_types.h"

class cGpuTexture;
class cMemoryStream;

// Engine pixel-format codes: 0 automatic (the default texture format), 1 R8G8B8, 2 A8R8G8B8,
// 3 X8R8G8B8, 4 R5G6B5, 5 A1R5G5B5, 6 A4R4G4B4, 11 V8U8, 12 YUY2, 13 DXT5, 14 DXT3, 15 DXT1.
// Anything else translates to 0 (code) or UNKNOWN (device format).
int32_t FormatCodeFromD3D(uint32_t format);
uint32_t D3DFromFormatCode(int32_t code);
// Texture memory per texel of a code: bits / 8, and 4 when the table gives fewer than 8 bits.
uint32_t BytesPerTexel(int32_t code);

// One texel of a code to and from 32 bits (bytes blue, green, red, alpha), moving the pointer
// past it. Codes 1, 2, 4, 5 and 6 convert; others leave value and pointer as they were.
void ReadTexel(int32_t code, const uint8_t*& source, uint32_t& value);
void WriteTexel(int32_t code, uint32_t value, uint8_t*& destination);

// The part of a texture that holds the picture and how texture coordinates reach it.
class cTextureDescription {
public:
    // Scales rows 1 to 3 by u, v, w and the translation by u, v; a render target's matrix is
    // then pre-multiplied by the orientation's render-target matrix.
    void ApplyToTextureMatrix(cMatrix& matrix) const;

    cGpuRect m_rect{0, 0, 0, 0};
    int32_t m_formatCode = 0;
    float m_scaleU = 1.0f;
    float m_scaleV = 1.0f;
    float m_scaleW = 1.0f;
    bool m_renderTarget = false;
    bool m_screenSized = false;
};

struct cLockedTexture {
    uint8_t* bits = nullptr;  // null when the lock failed
    int32_t pitch = 0;
    uint32_t height = 0;
};

class cDirectXTexture : public cGraphicsResource, public cTextureDescription {
public:
    // An empty texture object.
    cDirectXTexture() = default;
    ~cDirectXTexture() override;
    cDirectXTexture(const cDirectXTexture&) = delete;
    cDirectXTexture& operator=(const cDirectXTexture&) = delete;

    void BeforeReset() override;
    void AfterReset() override;

    // Always returns an object; empty (and logged) when the device refuses the texture. Width
    // and height 0 make a screen-sized texture of the game viewport's size.
    static std::unique_ptr<cDirectXTexture> Create(uint32_t width, uint32_t height, int32_t formatCode,
                                                   uint32_t pool, bool renderTarget);
    // From image-file bytes between the stream's position and its end. Format code 0 keeps a DDS
    // file's own format and gives other files the default format. Bytes that no image loader or
    // engine image reader takes give an empty object (logged).
    static std::unique_ptr<cDirectXTexture> LoadFromStream(cMemoryStream& stream, int32_t formatCode, bool managed);

    void SetImageSize(uint32_t width, uint32_t height);
    // Level 0, whole, for writing; bits null (logged) without a texture or when the lock fails.
    // `overwrite`: the caller writes every texel, so the old contents need not be kept.
    cLockedTexture Lock(bool overwrite = false);
    void Unlock();
    void Bind(int stage);
    void UnbindStage(int stage);
    uint32_t GetMemorySize() const;
    // Shares the other's texture and takes its description.
    void CopyFrom(const cDirectXTexture& other);
    // Takes the other's texture and description, leaving it empty: a reload refills the object
    // that materials already point at instead of replacing it.
    void TakeFrom(cDirectXTexture& other);
    // Releases the device texture and forgets the description; the object stays, empty.
    void Clear();

    // Reads the level-0 description back and takes its format code.
    void ReadDescription();
    // Takes ownership of a created texture (engine image readers).
    void AttachTexture(cGpuTexture* texture, uint32_t pool);

    cGpuTexture* GetTexture() const { return m_texture; }
    const cGpuSurfaceDesc& GetDescription() const { return m_description; }
    uint32_t GetPool() const { return m_pool; }
    bool IsEmpty() const { return m_texture == nullptr; }

private:
    void ReleaseTexture();
    // Clears the renderer's stages that have this object bound.
    void UnbindEverywhere();
    // Makes the device texture from the stored size, usage, format and pool; false when refused.
    bool CreateTexture(uint32_t width, uint32_t height);

    cGpuTexture* m_texture = nullptr;
    cGpuSurfaceDesc m_description{};
    uint32_t m_pool = 0x7FFFFFFF;
};

// A screen-sized 32-bit render target.
std::unique_ptr<cDirectXTexture> NewRenderTexture();
// A managed 1 x 1 texture whose texel is 0xFFFFFFFF.
std::unique_ptr<cDirectXTexture> NewWhiteTexture();

// A reader of one of the engine's own image kinds, tried after the generic loader. Returns false
// when it does not recognise the bytes; true when it does, having filled `texture` or left it
// empty on failure.
using tTextureImageReader = bool (*)(cDirectXTexture& texture, const uint8_t* data, uint32_t size, uint32_t pool);
// Readers are tried in registration order; registering one twice keeps one entry.
void RegisterTextureImageReader(tTextureImageReader reader);
