#pragma once
// A texture resource of the fuzz targets' fixtures: an 8 x 8 picture, made when loaded.

#include <memory>

#include "engine/render/directx_texture.h"
#include "engine/render/texture_resource.h"

class cFuzzTexture : public cTextureResource {
public:
    using cTextureResource::cTextureResource;
    bool Load() override
    {
        m_texture = cDirectXTexture::Create(8, 8, 2, GPUPOOL_MANAGED, false);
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
