#pragma once
// What a scene object draws and animates, behind one interface, and what the draw list needs of
// the scene object that owns it. The game-object tree derives its objects from cRenderOwner;
// every visual kind (models, render targets, emitters, text, movies) derives from cRenderObject.
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

class cCamera;
class cDynamicMesh;
class cEmitterInstance;
class cModelInstanceHolder;
class cParticleSystem;
class cRenderObject;
class cTransformNode;

class cRenderOwner;

// One entry of the draw list. Valid from the collection to the end of that frame's draw.
struct cRenderItem {
    enum : uint32_t { kOpaque = 0x80000000u };

    cRenderOwner* object = nullptr;  // not owned
    cCamera* camera = nullptr;       // not owned; null draws with the camera that is current
    uint32_t flags = 0;              // kOpaque or 0
};

// The scene object as the renderer sees it: its place and colour, its draw keys and switches,
// its parent and render object, and its share of collecting and drawing.
class cRenderOwner {
public:
    // Draw flags: 1 enters the draw list without a render object, 2 leaves the subtree out of
    // drawing, 4 draws lit when the scene has lights, 8 keeps the object out of target-geometry
    // merging, 16 marks it opaque (when its world alpha is exactly 1).
    enum : uint32_t { kDrawForce = 1, kDrawHidden = 2, kDrawLightRec = 4, kDrawUnmerged = 8, kDrawOpaque = 16 };

    virtual ~cRenderOwner() = default;

    // World matrix and colour, local bounds with their dirty flag, and the collision shape.
    virtual cTransformNode& GetTransform() = 0;
    // The "sort" property: the first draw-order key, ascending.
    virtual int32_t GetSort() const = 0;
    virtual uint32_t GetDrawFlags() const = 0;
    // 0 normal; any other value forces the object into the draw list; 1 highlights a model,
    // 2 outlines the bounds.
    virtual int32_t GetDrawMode() const = 0;
    // Null for the root and for detached objects.
    virtual cRenderOwner* GetParent() const = 0;
    // Owned by the object; null for objects that draw nothing.
    virtual cRenderObject* GetRenderObject() const = 0;
    // Binds a named text property of the object to `setter`: setting the property calls it. The
    // setter's target must outlive the object's property set.
    virtual void BindStringProperty(const std::string& name, std::function<void(const std::string&)> setter) = 0;
    // Appends the subtree's draw items in tree order; a camera object sets `camera` for what it
    // and the objects visited after it collect.
    virtual void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) = 0;
    // Draws the object now: its render object, then the outline in draw mode 2.
    virtual void Draw() = 0;
};

// Render property ids the owner hands on to its render object.
enum : int32_t {
    kRenderPropertyShader = 5,
    kRenderPropertyFilter = 6,
    kRenderPropertyModel = 7,
    kRenderPropertyIntensive = 8,
    kRenderPropertyAlphaBlend = 9,
};

// What draws one scene object and carries its animation. Made by the owner's creator, attached at
// once and deleted with the owner; never shared. Until Attach every operation that loads, draws
// or reaches the owner does nothing.
class cRenderObject {
public:
    virtual ~cRenderObject() = default;

