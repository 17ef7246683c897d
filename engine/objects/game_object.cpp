/*
 * Keeps game objects in a tree that owns its children, and walks it to update, draw, pass on input
 * and build from scene data. UpdateEffectiveFlags combines an object's own matrix, colour and
 * flags with its parent's, and collecting draw items reads the world values that result. AddChild,
 * RemoveChild and ReorderChild clear m_childrenIntact, by which Update and DispatchInput notice
 * that a child's code changed the list they are walking. LoadFromNode fills an object and recurses
 * through BuildChildrenFromNode, so OnLoaded runs from the leaves up. Properties and events draw
 * their numeric ids from the same name registry.
 */
#include "engine/objects/game_object.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/property_name_registry.h"
#include "engine/objects/object_manager.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/model_instance.h"
#include "engine/render/motion_player.h"
#include "engine/render/outline_renderer.h"
#include "engine/render/scene_node.h"
#include "engine/render/scene_resource.h"
#include "engine/render/shader_resource.h"

namespace {

// A property the renderer binds to one of its setters: write-only.
class cSetterBinder : public cPropertyBinder {
public:
    explicit cSetterBinder(std::function<void(const std::string&)> setter)
        : m_setter(std::move(setter))
    {
    }
    void SetValue(const cPropertyValue& value) override
    {
        // A value that holds anything but text is dropped without a call.
        if (const std::string* text = std::get_if<std::string>(&value))
            SetFromString(*text);
    }
    void SetFromString(const std::string& text) override
    {
        if (m_setter)
            m_setter(text);
    }
    // Reading leaves the caller's value as it was.
    void GetValue(cPropertyValue&) override {}
    void GetAsString(std::string&) override {}

private:
    std::function<void(const std::string&)> m_setter;
};

void SetFlag(uint32_t& flags, uint32_t flag, bool on)
{
    flags = on ? (flags | flag) : (flags & ~flag);
}

} // namespace

cGameObject::cGameObject(const std::string& name, cGameObject* parent)
    : m_name(name)
    , m_properties(this)
{
    // Linked before the first flag update, so that the inherited values come from the parent at
    // once.
    if (parent != nullptr)
        SetParent(parent, false);
    UpdateEffectiveFlags(true, true);
}

// ---- virtual operations -----------------------------------------------------------------------

bool cGameObject::OnSetProperty(int32_t id, const std::string& text)
{
    // The result tells whether the id was taken. An id without a case here is offered to the
    // render object, so a new case hides an attribute of the same id there.
    switch (id) {
    case PROPERTY_SORT:
        m_sort = PropertyTextToInt(text);
        return true;
    case PROPERTY_VISIBLE:
        // Sets the own flag only; the flag in the tree follows at the next UpdateEffectiveFlags.
        m_properties.m_visible = PropertyTextToBool(text);
        return true;
    case PROPERTY_OPAQUE: {
        const bool opaque = PropertyTextToBool(text);
        SetFlag(m_properties.m_drawFlags, kDrawOpaque, opaque);
        // The draw flag alone concerns this object's draw item; the materials carry a flag of
        // their own. Only the parts the mesh holds at this moment are reached.
        cModelInstanceHolder* mesh = m_renderObject != nullptr ? m_renderObject->GetMesh() : nullptr;
        if (mesh != nullptr)
            for (cMaterialController& part : mesh->GetParts())
                if (part.m_material) {
                    uint8_t& flags = part.m_material->m_flags;
                    flags = opaque ? (flags | cMaterial::kOpaqueWhenSolid) : (flags & ~cMaterial::kOpaqueWhenSolid);
                }
        return true;
    }
    case PROPERTY_LIGHT_REC:
        SetFlag(m_properties.m_drawFlags, kDrawLightRec, PropertyTextToBool(text));
        return true;
    case PROPERTY_COLLISION: {
        cCollisionShape& shape = m_transform.m_collisionShape;
        shape.SetPart(text);
        // A shape without a source has no bounds to give, so the local bounds from before stay.
        if (shape.HasSource()) {
            m_transform.m_localBounds = shape.GetBounds();
            m_transform.m_boundsDirty = true;
        }
        return true;
    }
    default:
        return m_renderObject != nullptr && m_renderObject->SetAttribute(id, text);
    }
}

