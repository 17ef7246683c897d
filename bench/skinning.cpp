// Skinning on the processor: a 20,000-vertex mesh (32-byte vertices: position, normal, one
// texture set) with 60 bones and 4 influences per vertex, one frame per iteration (blend the
// active track, rebuild the bone and skin matrices, rewrite every position).
//
// skin_frame: the skeletal path; copy_positions: a loop that only copies the positions with the
// same stride, the memory-traffic floor. Both report vertices per second (items_per_second).
// skin_vs_copy runs both in each iteration, timed apart, and reports their rates and the ratio
// of their times (how many copy loops one skinned frame costs) from one run. One core.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/skeletal_animator.h"

namespace {

// Measures the skeletal animator on a scene generated in memory, so no asset is loaded. The
// cBenchScene constructor fills the flat arrays of cGSceneData and links them by index ranges,
// then lays out a source and a target vertex buffer. The skinning benchmarks build a skeleton over
// that scene, start the "walk" clip once, and then advance and skin it in each iteration. The copy
// loop walks the same two buffers with the same stride, which makes the two times comparable.
// Setup happens before the state loop and stays out of the timing.
constexpr uint32_t kVertices = 20000;
constexpr uint32_t kBones = 60;
constexpr uint32_t kInfluences = 4;
constexpr uint32_t kStride = 32;
constexpr uint32_t kKeys = 30;

// Returns the index into stringOffsets, not the offset into the pool. The offset is taken before
// the text is appended, and the terminating zero keeps neighbouring strings apart.
uint32_t AddString(cGSceneData& data, const std::string& text)
{
    data.stringOffsets.push_back(static_cast<uint32_t>(data.stringPool.size()));
    data.stringPool.insert(data.stringPool.end(), text.begin(), text.end());
    data.stringPool.push_back('\0');
    return static_cast<uint32_t>(data.stringOffsets.size() - 1);
}

// A chain of 60 bones, each with rotation and translation keys; vertex v is bound to bones
// v, v + 1, v + 2, v + 3 (mod 60) with weights 0.4, 0.3, 0.2, 0.1.
struct cBenchScene {
    cGSceneData data;
    cGSceneMeshNode node;
    // Source is only read once the constructor is done, so every frame skins the same input and
    // results don't accumulate in target.
    std::vector<uint8_t> source;
    std::vector<uint8_t> target;

    cBenchScene()
    {
        // Key times run evenly from 0 to 1: key 0 at 0, key 29 at 29 / 29 = 1. All channels share
        // them.
        for (uint32_t k = 0; k < kKeys; ++k)
            data.keyTimes.push_back(static_cast<float>(k) / (kKeys - 1));
        data.clips.push_back({AddString(data, "walk"), 0.0f, 1.0f, 1.0f, 1});
        // Influences are stored per bone, so the vertex-to-bone binding is inverted first. Vertex
        // 59 lands in the lists of bones 59, 0, 1 and 2.
        std::vector<std::vector<uint32_t>> byBone(kBones);
        for (uint32_t v = 0; v < kVertices; ++v)
            for (uint32_t i = 0; i < kInfluences; ++i)
                byBone[(v + i) % kBones].push_back(v);
        const float weights[kInfluences] = {0.4f, 0.3f, 0.2f, 0.1f};
        for (uint32_t b = 0; b < kBones; ++b) {
            cGSceneBone bone;
            // Ids start at 100 and so differ from the indices; the channel below refers to its
            // bone by this id.
            bone.boneId = 100 + b;
            bone.boneIndex = b;
            bone.restScale = {1, 1, 1};
            bone.restTranslation = {0, 0.1f, 0};
            // Ranges are half-open: bone 0 has the child range 1 to 2, and the last bone keeps an
            // empty one, which ends the chain.
            bone.children = b + 1 < kBones ? cGSceneRange{b + 1, b + 2} : cGSceneRange{};
            data.bones.push_back(bone);

            cGSceneChannel channel;
            channel.boneId = bone.boneId;
            // Both ranges are taken before the keys are pushed, so they must cover exactly the
            // kKeys entries added below. Bone 2 gets 60 to 90.
            channel.rotationKeys = {static_cast<uint32_t>(data.vectors4.size()),
                                    static_cast<uint32_t>(data.vectors4.size() + kKeys)};
            channel.translationKeys = {static_cast<uint32_t>(data.vectors3.size()),
                                       static_cast<uint32_t>(data.vectors3.size() + kKeys)};
            for (uint32_t k = 0; k < kKeys; ++k) {
                const float angle = 0.02f * static_cast<float>(k + b);
                // A unit quaternion turning about y, with the cosine part last; hence the half
                // angle.
                data.vectors4.push_back({0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)});
                data.vectors3.push_back({0.0f, 0.1f, 0.001f * static_cast<float>(k)});
            }
            data.channels.push_back(channel);

            cGSceneBindRecord bind;
            bind.name = AddString(data, "bone" + std::to_string(b));
            bind.influences.first = static_cast<uint32_t>(data.influences.size());
            // Recovers which influence of v this bone is, as the distance from v to b around the
            // ring. For b = 1 and v = 59: (1 + 60 - 59) % 60 = 2, so the weight is 0.2.
            for (uint32_t v : byBone[b])
                data.influences.push_back({v, weights[(b + kBones - v % kBones) % kBones % kInfluences]});
            bind.influences.end = static_cast<uint32_t>(data.influences.size());
            bind.bind.MakeTranslation({0, -0.1f * static_cast<float>(b), 0});
            data.bindRecords.push_back(bind);
        }
        cGSceneSkin skin;
        skin.bindRecords = {0, kBones};
        // Only bone 0 is a root; the others hang below it through their child ranges.
        skin.rootBones = {0, 1};
        skin.channels = {0, kBones};
        data.skins.push_back(skin);
        node.name = AddString(data, "body");
        node.animationKind = cGSceneMeshNode::kSkeleton;
        node.clips = {0, 1};
        node.keyTimes = {0, kKeys};
        node.endVertex = kVertices;

