/*
 * Turns the bytes of picture resources into textures and connects those resources to the rest of
 * the renderer. Registering a type installs the shared hooks and ties file extensions to a
 * creator; a later Load reads the whole file into memory, runs the builder for its kind and passes
 * the result to a cHeldTexture, which keeps one object across unloads. ReloadAll relies on that
 * stable object when it cycles reference counts. The second half builds aimg textures, which
 * combine a colour image with an alpha channel taken from the brightness of another image.
 */
#include "engine/render/texture_resource.h"

#include <algorithm>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/render/directx_texture.h"
#include "engine/render/gim_image.h"
#include "engine/render/jpeg_texture.h"
#include "engine/render/material.h"
#include "engine/render/pvr_image.h"
#include "engine/render/render_globals.h"
#include "engine/resources/resource_manager.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/image_file.h"
#include "platform/gpu/image_save.h"

namespace {

bool HasTexture(const cHeldTexture& held)
{
    // Both tests are needed, because a builder can return an object that contains no texture, and
    // Hold counts that object as present.
    return held.Get() != nullptr && !held.Get()->IsEmpty();
}

cDirectXTexture* TextureOfResource(cResource* resource)
{
    // The cast gives null for a resource that is not a texture resource, so the getter answers
    // null instead of reinterpreting another type.
    cTextureResource* texture = dynamic_cast<cTextureResource*>(resource);
    return texture != nullptr ? texture->GetTexture() : nullptr;
}

// What every texture kind needs of the rest of the renderer: bytes no image-file kind takes
// are offered to PVR, then to GIM; a change of the default texture format reloads the
// textures; materials reach a texture resource's texture through the getter.
void InstallTextureHooks()
{
    RegisterTextureImageReader(ReadPvrTexture);
    RegisterTextureImageReader(ReadGimTexture);
    GetRenderGlobals().textureReloader = &cTextureResource::ReloadAll;
    SetResourceTextureGetter(&TextureOfResource);
}

void RegisterWithAliases(const char* type, tResourceCreator creator, std::initializer_list<const char*> aliases)
{
    // The hooks go in before the manager is looked up, so they are installed even when there is no
    // manager and no type gets registered.
    InstallTextureHooks();
    cResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return;
    manager->RegisterType(type, creator);
    for (const char* alias : aliases)
        manager->RegisterAlias(alias, type);
}

} // namespace

// ---- cHeldTexture ------------------------------------------------------------------------------

void cHeldTexture::Hold(std::unique_ptr<cDirectXTexture> made)
{
    if (made == nullptr) {
        Drop();
        return;
    }
    // Only the first load keeps the object it is given. Later loads move the new contents into the
    // existing object and let `made` be destroyed on return, so the address that materials hold
    // does not change. Replacing the pointer here would leave them pointing at freed memory.
    if (m_object == nullptr)
        m_object = std::move(made);
    else
        m_object->TakeFrom(*made);
    m_present = true;
}

void cHeldTexture::Drop()
{
    // The object is emptied but not destroyed, so its address outlives the unload; m_present is
    // what makes Get return null until the next Hold.
    if (m_object != nullptr)
        m_object->Clear();
    m_present = false;
}

// ---- cTextureResource ------------------------------------------------------------------------

void cTextureResource::Register()
{
    GetTextureResourceRegistry().Add(this);
}

void cTextureResource::Unregister()
{
    GetTextureResourceRegistry().Remove(this);
}

void cTextureResource::GetInfo(ResourceInfo& info)
{
    info.name = GetName();
    cDirectXTexture* texture = GetTexture();
    info.size = texture != nullptr ? texture->GetMemorySize() : 0;
}