bool cGameObject::OnGetProperty(int32_t id, std::string& text)
{
    switch (id) {
    case PROPERTY_SORT:
        text = PropertyIntToText(m_sort);
        return true;
    case PROPERTY_VISIBLE:
        text = PropertyBoolToText(m_properties.m_visible);
        return true;
    case PROPERTY_OPAQUE:
        text = PropertyBoolToText((m_properties.m_drawFlags & kDrawOpaque) != 0);
        return true;
    case PROPERTY_LIGHT_REC:
        text = PropertyBoolToText((m_properties.m_drawFlags & kDrawLightRec) != 0);
        return true;
    default:
        return m_renderObject != nullptr && m_renderObject->GetAttribute(id, text);
    }
}

void cGameObject::OnLoaded() {}

void cGameObject::OnInputBegin() {}

bool cGameObject::OnInput()
{
    FireEventById(EVENT_ON_INPUT);
    return false;
}

void cGameObject::OnEnabledChanged() {}

void cGameObject::SetModel(const std::string& name)
{
    if (m_renderObject != nullptr)
        m_renderObject->SetModel(name);
}

void cGameObject::OnParentChanged() {}

const char* cGameObject::GetType() const
{
    return "object";
}

cGameObject::~cGameObject()
{
    EndLife();
    // The derived parts are gone by now, and with them the render object and every member a
    // binder points at: "on_delete" handlers must reach neither.
    m_renderObject = nullptr;
    // Erase returns the following entry, so the loop never steps from a dead iterator. Null
    // entries and text binders stay for the handlers below.
    for (auto it = m_properties.m_binders.begin(); it != m_properties.m_binders.end();)
        it = it->second && dynamic_cast<cTextBinder*>(it->second.Get()) == nullptr ? m_properties.m_binders.erase(it)
                                                                                     : std::next(it);

    FireEventById(EVENT_ON_DELETE);
    // The parent's list gives up its ownership here, so deleting an object directly does not lead
    // to a second delete by the parent. Virtual calls made from a destructor, such as
    // OnParentChanged in SetParent, stop at this class's versions.
    SetParent(nullptr, false);
    // An object may outlive the manager; then there is no modal stack or attach queue to leave.
    if (cObjectManager::IsCreated()) {
        cObjectManager* manager = GetObjectManager();
        manager->SetModal(this, false);
        manager->CancelAttach(this);
    }
    m_motionPlayer.reset();
    m_events.clear();
    // Each child's destructor takes it out of the list (RemoveChild hands the ownership back).
    while (!m_children.empty())
        delete m_children.back().get();
}

void cGameObject::Draw()
{
    if (m_properties.m_drawFlags & kDrawHidden)
        return;
    if (m_renderObject != nullptr)
        m_renderObject->Render();
    // Drawn after the object's own rendering, and also for an object without a render object.
    if (m_drawMode == 2)
        GetOutlineRenderer()->DrawOutline(m_transform.m_localBounds, m_transform.m_worldMatrix, this);
}

void cGameObject::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    CollectDrawItemsAs(items, camera, m_renderObject != nullptr);
}

