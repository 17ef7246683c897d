/*
 * Runs one inventory slot: its item name, count and picture, plus the flights that carry newly won
 * items into it. SetItem comes first, since it zeroes the count and builds the model; AddCount
 * then changes the count. An addition without a flight shows at once, while one with a flight goes
 * to the child object made in the slot's constructor, whose Update calls back ShowItem on landing.
 * Input raises the select and click events, and a count that falls from above zero to zero or less
 * raises the drop event.
 */
#include "game/panel/inventory_slot.h"

#include <algorithm>
#include <cstdlib>

#include "engine/objects/control_support.h"
#include "engine/objects/game_geometry.h"
#include "engine/objects/object_manager.h"
#include "engine/render/graphics.h"
#include "game/core/platform_config.h"
#include "game/core/scene_helpers.h"
#include "game/panel/panel_services.h"

namespace {

constexpr const char* kTrail = "i_spy_trail";
constexpr float kMaxHoverScale = 1.12f;

// Middle of the mesh bounds in the model's own space. A model without a mesh node gives zero, so
// GetItemWorldMatrix then shifts nothing.
cVector3 BoundsCentre(const cModelInstance& model)
{
    const cGSceneMeshNode* node = model.GetMeshNode();
    if (node == nullptr)
        return {0.0f, 0.0f, 0.0f};
    return (node->boundsMin + node->boundsMax) * 0.5f;
}

void DrawModel(cModelInstanceHolder& model, const cMatrix& world, const float colour[4])
{
    for (cMaterialController& part : model.GetParts())
        if (part.m_material)
            part.m_material->SetFilter(1);
    GetGraphics()->SetWorldMatrix(world);
    model.Draw(colour);
}

// The world matrix with its translation's z replaced.
cMatrix AtDepth(cMatrix matrix, float z)
{
    matrix.m[14] = z;
    return matrix;
}

}  // namespace

// ---- cInventorySlotItem -----------------------------------------------------------------------

cInventorySlotItem::cInventorySlotItem(const std::string& name, cInventorySlot* slot)
    : cGameObject(name, slot)
    , m_slot(slot)
{
    SetDrawFlag(kDrawForce, true);
    // StartFlight reads the depth of a whole flight from this object's world matrix, so this z
    // offset decides where flying items lie.
    m_transform.m_localMatrix.MakeTranslation({0.0f, 0.0f, -300.0f});
    m_transform.m_worldDirty = true;
    SetVisible(false);
}

cInventorySlotItem::~cInventorySlotItem() = default;

// The centre is held weakly and looked up again whenever the reference is empty, so a deleted node
// is never used. Null when the panel, its strip or the node is missing; StartFlight then aims at
// its own place.
cGameObject* cInventorySlotItem::FindFrameCentre()
{
    if (cGameObject* centre = m_frameCentre.Get())
        return centre;
    cGameObject* panel = FindPanelObject(this);
    cGameObject* strip = panel != nullptr ? panel->FindDescendant("inv_panel") : nullptr;
    m_frameCentre = strip != nullptr ? strip->FindByPath("cut_frame/center") : nullptr;
    return m_frameCentre.Get();
}

