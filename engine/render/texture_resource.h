#pragma once
// Texture resources: every picture kind of the data ("texture", "jpg_texture", "jimg_texture",
// "alpha_texture") loads into one texture object and is found by name through one registry
// (FindTextureResource), whatever its file type.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/resources/resource.h"

class cDirectXTexture;
class cGpuTexture;
class cMemoryStream;

// The one texture object of a texture resource, kept for the resource's whole life: materials
// point at it while a format change unloads and reloads every texture in use, so a reload
// refills it instead of replacing it.
class cHeldTexture {
public:
    // Null while unloaded, and when the last load made no object.
    cDirectXTexture* Get() const { return m_present ? m_object.get() : nullptr; }
    // Null `made` leaves nothing held.
    void Hold(std::unique_ptr<cDirectXTexture> made);
    void Drop();

private:
    std::unique_ptr<cDirectXTexture> m_object;
    bool m_present = false;
};

// The abstract kind "itexture": the shared registry and the reload after a format change.
class cTextureResource : public cResource {
public:
    using cResource::cResource;

    // A later registration of a name replaces an earlier one (with a warning).
    void Register() override;
    void Unregister() override;
    // The name, and as size the texture's memory (0 without one).
    void GetInfo(ResourceInfo& info) override;
    bool IsCompressible() override { return true; }
    bool CanWriteUnloaded() override { return true; }
    const char* GetTypeName() override { return "itexture"; }

    // The texture object, or null while unloaded or when none could be made.
    virtual cDirectXTexture* GetTexture() = 0;

    // Rebuilds every texture in use: releases each to 0 (unloading it), then acquires it as
    // often as it was held, so it loads again with the current default texture format.
    static void ReloadAll();
};

// "texture": gim, gtf, bmp, png, dds, tga, pvr through the texture object's generic loader.
class cResourceTexture : public cTextureResource {
public:
    using cTextureResource::cTextureResource;
    ~cResourceTexture() override;

    // False only when the bytes cannot be read; a texture that cannot be made is logged.
    bool Load() override;
    bool Unload() override;
    // False for a path ending in "jpg" or "png": the pack writer stores those.
    bool IsCompressible() override;
    const char* GetTypeName() override { return "texture"; }
    cDirectXTexture* GetTexture() override { return m_texture.Get(); }

    // The type and its extensions. Each kind's RegisterType also installs what textures need of
    // the renderer: the PVR and GIM readers of the generic loader, the reload after a change of
    // the default texture format, and the materials' texture getter.
    static void RegisterType();
    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    cHeldTexture m_texture;
};

// "jpg_texture": jpg.
class cResourceJpgTexture : public cTextureResource {
public:
    using cTextureResource::cTextureResource;
    ~cResourceJpgTexture() override;

    bool Load() override;
    bool Unload() override;
    bool IsCompressible() override { return false; }
    const char* GetTypeName() override { return "jpg_texture"; }
    cDirectXTexture* GetTexture() override { return m_texture.Get(); }

    static void RegisterType();
    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    cHeldTexture m_texture;
};

// "jimg_texture": jimg (colour JPEG plus alpha JPEG).
class cResourceJIMGTexture : public cTextureResource {
public:
    using cTextureResource::cTextureResource;
    ~cResourceJIMGTexture() override;

    bool Load() override;
    bool Unload() override;
    bool IsCompressible() override { return false; }
    const char* GetTypeName() override { return "jimg_texture"; }
    cDirectXTexture* GetTexture() override { return m_texture.Get(); }

    static void RegisterType();
    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    cHeldTexture m_texture;
};

// "alpha_texture": aimg (u32 colour length L, colour image file, u32 alpha length, alpha image
// file whose brightness becomes the alpha channel). No texture at the end is fatal.
class cResourceAlphaTexture : public cTextureResource {
public:
    using cTextureResource::cTextureResource;
    ~cResourceAlphaTexture() override;

    bool Load() override;
    bool Unload() override;
    const char* GetTypeName() override { return "alpha_texture"; }
    cDirectXTexture* GetTexture() override { return m_texture.Get(); }

    static void RegisterType();
    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    cHeldTexture m_texture;
};

// The aimg builder over the whole stream. With the compressed default format (DXT3) the merged
// colour image goes through an in-memory DDS file into a DXT3 texture; otherwise it stays
// A8R8G8B8. Null when the colour image gives no texture or L runs past the end (logged); an
// alpha image that is missing or unreadable leaves the colour image's own alpha.
std::unique_ptr<cDirectXTexture> CreateAlphaTexture(cMemoryStream& stream);

// Byte 3 of each colour texel = the mean of bytes 0 to 2 of the alpha texel, over the rows both
// images have and the columns both textures' rows hold. False, touching nothing, unless both
// textures are A8R8G8B8 (4-byte texels with alpha) and both lock.
bool MergeImageAlpha(cGpuTexture* colour, cGpuTexture* alpha, uint32_t colourHeight, uint32_t alphaHeight);