void cGameObject::CollectDrawItemsAs(std::vector<cRenderItem>& items, cCamera*& camera, bool drawable)
{
    const uint32_t flags = m_properties.m_drawFlags;
    // Leaves out the whole subtree, not just this object.
    if (flags & kDrawHidden)
        return;
    // This is the alpha after inheritance. A fully faded object takes its children off the list
    // too, unless a draw mode is set, which keeps the subtree in.
    const float alpha = m_transform.m_worldColor[3];
    if (alpha <= 0.0001f && m_drawMode == 0)
        return;
    // The force flag or a draw mode adds an item even with nothing to render, so that Draw is
    // still called.
    if (drawable || (flags & kDrawForce) || m_drawMode != 0) {
        bool inView = true;
        if (GetObjectManager()->m_cullingEnabled) {
            // World bounds are brought up to date only here, when the culling test needs them.
            if (m_transform.m_boundsDirty)
                m_transform.UpdateWorldBounds();
            // Without a camera the items draw with the current one. Empty bounds say nothing of
            // where the object draws, so they are kept.
            cCamera* view = camera != nullptr ? camera : GetGraphics()->GetCurrentCamera();
            if (view != nullptr && !m_transform.m_worldBounds.IsEmpty())
                inView = view->GetFrustum().IsBoxVisible(m_transform.m_worldBounds);
        }
        if (inView) {
            cRenderItem item{this, camera, 0};
            // The alpha must be exactly 1: at 0.99 the object has to blend with what lies behind
            // it, so the item is not marked opaque.
            if ((flags & kDrawOpaque) && alpha == 1.0f)
                item.flags |= cRenderItem::kOpaque;
            items.push_back(item);
        }
    }
    // Children are visited even when this object was culled, since its box need not enclose
    // theirs; each is tested on its own. They come after their parent in the list.
    for (size_t i = 0; i < m_children.size(); ++i) {
        cGameObject* child = m_children[i].get();
        if (child->IsVisible())
            child->CollectDrawItems(items, camera);
    }
}

void cGameObject::Update(float dt)
{
    if (m_renderObject != nullptr)
        m_renderObject->Update(dt);
    if (m_motionPlayer && m_motionPlayer->m_playing)
        m_motionPlayer->Update(dt);
    // Set before the walk, so that a cleared flag afterwards means a change made during it.
    m_childrenIntact = true;
    // Indexed with the size read at every step: a handler (also an "on_delete" run below, which
    // the intact flag does not see) may change the list.
    for (size_t i = 0; i < m_children.size();) {
        cGameObject* child = m_children[i].get();
        // Tested before the visibility, so a hidden child is deleted as well.
        if (child->m_pendingDelete) {
            // Out of the list first, so the next child moves into its place.
            std::unique_ptr<cGameObject> doomed = std::move(m_children[i]);
            m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
            // The destructor runs here, with the list already closed up: for A, B, C with B doomed
            // at index 1, C now stands at 1 and is next, so the index must not advance.
            doomed.reset();
            continue;
        }
        if (child->IsVisible()) {
            child->Update(dt);
            // The child's update added, removed or moved an entry, so the index may now mean
            // another object. The remaining children wait for the next frame.
            if (!m_childrenIntact)
                break;
        }
        ++i;
    }
}

void cGameObject::DrawTree()
{
    if (!IsVisible())
        return;
    // Renders at once in tree order, parent before children, without a draw list, culling or the
    // draw flags.
    if (m_renderObject != nullptr)
        m_renderObject->Render();
    for (size_t i = 0; i < m_children.size(); ++i) {
        cGameObject* child = m_children[i].get();
        if (child->IsVisible())
            child->DrawTree();
    }
}

void cGameObject::Preload()
{
    if (m_renderObject != nullptr)
        m_renderObject->Preload();
    // Hidden children are prepared too, so showing them later finds their resources already
    // requested.
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Preload();
}

// ---- renderer's view --------------------------------------------------------------------------

void cGameObject::BindStringProperty(const std::string& name, std::function<void(const std::string&)> setter)
{
    m_properties.Bind(name, cPropertyHandle(new cSetterBinder(std::move(setter))));
}

// ---- tree -------------------------------------------------------------------------------------

