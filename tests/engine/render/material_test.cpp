/*
 * Tests how materials turn blend modes, texture addresses, filters and textures into device state.
 * SetUp registers three textures and reads a scene built in memory; a cMaterialController takes
 * one part of that scene and binds its texture names, while a plain cMaterial is filled by hand.
 * Apply then pushes a material to the graphics object, where the result is read back. Equal blend
 * or sampler descriptions share one interned object, so the tests can compare state pointers, and
 * the last test does so with two threads interning at once.
 */
#include "engine/render/material.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/graphics.h"
#include "tests/engine/render/model_test_support.h"
#include "tests/support/hang_guard.h"

namespace {

// Parts over texture names: 0 "a", 1 "b", 2 "c", 3 "", 4 "gone", with two address pairs.
std::unique_ptr<cGSceneData> PartScene()
{
    cGSceneBytes g;
    for (const char* name : {"a", "b", "c", "", "gone"})
        g.Add(2, {g.AddString(name)});
    g.Add(9, {3, 3});
    g.Add(9, {1, 3});
    // The last four arguments are two half-open ranges, first into the address pairs and then into
    // the names. Here pairs [0, 2) and names [0, 3), so the third name has no pair of its own.
    g.AddPart(0, 0, 0, 2, 0, 3);  // three names, two pairs
    g.AddPart(0, 0, 0, 0, 3, 4);  // one empty name
    g.AddPart(0, 0, 0, 0, 4, 5);  // a name nothing carries
    g.AddPart(0, 0, 0, 0, 0, 0);
    const std::string bytes = g.Build();
    cMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position at the end, so go back to the first byte before Read.
    stream.Seek(0, 0);
    std::string error;
    return cGSceneData::Read(stream, error);
}

class MaterialTest : public cModelTest {
protected:
    void SetUp() override
    {
        cModelTest::SetUp();
        // A skip inside the base SetUp only returns from that function, so the derived one has to
        // stop by itself.
        if (IsSkipped())
            return;
        for (const char* name : {"a", "b", "c"})
            AddTexture(name);
        m_scene = PartScene();
        ASSERT_NE(m_scene, nullptr);
    }
    void TearDown() override
    {
        m_scene.reset();
        cModelTest::TearDown();
    }
    size_t LogCount(const std::string& text) const
    {
        // Counts lines that contain the text, so two matches in one line count once.
        size_t n = 0;
        for (const std::string& line : m_log)
            n += line.find(text) != std::string::npos;
        return n;
    }
    std::unique_ptr<cGSceneData> m_scene;
};

} // namespace

TEST_F(MaterialTest, BlendModes)
{
    cGraphics* g = GetGraphics();
    cMaterial m;
    const BlendState* alpha = m.m_blendState;
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->enabled);
    EXPECT_EQ(alpha->dest, GPUBLEND_INVSRCALPHA);
    EXPECT_EQ(alpha->alphaSrc, GPUBLEND_ONE);
    // Mode 5 ends on the same interned state the material started with, so the pointers match.
    m.SetBlendMode(5);
    EXPECT_EQ(m.m_blendState, alpha);
    // Mode 2 adds colour onto the target, yet the alpha channel keeps the inverse-source factor.
    m.SetBlendMode(2);
    EXPECT_EQ(m.m_blendState->dest, GPUBLEND_ONE);
    EXPECT_EQ(m.m_blendState->alphaDest, GPUBLEND_INVSRCALPHA);
    m.SetBlendMode(0);
    EXPECT_FALSE(m.m_blendState->enabled);
    // A default description has blending off, and mode 0 must resolve to that very object.
    BlendState off;
    EXPECT_EQ(m.m_blendState, g->GetBlendState(off));
}

TEST_F(MaterialTest, OpaqueFlagDropsBlendingOnlyForAFullyOpaqueColour)
{
    cGraphics* g = GetGraphics();
    cMaterial m;
    m.m_flags = cMaterial::kOpaqueWhenSolid;
    // The comparison with 1.0 is exact: 0.999 still blends. The 0.5 after the 1.0 shows that each
    // Apply decides afresh.
    for (auto [alpha, blending] : {std::pair{0.999f, true}, std::pair{1.0f, false}, std::pair{0.5f, true}}) {
        g->m_materialColor[3] = alpha;
        m.Apply();
        ASSERT_NE(g->m_currentBlendState, nullptr);
        EXPECT_EQ(g->m_currentBlendState->enabled, blending) << alpha;
    }
    // Apply overrides the state on the device only; the material keeps its own blending state for
    // the next colour.
    EXPECT_TRUE(m.m_blendState->enabled);
}

