// Kit emitter records, through MagicEmitterRender::LoadState as the location profile gives a
// rebuilt "magic_emitter" object its saved record, into an emitter that the location's journal
// has just played again. A record that loads is played on and saved, and that save must load.
#include <cstdlib>
#include <functional>

#include "engine/core/stream.h"
#include "engine/particles/magic_emitter_render.h"
#include "engine/particles/magic_emitter_resource.h"
#include "engine/particles/magic_lock.h"
#include "engine/render/transform_node.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/resource_input.h"
#include "platform/particlekit/ptc_file.h"
#include "tests/support/ptc_builders.h"

namespace {

// A scene object reduced to what the render object reads: its world matrix and colour.
class cFuzzOwner : public cRenderOwner {
public:
    cTransformNode& GetTransform() override { return m_transform; }
    int32_t GetSort() const override { return 0; }
    uint32_t GetDrawFlags() const override { return 0; }
    int32_t GetDrawMode() const override { return 0; }
    cRenderOwner* GetParent() const override { return nullptr; }
    cRenderObject* GetRenderObject() const override { return nullptr; }
    void BindStringProperty(const std::string&, std::function<void(const std::string&)>) override {}
    void CollectDrawItems(std::vector<cRenderItem>&, cCamera*&) override {}
    void Draw() override {}

    cTransformNode m_transform;
};

cFuzzOwner* g_owner = nullptr;
MagicEmitterRender* g_render = nullptr;

// A looping fountain with the rich emitter's motion, untextured, so no texture is looked up.
std::vector<uint8_t> FixtureFile()
{
    cPtcEmitter emitter = ptc_builders::RichEmitter("Fountain");
    for (cPtcParticleType& type : emitter.m_types)
        type.m_texture.clear();
    cPtcFile file;
    file.m_emitters = {emitter};
    std::vector<uint8_t> bytes;
    WritePtcFile(file, bytes, nullptr);
    return bytes;
}

std::string Save(MagicEmitterRender& render)
{
    cMemoryStream stream;
    render.SaveState(stream);
    return FuzzBytes(stream);
}

bool Load(MagicEmitterRender& render, const uint8_t* data, size_t size)
{
    cMemoryStream stream;
    FillFuzzStream(stream, data, size);
    return render.LoadState(stream);
}

} // namespace

void FuzzSetUp()
{
    GetMagicLock();
    const std::vector<uint8_t> bytes = FixtureFile();
    auto* ptc = new MagicEmitterResource("fuzz", FuzzMemoryLocation(bytes.data(), bytes.size()));
    ptc->Register();
    g_owner = new cFuzzOwner();
    g_render = new MagicEmitterRender();
    g_render->Attach(g_owner);
    g_render->SetEmitter("fuzz");
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    if (g_render == nullptr)
        FuzzSetUp();
    std::vector<cFuzzSeed> seeds;
    seeds.push_back({"inactive", Save(*g_render)});
    g_render->PlayAnimation("fountain");
    g_render->Update(0.0f);
    g_render->Update(0.25f);
    seeds.push_back({"young", Save(*g_render)});
    g_render->Update(1.5f);
    g_render->PlayAnimation("interrupt");
    g_render->Update(0.125f);
    seeds.push_back({"interrupted", Save(*g_render)});
    std::string bare = seeds.back().bytes.substr(0, 11);
    seeds.push_back({"no_kit_state", bare});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MagicEmitterRender& render = *g_render;
    render.PlayAnimation("fountain");
    render.Update(0.0f);
    if (Load(render, data, size)) {
        render.Update(0.125f);
        const std::string saved = Save(render);
        if (!Load(render, reinterpret_cast<const uint8_t*>(saved.data()), saved.size()))
            std::abort();  // the emitter's own record always loads
    }
    return 0;
}
