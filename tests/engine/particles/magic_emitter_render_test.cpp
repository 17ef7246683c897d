/*
 * Plays the kit's magic emitters through the engine: files are loaded into the kit, a render
 * object plays its own duplicate of the emitter, and the results are read back as particle
 * positions, recorded device calls, pixels or saved bytes. An emitter is attached to an owner,
 * placed, started by its lower-cased name and then updated. The first update after a restart is
 * skipped, so tests either use Start or spend an update on it. Kit coordinates have y pointing
 * down, which flips the sign of expected heights. The last group saves the state as a record and
 * loads it into other objects.
 */
#include "engine/particles/magic_emitter_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/stream.h"
#include "engine/render/directx_texture.h"
#include "tests/engine/particles/magic_emitter_test_support.h"
#include "tests/support/byte_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace byte_builder;
using ptc_builders::StillEmitter;
using ptc_builders::StillType;

constexpr float kPi = 3.14159265358979f;
// Exact in binary, so that the kit sees whole ticks: 0.01f is a hair below 10 ms.
constexpr float kOneTick = 0.015625f;
// 23.4375 ms is two whole ticks of 10 ms with 3.4375 ms carried over, the remainder the jet's
// distances below are worked out from. The single tick above carries 5.625 ms.
constexpr float kTwoTicks = 0.0234375f;

// One birth per 10 ms tick, living 5 s: "Fountain" lasts 2 s and is visible from the start.
cPtcEmitter Fountain(const std::string& name = "Fountain", uint32_t visibleFrom = 0)
{
    cPtcEmitter emitter = StillEmitter(name, 2000, 100.0f, 5000.0f);
    // In milliseconds: 500 keeps the emitter out of its visible interval for the first half
    // second.
    emitter.m_visibleFrom = visibleFrom;
    return emitter;
}

void PlaceAt(cTestOwner& owner, const cMatrix& world, float r = 1.0f, float g = 1.0f, float b = 1.0f)
{
    owner.Place(world, 1.0f, r, g, b);
    // Clearing the dirty flag makes the given matrix count as current, so it is used as it stands.
    // The inverse is marked invalid so that one worked out for an earlier place is not used again.
    owner.m_transform.m_worldDirty = false;
    owner.m_transform.m_inverseValid = false;
}

cMatrix Translation(float x, float y, float z = 0.0f)
{
    cMatrix m;
    m.MakeTranslation({x, y, z});
    return m;
}

// The last value the recorded calls gave `prefix` (a state or stage) before each draw.
std::vector<std::string> StateAtEachDraw(const std::vector<std::string>& calls, const std::string& prefix)
{
    // Walks the calls once, remembering the latest value and noting it at each draw. For the
    // prefix "SetTexture(0, " the call "SetTexture(0, null)" gives "null": the prefix and the
    // closing bracket are cut off. A draw before the first such call notes "?".
    std::vector<std::string> out;
    std::string current = "?";
    for (const std::string& call : calls) {
        if (call.rfind(prefix, 0) == 0)
            current = call.substr(prefix.size(), call.size() - prefix.size() - 1);
        else if (call.rfind("DrawIndexedPrimitive", 0) == 0)
            out.push_back(current);
    }
    return out;
}

std::string TextureName(cResource* resource)
{
    // Spells a texture the way the recorded SetTexture calls do, so the two can be compared as
    // text.
    return "tex#" + std::to_string(GetResourceTexture(resource)->GetTexture()->GetId());
}

using MagicEmitterResourceTest = cMagicEmitterTest;

TEST_F(MagicEmitterResourceTest, TheFilesFirstEmitterIsLoadedAndFoundForAnyName)
{
    AddPtc("two", {Fountain("Beta"), Fountain("Alpha")});
    MagicEmitterResource* ptc = FindPtc("two");
    ASSERT_NE(ptc, nullptr);
    // Finding the resource took this reference, and the ReleaseResource call below gives it back.
    EXPECT_EQ(ptc->GetRefCount(), 1);
    const tMagicEmitter first = ptc->FindEmitter("");
    ASSERT_NE(first, 0u);
    EXPECT_STREQ(Magic_GetEmitterName(first), "Beta");
    // Only the first emitter is loaded: any other name finds it.
    EXPECT_EQ(ptc->FindEmitter("Alpha"), first);
    EXPECT_EQ(ptc->FindEmitter("Beta"), first);
    EXPECT_EQ(FindPtc(""), nullptr);
    EXPECT_EQ(FindPtc("three"), nullptr);
    // The last reference unloads: the file closes, its emitter goes and the map is empty.
    ReleaseResource(ptc);
    // The object outlives its last reference and can still be asked. The old handle is not reused
    // for anything either: its name simply comes back empty.
    EXPECT_EQ(ptc->GetFile(), 0u);
    EXPECT_EQ(ptc->FindEmitter(""), 0u);
    EXPECT_STREQ(Magic_GetEmitterName(first), "");
}

