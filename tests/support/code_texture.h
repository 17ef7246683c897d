#pragma once
// A texture resource made in code when it loads: kWidth x kHeight, format 2 (32-bit with alpha),
// its texels written by `Fill` when one is given. For fixtures that need a texture by name
// without a file behind it.

#include <cstdint>
#include <memory>

#include "engine/render/directx_texture.h"
#include "engine/render/texture_resource.h"

template <uint32_t kWidth, uint32_t kHeight, void (*Fill)(const cLockedTexture&) = nullptr>
class cCodeTexture : public cTextureResource {
public:
    using cTextureResource::cTextureResource;
    bool Load() override
    {
        m_texture = cDirectXTexture::Create(kWidth, kHeight, 2, GPUPOOL_MANAGED, false);
        if constexpr (Fill != nullptr) {
            cLockedTexture locked = m_texture->Lock();
            if (locked.bits != nullptr)
                Fill(locked);
            m_texture->Unlock();
        }
        return true;
    }
    bool Unload() override
    {
        m_texture.reset();
        return true;
    }
    cDirectXTexture* GetTexture() override { return m_texture.get(); }

private:
    std::unique_ptr<cDirectXTexture> m_texture;
};