    // One render property of the owner as text; true when the id was handled.
    virtual bool SetAttribute(int32_t id, const std::string& value);
    // No kind answers: false, `value` untouched.
    virtual bool GetAttribute(int32_t id, std::string& value) const;
    // Seconds; 0 without a current animation.
    virtual float GetAnimationLength() const = 0;
    virtual float GetAnimationTime() const = 0;
    // Starts the named animation from its beginning; an unknown name keeps the current one.
    virtual void PlayAnimation(const std::string& name) = 0;
    // Plays the named animation looping (on) or once (off). Default: SetAnimationLoop, then
    // PlayAnimation; kinds whose loop switch does not start them (movies, emitters) override it.
    virtual void PlayAnimationToggle(const std::string& name, bool on);
    // Plays the current animation on from where it stopped.
    virtual void ResumeAnimation() = 0;
    // Remembered for the name; applied at once when it is the current animation.
    virtual void SetAnimationLoop(const std::string& name, bool loop) = 0;
    // False holds the current animation still without changing its play state. Default: nothing.
    virtual void SetAnimationRunning(bool running);
    virtual void SetAnimationTime(float seconds) = 0;
    // Seeks to fraction x length.
    virtual void SetAnimationProgress(float fraction) = 0;
    // Stops where it is.
    virtual void StopAnimation() = 0;
    virtual bool IsAnyAnimationPlaying() const = 0;
    // The named animation is current and plays.
    virtual bool IsAnimationPlaying(const std::string& name) const = 0;
    // The named animation is current, playing or not.
    virtual bool IsCurrentAnimation(const std::string& name) const = 0;
    // Called once by the creator right after construction; kinds bind their own properties here.
    virtual void Attach(cRenderOwner* owner);
    // Resources still wait for Preload. Default: false.
    virtual bool IsPreloadPending() const;
    // A shared empty string without a current animation.
    virtual const std::string& GetAnimationName() const = 0;
    virtual bool IsAnimationLooped() const = 0;
    // False only while held still by SetAnimationRunning(false). Default: true.
    virtual bool IsAnimationRunning() const;
    // The model instance drawn, owned by the render object; null by default. Both overloads
    // return the same object.
    virtual cModelInstanceHolder* GetMesh();
    virtual const cModelInstanceHolder* GetMesh() const;
    // Owned by the render object; null by default.
    virtual cParticleSystem* GetParticleSystem() const;
    virtual cDynamicMesh* GetDynamicMesh() const;
    // Extra local transform of what is drawn; the shared identity by default.
    virtual const cMatrix& GetLocalMatrix() const;
    // Local bounds of what is drawn; the shared empty box by default.
    virtual const cBoundingBox& GetBounds() const;
    // Owned by the render object; null by default.
    virtual cEmitterInstance* GetEmitter() const;
    // Draws with the owner's world matrix and colour.
    virtual void Render() = 0;
    virtual void Update(float dt) = 0;
    // Writes the local bounds of what is drawn into the owner's transform and marks them dirty.
    virtual void UpdateBounds() = 0;
    // Replaces what is drawn.
    virtual void SetModel(const std::string& name) = 0;
    // The length the named animation is to last when played, remembered per name.
    virtual void SetAnimationLength(const std::string& name, float seconds) = 0;
    // Moves the texture coordinates of every stage of the materials by (u, v).
    virtual void SetTextureOffset(float u, float v) = 0;
    // Loads and binds resources now rather than at the first Render. Default: nothing.
    virtual void Preload();

    cRenderOwner* GetOwner() const { return m_owner; }

protected:
    cRenderOwner* m_owner = nullptr;  // not owned
};

// The process-wide neutral results.
const std::string& EmptyAnimationName();
const cBoundingBox& EmptyBounds();

// A render object with nothing to show or animate: every operation neutral (lengths and times 0,
// queries false, controls and drawing do nothing). Kinds that do little derive from it.
class cNeutralRenderObject : public cRenderObject {
public:
    float GetAnimationLength() const override { return 0.0f; }
    float GetAnimationTime() const override { return 0.0f; }
    void PlayAnimation(const std::string&) override {}
    void ResumeAnimation() override {}
    void SetAnimationLoop(const std::string&, bool) override {}
    void SetAnimationTime(float) override {}
    void SetAnimationProgress(float) override {}
    void StopAnimation() override {}
    bool IsAnyAnimationPlaying() const override { return false; }
    bool IsAnimationPlaying(const std::string&) const override { return false; }
    bool IsCurrentAnimation(const std::string&) const override { return false; }
    const std::string& GetAnimationName() const override { return EmptyAnimationName(); }
    bool IsAnimationLooped() const override { return false; }
    void Render() override {}
    void Update(float) override {}
    void UpdateBounds() override {}
    void SetModel(const std::string&) override {}
    void SetAnimationLength(const std::string&, float) override {}
    void SetTextureOffset(float, float) override {}
};

// The render object of "clear_z": neutral in everything; drawing it clears depth and stencil, so
// what is drawn after it lies above what was drawn before.
class cEmptyRenderObject : public cNeutralRenderObject {
public:
    void Render() override;
};