// A damaged file's line says which it is: the loose file's path, or the entry of its pack.
TEST_F(MagicEmitterResourceTest, ARefusedFileIsNamedInItsLine)
{
    const cTempDir dir;
    const std::string whole = PtcBytes({Fountain()});
    // Half of a good file: it is there and opens, but it cannot be loaded.
    dir.WriteFile("effects/fireflies.ptc", whole.substr(0, whole.size() / 2));
    const std::string path = dir.EnginePath() + "\\effects\\fireflies.ptc";
    MagicEmitterResource loose("fireflies", cResourceLocation(cSharedRef<cStream>(), path, "", false));
    loose.Acquire();
    EXPECT_EQ(loose.GetFile(), 0u);
    EXPECT_TRUE(Logged("failed to load magic emitter \"fireflies\" from " + path));

    cMemoryStream* bytes = new cMemoryStream();
    bytes->Write(whole.data(), static_cast<uint32_t>(whole.size() / 2));
    // There is no path here, only a stream and a description, and the description is what the log
    // line has to show.
    MagicEmitterResource packed("fireflies", cResourceLocation(cSharedRef<cStream>(bytes), "", "", false,
                                                               "entry \"fireflies\" (ptc) of pack data"));
    packed.Acquire();
    EXPECT_EQ(packed.GetFile(), 0u);
    EXPECT_TRUE(Logged("failed to load magic emitter \"fireflies\" from entry \"fireflies\" (ptc) of pack data"));
}

TEST_F(MagicEmitterResourceTest, ARefusedFileIsLoggedAndGivesNoEmitter)
{
    AddPtcBytes("junk", "PTCF but not really");
    cTestOwner owner("emitter");
    MagicEmitterRender* render = Attach(owner, "junk");
    EXPECT_TRUE(Logged("failed to load magic emitter"));
    // The resource stays bound although it gave no emitter. All later calls therefore meet the
    // handle 0 and have to leave the object not playing, with a length of 0.
    EXPECT_TRUE(render->GetEffect());
    EXPECT_EQ(render->GetKitEmitter(), 0u);
    EXPECT_EQ(render->GetAnimationName(), "");
    render->PlayAnimation("");
    render->Update(0.5f);
    EXPECT_FALSE(render->IsPlaying());
    EXPECT_EQ(render->GetAnimationLength(), 0.0f);
}

using MagicEmitterRenderTest = cMagicEmitterTest;

TEST_F(MagicEmitterRenderTest, TheEmitterIsADuplicatePlayedUnderItsLowerCasedName)
{
    MagicEmitterResource* ptc = AddPtc("fx", {Fountain()});
    cTestOwner owner("emitter");
    MagicEmitterRender* render = Attach(owner, "fx");
    const tMagicEmitter emitter = render->GetKitEmitter();
    ASSERT_NE(emitter, 0u);
    // The render object must not play the resource's own emitter, or two objects with the same
    // file would share one clock and one set of particles.
    EXPECT_NE(emitter, ptc->FindEmitter(""));
    EXPECT_EQ(render->GetAnimationName(), "fountain");
    // The kit counts in milliseconds and the engine in seconds, so 2000 becomes 2.
    EXPECT_EQ(render->GetAnimationLength(), 2.0f);
    EXPECT_FALSE(render->IsActive());
    EXPECT_FALSE(render->IsCurrentAnimation("Fountain"));
    // Names are compared exactly against the lower-cased name; the caller's text is not lowered
    // first.
    EXPECT_TRUE(render->IsCurrentAnimation("fountain"));

    render->PlayAnimation("Fountain");  // the kit's own capitals
    render->PlayAnimation("sparkle");
    EXPECT_FALSE(render->IsActive());
    // Names that do not match change nothing, not even the interrupt.
    EXPECT_EQ(Magic_IsInterrupt(emitter), 0);

    // A restart: the next update leaves the kit alone, the one after steps it.
    render->PlayAnimation("fountain");
    EXPECT_TRUE(render->IsActive());
    EXPECT_TRUE(render->IsSkippingNextUpdate());
    render->Update(0.5f);
    EXPECT_EQ(render->GetAnimationTime(), 0.0f);
    EXPECT_FALSE(render->IsSkippingNextUpdate());
    // Only this second half second is counted; the first one was used up by the skip after the
    // restart.
    render->Update(0.5f);
    EXPECT_FLOAT_EQ(render->GetAnimationTime(), 0.5f);
    EXPECT_TRUE(render->IsAnimationPlaying("fountain"));
    EXPECT_FALSE(render->IsAnimationPlaying("Fountain"));

    // "interrupt" stops the births, not the emitter; playing again lifts it and starts over.
    render->PlayAnimation("interrupt");
    EXPECT_EQ(Magic_IsInterrupt(emitter), 1);
    EXPECT_TRUE(render->IsPlaying());
    render->PlayAnimation("fountain");
    EXPECT_EQ(Magic_IsInterrupt(emitter), 0);
    EXPECT_EQ(render->GetAnimationTime(), 0.0f);

    // Seeking, clamped by the kit; the loop switch only sets the loop mode.
    render->SetAnimationProgress(0.5f);
    EXPECT_FLOAT_EQ(render->GetAnimationTime(), 1.0f);
    render->SetAnimationTime(0.25f);
    EXPECT_FLOAT_EQ(render->GetAnimationTime(), 0.25f);
    // NaN and anything below 0 lead to the start, while plus infinity leads to the end at 2 s.
    for (float odd : {NAN, -3.0f, -INFINITY}) {
        render->SetAnimationTime(odd);
        EXPECT_EQ(render->GetAnimationTime(), 0.0f);
    }
    render->SetAnimationTime(INFINITY);
    EXPECT_FLOAT_EQ(render->GetAnimationTime(), 2.0f);
    render->SetAnimationProgress(NAN);
    EXPECT_EQ(render->GetAnimationTime(), 0.0f);
    // The switch follows the same exact naming, so the capital keeps it from having any effect.
    render->PlayAnimationToggle("Fountain", true);
    EXPECT_FALSE(render->IsAnimationLooped());
    render->PlayAnimationToggle("fountain", true);
    EXPECT_TRUE(render->IsAnimationLooped());
    EXPECT_TRUE(render->IsSkippingNextUpdate());  // not restarted by the switch

    render->StopAnimation();
    EXPECT_FALSE(render->IsActive());
    EXPECT_FALSE(render->IsPlaying());
    // Stopping forgets neither the emitter nor its name, so it can be started again.
    EXPECT_TRUE(render->IsCurrentAnimation("fountain"));
    // Odd times reach the kit clamped.
    Start(*render, "fountain");
    for (float odd : {NAN, -1.0f, INFINITY})
        render->Update(odd);
    EXPECT_TRUE(render->IsActive());
}