TEST_F(MaterialTest, TextureOffsetMovesOnlyTheTranslationRows)
{
    cMaterial m;
    m.m_stages.resize(2);
    // A scale that must survive, to show that the offset is written into the matrix and doesn't
    // rebuild it.
    m.m_stages[1].m_matrix.m[0] = 2.0f;
    m.SetTextureOffset(0.25f, 0.5f);
    for (const cTextureStage& s : m.m_stages) {
        EXPECT_EQ(s.m_matrix.m[12], 0.25f);
        EXPECT_EQ(s.m_matrix.m[13], 0.5f);
        EXPECT_EQ(s.m_matrix.m[14], 0.0f);
        EXPECT_EQ(s.m_matrix.m[15], 1.0f);
    }
    EXPECT_EQ(m.m_stages[1].m_matrix.m[0], 2.0f);
    EXPECT_EQ(m.m_stages[0].m_matrix.m[5], 1.0f);
}

TEST_F(MaterialTest, ControllerStagesAddressesAndStates)
{
    // The last argument asks for binding at once; with false the names wait for Bind.
    cMaterialController part(*m_scene, m_scene->parts[0], true);
    const cMaterial& m = *part.m_material;
    ASSERT_EQ(m.m_stages.size(), 3u);
    // Stage 0 takes pair (3, 3) and stage 1 pair (1, 3), where 3 is CLAMP and 1 is WRAP. Stage 2
    // has no pair and falls back to WRAP both ways.
    EXPECT_EQ(m.m_stages[0].m_sampler->addressU, GPUTADDRESS_CLAMP);
    EXPECT_EQ(m.m_stages[0].m_sampler->addressV, GPUTADDRESS_CLAMP);
    EXPECT_EQ(m.m_stages[1].m_sampler->addressU, GPUTADDRESS_WRAP);
    EXPECT_EQ(m.m_stages[1].m_sampler->addressV, GPUTADDRESS_CLAMP);
    EXPECT_EQ(m.m_stages[2].m_sampler->addressU, GPUTADDRESS_WRAP);
    EXPECT_EQ(m.m_stages[2].m_sampler->addressV, GPUTADDRESS_WRAP);
    ASSERT_EQ(m.m_stageStates.size(), 3u);
    EXPECT_EQ(m.m_stageStates[0].colorArg2, GPUTA_TFACTOR);
    EXPECT_EQ(m.m_stageStates[2].colorOp, GPUTOP_SELECTARG1);
    EXPECT_EQ(m.m_stageStates[2].texCoordSet, -1);
    EXPECT_EQ(part.GetStageTextureName(2), "c");
    // Stage indices past the end are tolerated: an empty name here, a null texture below.
    EXPECT_EQ(part.GetStageTextureName(3), "");
    EXPECT_NE(part.GetStageTexture(1), nullptr);
    EXPECT_EQ(part.GetStageTexture(9), nullptr);
    part.SetStageTexture(9, nullptr);  // ignored
    // Copies share the material; Clone makes a private one with its own references.
    cMaterialController copy = part;
    EXPECT_EQ(copy.m_material.UseCount(), 2);
    cResource* a = m.m_stages[0].m_resource.Get();
    // Taken before cloning, so the checks measure just what the clone adds and gives back at the
    // end of its scope.
    const int32_t count = a->GetRefCount();
    {
        cSharedRef<cMaterial> clone = m.Clone();
        EXPECT_EQ(a->GetRefCount(), count + 1);
        EXPECT_EQ(clone->m_blendState, m.m_blendState);
    }
    EXPECT_EQ(a->GetRefCount(), count);
}

TEST_F(MaterialTest, MissingAndEmptyNames)
{
    cMaterialController empty(*m_scene, m_scene->parts[1], true);
    // An empty name still makes a stage, but nothing is looked up that could be reported missing.
    EXPECT_EQ(empty.m_material->m_stages.size(), 1u);
    EXPECT_EQ(LogCount("texture missing"), 0u);

    cMaterialController gone(*m_scene, m_scene->parts[2], false);
    EXPECT_EQ(LogCount("texture missing"), 0u);
    // A name that wasn't found leaves its stage unbound, so each Bind tries again and logs again:
    // two calls, two lines.
    gone.Bind(*m_scene, m_scene->parts[2]);
    gone.Bind(*m_scene, m_scene->parts[2]);
    EXPECT_EQ(LogCount("texture missing: gone"), 2u);

    // A bound stage is never replaced by a second bind.
    cMaterialController part(*m_scene, m_scene->parts[0], true);
    cFakeTextureResource* other = AddTexture("other");
    cResourceHandle handle;
    handle.AssignTexture("other");
    part.SetStageTextureResource(0, handle);
    // One reference is held by the local handle and one by the stage.
    EXPECT_EQ(other->GetRefCount(), 2);
    part.Bind(*m_scene, m_scene->parts[0]);
    EXPECT_EQ(part.GetStageTextureName(0), "other");
    EXPECT_EQ(part.GetStageTexture(0), other->m_texture.get());
    const cVector3 offset = part.GetTextureOffset();
    EXPECT_EQ(offset.x, 0.0f);
    // This part has no stages at all, so the offset has to come back as zero without a first stage
    // to read.
    cMaterialController none(*m_scene, m_scene->parts[3], true);
    EXPECT_EQ(none.GetTextureOffset().y, 0.0f);
}