void cTextureResource::ReloadAll()
{
    ResourceRegistry& registry = GetTextureResourceRegistry();
    ENGINE_LOG_DEBUG("res tex %d", static_cast<int>(registry.Entries().size()));
    for (const auto& entry : registry.Entries()) {
        cResource* resource = entry.second;
        // The count is taken before anything is released, because it is what the acquire loop
        // restores. A texture held 3 times is released 3 times, which unloads it, and then
        // acquired 3 times. One at 0 is skipped, as acquiring it would load a texture nobody uses.
        const int32_t count = resource->GetRefCount();
        if (count <= 0)
            continue;
        // The last release unloads; a manager that is gone releases nothing, so stop then.
        while (resource->GetRefCount() > 0)
            if (ReleaseResource(resource) < 0)
                break;
        for (int32_t i = 0; i < count; ++i)
            resource->Acquire();
    }
}

// ---- "texture" -------------------------------------------------------------------------------

cResourceTexture::~cResourceTexture() = default;

bool cResourceTexture::Load()
{
    cMemoryStream memory;
    if (!GetLocation().Read(memory))
        return false;
    m_texture.Hold(cDirectXTexture::LoadFromStream(memory, 0, true));
    // A picture that gives no texture is logged, but Load still reports success; only a failed
    // read makes it return false.
    if (!HasTexture(m_texture))
        ENGINE_LOG(2, "cResourceTexture Texture ['%s'] loading failed.\n", GetName().c_str());
    return true;
}

bool cResourceTexture::Unload()
{
    m_texture.Drop();
    return true;
}

bool cResourceTexture::IsCompressible()
{
    const std::string& path = GetLocation().GetPath();
    // The length check keeps size() - 3 from wrapping below zero for short paths. The last three
    // characters are compared without the dot, so "ui/icon.png" yields "png" and false, while
    // "ui/icon.dds" yields true.
    if (path.size() <= 3)
        return true;
    const std::string tail = path.substr(path.size() - 3);
    return tail != "jpg" && tail != "png";
}

void cResourceTexture::RegisterType()
{
    RegisterWithAliases("texture", Create, {"gim", "gtf", "bmp", "png", "dds", "tga", "pvr"});
}

cResource* cResourceTexture::Create(const std::string& name, const cResourceLocation& location)
{
    return new cResourceTexture(name, location);
}

// ---- "jpg_texture" ---------------------------------------------------------------------------

cResourceJpgTexture::~cResourceJpgTexture() = default;

bool cResourceJpgTexture::Load()
{
    cMemoryStream memory;
    if (!GetLocation().Read(memory))
        return false;
    // Hold accepts null from the builder and then empties the held object, so a failed load does
    // not leave the previous picture visible.
    m_texture.Hold(CreateJpgTexture(memory, true));
    if (!HasTexture(m_texture))
        ENGINE_LOG(2, "Texture ['%s'] loading failed.\n", GetName().c_str());
    return true;
}

bool cResourceJpgTexture::Unload()
{
    m_texture.Drop();
    return true;
}

void cResourceJpgTexture::RegisterType()
{
    RegisterWithAliases("jpg_texture", Create, {"jpg"});
}

cResource* cResourceJpgTexture::Create(const std::string& name, const cResourceLocation& location)
{
    return new cResourceJpgTexture(name, location);
}

// ---- "jimg_texture" --------------------------------------------------------------------------

cResourceJIMGTexture::~cResourceJIMGTexture() = default;

bool cResourceJIMGTexture::Load()
{
    cMemoryStream memory;
    if (!GetLocation().Read(memory))
        return false;
    m_texture.Hold(CreateJimgTexture(memory, true));
    if (!HasTexture(m_texture))
        ENGINE_LOG(2, "Texture ['%s'] loading failed.\n", GetName().c_str());
    return true;
}

bool cResourceJIMGTexture::Unload()
{
    m_texture.Drop();
    return true;
}

void cResourceJIMGTexture::RegisterType()
{
    RegisterWithAliases("jimg_texture", Create, {"jimg"});
}

cResource* cResourceJIMGTexture::Create(const std::string& name, const cResourceLocation& location)
{
    return new cResourceJIMGTexture(name, location);
}

// ---- "alpha_texture" -------------------------------------------------------------------------

cResourceAlphaTexture::~cResourceAlphaTexture() = default;