TEST_F(MagicEmitterRenderTest, ResumeRestartsOnlyAnEmitterNotActiveOrOutsideItsInterval)
{
    AddPtc("fx", {Fountain()});
    AddPtc("late", {Fountain("Late", 500)});
    cTestOwner owner("emitter"), other("late");
    MagicEmitterRender* render = Attach(owner, "fx");
    MagicEmitterRender* late = Attach(other, "late");

    // Active and inside: only the interrupt is lifted.
    Start(*render, "fountain");
    // Brings the clock to 0.3 s, inside the interval, so the unchanged time below shows that
    // resuming did not restart it.
    render->Update(0.3f);
    render->PlayAnimation("interrupt");
    render->ResumeAnimation();
    EXPECT_EQ(Magic_IsInterrupt(render->GetKitEmitter()), 0);
    EXPECT_FLOAT_EQ(render->GetAnimationTime(), 0.3f);
    EXPECT_FALSE(render->IsSkippingNextUpdate());
    // Not active: restarted.
    render->StopAnimation();
    render->ResumeAnimation();
    EXPECT_TRUE(render->IsActive());
    EXPECT_TRUE(render->IsSkippingNextUpdate());

    // Active but before its visible-from time: restarted too, and not playing meanwhile.
    Start(*late, "late");
    // At 0.2 s the interval that begins at 0.5 s has not been reached: the emitter is active, but
    // it does not count as playing.
    late->Update(0.2f);
    EXPECT_TRUE(late->IsActive());
    EXPECT_FALSE(late->IsPlaying());
    late->ResumeAnimation();
    EXPECT_TRUE(late->IsSkippingNextUpdate());
    EXPECT_EQ(late->GetAnimationTime(), 0.0f);
    // The first update after the restart is skipped whatever its length. The second takes the
    // clock from 0 to 0.5 s, and the start of the interval already counts as inside.
    late->Update(0.0f);
    late->Update(0.5f);
    EXPECT_TRUE(late->IsPlaying());
}

TEST_F(MagicEmitterRenderTest, AnUpdateEndsAFinishedEmitterAndLoopingKeepsItAlive)
{
    // Lasts 100 ms with particles living 50 ms, so an update of one second runs past its end and
    // past the death of its last particle.
    cPtcEmitter shortLived = StillEmitter("Puff", 100, 100.0f, 50.0f);
    AddPtc("puff", {shortLived});
    shortLived.m_name = "Ring";
    // The same short emitter with a loop; it begins again where the other one ends.
    shortLived.m_loop = true;
    AddPtc("ring", {shortLived});
    cTestOwner a("a"), b("b");
    MagicEmitterRender* puff = Attach(a, "puff");
    MagicEmitterRender* ring = Attach(b, "ring");
    Start(*puff, "puff");
    Start(*ring, "ring");
    puff->Update(1.0f);
    ring->Update(1.0f);
    EXPECT_FALSE(puff->IsActive());
    EXPECT_TRUE(ring->IsActive());
    // Interrupted, the looping one dies with its last particle.
    ring->PlayAnimation("interrupt");
    // 0.1 s is longer than the 50 ms a particle lives, and with births stopped nothing takes the
    // place of the dead.
    ring->Update(0.1f);
    EXPECT_FALSE(ring->IsActive());
}

