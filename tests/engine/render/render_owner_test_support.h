#pragma once
// The render-object tests' stand-in for the game-object tree: owners that collect and draw as
// scene objects do, render objects that record what they see when drawn, a white texture
// resource and a unit-square model for pictures, and the back buffer read as rows of letters.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/directx_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/model_animators.h"
#include "engine/render/object_manager_host.h"
#include "engine/render/outline_renderer.h"
#include "engine/render/render_object.h"
#include "engine/render/transform_node.h"
#include "tests/engine/render/matrix_test_support.h"
#include "tests/engine/render/model_test_support.h"

// A scene object: children it owns, a transform, draw keys and switches, and optionally its own
// camera (a camera object) or render object.
class cTestOwner : public cRenderOwner {
public:
    explicit cTestOwner(std::string name = "", cTestOwner* parent = nullptr)
        : m_name(std::move(name))
        , m_parent(parent)
    {
        if (parent != nullptr) {
            parent->m_children.emplace_back(this);
            m_transform.m_parent = &parent->m_transform;
        }
    }

    cTransformNode& GetTransform() override { return m_transform; }
    int32_t GetSort() const override { return m_sort; }
    uint32_t GetDrawFlags() const override { return m_drawFlags; }
    int32_t GetDrawMode() const override { return m_drawMode; }
    cRenderOwner* GetParent() const override { return m_parent; }
    cRenderObject* GetRenderObject() const override { return m_renderObject.get(); }
    void BindStringProperty(const std::string& name, std::function<void(const std::string&)> setter) override
    {
        m_properties[name] = std::move(setter);
    }
    // The collection of scene objects, without culling.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override
    {
        if (m_journal != nullptr)
            m_journal->push_back("collect " + m_name);
        if (m_drawFlags & kDrawHidden)
            return;
        if (m_transform.m_worldColor[3] <= 0.0001f && m_drawMode == 0)
            return;
        if (m_camera != nullptr)
            camera = m_camera;
        if (m_renderObject || (m_drawFlags & kDrawForce) || m_drawMode != 0) {
            cRenderItem item{this, camera, 0};
            if ((m_drawFlags & kDrawOpaque) && m_transform.m_worldColor[3] == 1.0f)
                item.flags |= cRenderItem::kOpaque;
            items.push_back(item);
        }
        for (const std::unique_ptr<cTestOwner>& child : m_children)
            if (child->m_visible)
                child->CollectDrawItems(items, camera);
    }
    void Draw() override
    {
        if (m_drawFlags & kDrawHidden)
            return;
        if (m_renderObject)
            m_renderObject->Render();
        if (m_drawMode == 2)
            GetOutlineRenderer()->DrawOutline(m_transform.m_localBounds, m_transform.m_worldMatrix, this);
    }

    // Takes the render object and attaches it.
    template <class T>
    T* Give(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        m_renderObject = std::move(object);
        raw->Attach(this);
        return raw;
    }
    // Places the object at `world` in `color`, as the tree's update would leave it.
    void Place(const cMatrix& world, float alpha = 1.0f, float r = 1.0f, float g = 1.0f, float b = 1.0f)
    {
        m_transform.m_worldMatrix = world;
        const float color[4] = {r, g, b, alpha};
        for (int i = 0; i < 4; ++i)
            m_transform.m_worldColor[i] = m_transform.m_color[i] = color[i];
    }
    // Sets a bound property; false when nothing is bound to the name.
    bool SetProperty(const std::string& name, const std::string& value)
    {
        auto it = m_properties.find(name);
        if (it == m_properties.end())
            return false;
        it->second(value);
        return true;
    }

    std::string m_name;
    cTestOwner* m_parent;
    std::vector<std::unique_ptr<cTestOwner>> m_children;
    cTransformNode m_transform;
    std::unique_ptr<cRenderObject> m_renderObject;
    std::map<std::string, std::function<void(const std::string&)>> m_properties;
    cCamera* m_camera = nullptr;
    std::vector<std::string>* m_journal = nullptr;  // "collect <name>" per visit
    int32_t m_sort = 0;
    uint32_t m_drawFlags = kDrawUnmerged;
    int32_t m_drawMode = 0;
    bool m_visible = true;
};

