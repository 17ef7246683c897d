/*
 * Binds the text properties shared by text-showing objects and switches the fit warnings for all
 * animated texts. Each warning source owns one bit of a shared mask, and the report function stays
 * installed while a bit is set. When called, it works out the object's path and form from the
 * parent chain.
 */
#include "engine/objects/game_text.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/objects/game_form.h"

namespace {

uint32_t g_fitSources = 0;

void ReportTextFit(cRenderOwner& owner, const std::string& why)
{
    // An owner that is not a game object has no path to name, so it is passed over without a log
    // line.
    auto* object = dynamic_cast<cGameObject*>(&owner);
    if (object == nullptr)
        return;
    // The path as scripts name objects (without the object manager's root and the cameras), and
    // the form it lies in.
    std::string path;
    std::string scene;
    for (const cGameObject* at = object; at != nullptr && at->GetParent() != nullptr; at = at->GetParent()) {
        if (std::strcmp(at->GetType(), "camera") == 0)
            continue;
        // The walk goes from the object upwards, so each name is put in front: "title", then
        // "menu/title", then "main/menu/title".
        path = path.empty() ? at->GetName() : at->GetName() + "/" + path;
        // The first form met is the innermost one, possibly the object itself; forms further up do
        // not replace it.
        if (scene.empty() && dynamic_cast<const cGameForm*>(at) != nullptr)
            scene = at->GetName();
    }
    std::string text;
    if (const cRenderObject* render = object->GetRenderObject())
        if (const auto* shown = dynamic_cast<const cAnimatedTextRenderObject*>(render))
            text = WideToUtf8String(shown->GetText());
    ENGINE_LOG(LOG_WARNING, "Text \"%s\" of scene \"%s\" (\"%s\"): %s", path.c_str(), scene.c_str(), text.c_str(),
               why.c_str());
}

} // namespace

void SetTextFitWarnings(eTextFitSource source, bool on)
{
    // With both sources on the mask is 3; switching off the developer bit leaves 2, so the report
    // stays installed until the test source is off too.
    g_fitSources = on ? g_fitSources | source : g_fitSources & ~static_cast<uint32_t>(source);
    cAnimatedTextRenderObject::SetFitReport(g_fitSources != 0 ? &ReportTextFit : nullptr);
}

void BindTextProperties(cPropertySet& properties, cAnimatedTextRenderObject& text, bool replaceMissing)
{
    properties.BindStringMember("alignment", &text, nullptr, &cAnimatedTextRenderObject::SetAlignment);
    properties.BindStringMember("text_id", &text, nullptr, &cAnimatedTextRenderObject::SetTextByKey);
    properties.BindIntMember("font_id", &text, nullptr, &cAnimatedTextRenderObject::SetFont);
    properties.BindWideStringMember("text", &text, nullptr, &cAnimatedTextRenderObject::SetText);
    if (replaceMissing)
        properties.BindBoolMember("replaceMissingCharacters", &text, nullptr,
                                  &cAnimatedTextRenderObject::SetReplaceMissing);
}

cGameText::cGameText(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetRenderObject(&m_text);
    BindTextProperties(m_properties, m_text, true);
}

cGameText::~cGameText() = default;

const char* cGameText::GetType() const
{
    return "text";
}