TEST_F(MagicEmitterRenderTest, TheEmitterFollowsTheOwnerOrItsPlaceInAnAncestor)
{
    cPtcEmitter jet = Fountain("Jet");
    // 1000 units a second is one unit a millisecond, so the distances expected below can be read
    // as ages in milliseconds.
    jet.m_types[0].m_speed = {1000.0f, 0.0f};
    AddPtc("jet", {jet});
    AddPtc("fx", {Fountain()});
    cTestOwner owner("emitter");
    MagicEmitterRender* render = Attach(owner, "jet");
    cMatrix world;
    world.MakeRotationZ(30.0f * kPi / 180.0f);
    // The translation sits in elements 12 and 13, the last row of the matrix, next to the rotation
    // set above.
    world.m[12] = 100.0f;
    world.m[13] = 50.0f;
    PlaceAt(owner, world);
    Start(*render, "jet");
    render->Update(kTwoTicks);
    const std::vector<cMagicPoint> centres = KitCentres(render->GetKitEmitter());
    ASSERT_EQ(centres.size(), 2u);
    // Both were born at the emitter, (100, -50) in kit coordinates, and have moved along the 30
    // degree heading (kit y points down): the newest for the 3.4375 ms carried past the last tick,
    // the older for a tick more.
    const float c = std::cos(kPi / 6.0f), s = std::sin(kPi / 6.0f);
    // The newest particle has covered 3.4375 units along the heading. With a cosine of 0.866 and a
    // sine of 0.5 that puts it at about (102.98, -51.72).
    EXPECT_NEAR(centres[1].m_x, 100.0f + 3.4375f * c, 1e-3f);
    EXPECT_NEAR(centres[1].m_y, -50.0f - 3.4375f * s, 1e-3f);
    EXPECT_NEAR(centres[0].m_x, 100.0f + 13.4375f * c, 1e-3f);
    EXPECT_NEAR(centres[0].m_y, -50.0f - 13.4375f * s, 1e-3f);

    // Three levels: top (10, 20), middle local (1, 2), the emitter local (5, 6).
    struct cCase {
        int32_t count;
        float x, y;
    };
    // The count says how many parents up the particles are measured from. From the middle the leaf
    // is at (5, 6), from the top at (5 + 1, 6 + 2) = (6, 8), each with y flipped for the kit. A
    // count of 9 stops at the top, and 0 or less measures from the emitter itself, which gives the
    // origin.
    for (const cCase& level : {cCase{0, 0.0f, 0.0f}, cCase{-3, 0.0f, 0.0f}, cCase{1, 5.0f, -6.0f}, cCase{2, 6.0f, -8.0f},
                           cCase{9, 6.0f, -8.0f}}) {
        SCOPED_TRACE(level.count);
        cTestOwner top("top");
        auto* middle = new cTestOwner("middle", &top);
        auto* leaf = new cTestOwner("leaf", middle);
        // All places are world matrices, so each one already contains its parents: 10 + 1 = 11 for
        // the middle and 11 + 5 = 16 for the leaf.
        PlaceAt(top, Translation(10.0f, 20.0f));
        PlaceAt(*middle, Translation(11.0f, 22.0f));
        PlaceAt(*leaf, Translation(16.0f, 28.0f, 4.0f));
        MagicEmitterRender* inner = Attach(*leaf, "fx");
        inner->SetAncestorMode(level.count);
        EXPECT_TRUE(inner->IsAncestorMode());
        Start(*inner, "fountain");
        inner->Update(kOneTick);
        const std::vector<cMagicPoint> born = KitCentres(inner->GetKitEmitter());
        ASSERT_EQ(born.size(), 1u);
        EXPECT_NEAR(born[0].m_x, level.x, 1e-4f);
        EXPECT_NEAR(born[0].m_y, level.y, 1e-4f);
    }
}

