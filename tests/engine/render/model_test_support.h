#pragma once
// Fixtures of the tests that draw or hit-test models: a recording device, gscene resources built
// from bytes and, for the material, model-instance and animator tests, stand-in texture resources
// in the texture registry.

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

// A graphics test with its device open (which also registers the skeletal animator factory) and
// the resources it adds registered until it ends. Skipped in a process whose resource manager was
// already destroyed: lookups would find nothing (ctest runs every test in a process of its own).
class cRegisteredSceneTest : public cGraphicsTest {
protected:
    void SetUp() override
    {
        cGraphicsTest::SetUp();
        if (cResourceManager::IsShuttingDown())
            GTEST_SKIP() << "needs a process whose resource manager was never destroyed";
        Open();
    }
    void TearDown() override
    {
        UnregisterAll();
        cGraphicsTest::TearDown();
    }
    cGSceneResource* AddScene(const std::string& name, const std::string& bytes)
    {
        auto* r = new cGSceneResource(name, MemoryLocation(bytes));
        r->Register();
        m_resources.emplace_back(r);
        return r;
    }
    void UnregisterAll()
    {
        for (auto& r : m_resources)
            r->Unregister();
        m_resources.clear();
    }

    std::vector<std::unique_ptr<cResource>> m_resources;
};

// The material, model-instance and animator tests: stand-in textures reached by the materials.
class cModelTest : public cRegisteredSceneTest {
protected:
    void SetUp() override
    {
        cRegisteredSceneTest::SetUp();
        if (IsSkipped())
            return;
        SetResourceTextureGetter(&cFakeTextureResource::TextureOf);
    }
    void TearDown() override
    {
        UnregisterAll();
        SetResourceTextureGetter(nullptr);
        cRegisteredSceneTest::TearDown();
    }
    cFakeTextureResource* AddTexture(const std::string& name)
    {
        auto* r = new cFakeTextureResource(name, cResourceLocation());
        r->Register();
        m_resources.emplace_back(r);
        return r;
    }
};