// Turns the way from the desc's start to the slot into timed keys. The flight has its own copy of
// the model because the slot may drop its model, as AddCount does at zero, while the copy is still
// under way.
void cInventorySlotItem::StartFlight(const cModelInstanceHolder& item, const cInventoryItemDesc& desc)
{
    cFlight& flight = m_flights.emplace_back();
    flight.m_copy = std::make_unique<cModelInstanceHolder>(item);
    cObjectManager* objects = GetObjectManager();
    flight.m_trail.reset(objects->CreateByTypeIndex(objects->FindTypeIndex("emitter"), "effect", nullptr));
    if (cGameObject* trail = flight.m_trail.get()) {
        SetPropertyValue(trail->GetProperties(), "emitter", kTrail);
        trail->PlayAnimation(kTrail);
    }

    // One depth for the whole flight: the item visual's own.
    const cMatrix own = CurrentWorldMatrix(this);
    const float z = own.m[14];
    const cMatrix start = AtDepth(desc.m_start, z);
    cMatrix target = own;
    // A slot scrolled out of the frame is no place to land, so the flight ends at the frame's
    // centre instead. Either way y and z are replaced below.
    if (!m_slot->IsVisibleInFrame())
        if (cGameObject* centre = FindFrameCentre())
            target = CurrentWorldMatrix(centre);
    target.m[13] = kArrivalY;
    target.m[14] = z;

    std::vector<cTransformKey>& keys = flight.m_animator.keys;
    const cColor clear{1.0f, 1.0f, 1.0f, 0.0f};
    float t = 0.0f;
    // The clear key and the next one share the start matrix, so the item fades in on the spot for
    // 0.2 before it moves. Without the fade it leaves at time 0.
    if (!desc.m_noFadeIn) {
        keys.emplace_back(0.0f, start, clear);
        t = 0.2f;
    }
    const float d = (target.GetTranslation() - start.GetTranslation()).Length();
    keys.emplace_back(t, start);
    // Both routes take their time from the straight distance between start and target. With d /
    // kSpeed = 1 and a fade-in, the direct route lands at 1.2. Through the centre, the item
    // arrives there at 0.7, pulses at 0.9, 1.1, 1.3 and 1.5, and lands at 2.5 (1.5 + 0.5 + 0.5).
    if (desc.m_sourceName != "center") {
        t += d / kSpeed;
    } else {
        // Half the way to the screen centre, grown fourfold, two pulses, a rest, the other half.
        const float half = d / kSpeed / 2.0f;
        t += half;
        const cViewRect view = GetPlatformConfig()->GetViewRect();
        cMatrix centre;
        centre.MakeTranslation(
            {static_cast<float>(view.width) / 2.0f, static_cast<float>(view.height) / 2.0f, target.m[14]});
        centre.ScaleRows({4.0f, 4.0f, 1.0f});
        keys.emplace_back(t, centre);
        // IsFlying compares this with the animator's time, so on this route it holds until the
        // item reaches the screen centre, not until it lands.
        flight.m_presentationTime = t;
        cMatrix pulse = centre;
        pulse.ScaleRows({0.9f, 0.9f, 1.0f});
        for (int i = 0; i < 2; ++i) {
            keys.emplace_back(t + 0.2f, pulse);
            keys.emplace_back(t + 0.4f, centre);
            t += 0.4f;
        }
        t += 0.5f + half;
    }
    keys.emplace_back(t, target);
    keys.emplace_back(t + 0.001f, target, clear);
    flight.m_sourceName = desc.m_sourceName;
    flight.m_animator.time = 0.0f;
    flight.m_animator.playing = true;
    // A step of zero sets the matrix and colour from the first key, so a Draw that comes before
    // the next Update has valid values.
    flight.m_animator.Update(0.0f);
}

void cInventorySlotItem::ClearFlights()
{
    m_flights.clear();
}

bool cInventorySlotItem::IsFlying() const
{
    return std::any_of(m_flights.begin(), m_flights.end(),
                       [](const cFlight& f) { return f.m_presentationTime > f.m_animator.time; });
}

void cInventorySlotItem::Update(float dt)
{
    // The index moves on only past a flight that is still playing; erasing one brings the next
    // flight to the same index.
    for (size_t i = 0; i < m_flights.size();) {
        cFlight& flight = m_flights[i];
        flight.m_animator.Update(dt);
        if (flight.m_presentationTime < flight.m_animator.time)
            flight.m_sourceName.clear();
        if (cGameObject* trail = flight.m_trail.get()) {
            cMatrix place = flight.m_animator.matrix;
            // The small offset keeps the trail and the item copy from sharing one depth.
            place.m[14] -= 0.1f;
            trail->GetTransform().m_localMatrix = place;
            trail->GetTransform().m_worldDirty = true;
            trail->UpdateEffectiveFlags(false, false);
            trail->Update(dt);
        }
        if (flight.m_animator.playing) {
            ++i;
            continue;
        }
        if (cGameObject* trail = flight.m_trail.get(); trail != nullptr && trail->IsAnimationPlaying(kTrail))
            trail->StopNamedAnimation(kTrail);
        // The slot's count was raised when the flight began, so the first of several flights to
        // land already shows the full total.
        m_slot->ShowItem();
        m_flights.erase(m_flights.begin() + static_cast<std::ptrdiff_t>(i));
    }
    cGameObject::Update(dt);
    if (m_flights.empty()) {
        SetVisible(false);
        return;
    }
    // Asked for on each update while a flight remains, so the panel is not left hidden under an
    // arriving item.
    if (cPanelServices* panel = FindPanelServices(this))
        panel->ShowPanel(true);
}