// Two textured types: 201 intense sparks ("Spark.PNG", found) and 200 glows ("Glow.tga", not).
TEST_F(MagicEmitterRenderTest, BatchesOfAtMost200ParticlesBindTheirTextureAndBlend)
{
    cFakeTextureResource* spark = AddTexture("spark");
    // 20,100 births a second are 201 in one tick of 10 ms, one more than a batch holds. The second
    // type's 20,000 a second make exactly one full batch.
    cPtcEmitter many = StillEmitter("Many", 2000, 20100.0f, 5000.0f);
    // The live limit has to be above 201, or it and not the batch size would set the count.
    many.m_types[0].m_liveMax = 1000;
    many.m_types[0].m_texture = "Spark.PNG";
    many.m_types[0].m_intense = true;
    cPtcParticleType glow = StillType(20000.0f, 5000.0f, 1000);
    glow.m_texture = "Glow.tga";
    many.m_types.push_back(glow);
    AddPtc("many", {many});
    cTestOwner owner("emitter");
    MagicEmitterRender* render = Attach(owner, "many");
    EXPECT_TRUE(Logged("): Error: magic texture loading failed glow"));
    ASSERT_EQ(render->GetTextures().size(), 2u);
    // The texture was found as "spark" for "Spark.PNG", so the name is lowered and loses its
    // extension before the search.
    EXPECT_EQ(render->GetTextures()[0].Get(), spark);
    EXPECT_FALSE(render->GetTextures()[1]);

    // Only the height 7 shows up in the world matrix checked below. The x and y go into the kit's
    // emitter position and so into the particles themselves.
    PlaceAt(owner, Translation(30.0f, 40.0f, 7.0f));
    Start(*render, "many");
    render->Update(kOneTick);
    cGraphics* graphics = GetGraphics();
    graphics->BeginFrame();
    m_calls.Clear();
    render->Render();
    graphics->EndFrame(nullptr);
    const std::vector<std::string> calls = m_calls.Calls();
    // 201 sparks make a batch of 200, with 800 vertices and 400 triangles, and one of a single
    // particle with 4 and 2. The types are not mixed: the glows begin a batch of their own
    // although the last one was nearly empty. Each batch starts at vertex 0 again.
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}),
              (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 800, 0, 400)",
                                        "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)",
                                        "DrawIndexedPrimitive(4, 0, 0, 800, 0, 400)"}));
    const std::string sparkName = TextureName(spark);
    EXPECT_EQ(StateAtEachDraw(calls, "SetTexture(0, "), (std::vector<std::string>{sparkName, sparkName, "null"}));
    // The intense type and the ordinary one differ in this state, so it has to be set again
    // between the types.
    EXPECT_EQ(StateAtEachDraw(calls, "SetRenderState(20, "), (std::vector<std::string>{"2", "2", "6"}));
    EXPECT_EQ(StateAtEachDraw(calls, "SetRenderState(14, "), (std::vector<std::string>{"0", "0", "0"}));
    // Searching from the back finds the last draw first. The range from rbegin to it is then what
    // was called after that draw, where state 14 has to be set back to 1.
    const auto lastDraw = std::find(calls.rbegin(), calls.rend(), "DrawIndexedPrimitive(4, 0, 0, 800, 0, 400)");
    EXPECT_NE(std::find(calls.rbegin(), lastDraw, "SetRenderState(14, 1)"), lastDraw);
    // Kit coordinates flip back to world y; z is the owner's.
    EXPECT_TRUE(HasCall("SetTransform(256, {1,0,0,0,0,-1,0,0,0,0,1,0,0,0,7,1})"));
    // Stopped, or before its interval, nothing draws.
    render->StopAnimation();
    m_calls.Clear();
    render->Render();
    EXPECT_TRUE(m_calls.Only({"DrawIndexedPrimitive"}).empty());
}

TEST_F(MagicEmitterRenderTest, ASecondEmitterReplacesTheTexturesAndUnloadsTheFirst)
{
    cFakeTextureResource* spark = AddTexture("spark");
    cFakeTextureResource* smoke = AddTexture("smoke");
    cPtcEmitter first = Fountain("First");
    first.m_types[0].m_texture = "spark.png";
    cPtcEmitter second = Fountain("Second");
    second.m_types[0].m_texture = "SMOKE";
    AddPtc("first", {first});
    AddPtc("second", {second});
    cTestOwner owner("emitter");
    MagicEmitterRender* render = Attach(owner, "first");
    // Kept to check that the old duplicate is gone after the change: its name reads as empty.
    const tMagicEmitter old = render->GetKitEmitter();
    EXPECT_EQ(spark->GetRefCount(), 1);
    render->SetEmitter("second");
    EXPECT_STREQ(Magic_GetEmitterName(old), "");
    // The first emitter's texture reference is given up together with it, and the new list holds
    // only the second one's texture.
    EXPECT_EQ(spark->GetRefCount(), 0);
    ASSERT_EQ(render->GetTextures().size(), 1u);
    EXPECT_EQ(render->GetTextures()[0].Get(), smoke);
    EXPECT_EQ(render->GetAnimationName(), "second");
    Start(*render, "second");
    render->Update(kOneTick);
    m_calls.Clear();
    render->Render();
    EXPECT_EQ(StateAtEachDraw(m_calls.Calls(), "SetTexture(0, "), (std::vector<std::string>{TextureName(smoke)}));
    // An unknown name releases the resource and keeps the emitter.
    render->SetEmitter("none");
    // The resource and the duplicate have separate lives, so losing the one leaves the other and
    // its name in place.
    EXPECT_FALSE(render->GetEffect());
    EXPECT_EQ(render->GetAnimationName(), "second");
}

