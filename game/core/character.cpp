/*
 * Fills sets with figures and keeps one figure of a set on show. Setting a character's "set"
 * property runs JoinSet, which goes through the location's set list to AddCharacter, and that
 * hides the figure and moves it under the set. From then on the set's Update picks a figure
 * whenever no animation plays in it, so the end of one "idle" leads to the next choice.
 * Separately, Preload may trade a character's texture for a smaller one.
 */
#include "game/core/character.h"

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/objects/game_geometry.h"
#include "engine/render/directx_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "game/core/character_set_list.h"
#include "game/core/hc_base.h"
#include "game/core/location_form.h"

// ---- cCharacter -------------------------------------------------------------------------------

cCharacter::cCharacter(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetRenderObject(&m_model);
    m_properties.BindInt("prob", &m_weight);
    m_properties.BindString("set", this, &cCharacter::GetSetName, &cCharacter::JoinSet);
}

cCharacter::~cCharacter()
{
    ReleaseModelShape(m_transform, m_model);
    // m_model is destroyed before the base class destructor runs, so the base's pointer to it is
    // cleared here; otherwise it would dangle there.
    m_renderObject = nullptr;
}

const char* cCharacter::GetType() const
{
    return "character";
}

void cCharacter::Preload()
{
    cGameObject::Preload();
    if (m_texturesChecked)
        return;
    // Set before the attempt, so a missing low texture is neither looked up nor warned about
    // again.
    m_texturesChecked = true;
    UseLowTexture();
}

void cCharacter::JoinSet(const std::string& name)
{
    // A figure is in one set at a time: it leaves the old one first.
    if (auto* old = dynamic_cast<cCharacterSet*>(GetParent()); old != nullptr && name != m_setName)
        old->RemoveCharacter(this);
    // Kept even when no location or list is found, so GetSetName can name a set the figure has not
    // joined.
    m_setName = name;
    // The location may still be building on a loader thread, before the game knows it: its
    // own registry is the one above the character.
    cLocationForm* location = FindOwningLocation(this);
    cCharacterSetList* sets = location != nullptr ? location->GetCharacterSets() : nullptr;
    if (sets != nullptr)
        sets->Add(name, this);
}

void cCharacter::UseLowTexture()
{
    cModelInstanceHolder* mesh = m_model.GetMesh();
    if (mesh == nullptr || mesh->GetParts().empty())
        return;
    cMaterialController& part = mesh->GetParts()[0];
    const cDirectXTexture* texture = part.GetStageTexture(0);
    if (texture == nullptr || texture->IsEmpty())
        return;
    const cGpuCaps& caps = GetGraphics()->GetCaps();
    const cGpuSurfaceDesc& size = texture->GetDescription();
    // Caps of 0: no device has reported any, so nothing is known to be too large.
    if (caps.MaxTextureWidth == 0 || (size.Width <= caps.MaxTextureWidth && size.Height <= caps.MaxTextureHeight))
        return;
    // A texture named "body" is looked up as "body_low".
    const std::string name = part.GetStageTextureName(0) + "_low";
    cResourceHandle low;
    low.AssignTexture(name);
    const cDirectXTexture* lowTexture = low ? GetResourceTexture(low.Get()) : nullptr;
    if (lowTexture == nullptr || lowTexture->IsEmpty()) {
        // The stage would lose its texture and the figure draw blank.
        ENGINE_LOG(LOG_WARNING, "cCharacter %s: no texture \"%s\", the larger one stays", GetName().c_str(),
                   name.c_str());
        return;
    }
    part.SetStageTextureResource(0, low);
}

// ---- cCharacterSet ----------------------------------------------------------------------------

cCharacterSet::cCharacterSet(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
}

cCharacterSet::~cCharacterSet() = default;

const char* cCharacterSet::GetType() const
{
    return "character_set";
}

void cCharacterSet::AddCharacter(cCharacter* character)
{
    if (character == nullptr)
        return;
    // Setting the same set name again gets here through JoinSet; without this test the figure
    // would be listed twice and its weight counted twice.
    for (const cObjectRef<cCharacter>& member : m_characters)
        if (member == character)
            return;
    m_characters.emplace_back(character);
    character->SetVisible(false);
    character->SetParent(this, false);
}

void cCharacterSet::RemoveCharacter(cCharacter* character)
{
    std::erase_if(m_characters, [character](const cObjectRef<cCharacter>& member) { return member == character; });
}

std::vector<cCharacter*> cCharacterSet::GetCharacters() const
{
    std::vector<cCharacter*> characters;
    for (const cObjectRef<cCharacter>& member : m_characters)
        if (cCharacter* character = member.Get())
            characters.push_back(character);
    return characters;
}

void cCharacterSet::Update(float dt)
{
    if (!IsAnyAnimationPlaying()) {
        // Dead members go first, as the loops below use each reference without a null test.
        std::erase_if(m_characters, [](const cObjectRef<cCharacter>& member) { return member.Get() == nullptr; });
        // 64 bits: large weights would overflow an int sum.
        int64_t sum = 0;
        for (const cObjectRef<cCharacter>& member : m_characters) {
            member->SetVisible(false);
            sum += member->GetWeight();
        }
        // Each figure draws its own number, so those earlier in the list are favoured.
        cCharacter* chosen = nullptr;
        // With weights 1 and 3 the sum is 4 and draws run from 0 to 3. The first figure is taken
        // on 0 or 1, about half the time; the second passes on any draw, as 3 >= 3.
        for (const cObjectRef<cCharacter>& member : m_characters) {
            const int64_t draw = sum != 0 ? Rand() % sum : 0;
            if (member->GetWeight() >= draw) {
                chosen = member.Get();
                break;
            }
        }
        // Every draw can miss: with three weights of 1, each figure fails on a draw of 2, and the
        // first is then shown.
        if (chosen == nullptr && !m_characters.empty())
            chosen = m_characters.front().Get();
        if (chosen != nullptr) {
            chosen->SetVisible(true);
            chosen->PlayAnimation("idle");
        }
    }
    cGameObject::Update(dt);
}
