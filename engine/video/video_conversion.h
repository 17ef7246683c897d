#pragma once
// Decoded pictures (4:2:0, three sample arrays with their own strides) into the movie's
// texture. With the movie shader the texture takes the raw Y, U and V values; otherwise they
// are turned into RGB here with integer tables. A movie with an alpha companion writes its
// colour and then the companion's luma into the alpha bytes of the same texture.

#include <cstdint>
#include <memory>

#include "engine/render/directx_texture.h"

// One picture: Y full size, U and V half size in both directions (rounded up).
struct cYuvPicture {
    const uint8_t* planes[3] = {};
    int32_t strides[3] = {};
    uint32_t width = 0;
    uint32_t height = 0;
};

// Built once (RegisterMovieTypes builds them ahead; the first conversion would otherwise).
// All shifts are arithmetic: negative products round towards minus infinity.
struct cMovieConversionTables {
    int32_t y[256];        // (298 (i - 16)) >> 8
    int32_t vToRed[256];   // (409 (i - 128)) >> 8
    int32_t uToGreen[256]; // (100 (i - 128)) >> 8
    int32_t vToGreen[256]; // (208 (i - 128)) >> 8
    int32_t uToBlue[256];  // (516 (i - 128)) >> 8
    uint8_t alpha[256];    // 255 (i - 16) / 219 truncated towards zero, limited to 0..255
    uint8_t clamp[65536];  // indexed by a signed 16-bit value: the value limited to 0..255
};
const cMovieConversionTables& GetMovieConversionTables();

// Where a movie's frames go: the texture, its level-0 lock held across the writers of one
// frame, and how the next writer treats the texels.
class cTextureUploadTarget {
public:
    enum eMode : int32_t { kModeColorKeepAlpha = 1, kModeAlphaOnly = 2, kModeOpaque = 3 };

    // Not owned; unlocks the previous texture first.
    void SetTexture(cDirectXTexture* texture);
    cDirectXTexture* GetTexture() const { return m_texture; }
    // Locks level 0 on first use; later calls give the same lock. Bits null when there is no
    // texture or the lock fails.
    const cLockedTexture& Lock();
    // Nothing when not locked.
    void Unlock();
    bool IsLocked() const { return m_locked; }
    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetMode() const { return m_mode; }

private:
    cDirectXTexture* m_texture = nullptr;
    cLockedTexture m_lock;
    int32_t m_mode = kModeOpaque;
    bool m_locked = false;
};

// True when a default movie shader was named and the renderer's shader pipeline is on.
bool UseMovieShader();

// A texture of the movie's size with one level in the managed pool: packed 4:2:2 (format 12)
// when the movie is opaque, the device can make such textures and the RGB route will run,
// else 32-bit A8R8G8B8 (format 2). Empty (never null) for a size of 0 or one the device
// refuses.
std::unique_ptr<cDirectXTexture> CreateMovieTexture(uint32_t width, uint32_t height, bool hasAlpha);

// Runs the writer that the shader route and the target's mode choose (locking the target).
// Nothing is written, and false returned, when the picture is larger than the texture or the
// texture's format does not suit the writer; the texture keeps what it held.
bool ConvertPicture(const cYuvPicture& picture, cTextureUploadTarget& target);

// The writers, over a locked 32-bit (or, for 4:2:2, 16-bit) texel area of at least the
// picture's even size. Rows and pixels go in pairs; an odd last row or column is not written.
// `pitch` is in bytes.
void WriteRgbPicture(const cYuvPicture& picture, uint8_t* texels, int32_t pitch, bool keepAlpha);
// The same through the tables, one pixel at a time: the reference the vectorised writer
// matches bit for bit.
void WriteRgbPictureByTables(const cYuvPicture& picture, uint8_t* texels, int32_t pitch, bool keepAlpha);
void WriteRawYuvPicture(const cYuvPicture& picture, uint8_t* texels, int32_t pitch, bool keepAlpha);
void WriteYuy2Picture(const cYuvPicture& picture, uint8_t* texels, int32_t pitch);
void WriteAlphaFromLuma(const cYuvPicture& picture, uint8_t* texels, int32_t pitch);