void cGameObject::SetParent(cGameObject* parent, bool keepWorld)
{
    // With the same parent nothing is touched and OnParentChanged is not called.
    if (parent == m_parent)
        return;
    // A cycle would make the walks up and down the tree endless. The test counts the object
    // itself, so it also refuses an object as its own parent.
    if (parent != nullptr && parent->IsInSubtreeOf(this)) {
        ENGINE_LOG(LOG_ERROR, "SetParent: \"%s\" cannot go under \"%s\", which is itself or lies below it\n",
                   m_name.c_str(), parent->m_name.c_str());
        return;
    }
    // Where the object is now, a local change not yet passed down included.
    cMatrix world = m_transform.m_worldMatrix;
    // A dirty world matrix is out of date, so it is rebuilt from the local one. With plain moves,
    // a local x of 5 under a parent at 10 gives 15; keeping that under a new parent at 4 makes the
    // local x 11.
    if (keepWorld && m_transform.m_worldDirty && m_transform.m_parent != nullptr)
        m_transform.m_localMatrix.Multiply(world, m_transform.m_parent->m_worldMatrix);
    else if (keepWorld && m_transform.m_worldDirty)
        world = m_transform.m_localMatrix;
    // The old list lets go before the new one takes hold, so two lists never own the object at
    // once.
    if (m_parent != nullptr)
        m_parent->RemoveChild(this);
    m_parent = parent;
    m_transform.m_parent = nullptr;
    if (parent != nullptr)
        parent->AddChild(this);
    // Must follow AddChild, which links the transform to the new parent; the local matrix that
    // keeps the world position depends on that link.
    if (keepWorld)
        m_transform.SetObjectWorldMatrix(world);
    m_transform.m_worldDirty = true;
    // The inherited colour is the new parent's now: one taken from a parent that was fading
    // (a screen's picture taken for a transition) would stay on the object until its own
    // colour next changed.
    m_transform.m_colorDirty = true;
    // Called last, when the tree links are complete and both world values are marked for renewal.
    OnParentChanged();
}

void cGameObject::AddChild(cGameObject* child)
{
    // Takes ownership of the child and links its transform, but leaves the child's m_parent to
    // SetParent, which is the way to move an object.
    m_childrenIntact = false;
    // A second entry would be a second owner and delete the child twice.
    if (!IsChild(child))
        m_children.emplace_back(child);
    child->m_transform.m_parent = &m_transform;
}

void cGameObject::RemoveChild(cGameObject* child)
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() != child)
            continue;
        // Hands ownership back to the caller; without this the erase below would delete the child.
        m_children[i].release();
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
        m_childrenIntact = false;
        child->m_transform.m_parent = nullptr;
        return;
    }
}

void cGameObject::ReorderChild(cGameObject* child, bool toFront)
{
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [child](const std::unique_ptr<cGameObject>& c) { return c.get() == child; });
    if (it == m_children.end())
        return;
    // Each rotation moves one entry and keeps the order of the others: for A, B, C, D, moving C to
    // the front gives C, A, B, D, and to the back A, B, D, C. The front is updated and collected
    // first.
    if (toFront)
        std::rotate(m_children.begin(), it, it + 1);
    else
        std::rotate(it, it + 1, m_children.end());
    // Ownership is unchanged, but the indices have moved under any walk in progress.
    m_childrenIntact = false;
}

void cGameObject::MoveInParent(bool toFront)
{
    if (m_parent != nullptr)
        m_parent->ReorderChild(this, toFront);
}

bool cGameObject::IsChild(const cGameObject* object) const
{
    for (const std::unique_ptr<cGameObject>& child : m_children)
        if (child.get() == object)
            return true;
    return false;
}

bool cGameObject::IsInSubtreeOf(const cGameObject* ancestor) const
{
    // Starts with the object itself, so an object counts as lying in its own subtree. A null
    // ancestor gives false.
    for (const cGameObject* object = this; object != nullptr; object = object->m_parent)
        if (object == ancestor)
            return true;
    return false;
}

void cGameObject::SetSortRecursive(int32_t value)
{
    m_sort = value;
    for (const std::unique_ptr<cGameObject>& child : m_children)
        child->SetSortRecursive(value);
}

void cGameObject::SetDrawFlag(uint32_t flag, bool on)
{
    SetFlag(m_properties.m_drawFlags, flag, on);
}

void cGameObject::SetRenderObject(cRenderObject* renderObject)
{
    // A plain pointer that is never deleted here: whoever supplies the render object keeps it
    // alive until it is replaced or cleared.
    m_renderObject = renderObject;
    if (renderObject != nullptr)
        renderObject->Attach(this);
}

