#pragma once
// Fixture of the material, model-instance and animator tests: a recording device, stand-in
// texture resources in the texture registry, and gscene resources built from bytes.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/render/directx_texture.h"
#include "engine/render/gscene.h"
#include "engine/render/material.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/engine/render/render_test_support.h"

// A texture resource standing in for the texture kinds: a 4 x 4 texture once loaded.
class cFakeTextureResource : public cResource {
public:
    using cResource::cResource;
    bool Load() override
    {
        m_texture = cDirectXTexture::Create(4, 4, 2, GPUPOOL_MANAGED, false);
        return true;
    }
    bool Unload() override
    {
        m_texture.reset();
        return true;
    }
    void Register() override { GetTextureResourceRegistry().Add(this); }
    void Unregister() override { GetTextureResourceRegistry().Remove(this); }
    const char* GetTypeName() override { return "texture"; }
    static cDirectXTexture* TextureOf(cResource* resource)
    {
        return static_cast<cFakeTextureResource*>(resource)->m_texture.get();
    }

    std::unique_ptr<cDirectXTexture> m_texture;
};

class cModelTest : public cGraphicsTest {
protected:
    void SetUp() override
    {
        cGraphicsTest::SetUp();
        // Lookups find nothing once a resource manager was destroyed in this process; ctest runs
        // every test in a process of its own.
        if (cResourceManager::IsShuttingDown())
            GTEST_SKIP() << "needs a process whose resource manager was never destroyed";
        Open();
        SetResourceTextureGetter(&cFakeTextureResource::TextureOf);
    }
    void TearDown() override
    {
        for (auto& r : m_resources)
            r->Unregister();
        m_resources.clear();
        SetResourceTextureGetter(nullptr);
        cGraphicsTest::TearDown();
    }
    cFakeTextureResource* AddTexture(const std::string& name)
    {
        auto* r = new cFakeTextureResource(name, cResourceLocation());
        r->Register();
        m_resources.emplace_back(r);
        return r;
    }
    cGSceneResource* AddScene(const std::string& name, const std::string& bytes)
    {
        cResourceLocation location(cSharedRef<cStream>(NewMemoryStream(bytes)), "", "", false);
        auto* r = new cGSceneResource(name, location);
        r->Register();
        m_resources.emplace_back(r);
        return r;
    }

    std::vector<std::unique_ptr<cResource>> m_resources;
};