// A texture of four texels: red, green on the top row; blue, white below.
class cQuadrantTexture : public cFakeTextureResource {
public:
    using cFakeTextureResource::cFakeTextureResource;
    bool Load() override
    {
        m_texture = cDirectXTexture::Create(2, 2, 2, GPUPOOL_MANAGED, false);
        cLockedTexture locked = m_texture->Lock();
        // A failed lock has no memory to write to, so loading reports failure before any copying.
        if (locked.bits == nullptr)
            return false;
        const uint32_t rows[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFFFFu}};
        // Rows are found through the pitch because a row in memory may be longer than its two
        // texels of 4 bytes each.
        for (int y = 0; y < 2; ++y)
            std::memcpy(locked.bits + y * locked.pitch, rows[y], 8);
        m_texture->Unlock();
        return true;
    }
};

TEST_F(MagicEmitterRenderTest, OnTheSoftwareDeviceTexturesStandUprightAndColoursAreLimited)
{
    UseScreenCamera(16, 12);
    auto* quadrants = new cQuadrantTexture("quadrants", cResourceLocation());
    quadrants->Register();
    m_resources.emplace_back(quadrants);
    cPtcEmitter square = Fountain("Square");
    square.m_types[0].m_texture = "Quadrants.png";
    // Size 8 gives each of the four texels 4 by 4 pixels, so a picture that is upside down or
    // mirrored shows at once.
    square.m_types[0].m_size = {{0.0f, 8.0f}};
    AddPtc("square", {square});
    cTestOwner owner("emitter");
    MagicEmitterRender* render = Attach(owner, "square");
    PlaceAt(owner, Translation(8.0f, 6.0f, 50.0f));
    Start(*render, "square");
    render->Update(kOneTick);
    cGraphics* graphics = GetGraphics();
    graphics->BeginFrame();
    render->Render();
    graphics->EndFrame(nullptr);
    // x 4..12, world y 2..10: rows 2..9 from the top.
    const std::vector<std::string> expected = {
        "................", "................", "....RRRRGGGG....", "....RRRRGGGG....", "....RRRRGGGG....",
        "....RRRRGGGG....", "....BBBBWWWW....", "....BBBBWWWW....", "....BBBBWWWW....", "....BBBBWWWW....",
        "................", "................"};
    EXPECT_EQ(Picture(), expected);

    // Untextured, the vertex colour is the channel minimum of the particle's and the owner's.
    cPtcEmitter tinted = Fountain("Tinted");
    tinted.m_types[0].m_size = {{0.0f, 4.0f}};
    // Red 0x80, green 0xFF and blue 0x40, chosen so that the particle limits two channels and the
    // owner limits the third.
    tinted.m_types[0].m_colour = {{0.0f, 0xFF80FF40u}};
    AddPtc("tinted", {tinted});
    cTestOwner other("tinted");
    MagicEmitterRender* tint = Attach(other, "tinted");
    // A channel past 1 limits nothing and never spills into its neighbour.
    PlaceAt(other, Translation(8.0f, 6.0f, 50.0f), 1.5f, 0.5f, 0.5f);
    Start(*tint, "tinted");
    tint->Update(kOneTick);
    graphics->BeginFrame();
    tint->Render();
    graphics->EndFrame(nullptr);
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Device()->ReadPixels(nullptr, &pixels, &width, &height));
    // The pixel is in column 8 of row 6, inside the square. Red is 0x80 from the particle, as the
    // owner's 1.5 counts as full. Green is 0x7F from the owner's 0.5, and blue is 0x40 from the
    // particle. The mask leaves out alpha.
    EXPECT_EQ(pixels[6 * width + 8] & 0xFFFFFFu, 0x807F40u);
}

// ---- The record ---------------------------------------------------------------------------------

std::string Record(MagicEmitterRender& render)
{
    cMemoryStream stream;
    render.SaveState(stream);
    // Saving has to leave the stream at its end, so that whatever is saved next follows the record
    // and does not overwrite part of it.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    return StreamBytes(stream);
}

bool Load(MagicEmitterRender& render, const std::string& bytes)
{
    cMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing has left the position at the end; loading has to begin at the first byte.
    stream.Seek(0, 0);
    return render.LoadState(stream);
}

std::string KitState(tMagicEmitter emitter)
{
    // The kit's lock is held while the state is read out.
    cMagicLockGuard lock;
    return ptc_builders::KitStateBytes(emitter);
}