bool cResourceAlphaTexture::Load()
{
    cMemoryStream memory;
    if (!GetLocation().Read(memory))
        return false;
    // An empty file does not stop the load here. CreateAlphaTexture finds no length in it and
    // returns null, so the second message follows as well.
    if (memory.GetSize() == 0)
        ENGINE_LOG(2, "Texture ['%s' ] empty.\n", GetName().c_str());
    m_texture.Hold(CreateAlphaTexture(memory));
    if (!HasTexture(m_texture))
        ENGINE_LOG(3, "Texture ['%s' ] empty.\n", GetName().c_str());
    return true;
}

bool cResourceAlphaTexture::Unload()
{
    m_texture.Drop();
    return true;
}

void cResourceAlphaTexture::RegisterType()
{
    RegisterWithAliases("alpha_texture", Create, {"aimg"});
}

cResource* cResourceAlphaTexture::Create(const std::string& name, const cResourceLocation& location)
{
    return new cResourceAlphaTexture(name, location);
}

// ---- aimg ------------------------------------------------------------------------------------

bool MergeImageAlpha(cGpuTexture* colour, cGpuTexture* alpha, uint32_t colourHeight, uint32_t alphaHeight)
{
    if (colour == nullptr || alpha == nullptr)
        return false;
    cGpuSurfaceDesc colourDesc{}, alphaDesc{};
    colour->GetLevelDesc(0, &colourDesc);
    alpha->GetLevelDesc(0, &alphaDesc);
    // Only 32-bit texels carry the alpha byte this writes; narrower rows would be overrun.
    if (colourDesc.Format != GPUFMT_A8R8G8B8 || alphaDesc.Format != GPUFMT_A8R8G8B8)
        return false;
    cGpuLockedRect colourBits{}, alphaBits{};
    if (GpuFailed(colour->LockRect(0, &colourBits, nullptr, 0)) || colourBits.pBits == nullptr)
        return false;
    if (GpuFailed(alpha->LockRect(0, &alphaBits, nullptr, GPULOCK_READONLY)) || alphaBits.pBits == nullptr) {
        // The colour texture is already locked at this point and has to be unlocked before
        // leaving.
        colour->UnlockRect(0);
        return false;
    }
    // A pitch is the byte length of a row and a texel takes 4 bytes, so pitches of 1024 and 512
    // give 256 and 128 texels and 128 columns are merged. Colour texels beyond that keep their own
    // alpha.
    const uint32_t columns = std::min(uint32_t(colourBits.Pitch) / 4, uint32_t(alphaBits.Pitch) / 4);
    // The image heights can differ from the texture heights, so the smallest of the four bounds
    // the loop and neither locked area is read or written past its last row.
    const uint32_t rows = std::min({colourHeight, alphaHeight, colourDesc.Height, alphaDesc.Height});
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* c = static_cast<uint8_t*>(colourBits.pBits) + size_t(y) * uint32_t(colourBits.Pitch);
        const uint8_t* a = static_cast<const uint8_t*>(alphaBits.pBits) + size_t(y) * uint32_t(alphaBits.Pitch);
        // Bytes 30, 60 and 90 give 180 / 3 = 60. The sum is formed in 32 bits, since three bytes
        // can reach 765, and the mean fits a byte again. The alpha image's own byte 3 is ignored.
        for (uint32_t x = 0; x < columns; ++x)
            c[x * 4 + 3] = uint8_t((uint32_t(a[x * 4]) + a[x * 4 + 1] + a[x * 4 + 2]) / 3);
    }
    alpha->UnlockRect(0);
    colour->UnlockRect(0);
    return true;
}

