/*
 * Supplies the strategy guide's picture strips through a replaceable factory. MakeGuideSlideShow
 * asks the installed maker first and falls back to a plain strip, which builds its thumbnails from
 * a scene and dims them. The maker is a single shared variable, so setting it affects strips made
 * afterwards and leaves existing ones alone.
 */
#include "game/menus/guide_slide_show.h"

#include <utility>

#include "engine/render/material.h"
#include "engine/render/model_instance.h"
#include "engine/render/scene_resource.h"

namespace {

// The thumbnails' colour when not hovered.
constexpr float kIdleShade = 0.7f;

void SetColor(cGameObject* object, float shade)
{
    object->GetTransform().SetColor(shade, shade, shade, 1.0f);
}

class cGuideThumbnails : public cGameObject, public cGuideSlideShow {
public:
    cGuideThumbnails(const std::string& name, cGameObject* parent)
        : cGameObject(name, parent)
    {
    }

    cGameObject* GetObject() override { return this; }
    cGameObject* GetThumbnailsRoot() const override { return m_thumbnails.Get(); }
    void LoadViewerLayout(const std::string&) override {}

    void LoadPictures(const std::string& name) override
    {
        // The earlier strip goes before the new scene is looked up, so a missing scene leaves no
        // old pictures behind.
        delete m_thumbnails.Get();
        cResourceHandle handle;
        handle.AssignScene(name + "_small");
        const auto* scene = dynamic_cast<const cSceneResource*>(handle.Get());
        const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr;
        if (root == nullptr)
            return;
        cGameObject* thumbnails = CreateObjectFromNode(root, this);
        m_thumbnails = thumbnails;
        if (thumbnails == nullptr)
            return;
        for (const auto& child : thumbnails->GetChildren())
            SetColor(child.get(), kIdleShade);
    }

    void SetPicture(int32_t index, const cResourceHandle& texture) override
    {
        // The index counts the direct children of the thumbnails' root, so their order in the
        // scene decides which thumbnail a picture lands on. Only the first mesh part changes.
        cGameObject* thumbnails = m_thumbnails.Get();
        if (thumbnails == nullptr || index < 0 || static_cast<size_t>(index) >= thumbnails->GetChildren().size())
            return;
        cRenderObject* render = thumbnails->GetChildren()[static_cast<size_t>(index)]->GetRenderObject();
        cModelInstanceHolder* mesh = render != nullptr ? render->GetMesh() : nullptr;
        if (mesh != nullptr && !mesh->GetParts().empty())
            mesh->GetParts().front().SetStageTextureResource(0, texture);
    }

private:
    cObjectRef<cGameObject> m_thumbnails;
};

tGuideSlideShowMaker g_maker;

}  // namespace

cGuideSlideShow* MakeGuideSlideShow(const std::string& name, cGameObject* parent, cGameForm* owner)
{
    // A maker that returns null is treated like no maker, which keeps the result non-null for the
    // caller.
    if (g_maker)
        if (cGuideSlideShow* show = g_maker(name, parent, owner))
            return show;
    return new cGuideThumbnails(name, parent);
}

void SetGuideSlideShowMaker(tGuideSlideShowMaker maker)
{
    g_maker = std::move(maker);
}