        source.resize(static_cast<size_t>(kVertices) * kStride);
        for (uint32_t v = 0; v < kVertices; ++v) {
            const float p[3] = {std::sin(static_cast<float>(v)), 0.0003f * static_cast<float>(v),
                                std::cos(static_cast<float>(v))};
            std::memcpy(&source[static_cast<size_t>(v) * kStride], p, sizeof(p));
        }
        // Starting as a copy gives target the same size and the same bytes outside the positions.
        target = source;
    }
};

void StartWalk(cSkeletalSkeleton& skeleton)
{
    cPlayRequest request;
    // Must match the clip name added in cBenchScene.
    request.name = "walk";
    request.fadeIn = 0.0f;
    skeleton.Play(0, request, 2.0f);
}

void CopyPositions(cBenchScene& scene)
{
    const uint8_t* s = scene.source.data();
    uint8_t* t = scene.target.data();
    for (uint32_t v = 0; v < kVertices; ++v, s += kStride, t += kStride)
        std::memcpy(t, s, 12);
}

void skin_frame(benchmark::State& state)
{
    cBenchScene scene;
    cSkeletalSkeleton skeleton(scene.data, scene.node, true);
    StartWalk(skeleton);
    for (auto _ : state) {
        skeleton.Update(1.0f / 60.0f);
        skeleton.SkinVertices(scene.source.data(), scene.target.data(), kStride);
        // Together with ClobberMemory this makes the compiler treat the written vertices as read,
        // so the stores can't be dropped.
        benchmark::DoNotOptimize(scene.target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}

void copy_positions(benchmark::State& state)
{
    cBenchScene scene;
    for (auto _ : state) {
        CopyPositions(scene);
        benchmark::DoNotOptimize(scene.target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}

void skin_vs_copy(benchmark::State& state)
{
    cBenchScene scene;
    cSkeletalSkeleton skeleton(scene.data, scene.node, true);
    StartWalk(skeleton);
    double skinSeconds = 0.0, copySeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        skeleton.Update(1.0f / 60.0f);
        skeleton.SkinVertices(scene.source.data(), scene.target.data(), kStride);
        benchmark::DoNotOptimize(scene.target.data());
        benchmark::ClobberMemory();
        // Ends the skinning time and starts the copy time. The clobber before it keeps the
        // skinning stores from being moved past the clock read.
        const auto t1 = std::chrono::steady_clock::now();
        CopyPositions(scene);
        benchmark::DoNotOptimize(scene.target.data());
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        // Times are summed over all iterations, so the ratio compares totals, not the fastest
        // runs.
        skinSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double vertices = static_cast<double>(state.iterations()) * kVertices;
    // Plain values already divided by their own side's time, as the benchmark's own clock covers
    // both sides. With 20 million vertices, 2 s of skinning and 0.5 s of copying give 10 and 40
    // million per second and a ratio of 4.
    state.counters["skin_vertices_per_s"] = skinSeconds > 0 ? vertices / skinSeconds : 0;
    state.counters["copy_vertices_per_s"] = copySeconds > 0 ? vertices / copySeconds : 0;
    state.counters["skin_to_copy"] = copySeconds > 0 ? skinSeconds / copySeconds : 0;
}

}  // namespace

BENCHMARK(skin_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(copy_positions)->Unit(benchmark::kMicrosecond);
BENCHMARK(skin_vs_copy)->Unit(benchmark::kMicrosecond);