// Format 1, active, position, loop, interrupt, then the size and the kit bytes when given.
std::string ActiveRecord(float seconds, uint8_t loop, uint8_t interrupt, const std::string* kit)
{
    // The fixed fields take 4 + 1 + 4 + 1 + 1 = 11 bytes. With kit bytes the size stands at offset
    // 11 and the bytes begin at 15; without them the record ends after the interrupt.
    std::string bytes;
    Put32(bytes, 1);
    bytes.push_back(1);
    PutFloat(bytes, seconds);
    bytes.push_back(static_cast<char>(loop));
    bytes.push_back(static_cast<char>(interrupt));
    if (kit != nullptr) {
        Put32(bytes, static_cast<uint32_t>(kit->size()));
        bytes += *kit;
    }
    return bytes;
}

using MagicEmitterRecordTest = cMagicEmitterTest;

TEST_F(MagicEmitterRecordTest, ASavedEmitterGoesOnInAFreshDuplicateByteForByte)
{
    AddPtc("rich", {ptc_builders::RichEmitter()});
    cTestOwner a("a"), b("b");
    MagicEmitterRender* original = Attach(a, "rich");
    MagicEmitterRender* restored = Attach(b, "rich");
    Start(*original, "fountain");
    for (int i = 0; i < 13; ++i)
        original->Update(0.1f);
    const std::string record = Record(*original);
    // The fixed fields and the size are 15 bytes, so a longer record really does hold kit bytes.
    ASSERT_GT(record.size(), 16u);
    EXPECT_EQ(Get32(record, 0), 1u);
    EXPECT_EQ(record[4], 1);
    // The location's journal plays the emitter again before its record comes back.
    Start(*restored, "fountain");
    EXPECT_TRUE(Load(*restored, record));
    EXPECT_TRUE(restored->IsActive());
    EXPECT_NEAR(restored->GetAnimationTime(), 1.3f, 1e-4f);
    // Both go on for another half second before they are compared, so what steers later births and
    // motion has to have been restored too, and not only the picture at the moment of saving.
    original->Update(0.5f);
    restored->Update(0.5f);
    const std::string vertices = KitVertices(original->GetKitEmitter());
    // Two empty lists would be equal as well, so this makes the comparison mean something.
    EXPECT_FALSE(vertices.empty());
    EXPECT_EQ(KitVertices(restored->GetKitEmitter()), vertices);
}

TEST_F(MagicEmitterRecordTest, AnInactiveRecordIsFiveBytesAndStopsTheEmitter)
{
    AddPtc("fx", {Fountain()});
    cTestOwner a("a"), b("b");
    MagicEmitterRender* idle = Attach(a, "fx");
    // The length is given because the text contains zero bytes and would otherwise end at the
    // first of them.
    EXPECT_EQ(Record(*idle), std::string("\x01\x00\x00\x00\x00", 5));
    cTestOwner none("none");
    MagicEmitterRender* empty = none.Give(std::make_unique<MagicEmitterRender>());
    EXPECT_EQ(Record(*empty), std::string("\x01\x00\x00\x00\x00", 5));
    // With no emitter to apply it to, an active record is still accepted and changes nothing that
    // matters here.
    EXPECT_TRUE(Load(*empty, ActiveRecord(1.0f, 1, 1, nullptr)));

    MagicEmitterRender* playing = Attach(b, "fx");
    Start(*playing, "fountain");
    playing->Update(0.5f);
    EXPECT_TRUE(Load(*playing, std::string("\x07\x00\x00\x00\x00", 5)));  // the format is not checked
    EXPECT_FALSE(playing->IsActive());
    EXPECT_EQ(playing->GetAnimationTime(), 0.0f);
    // The inactive record does more than stop the clock: the particles are gone as well.
    EXPECT_TRUE(KitVertices(playing->GetKitEmitter()).empty());
}