TEST_F(MaterialTest, FewerStagesClearTheRest)
{
    cMaterial five, two;
    for (int i = 0; i < 5; ++i) {
        five.m_stages.emplace_back();
        cResourceHandle h;
        // Gives b, a, b, a, b on stages 0 to 4.
        h.AssignTexture(i % 2 ? "a" : "b");
        five.m_stages.back().SetResource(h);
    }
    for (int i = 0; i < 2; ++i) {
        two.m_stages.emplace_back();
        cResourceHandle h;
        h.AssignTexture("c");
        two.m_stages.back().SetResource(h);
    }
    five.Apply();
    for (int s = 0; s < 5; ++s)
        EXPECT_NE(GetGraphics()->GetCurrentTexture(s), nullptr) << s;
    // Forget the first Apply, so the null calls found below can only come from the second.
    m_calls.Clear();
    two.Apply();
    for (int s = 2; s < 5; ++s)
        EXPECT_TRUE(HasCall("SetTexture(" + std::to_string(s) + ", null)")) << s;
    // Stages 2 to 4 were cleared by the calls just checked; 5 to 7 had no texture from either
    // material.
    for (int s = 2; s < 8; ++s)
        EXPECT_EQ(GetGraphics()->GetCurrentTexture(s), nullptr) << s;
    EXPECT_NE(GetGraphics()->GetCurrentTexture(1), nullptr);
}

TEST_F(MaterialTest, OneTextureMaterial)
{
    cResourceHandle h;
    h.AssignTexture("a");
    cResource* a = h.Get();
    {
        cMaterial m(h);
        ASSERT_EQ(m.m_stages.size(), 1u);
        EXPECT_EQ(m.m_stages[0].m_texture, static_cast<cFakeTextureResource*>(a)->m_texture.get());
        EXPECT_EQ(m.m_stageStates[0].alphaArg2, GPUTA_TFACTOR);
        // The handle h holds one reference and the material's stage the other; the second goes
        // when the material leaves its scope.
        EXPECT_EQ(a->GetRefCount(), 2);
        m.SetFilter(1);
        EXPECT_EQ(m.m_stages[0].m_sampler->filter, 1);
    }
    EXPECT_EQ(a->GetRefCount(), 1);
}

// Forms, and so materials, are built on loader threads while the main thread draws and interns
// every frame; run under ThreadSanitizer (CURIO_SANITIZE=thread) this shows any unguarded access.
TEST_F(MaterialTest, MaterialsBuiltOnAThreadWhileFramesRunInternOneStatePerDescription)
{
    // 20 times 20 address pairs, so no two materials share one: i = 0 gives (1, 1), i = 399 gives
    // (20, 20).
    constexpr int kMaterials = 400;
    // Sized up front, so the loader writes elements without the vector ever growing; the main
    // thread reads them after the join.
    std::vector<const SamplerState*> built(kMaterials);
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < kMaterials; ++i) {
            cMaterial material;
            material.m_stages.emplace_back();
            // A new description each time, so the thread keeps inserting while frames look up.
            material.m_stages.back().SetAddress(1 + i % 20, 1 + i / 20);
            material.SetBlendMode(i % 3);
            material.SetFilter(i % 2);
            built[i] = material.m_stages.back().m_sampler;
        }
        done = true;
    });
    cMaterial drawn;
    drawn.m_stages.emplace_back();
    int frames = 0;
    // The frame step runs while waiting, and at least three frames are demanded even if the loader
    // finishes first.
    WaitUntil([&] { return done && frames >= 3; }, "the loader's materials and 3 frames", [&] {
        GetGraphics()->BeginFrame();
        drawn.SetBlendMode(frames % 3);
        // Cycles through (1, 3) to (4, 3), address pairs the loader also uses at i = 40 to 43, so
        // both threads ask for overlapping descriptions.
        drawn.m_stages.back().SetAddress(1 + frames % 4, 3);
        drawn.Apply();
        GetGraphics()->EndFrame(nullptr);
        ++frames;
    });
    loader.join();
    for (int i = 0; i < kMaterials; ++i) {
        // Looking the same description up again must return the pointer the loader got, which
        // shows that later inserts neither moved nor duplicated an entry.
        SamplerState description;
        description.addressU = 1 + i % 20;
        description.addressV = 1 + i / 20;
        description.filter = i % 2;
        EXPECT_EQ(GetGraphics()->GetSamplerState(description), built[i]) << i;
    }
}