// What a drawn object saw of the device.
struct cDrawSight {
    std::string name;
    cCamera* camera;
    bool lighting;
};

// Records each draw; neutral otherwise.
class cRecordingRenderObject : public cEmptyRenderObject {
public:
    cRecordingRenderObject(std::string name, std::vector<cDrawSight>& sights)
        : m_name(std::move(name))
        , m_sights(sights)
    {
    }
    void Render() override
    {
        cGraphics* graphics = GetGraphics();
        m_sights.push_back({m_name, graphics->GetCurrentCamera(), graphics->GetLighting()});
    }

private:
    std::string m_name;
    std::vector<cDrawSight>& m_sights;
};

inline cMatrix Box(float x, float y, float z, float width, float height)
{
    cMatrix m;
    m.MakeScaleTranslation({x, y, z}, {width, height, 1.0f});
    return m;
}

// A texture resource whose texture is one opaque white texel, so models draw in their colour.
class cWhiteTextureResource : public cFakeTextureResource {
public:
    using cFakeTextureResource::cFakeTextureResource;
    bool Load() override
    {
        m_texture = NewWhiteTexture();
        return true;
    }
};

// The unit square in x-y at z 0 as four vertices of position and texture coordinates (u, v), v
// down: (0,0) (0,1) (1,1) (1,0).
inline std::vector<cWord> SquareVertexWords()
{
    const float v[4][5] = {{0, 0, 0, 0, 1}, {0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, 0, 0, 1, 1}};
    std::vector<cWord> words;
    for (const auto& vertex : v)
        for (float f : vertex)
            words.push_back(cWord(f));
    return words;
}