TEST_F(MagicEmitterRecordTest, AnActiveRecordSetsTheClockAndUpdatesByZeroLeavingTheActiveFlag)
{
    AddPtc("fx", {Fountain()});
    for (bool active : {true, false}) {
        SCOPED_TRACE(active);
        cTestOwner owner("a");
        MagicEmitterRender* render = Attach(owner, "fx");
        if (active)
            render->PlayAnimation("fountain");
        // True in both rounds: an object that has just been attached skips its next update even
        // when it was never played.
        EXPECT_TRUE(render->IsSkippingNextUpdate());
        EXPECT_TRUE(Load(*render, ActiveRecord(0.75f, 1, 0, nullptr)));
        EXPECT_FLOAT_EQ(render->GetAnimationTime(), 0.75f);
        EXPECT_TRUE(render->IsAnimationLooped());
        // The update by 0 inside the load uses up the pending skip, so the next real update
        // counts.
        EXPECT_FALSE(render->IsSkippingNextUpdate());
        // The record does not start the emitter. An object that was not played stays inactive,
        // although its clock is set.
        EXPECT_EQ(render->IsActive(), active);
        // The update by 0 placed the emitter: the next birth is at the owner.
        PlaceAt(owner, Translation(3.0f, 4.0f));
        EXPECT_TRUE(Load(*render, ActiveRecord(0.5f, 0, 0, nullptr)));
        if (active) {
            render->Update(kOneTick);
            const std::vector<cMagicPoint> born = KitCentres(render->GetKitEmitter());
            // One tick gives one birth: setting the clock to 0.5 s does not make up for the births
            // of the time jumped over.
            ASSERT_EQ(born.size(), 1u);
            EXPECT_NEAR(born[0].m_x, 3.0f, 1e-4f);
            EXPECT_NEAR(born[0].m_y, -4.0f, 1e-4f);
        } else {
            EXPECT_TRUE(Load(*render, ActiveRecord(0.5f, 0, 1, nullptr)));
            EXPECT_EQ(Magic_IsInterrupt(render->GetKitEmitter()), 1);
            EXPECT_FALSE(render->IsAnimationLooped());
        }
    }
    // Kit bytes (of another object at 1.3 s) give their particles.
    cTestOwner source("source"), target("target");
    MagicEmitterRender* from = Attach(source, "fx");
    Start(*from, "fountain");
    from->Update(1.3f);
    // Saved at 1.3 s while the record below says 0.2 s, so the particles can only come from the
    // kit bytes.
    const std::string kit = KitState(from->GetKitEmitter());
    MagicEmitterRender* to = Attach(target, "fx");
    Start(*to, "fountain");
    EXPECT_TRUE(Load(*to, ActiveRecord(0.2f, 0, 0, &kit)));
    EXPECT_EQ(KitVertices(to->GetKitEmitter()), KitVertices(from->GetKitEmitter()));
}

TEST_F(MagicEmitterRecordTest, ForeignKitBytesAreRefusedAndChangeNothing)
{
    AddPtc("fx", {Fountain()});
    AddPtc("other", {Fountain("Other")});
    cTestOwner a("a"), b("b");
    MagicEmitterRender* other = Attach(b, "other");
    Start(*other, "other");
    other->Update(0.3f);
    MagicEmitterRender* render = Attach(a, "fx");
    Start(*render, "fountain");
    render->Update(0.3f);
    const std::string own = KitState(render->GetKitEmitter());
    std::string version = own;
    version[4] = 2;
    // Three ways to be refused: the state of an emitter from another file, a changed byte at
    // offset 4, and a state that is one byte short.
    const std::string cases[] = {KitState(other->GetKitEmitter()), version, own.substr(0, own.size() - 1)};
    const std::string before = KitVertices(render->GetKitEmitter());
    for (const std::string& kit : cases) {
        // Cleared each time, so that a line left by an earlier case cannot satisfy the check.
        m_log.clear();
        EXPECT_FALSE(Load(*render, ActiveRecord(0.3f, 0, 0, &kit)));
        EXPECT_TRUE(Logged("ENGINE_VERIFY FAILED: ret != MAGIC_ERROR"));
        EXPECT_EQ(KitVertices(render->GetKitEmitter()), before);
    }
    // A size past the record's end opens no kit stream: an error line, no verify line.
    std::string cut = ActiveRecord(0.3f, 0, 0, &own);
    // The size field still states the full length, so it now reaches 10 bytes past the end of the
    // record.
    cut.resize(cut.size() - 10);
    m_log.clear();
    EXPECT_FALSE(Load(*render, cut));
    EXPECT_TRUE(Logged("runs past the record's end"));
    EXPECT_FALSE(Logged("ENGINE_VERIFY"));
    EXPECT_EQ(KitVertices(render->GetKitEmitter()), before);
    // Cut inside the fixed fields: nothing more is read.
    EXPECT_FALSE(Load(*render, ActiveRecord(0.3f, 0, 0, nullptr).substr(0, 7)));
}

TEST_F(MagicEmitterRecordTest, TheSwapSwitchSwapsTheFormatAndThePositionButNotTheSize)
{
    AddPtc("fx", {Fountain()});
    cTestOwner owner("a");
    MagicEmitterRender* render = Attach(owner, "fx");
    Start(*render, "fountain");
    render->Update(0.25f);
    const std::string plain = Record(*render);
    SetByteSwap(true);
    const std::string swapped = Record(*render);
    // The switch is global, so it is set back before anything is checked.
    SetByteSwap(false);
    ASSERT_EQ(swapped.size(), plain.size());
    EXPECT_EQ(swapped.substr(0, 4), std::string("\x00\x00\x00\x01", 4));
    EXPECT_EQ(swapped[4], plain[4]);
    // Reads the plain record backwards from byte 8 to byte 5, which gives the four bytes of the
    // position in reverse.
    EXPECT_EQ(swapped.substr(5, 4), std::string(plain.rbegin() + plain.size() - 9, plain.rbegin() + plain.size() - 5));
    // From byte 9 on come loop, interrupt, size and kit bytes, and these are the same in both
    // records.
    EXPECT_EQ(swapped.substr(9), plain.substr(9));
    EXPECT_EQ(Get32(plain, 11), plain.size() - 15);
}

} // namespace