void cInventorySlotItem::Draw()
{
    cGraphics* graphics = GetGraphics();
    const bool scissor = graphics->IsScissorTestOn();
    // Flights cross the screen outside the strip, so clipping is off while they are drawn; the
    // earlier state is put back for whatever is drawn next.
    graphics->SetScissorTest(false);
    for (cFlight& flight : m_flights) {
        if (cGameObject* trail = flight.m_trail.get())
            trail->Draw();
        const cColor& c = flight.m_animator.colour;
        const float colour[4] = {c.r, c.g, c.b, c.a};
        DrawModel(*flight.m_copy, flight.m_animator.matrix, colour);
    }
    graphics->SetScissorTest(scissor);
}

// ---- cInventorySlot ---------------------------------------------------------------------------

cInventorySlot::cInventorySlot(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
    , m_clickEvent(GetEventEntry("click"))
    , m_selectEvent(GetEventEntry("select"))
    , m_dropEvent(GetEventEntry("drop"))
    , m_checkVisibleEvent(GetEventEntry("check_visible"))
{
    SetRenderObject(&m_model);
    // The item is drawn whether or not the slot's own model has anything to show.
    SetDrawFlag(kDrawForce, true);
    m_item = new cInventorySlotItem("fly", this);
}

cInventorySlot::~cInventorySlot()
{
    ReleaseModelShape(m_transform, m_model);
    // Members are destroyed before the base class destructor runs, so the base must not be left
    // with a pointer to m_model.
    m_renderObject = nullptr;
}

void cInventorySlot::OnLoaded()
{
    cGameObject::OnLoaded();
    m_countLabel = FindDescendant("count");
}

const char* cInventorySlot::GetType() const
{
    return "inventory";
}

// The pointer has to hit the cut frame as well as the slot, which keeps slots scrolled out of view
// from reacting; without a frame no slot reacts. Select is raised on every pass under the pointer,
// and before click. The result is false even after a click.
bool cInventorySlot::OnInput()
{
    m_hovered = false;
    if (m_count <= 0)
        return false;
    cGameObject* frame = m_cutFrame.Get();
    if (frame == nullptr || !frame->GetTransform().m_collisionShape.HitTest(frame->GetPointerRay()))
        return false;
    if (!m_transform.m_collisionShape.HitTest(GetPointerRay()))
        return false;
    m_hovered = true;
    m_selectEvent.Invoke(this);
    if (IsPrimaryButtonPressed())
        m_clickEvent.Invoke(this);
    return false;
}

void cInventorySlot::Update(float dt)
{
    cGameObject::Update(dt);
    // The scale changes by dt itself, so growing from 1 to 1.12 takes 0.12, and shrinking back
    // takes as long.
    m_hoverScale = std::clamp(m_hoverScale + (m_hovered ? dt : -dt), 1.0f, kMaxHoverScale);
}

// Moves the model so that the middle of its bounds, not its origin, sits on the slot: a slot at
// (200, 300) and a bounds centre of (10, 5) give a translation of (190, 295).
cMatrix cInventorySlot::GetItemWorldMatrix() const
{
    cMatrix world = const_cast<cInventorySlot*>(this)->GetTransform().m_worldMatrix;
    if (m_itemModel != nullptr) {
        const cVector3 centre = BoundsCentre(*m_itemModel);
        world.m[12] -= centre.x;
        world.m[13] -= centre.y;
    }
    cMatrix scale;
    scale.MakeScaleTranslation({0.0f, 0.0f, 0.0f}, {m_hoverScale, m_hoverScale, m_hoverScale});
    return scale * world;
}

void cInventorySlot::Draw()
{
    if (!m_itemShown || m_itemModel == nullptr)
        return;
    cGraphics* graphics = GetGraphics();
    const bool scissor = graphics->IsScissorTestOn();
    DrawModel(*m_itemModel, GetItemWorldMatrix(), m_transform.m_worldColor);
    graphics->SetScissorTest(scissor);
}

void cInventorySlot::SetItem(const std::string& name)
{
    for (float& c : m_transform.m_color)
        c = 1.0f;
    m_transform.m_colorDirty = true;
    m_itemName = name;
    m_count = 0;
    m_targetCount = 0;
    // The part after "!" is the target count: "gem!5" gives 5, while a mark at either end, as in
    // "gem!", gives -1. Without a mark it stays 0, and RefreshLabel then never shows the label.
    if (const size_t mark = name.find('!'); mark != std::string::npos)
        m_targetCount = mark == 0 || mark + 1 == name.size() ? -1 : std::atoi(name.c_str() + mark + 1);
    m_itemShown = false;
    if (cGameObject* label = m_countLabel.Get())
        label->SetVisible(false);
    if (name.empty()) {
        m_itemModel.reset();
        return;
    }
    m_transform.m_localMatrix.m[14] = -40.0f;
    m_transform.m_worldDirty = true;
    m_itemModel = std::make_unique<cModelInstanceHolder>("inventory." + name);
}

// A flying addition raises the count at once but leaves picture and label as they were until
// landing. When a held item runs out, say 2 with -5 added, the count is set to 0 and the model
// dropped before the drop event, so its handlers find the slot already empty.
void cInventorySlot::AddCount(const cInventoryItemDesc& desc)
{
    const int32_t old = m_count;
    m_count += desc.m_count;
    if (desc.m_count > 0 && desc.m_fly && m_itemModel != nullptr) {
        m_item->StartFlight(*m_itemModel, desc);
        m_item->SetVisible(true);
    } else {
        m_itemShown = true;
        RefreshLabel();
    }
    if (old > 0 && m_count <= 0) {
        m_count = 0;
        m_itemModel.reset();
        m_dropEvent.Invoke(this);
    }
}

void cInventorySlot::ChangeCount(const cMatrix& start, bool fly, int32_t count)
{
    cInventoryItemDesc desc;
    desc.m_start = start;
    desc.m_fly = fly;
    desc.m_count = count;
    AddCount(desc);
}

// "rope#3" sets the item "rope" with a count of 3, and plain "rope" a count of 1. There is no
// flight, so the start matrix has no effect.
void cInventorySlot::SetItemFromRecipe(const std::string& recipe)
{
    const size_t hash = recipe.find('#');
    const int32_t count = hash == std::string::npos ? 1 : std::atoi(recipe.c_str() + hash + 1);
    SetItem(recipe.substr(0, hash));
    ChangeCount(kIdentityMatrix, false, count);
}

void cInventorySlot::ClearItem()
{
    m_itemModel.reset();
    // A flight left running would call ShowItem on landing, whatever the slot held by then.
    m_item->ClearFlights();
    m_item->SetVisible(false);
}

// With a target of 5 and a count of 2 the text is "2/5". With a target of -1 a count of 3 gives
// "3", and a count of 1 an empty text.
void cInventorySlot::RefreshLabel()
{
    cGameObject* label = m_countLabel.Get();
    if (label == nullptr || m_targetCount == 0)
        return;
    label->SetVisible(false);
    if (m_count <= 0)
        return;
    label->SetVisible(true);
    std::string text;
    if (m_count > 1 || m_targetCount > 0) {
        text = std::to_string(m_count);
        if (m_targetCount > 0)
            text += "/" + std::to_string(m_targetCount);
    }
    SetPropertyValue(label->GetProperties(), "text", text);
}

void cInventorySlot::ShowItem()
{
    m_itemShown = true;
    RefreshLabel();
}