// Scene "quad": node "dummy" a unit square in x-y at z 0 textured "white" (bounds (0,0,0) to
// (1,1,1)); node "three" the same square as three parts of one triangle pair each; node "anim"
// the square with an empty skin, animated by whatever the skeletal factory makes.
inline std::string QuadScene()
{
    cGSceneBytes g;
    const uint32_t white = g.AddString("white");
    g.Add(2, {white});
    for (int part = 0; part < 3; ++part)
        g.AddPart(0, 2, 0, 0, 0, 1);
    g.AddVertexBuffer(GPUFVF_XYZ | GPUFVF_TEX1, 0, 0, 4, SquareVertexWords());
    g.AddIndexBuffer({0, 1, 2, 0, 2, 3});
    g.AddMeshNode("dummy", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
    g.AddMeshNode("three", 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
    g.Add(16, {0, 0, 0, 0, 0, 0, 0, 0});
    g.AddMeshNode("anim", 0, 1, cGSceneMeshNode::kSkeleton, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
    return g.Build();
}

// A scene whose node "dummy" is the unit square of "quad" with the bounds (0,0,0) to `max` (a
// screen for what lays itself out in its model's box), textured `texture` (none when empty).
inline std::string BoxedQuadScene(const cVector3& max, const std::string& texture = "white")
{
    cGSceneBytes g;
    if (!texture.empty())
        g.Add(2, {g.AddString(texture)});
    g.AddPart(0, 2, 0, 0, 0, texture.empty() ? 0 : 1);
    g.AddVertexBuffer(GPUFVF_XYZ | GPUFVF_TEX1, 0, 0, 4, SquareVertexWords());
    g.AddIndexBuffer({0, 1, 2, 0, 2, 3});
    g.AddMeshNode("dummy", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6, {0, 0, 0}, max);
    return g.Build();
}

// Animates "anim" nodes in place of the skeletal animator: records every request it receives.
class cRecordingAnimator : public cModelAnimator {
public:
    explicit cRecordingAnimator(cModelInstance& owner)
        : cModelAnimator(owner)
    {
    }
    static std::unique_ptr<cModelAnimator> Make(cModelInstance& owner)
    {
        return std::make_unique<cRecordingAnimator>(owner);
    }

    bool NeedsPrivateVertices() const override { return s_privateVertices; }
    bool IsLooped() const override { return m_looped; }
    void SetTime(float seconds) override { Note("SetTime " + Text(seconds)); }
    void Update(float dt) override { Note("Update " + Text(dt)); }
    bool Play(uint32_t layer, const cPlayRequest& request) override
    {
        Note("Play " + std::to_string(layer) + " " + request.name + " weight " + Text(request.weight) + " fades " +
             Text(request.fadeIn) + " " + Text(request.fadeOut) + (request.loop ? " loop" : ""));
        m_name = request.name;
        m_playing = true;
        m_length = 2.0f;
        return true;
    }
    void SetLoop(const std::string& name, bool loop) override { Note("SetLoop " + name + (loop ? " on" : " off")); }
    void Resume() override { Note("Resume"); }
    void Stop(uint32_t layer) override
    {
        Note("Stop " + std::to_string(layer));
        m_playing = false;
    }
    void SetLength(const std::string& name, float seconds) override { Note("SetLength " + name + " " + Text(seconds)); }
    void BeforeDraw(cResource*) override {}
    std::unique_ptr<cModelAnimator> Clone(cModelInstance& owner) const override { return Make(owner); }

    static inline std::vector<std::string> s_journal;
    static inline bool s_privateVertices = false;
    bool m_looped = false;

private:
    static std::string Text(float f)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", f);
        return text;
    }
    static void Note(const std::string& line) { s_journal.push_back(line); }
};

// The object manager's side: a journal of the light calls, the enabled-light count to answer and
// the immediate-binding switch.
class cTestObjectManagerHost : public cObjectManagerHost {
public:
    void ResetSceneLights() override { journal.push_back("reset"); }
    int EnableSceneLights() override
    {
        journal.push_back("enable");
        return lights;
    }
    bool IsImmediateBinding() override { return immediate; }

    std::vector<std::string> journal;
    int lights = 0;
    bool immediate = false;
};

// A device with the quad scene and the white texture, an orthographic camera over the back
// buffer (x right, y up, z 0..100 into the screen), the test host installed, "anim" nodes
// animated by the recording animator, and the back buffer read as letters.
class cRenderObjectTest : public cModelTest {
protected:
    void SetUp() override
    {
        cModelTest::SetUp();
        if (IsSkipped())
            return;
        auto* white = new cWhiteTextureResource("white", cResourceLocation());
        white->Register();
        m_resources.emplace_back(white);
        AddScene("quad", QuadScene());
        cRecordingAnimator::s_journal.clear();
        SetSkeletalAnimatorFactory(&cRecordingAnimator::Make);
        SetObjectManagerHost(&m_host);
    }
    void TearDown() override
    {
        SetObjectManagerHost(nullptr);
        SetSkeletalAnimatorFactory(nullptr);
        cModelTest::TearDown();
    }

    // The device in a window of width x height pixels, with the camera over it.
    void Resize(int width, int height)
    {
        EXPECT_TRUE(GetGraphics()->ApplyVideoMode(Mode(width, height, true)));
        m_camera.SetOrtho(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 100.0f);
    }

    // The back buffer as rows of letters: "." black, then the named colours; "?" for others.
    std::vector<std::string> Picture(const std::map<char, uint32_t>& colours = kColours) const
    {
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(Device()->ReadPixels(nullptr, &pixels, &width, &height));
        std::vector<std::string> rows(height, std::string(width, '?'));
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (const auto& [letter, colour] : colours)
                    if ((pixels[y * width + x] | 0xFF000000u) == colour)
                        rows[y][x] = letter;
        return rows;
    }

    static inline const std::map<char, uint32_t> kColours = {
        {'.', 0xFF000000u}, {'R', 0xFFFF0000u}, {'G', 0xFF00FF00u}, {'B', 0xFF0000FFu}, {'W', 0xFFFFFFFFu}};

    cCamera m_camera;
    cTestObjectManagerHost m_host;
};
