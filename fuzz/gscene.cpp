// gscene files, loaded as the resource loads them, then a model instance (with its animator
// and, for skinned nodes, its skeleton) built on every mesh node and run for a frame. Flag
// bit 0 also writes the byte-swapped copy the packer makes.
#include "engine/core/stream.h"
#include "engine/render/gscene.h"
#include "engine/render/model_animators.h"
#include "engine/render/model_instance.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/resource_input.h"
#include "tests/engine/render/gscene_samples.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {{"static_morph_frames", WithFuzzFlags(0, SceneS())},
            {"skin", WithFuzzFlags(0, SkinScene())},
            {"skin_swapped", WithFuzzFlags(1, SkinScene())}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    cGSceneResource scene("fuzz", FuzzMemoryLocation(data, size));
    scene.Register();
    scene.Acquire();
    if (const cGSceneData* gscene = scene.GetData()) {
        // Model names are "<scene>.<node>"; a handful of nodes is enough to reach every kind.
        size_t built = 0;
        for (const cGSceneMeshNode& node : gscene->meshNodes) {
            if (built++ == 8)
                break;
            cModelInstance instance("fuzz." + std::string(gscene->GetString(node.name)));
            if (cModelAnimator* animator = instance.GetAnimator()) {
                if (!node.clips.IsEmpty() && node.clips.first < gscene->clips.size()) {
                    cPlayRequest request;
                    request.name = gscene->GetString(gscene->clips[node.clips.first].name);
                    request.loop = true;
                    animator->Play(0, request);
                }
                animator->Update(0.25f);
                animator->BeforeDraw(nullptr);
            }
        }
    }
    if (flags & 1) {
        SetByteSwap(true);
        cMemoryStream swapped;
        scene.ReadData(swapped);
        SetByteSwap(false);
    }
    scene.Release();
    scene.Unregister();
    return 0;
}