void cGameObject::SetMotion(const std::string& name)
{
    // The old player goes first, along with clips added to it, so an empty name simply removes the
    // motion.
    m_motionPlayer.reset();
    if (!name.empty())
        m_motionPlayer = std::make_unique<cMotionPlayer>(&m_transform, name);
}

void cGameObject::ScheduleDelete()
{
    // Only a mark is set: the parent's Update does the deleting, so a handler may call this on the
    // very object it runs in.
    std::lock_guard<std::recursive_mutex> lock(GetObjectManager()->GetSceneLock());
    m_pendingDelete = true;
}

void cGameObject::UpdateEffectiveFlags(bool forceWorldMatrix, bool forceWorldColor)
{
    // Parents are worked out before their children, since each child combines its own values with
    // results its parent has just received.
    m_transform.UpdateWorldMatrix(forceWorldMatrix);
    m_transform.UpdateWorldColor(forceWorldColor);
    cPropertySet& p = m_properties;
    // The parent's flag already covers all its ancestors, so one look up is enough: a child with
    // its own flag set under a hidden parent gets false.
    p.m_visibleInTree = p.m_visible && (m_parent == nullptr || m_parent->m_properties.m_visibleInTree);
    p.m_enabledInTree = p.m_enabled && (m_parent == nullptr || m_parent->m_properties.m_enabledInTree);
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->UpdateEffectiveFlags(forceWorldMatrix, forceWorldColor);
}

void cGameObject::SetModal(bool on)
{
    GetObjectManager()->SetModal(this, on);
}

// ---- searches ---------------------------------------------------------------------------------

cGameObject* cGameObject::FindChild(const std::string& name) const
{
    // Among children of the same name the first in list order wins, so ReorderChild can change the
    // answer.
    for (const std::unique_ptr<cGameObject>& child : m_children)
        if (child->m_name == name)
            return child.get();
    return nullptr;
}

cGameObject* cGameObject::FindDescendant(const std::string& name) const
{
    // Depth first: a match deep inside the first child is found before a direct child of that name
    // further down the list.
    for (const std::unique_ptr<cGameObject>& child : m_children) {
        if (child->m_name == name)
            return child.get();
        if (cGameObject* found = child->FindDescendant(name))
            return found;
    }
    return nullptr;
}

cGameObject* cGameObject::FindByPath(const std::string& path) const
{
    const cGameObject* object = this;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        // A path "menu/list/ok" is taken as "menu", "list", "ok", each sought among the direct
        // children of the one before. An empty path or a doubled slash looks for a child with an
        // empty name.
        const std::string head = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        cGameObject* child = object->FindChild(head);
        if (child == nullptr)
            return nullptr;
        // A slash at the very end is ignored, so "menu/" finds the same object as "menu".
        if (slash == std::string::npos || slash + 1 == path.size())
            return child;
        object = child;
        start = slash + 1;
    }
}

cGameObject* cGameObject::FindChildByProperty(const std::string& property, const std::string& value) const
{
    // The name is turned into an id once, not for each child.
    const int32_t id = GetPropertyId(property);
    // Indexed: a bound getter is a type's own code.
    for (size_t i = 0; i < m_children.size(); ++i) {
        cGameObject* child = m_children[i].get();
        // Fresh for each child: a getter that writes nothing leaves it empty instead of holding
        // the previous child's value.
        std::string text;
        child->m_properties.Get(id, text);
        if (text == value)
            return child;
    }
    return nullptr;
}

void cGameObject::CollectChildren(std::vector<cGameObject*>& out, const std::string& name) const
{
    // Matches are appended; what the caller already has in the vector stays.
    for (const std::unique_ptr<cGameObject>& child : m_children)
        if (child->m_name == name)
            out.push_back(child.get());
}

