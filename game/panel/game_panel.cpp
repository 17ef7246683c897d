#include "game/panel/game_panel.h"

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/render/scene_resource.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/object_animation.h"

namespace {

// Down now, up in the last input pass.
bool IsRightButtonPressed()
{
    const cInputDeviceTable& mouse = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
    return mouse.m_current[1] != 0 && mouse.m_previous[1] == 0;
}

}  // namespace

cGamePanel::cGamePanel(cGameObject* parent)
    : cGameForm("game_panel", parent)
{
    cResourceHandle model;
    model.AssignScene("gamepanel");
    auto* scene = dynamic_cast<cSceneResource*>(model.Get());
    if (const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr) {
        LoadFromNode(*root);
        m_transform.m_localMatrix.MakeScaleTranslation({0.0f, 0.0f, -1500.0f}, {1.0f, 1.0f, 0.1f});
        m_transform.m_worldDirty = true;
    }
    m_cursorManager = new cCursorManager(this);
    m_inventory = std::make_unique<cInventoryPanel>(this, m_cursorManager);
    SetDrawFlag(kDrawForce, true);
}

cGamePanel::~cGamePanel()
{
    EndLife();
    m_inventory.reset();
}

bool cGamePanel::OnInput()
{
    m_cursorManager->OnInput();
    m_inventory->HandleMouse();
    const bool taken = cGameForm::OnInput();
    if (IsRightButtonPressed())
        m_inventory->ReleaseSelectedItem();
    if (IsMouseOverObjectTree(this))
        m_cursorManager->m_requestedCursor = "cursor";
    return taken;
}

void cGamePanel::Update(float dt)
{
    cGameForm::Update(dt);
    m_inventory->Update(dt);
}

void cGamePanel::Show()
{
    if (cGameObject* strip = FindDescendant("inv_panel"))
        strip->SetEnabled(true);
    PlayObjectAnimation(this, "start");
    m_cursorManager->SetTooltipText(std::wstring());
    m_inventory->ResetScroll();
    cGameForm::Show();
    m_inventory->UpdateArrows();
    PlayObjectAnimation(this, "main");
}

bool cGamePanel::IsItemFlying() const
{
    return m_inventory->IsItemFlying();
}

bool cGamePanel::IsMouseOverPanel() const
{
    return IsMouseOverObjectTree(const_cast<cGamePanel*>(this));
}

void cGamePanel::RestoreFromProfile()
{
    m_inventory->Clear();
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr)
        return;
    const std::vector<InventoryEntry> saved = std::move(profile->m_inventory);
    profile->m_inventory.clear();
    for (const InventoryEntry& entry : saved) {
        cInventoryItemDesc desc;
        desc.m_name = entry.name;
        desc.m_count = entry.count;
        m_inventory->AddItem(desc);
    }
}

bool IsMouseOverObjectTree(cGameObject* object)
{
    if (object->GetTransform().m_collisionShape.HitTest(object->GetPointerRay()))
        return true;
    for (const auto& child : object->GetChildren()) {
        if (child->GetTransform().m_color[3] <= 0.0001f || !child->IsVisible() || !child->IsEnabled() ||
            GetPropertyValue(child->GetProperties(), "transparent") == "true")
            continue;
        if (IsMouseOverObjectTree(child.get()))
            return true;
    }
    return false;
}

cGamePanel* GetCurrentGamePanel()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? dynamic_cast<cGamePanel*>(game->GetGamePanel()) : nullptr;
}
