/*
 * Connects a game object's properties and animation calls to an embedded video texture, and draws
 * the picture and its subtitle with the owner's transform. Attach binds the property setters,
 * playing a registered movie name starts the video, Update advances it and lays out a newly due
 * subtitle, and Render draws the result. The shown subtitle points into the loaded subtitle list,
 * so the setters that replace the list or the font clear it, which makes Update lay out the text
 * again.
 */
#include "engine/video/movie_render_object.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/render/graphics.h"
#include "engine/render/model_render_object.h"
#include "engine/render/shader_resource.h"
#include "engine/render/text_renderer.h"
#include "engine/render/transform_node.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/xml_resource.h"
#include "engine/video/movie_types.h"
#include "engine/video/video_conversion.h"

namespace {

// Named values beginning with it (itself included) name the movie.
constexpr const char kMoviePrefix[] = "movie_";
// sizeof counts the terminating zero, so this is 7 - 1 = 6.
constexpr size_t kMoviePrefixLength = sizeof kMoviePrefix - 1;

// The owner's properties, in their binding order.
constexpr const char* kBoundProperties[] = {"shader", "filter", "model", "subtitle", "video", "font_id", "intensive", "y"};

// Null when the model has no parts. The filter and blend setters then change nothing and do not
// keep the value for a later model.
cMaterial* FirstMaterial(cModelInstance& model)
{
    std::vector<cMaterialController>& parts = model.GetParts();
    return parts.empty() ? nullptr : parts[0].m_material.Get();
}

} // namespace

cMovieRenderObject::cMovieRenderObject() = default;

cMovieRenderObject::~cMovieRenderObject() = default;

void cMovieRenderObject::Attach(cRenderOwner* owner)
{
    cRenderObject::Attach(owner);
    m_object = dynamic_cast<cGameObject*>(owner);
    if (m_object == nullptr)
        return;
    using tSelf = cMovieRenderObject;
    cPropertySet& properties = m_object->GetProperties();
    properties.BindString("shader", this, nullptr, &tSelf::SetShaderName);
    properties.BindString("filter", this, nullptr, &tSelf::SetFilterText);
    properties.BindString("model", this, nullptr, &tSelf::SetModel);
    properties.BindString("subtitle", this, nullptr, &tSelf::SetSubtitles);
    properties.BindString("video", this, nullptr, &tSelf::SetVideo);
    properties.Bind("font_id", cPropertyHandle(new cAccessorBinder<tSelf, int32_t>(this, nullptr, &tSelf::SetSubtitleFont)));
    properties.BindBool("intensive", this, nullptr, &tSelf::SetIntensive);
    // Bound straight to the field, with no setter: Render reads the new height the next time it
    // draws a subtitle.
    properties.BindFloat("y", &m_y);
}

void cMovieRenderObject::Detach()
{
    // Makes a repeated call harmless, since the first one clears m_owner.
    if (m_owner == nullptr)
        return;
    cCollisionShape& shape = m_owner->GetTransform().m_collisionShape;
    // The shape may hold another model or none; only a hold on this video is dropped.
    if (shape.GetModelInstance() == &m_video)
        shape.SetModel(nullptr);
    // The binders carry a pointer to this object, so one left behind would let a later property
    // write reach it after its destruction. A property added in Attach must be added to
    // kBoundProperties too.
    if (m_object != nullptr)
        for (const char* name : kBoundProperties)
            m_object->GetProperties().m_binders.erase(GetPropertyId(name));
    m_object = nullptr;
    m_owner = nullptr;
}

// ---- animation --------------------------------------------------------------------------------

void cMovieRenderObject::PlayAnimation(const std::string& name)
{
    if (!IsMovieName(name))
        return;
    m_video.Play();
    // When the movie does not start, the previous name stays current.
    if (m_video.IsPlaying())
        m_currentAnimation = name;
}

void cMovieRenderObject::PlayAnimationToggle(const std::string& name, bool on)
{
    if (IsMovieName(name))
        m_video.SetLoop(on);
}

void cMovieRenderObject::StopAnimation()
{
    // The current name is kept: IsCurrentAnimation still answers true for it, while
    // IsAnimationPlaying follows the video.
    m_video.Stop();
}

bool cMovieRenderObject::IsAnyAnimationPlaying() const
{
    return m_video.IsPlaying();
}

bool cMovieRenderObject::IsAnimationPlaying(const std::string& name) const
{
    return name == m_currentAnimation && m_video.IsPlaying();
}

bool cMovieRenderObject::IsCurrentAnimation(const std::string& name) const
{
    return name == m_currentAnimation;
}

bool cMovieRenderObject::IsAnimationLooped() const
{
    return m_video.IsLooped();
}

void cMovieRenderObject::SetAnimationLength(const std::string& name, float)
{
    if (name.size() >= kMoviePrefixLength && name.compare(0, kMoviePrefixLength, kMoviePrefix) == 0)
        m_movieNames.insert(name);
}

// ---- frame ------------------------------------------------------------------------------------