void cGameObject::CollectDescendants(std::vector<cGameObject*>& out, const std::string& name) const
{
    // A matching object comes before the matches below it, and its own subtree is still searched.
    for (const std::unique_ptr<cGameObject>& child : m_children) {
        if (child->m_name == name)
            out.push_back(child.get());
        child->CollectDescendants(out, name);
    }
}

namespace {

// prefix + first, prefix + (first + 1), ... through `find`, up to the first number missing.
template <class TFind>
void CollectNumbered(std::vector<cGameObject*>& out, const std::string& prefix, int32_t first, TFind find)
{
    // With prefix "slot" and first 1, the objects slot1, slot2 and slot4 yield only the first two.
    // The counter is wider than the limit, so it can pass 2147483647 and end the loop without
    // overflowing.
    for (int64_t n = first; n <= std::numeric_limits<int32_t>::max(); ++n) {
        cGameObject* found = find(prefix + std::to_string(n));
        if (found == nullptr)
            return;
        out.push_back(found);
    }
}

} // namespace

void cGameObject::CollectNumberedChildren(std::vector<cGameObject*>& out, const std::string& prefix,
                                          int32_t first) const
{
    CollectNumbered(out, prefix, first, [this](const std::string& name) { return FindChild(name); });
}

void cGameObject::CollectNumberedDescendants(std::vector<cGameObject*>& out, const std::string& prefix,
                                             int32_t first) const
{
    // Each number is searched from this object again, so neighbours in the series may lie in
    // different branches.
    CollectNumbered(out, prefix, first, [this](const std::string& name) { return FindDescendant(name); });
}

// ---- pointer and input ------------------------------------------------------------------------

cRay cGameObject::GetPointerRay()
{
    // Two points of the ray are transformed and subtracted, because the object's position must
    // shift points but not directions. The direction is not normalised: for an object scaled by 2,
    // a world length of 1 becomes 0.5, so a multiple along the ray means the same point in both
    // spaces.
    const cRay world = GetObjectManager()->GetPointerRay();
    const cMatrix& inverse = m_transform.GetInverseWorldMatrix();
    cVector3 origin, end;
    TransformCoord(origin, world.m_origin, inverse);
    TransformCoord(end, world.m_origin + world.m_direction, inverse);
    return {origin, end - origin};
}

bool cGameObject::IsPointerOver()
{
    // The own shape is tried first, then the children, each with the ray in its own space; an
    // object without a hit of its own is still under the pointer through a child.
    if (m_transform.m_collisionShape.HitTest(GetPointerRay()))
        return true;
    for (size_t i = 0; i < m_children.size(); ++i) {
        cGameObject* child = m_children[i].get();
        if (child->IsVisible() && child->IsEnabled() && child->IsPointerOver())
            return true;
    }
    return false;
}

void cGameObject::DispatchInput(bool blocked)
{
    cObjectManager* manager = GetObjectManager();
    // Runs for blocked objects as well, so per-pass state can be reset even where OnInput will not
    // be called.
    OnInputBegin();
    // An object that takes the input blocks its own subtree, not its siblings, since the flag is
    // passed down by value. In a blocked branch only the top of the modal stack is still asked,
    // and its answer replaces the block, which opens its subtree again.
    if (!blocked)
        blocked = OnInput();
    else if (manager->GetModalTop() == this)
        blocked = OnInput();
    // Set after OnInput, so changes this object made to its own children there do not cut the walk
    // short.
    m_childrenIntact = true;
    for (size_t i = 0; i < m_children.size(); ++i) {
        // Asked before each child, so a stop raised in one subtree also keeps the input from the
        // siblings after it.
        if (manager->IsInputStopped())
            return;
        cGameObject* child = m_children[i].get();
        if (child->IsVisible() && child->IsEnabled()) {
            child->DispatchInput(blocked);
            // The list changed under the walk, so the remaining children get no input in this
            // pass.
            if (!m_childrenIntact)
                return;
        }
    }
}

// ---- events -----------------------------------------------------------------------------------

void cGameObject::SetEventHandler(const std::string& event, const tEventHandler& handler)
{
    m_events[GetPropertyId(event)].Assign(handler);
}

