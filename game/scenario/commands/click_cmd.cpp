/*
 * Matches the player's click against script targets and lists those targets for the action walk.
 * On a poll it compares the held item with the required one and publishes the clicked path as its
 * own result, by which a child is chosen; a child's step then marks the click as used. The action
 * walk goes the other way, from the children's results to scene objects, and passes position, path
 * and item to nested commands through a shared context that it must restore.
 */
#include "game/scenario/commands/click_cmd.h"

#include "engine/core/xml.h"
#include "engine/objects/game_object.h"
#include "game/scenario/object_path.h"
#include "game/scenario/script_world.h"

void cClickCmd::Run()
{
    m_ownResult.clear();
}

// Blocked siblings and blocked children do not count, so a use that is already waiting cannot keep
// the empty-hand click from answering. Without a parent there are no siblings to give way to.
bool cClickCmd::SiblingUses(const std::string& item, const std::string& path) const
{
    if (GetParent() == nullptr)
        return false;
    for (const auto& sibling : GetParent()->GetChildren()) {
        const auto* click = dynamic_cast<const cClickCmd*>(sibling.get());
        if (click == nullptr || click == this || click->IsBlocked() || click->m_itemName != item)
            continue;
        for (const auto& child : click->GetChildren())
            if (!child->IsBlocked() && child->MatchesResult(path))
                return true;
    }
    return false;
}

int cClickCmd::Poll()
{
    cScriptLocation* location = GetLocation();
    if (location == nullptr || !location->IsClickedThisFrame())
        return kStepSkip;
    // Say "key" is held and a close-up is clicked. The click requiring "key" passes directly; one
    // requiring nothing passes only if no sibling for "key" has a free child matching that path;
    // one requiring "coin" is skipped.
    const std::string& held = GetScriptWorld().GetHeldItem();
    if (m_itemName != held) {
        // Any hand opens a close-up, but only with empty-hand clicks: a click that needs an item
        // needs it held, and a use of the held item on the same target goes first, in any order.
        if (!m_itemName.empty() || !location->IsLensShown() || SiblingUses(held, location->GetClickedPath()))
            return kStepSkip;
    }
    // The early returns above leave the own result untouched, so it is Run that removes the path
    // of an earlier click.
    m_ownResult = location->GetClickedPath();
    return m_ownResult.empty() ? kStepSkip : kStepChildren;
}

void cClickCmd::OnChildStep()
{
    if (cScriptLocation* location = GetLocation())
        location->SetClickUsed();
}

bool cClickCmd::Load(const cXmlNode& node)
{
    m_itemName = GetXmlAttribute(&node, "name");
    // "*key" gives a hidden click that requires "key", and "*" alone a hidden click that requires
    // nothing. The star must go before Poll compares the name with the held item.
    m_hidden = !m_itemName.empty() && m_itemName[0] == '*';
    if (m_hidden)
        m_itemName.erase(0, 1);
    return cCommand::Load(node);
}

void cClickCmd::AddTarget(cCommand& child, cScriptAction& record, const cVector3& position)
{
    cActionContext& context = GetActionContext();
    // The context is set before the child is walked because nested commands copy their position
    // from it.
    context.m_position = position;
    cScriptAction& action = record.m_children.emplace_back();
    action.m_kind = m_itemName.empty() ? 1 : 0;
    action.m_objectPath = context.m_path;
    action.m_itemName = context.m_item;
    action.m_position = position;
    child.CollectActions(action);
}

void cClickCmd::CollectActions(cScriptAction& record)
{
    cActionContext& context = GetActionContext();
    // A copy, not a reference: the context is shared by the whole walk and is overwritten below.
    const cActionContext saved = context;
    context.m_item = m_itemName;
    std::vector<cGameObject*> objects;
    for (const auto& child : m_children) {
        // Results are refreshed first, since the target is read from them; a child with none has
        // no target to list.
        child->UpdateResults();
        if (child->GetResults().empty())
            continue;
        // A copy: a call below may walk this click again, rebuilding the child's list.
        const std::string target = child->GetResults().front();
        cObjectPath path;
        objects.clear();
        if (target.find('.') == std::string::npos) {
            // A bare name stands for every object of that name in the location's object list,
            // one lookup that also tells whether it names a live object.
            path.ResolveOwner(GetScriptName(), target);
            if (path.m_form != nullptr)
                path.m_form->FindObjectsByName(target, objects);
            path.m_object = objects.empty() ? nullptr : objects.front();
        } else {
            ResolveObjectPath(*this, target, path);
            if (path.m_object != nullptr)
                objects.push_back(path.m_object);
        }
        // This stands before the hidden test, so the targets of hidden clicks are checked too,
        // although they add no records.
        m_unknown.Check(*this, target, path);
        if (m_hidden)
            continue;
        if (path.m_object != nullptr) {
            for (cGameObject* object : objects) {
                if (!object->IsVisible() || !IsClickEnabled(object))
                    continue;
                // Elements 12 to 14 of the world matrix hold its translation, used here as the
                // target's position.
                const float* world = object->GetTransform().m_worldMatrix.m;
                context.m_path = target;
                AddTarget(*child, record, cVector3{world[12], world[13], world[14]});
                // Item and position go back after each target, so the next object of the same name
                // does not start from what the walk below left behind.
                context.m_item = m_itemName;
                context.m_position = saved.m_position;
            }
        } else if (path.m_record != nullptr && path.m_record->GetRecordedEnabled(path.m_path) &&
                   path.m_record->GetRecordedVisible(path.m_path)) {
            context.m_path = target;
            AddTarget(*child, record, cVector3{0.0f, 0.0f, 0.0f});
            context.m_item = m_itemName;
            context.m_position = saved.m_position;
        }
    }
    // Commands walked after this click must see the context as it was on entry.
    context = saved;
}

void cClickCmd::Describe(std::string& text)
{
    cCommand::Describe(text);
    text += ' ';
    text += m_itemName;
}