std::unique_ptr<cDirectXTexture> CreateAlphaTexture(cMemoryStream& stream)
{
    cGpuDevice* device = GetGpuDevice();
    stream.Seek(0, 0);
    uint32_t colourLength = 0;
    if (!cStream::ReadUInt32(stream, colourLength)) {
        ENGINE_LOG(2, "aimg of %u bytes has no colour length\n", stream.GetSize());
        return nullptr;
    }
    // The colour image must lie inside the container; an alpha part cut short only goes missing.
    const uint64_t alphaStart = uint64_t(colourLength) + 8;
    // The sum is made in 64 bits: in 32 bits a length of 0xFFFFFFFF plus 4 would wrap to 3 and
    // pass the check.
    if (uint64_t(colourLength) + 4 > stream.GetSize()) {
        ENGINE_LOG(2, "aimg colour length %u runs past the container's %u bytes\n", colourLength, stream.GetSize());
        return nullptr;
    }
    const uint8_t* data = stream.GetBuffer();
    const uint32_t size = stream.GetSize();

    // The alpha image; a failure only leaves it out.
    cGpuTexture* alpha = nullptr;
    cGpuImageInfo alphaInfo{};
    // With a colour length of 1000, the colour image takes bytes 4 to 1003, the alpha length 1004
    // to 1007, and the alpha image starts at 1008. The stored alpha length is not read; everything
    // up to the end of the stream is passed on.
    if (device != nullptr && alphaStart < size &&
        GpuFailed(GpuCreateTextureFromFileInMemoryEx(device, data + alphaStart, uint32_t(size - alphaStart), GPUX_DEFAULT,
                                                     GPUX_DEFAULT, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_SYSTEMMEM,
                                                     GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0, &alphaInfo, &alpha)))
        alpha = nullptr;
    // Puts the stream on the first byte of the colour image for LoadFromStream; the other branch
    // works from the data pointer instead.
    stream.Seek(4, 0);

    std::unique_ptr<cDirectXTexture> result;
    const int32_t defaultFormat = GetRenderGlobals().defaultTextureFormat;
    // In this branch the alpha has to be merged before compression, because MergeImageAlpha only
    // accepts 32-bit texels. The colour image is therefore decoded uncompressed into system memory
    // first and converted afterwards. A failure at any step of decoding, saving or converting
    // leaves the result null.
    if (defaultFormat == 14) {
        cGpuTexture* colour = nullptr;
        cGpuImageInfo colourInfo{};
        if (device != nullptr &&
            GpuSucceeded(GpuCreateTextureFromFileInMemoryEx(device, data + 4, size - 4, GPUX_DEFAULT, GPUX_DEFAULT, 1, 0,
                                                            GPUFMT_A8R8G8B8, GPUPOOL_SYSTEMMEM, GPUX_FILTER_NONE,
                                                            GPUX_FILTER_NONE, 0, &colourInfo, &colour)) &&
            colour != nullptr) {
            if (alpha != nullptr)
                MergeImageAlpha(colour, alpha, colourInfo.Height, alphaInfo.Height);
            std::vector<uint8_t> dds;
            const bool saved = GpuSucceeded(GpuSaveTextureToFileInMemory(colour, GPUIFF_DDS, &dds));
            // The saved DDS bytes are a separate copy, so the uncompressed texture can go whether
            // or not saving worked.
            colour->Release();
            if (saved) {
                cGpuTexture* compressed = nullptr;
                if (GpuSucceeded(GpuCreateTextureFromFileInMemoryEx(
                        device, dds.data(), uint32_t(dds.size()), GPUX_DEFAULT, GPUX_DEFAULT, 1, 0,
                        D3DFromFormatCode(defaultFormat), GPUPOOL_MANAGED, GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0,
                        nullptr, &compressed)) &&
                    compressed != nullptr) {
                    result = std::make_unique<cDirectXTexture>();
                    result->AttachTexture(compressed, GPUPOOL_MANAGED);
                    // The size comes from the first decode of the colour image, as the second
                    // decode is given no info structure to fill.
                    result->SetImageSize(colourInfo.Width, colourInfo.Height);
                }
            }
        }
    } else {
        result = cDirectXTexture::LoadFromStream(stream, 2, true);
        if (result->IsEmpty()) {
            result.reset();
        } else if (alpha != nullptr &&
                   !MergeImageAlpha(result->GetTexture(), alpha, uint32_t(result->m_rect.bottom), alphaInfo.Height)) {
            // A merge that returns false discards the colour texture too, so the caller gets null.
            result.reset();
        }
    }
    // Both branches end here, so the alpha texture is released once on every path that created it;
    // the earlier returns happen before it exists.
    if (alpha != nullptr)
        alpha->Release();
    return result;
}