tEventHandler& cGameObject::GetEventEntry(const std::string& event)
{
    // Creates an empty entry when there is none. Types such as the menu item keep this reference
    // from their constructor on, so an entry must stay in place until the destructor clears the
    // events.
    return m_events[GetPropertyId(event)];
}

void cGameObject::FireEvent(const std::string& event)
{
    FireEventById(GetPropertyId(event));
}

void cGameObject::FireEventById(int32_t id)
{
    // Looked up without creating, so firing an event nobody asked for leaves no entry behind.
    auto it = m_events.find(id);
    if (it != m_events.end())
        it->second.Invoke(this);
}

void cGameObject::SetEventHandlerByPath(const std::string& path, const std::string& event, const tEventHandler& handler)
{
    // A path that leads nowhere binds nothing and reports nothing.
    if (cGameObject* target = FindByPath(path))
        target->SetEventHandler(event, handler);
}

void cGameObject::SetChildEventHandler(const std::string& name, const std::string& event, const tEventHandler& handler)
{
    // Takes the first match at any depth, where the path version above follows exact levels.
    if (cGameObject* target = FindDescendant(name))
        target->SetEventHandler(event, handler);
}

// ---- building from scene descriptions ---------------------------------------------------------

namespace {

// Deeper descriptions would overflow the stack in the recursive build and in every walk of the
// tree afterwards. Counted per building thread, across subscenes.
constexpr int kMaxSceneDepth = 256;
thread_local int t_sceneDepth = 0;

// Children of the other render capability are never built.
bool IsBuiltHere(const cSceneNode& node)
{
    switch (node.m_shaderRequirement) {
    case SHADER_REQUIREMENT_NONE:
        return true;
    case SHADER_REQUIREMENT_MUST_BE:
        return IsShaderPipelineOn();
    case SHADER_REQUIREMENT_MUST_NOT_BE:
        return !IsShaderPipelineOn();
    // An unknown requirement leaves the node and all below it out.
    default:
        return false;
    }
}

} // namespace

void cGameObject::LoadFromNode(const cSceneNode& node)
{
    // Without scene data nothing is applied and OnLoaded is not called.
    const cSceneData* data = node.m_sceneData;
    if (data == nullptr)
        return;
    const char* model = node.GetModel();
    if (model[0] != '\0')
        SetModel(model);
    // Must follow SetModel, so that the values go to the model just set.
    if (m_renderObject != nullptr) {
        const cSceneAnimationSpeed* end = node.AnimationSpeedsEnd();
        for (const cSceneAnimationSpeed* speed = node.AnimationSpeedsBegin(); speed != end; ++speed)
            m_renderObject->SetAnimationLength(data->GetString(speed->m_name), speed->m_speed);
    }

    // The world matrix and colour are worked out at once, not at the next tree update, so property
    // setters, children and OnLoaded already see the final place and colour.
    m_transform.m_localMatrix = node.GetMatrix();
    m_transform.m_worldDirty = true;
    const cSceneColor& color = node.GetColor();
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    std::copy(rgba, rgba + 4, m_transform.m_color);
    m_transform.m_colorDirty = true;
    bool force = true;
    m_transform.UpdateWorldMatrix(force);
    force = true;
    m_transform.UpdateWorldColor(force);

    const char* motion = node.GetMotion();
    if (motion[0] != '\0')
        SetMotion(motion);
    // Clips need a player, so a node that lists clips but names no motion adds them only if the
    // object already had one.
    if (m_motionPlayer && node.ClipsBegin() != node.ClipsEnd())
        m_motionPlayer->AddClips(node.ClipsBegin(), node.ClipsEnd());

    // Applied after the model and the motion, since ids not handled by the object itself end at
    // its render object.
    for (const cSceneProperty* p = node.PropertiesBegin(); p != node.PropertiesEnd(); ++p)
        m_properties.Set(GetPropertyId(data->GetString(p->m_name)), data->GetString(p->m_value));

    // The children are complete before OnLoaded, which may look them up, as the menu item does for
    // its "selection" child.
    BuildChildrenFromNode(node);
    OnLoaded();
}