void cMovieRenderObject::Update(float dt)
{
    m_video.Update(dt);
    const cSubtitle* current = m_video.GetCurrentSubtitle();
    // Entries are compared by address, so the text is laid out when the subtitle changes and not
    // on every frame.
    if (current == m_shownSubtitle)
        return;
    m_shownSubtitle = current;
    // Between subtitles the mesh keeps its old text; Render skips it because m_shownSubtitle is
    // null.
    if (current == nullptr || m_owner == nullptr)
        return;
    m_subtitleMesh.m_flags = cDynamicMesh::kAlignCenter;
    GetTextRenderer()->BuildText(TextBoxOf(m_owner->GetTransform().m_localBounds), m_subtitleMesh,
                                 current->text.c_str(), 0);
}

void cMovieRenderObject::Render()
{
    if (m_owner == nullptr || m_video.GetMeshNode() == nullptr)
        return;
    cGraphics* graphics = GetGraphics();
    const cTransformNode& node = m_owner->GetTransform();
    graphics->SetWorldMatrix(node.m_worldMatrix);
    m_video.Draw(node.m_worldColor);
    if (m_shownSubtitle == nullptr || m_subtitleMesh.GetVertexCount() == 0)
        return;
    cTextRenderer* text = GetTextRenderer();
    // The text renderer is shared, so its box is borrowed for this draw and put back afterwards.
    const cGpuRect saved = text->m_box;
    text->m_box = TextBoxOf(node.m_localBounds);
    cMatrix world = node.m_worldMatrix;
    // Elements 12 to 14 are the translation. The owner's rotation, scale and depth carry over, but
    // its x and y do not: the subtitle sits at x 0 and height m_y.
    world.m[12] = 0.0f;
    world.m[13] = m_y;
    world.m[14] -= 1.0f;
    graphics->SetWorldMatrix(world);
    const float fade[4] = {1.0f, 1.0f, 1.0f, m_video.GetSubtitleAlpha()};
    float color[4];
    // Takes the smaller value and not the product: a subtitle alpha of 0.8 under an owner alpha of
    // 0.5 draws at 0.5, not 0.4.
    for (int i = 0; i < 4; ++i)
        color[i] = std::min(fade[i], node.m_worldColor[i]);
    text->Draw(m_subtitleMesh, color);
    text->m_box = saved;
}

void cMovieRenderObject::UpdateBounds()
{
    if (m_owner == nullptr)
        return;
    cTransformNode& node = m_owner->GetTransform();
    const cGSceneMeshNode* mesh = m_video.GetMeshNode();
    node.m_localBounds = mesh != nullptr ? cBoundingBox(mesh->boundsMin, mesh->boundsMax) : EmptyBounds();
    node.m_boundsDirty = true;
}

void cMovieRenderObject::SetModel(const std::string& name)
{
    // A "video" set before the model still gets its texture and sound on it.
    m_video.SetMovieModel(name);
    // With the shader pipeline on, each model change puts the shader back to "default"; a "shader"
    // property written afterwards replaces it.
    if (IsShaderPipelineOn()) {
        cShaderRef shader;
        shader.SetByName("default");
        m_video.SetShader(shader);
    }
    if (m_owner != nullptr) {
        cCollisionShape& shape = m_owner->GetTransform().m_collisionShape;
        // A "collision" part or a custom shape is the owner's own definition.
        if (shape.GetPart() == nullptr && shape.GetCustom() == nullptr)
            shape.SetModel(&m_video);
    }
    // The mesh node may have changed with the model, so the owner's box is taken from it again.
    UpdateBounds();
}

// ---- properties -------------------------------------------------------------------------------

void cMovieRenderObject::SetShaderName(const std::string& name)
{
    cShaderRef shader;
    // On the shader route the texture holds raw Y, U and V values, which only the movie shader can
    // turn into colours, so the requested name is passed over.
    shader.SetByName(UseMovieShader() ? GetDefaultMovieShaderName() : name);
    m_video.SetShader(shader);
}

void cMovieRenderObject::SetFilterText(const std::string& text)
{
    const int32_t filter = FilterCodeFromText(text);
    cMaterial* material = FirstMaterial(m_video);
    if (filter != 0 && material != nullptr)
        material->SetFilter(filter);
}

void cMovieRenderObject::SetSubtitles(const std::string& name)
{
    // The resource is needed only while its entries are loaded, then the reference is given back.
    // A null result is passed on as well, so that an unknown name clears the subtitles.
    cXmlResource* subtitles = FindXmlResource(name);
    m_video.LoadSubtitles(subtitles);
    if (subtitles != nullptr)
        ReleaseResource(subtitles);
    // The shown entry pointed into the old list.
    m_shownSubtitle = nullptr;
}

void cMovieRenderObject::SetVideo(const std::string& name)
{
    m_video.SetVideo(name);
}

void cMovieRenderObject::SetSubtitleFont(int32_t id)
{
    m_subtitleMesh.SetFont(GetTextRenderer()->GetFont(id));
    // A new font empties the mesh: the shown subtitle is laid out again at the next update.
    m_shownSubtitle = nullptr;
}

void cMovieRenderObject::SetIntensive(bool on)
{
    if (cMaterial* material = FirstMaterial(m_video))
        material->SetBlendMode(on ? 2 : 1);
}