void cGameObject::BuildChildrenFromNode(const cSceneNode& node)
{
    if (node.m_sceneData == nullptr || node.GetChildCount() == 0)
        return;
    // The count is 0 while the first object's children are built, so 256 levels below it are
    // allowed; at 256 the object itself stays, without children.
    if (t_sceneDepth >= kMaxSceneDepth) {
        ENGINE_LOG(LOG_ERROR, "LoadFromNode: the children of \"%s\" lie deeper than %d levels and are not built",
                   m_name.c_str(), kMaxSceneDepth);
        return;
    }
    ++t_sceneDepth;
    cObjectManager* manager = GetObjectManager();
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        const cSceneNode& child = node.GetChild(i);
        if (!IsBuiltHere(child))
            continue;
        const int type = manager->FindTypeIndex(child.GetType());
        // The constructor links the new object under this one, so it is owned by the tree from the
        // start. When creation fails, the node's whole subtree is skipped and the next sibling is
        // built.
        cGameObject* object = manager->CreateByTypeIndex(type, child.GetName(), this);
        if (object == nullptr) {
            ENGINE_LOG(LOG_ERROR, "Parent: %s\n", m_name.c_str());
            ENGINE_LOG(LOG_ERROR, "Create object failed: %s, %s \n", child.GetName(), child.GetType());
            continue;
        }
        // Both flags are set before LoadFromNode, so a property in the node can still override
        // them.
        object->m_properties.SetEnabled(child.m_enabled != 0);
        object->m_properties.m_visible = child.m_visible != 0;
        // Each child is loaded to the end, OnLoaded included, before the next is created, so it
        // can find siblings listed before it but not those after.
        object->LoadFromNode(child);
    }
    --t_sceneDepth;
}

cGameObject* CreateObjectFromNode(const cSceneNode* node, cGameObject* parent)
{
    // Gives a placeholder for a null node, unlike the named version below, which returns null.
    if (node == nullptr)
        return new cGameObject("empty", parent);
    return CreateNamedObjectFromNode(node, node->GetName(), parent);
}

cGameObject* CreateNamedObjectFromNode(const cSceneNode* node, const std::string& name, cGameObject* parent)
{
    if (node == nullptr)
        return nullptr;
    cObjectManager* manager = GetObjectManager();
    cGameObject* object = manager->CreateByTypeIndex(manager->FindTypeIndex(node->GetType()), name, parent);
    // The node's own name plays no part here; the object keeps the one passed in.
    if (object != nullptr)
        object->LoadFromNode(*node);
    return object;
}

bool LoadSceneModel(cGameObject* object, const std::string& scene)
{
    cResourceHandle handle;
    handle.AssignScene(scene);
    // A null resource and one of another kind both give null here, so the function returns false
    // with the object unchanged.
    const auto* resource = dynamic_cast<const cSceneResource*>(handle.Get());
    const cSceneNode* root = resource != nullptr ? resource->GetRootNode() : nullptr;
    if (root == nullptr)
        return false;
    // The root node is applied to the existing object: its matrix and colour are overwritten and
    // the root's children are added to those already there. The root's name and type are not used.
    object->LoadFromNode(*root);
    return true;
}

// ---- click switch -----------------------------------------------------------------------------

namespace {

int32_t ClickEnableId()
{
    // Looked up at the first call and then kept, since the switch may be asked often; the language
    // makes this first initialisation safe across threads.
    static const int32_t id = GetPropertyId("click_enable");
    return id;
}

} // namespace

bool IsClickEnabled(cGameObject* object)
{
    // Only the exact text "true" counts as on. If the read writes nothing, the text stays empty
    // and the answer is false.
    std::string text;
    object->GetProperties().Get(ClickEnableId(), text);
    return text == "true";
}

void SetClickEnabled(cGameObject* object, bool enabled)
{
    object->GetProperties().Set(ClickEnableId(), enabled ? "true" : "false");
}
