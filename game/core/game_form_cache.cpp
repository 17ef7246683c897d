/*
 * Creates and shows the named forms that open over a location, asking the in-game main form for
 * the current location at the moment of each request. The two Show methods create nothing, so a
 * name has to be added first, while a minigame is made by its first lookup. Adding a name that is
 * already stored does nothing, so Clear has to run when the location changes, or the old entries
 * would keep standing for their names.
 */
#include "game/core/game_form_cache.h"

#include "engine/core/log.h"
#include "game/core/form_seams.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/minigame_registry.h"
#include "game/core/press_key_form.h"
#include "game/core/scene_form.h"

namespace {

cLocationForm* CurrentLocation()
{
    GameMainForm* main = GetGameMainForm();
    return main != nullptr ? main->GetLocation() : nullptr;
}

void ClearTooltip()
{
    if (GameMainForm* main = GetGameMainForm())
        main->ClearCursorTooltip();
}

// The effect forms that show before the other scene forms are worth preloading.
bool IsEffectForm(const std::string& name)
{
    return name == "level_complete_sfx" || name == "ispy_complete" || name == "minigame_effect";
}

// The tooltip goes even when nothing is shown. A name that was never added and a form deleted
// since both give null.
template <class T>
cModalPopupForm* ShowStored(const std::map<std::string, cObjectRef<T>>& forms, const std::string& name)
{
    ClearTooltip();
    auto it = forms.find(name);
    T* form = it != forms.end() ? it->second.Get() : nullptr;
    if (form == nullptr)
        return nullptr;
    form->Show();
    return form;
}

// Makes the form of that name under the current location when the map lacks it.
template <class T>
void AddForm(std::map<std::string, cObjectRef<T>>& forms, const std::string& name,
             T* (cSearchDialogueForms::*create)(const std::string&, cGameObject*))
{
    // The name counts here, not a live form: an entry whose form has been deleted still blocks a
    // new one until Clear.
    if (forms.count(name) != 0)
        return;
    cLocationForm* location = CurrentLocation();
    if (location == nullptr) {
        ENGINE_LOG(LOG_WARNING, "cGameFormCache : no location for the form \"%s\"", name.c_str());
        return;
    }
    // A null result leaves no entry, so the next request for that name tries again, unlike
    // GetMinigame, which stores the null.
    if (T* form = (GetSearchDialogueForms().*create)(name, location))
        forms[name] = form;
}

}  // namespace

cGameFormCache::cGameFormCache() = default;

cGameFormCache::~cGameFormCache() = default;

void cGameFormCache::Clear()
{
    // This drops the references only; the forms themselves stay with their parent location.
    m_pressKeyForms.clear();
    m_sceneForms.clear();
    m_minigames.clear();
}

void cGameFormCache::AddPressKeyForm(const std::string& name)
{
    AddForm(m_pressKeyForms, name, &cSearchDialogueForms::CreatePressKeyForm);
}

void cGameFormCache::AddSceneForm(const std::string& name)
{
    AddForm(m_sceneForms, name, &cSearchDialogueForms::CreateSceneForm);
}

cModalPopupForm* cGameFormCache::ShowPressKeyForm(const std::string& name)
{
    return ShowStored(m_pressKeyForms, name);
}

cModalPopupForm* cGameFormCache::ShowSceneForm(const std::string& name)
{
    if (!m_scenesPreloaded && !IsEffectForm(name)) {
        for (auto& [formName, form] : m_sceneForms)
            if (cSceneForm* stored = form.Get())
                stored->Preload();
        // The flag is raised even when no form was stored yet, so forms added afterwards are not
        // preloaded here.
        m_scenesPreloaded = true;
    }
    return ShowStored(m_sceneForms, name);
}

MinigameBase* cGameFormCache::GetMinigame(const std::string& name)
{
    auto it = m_minigames.find(name);
    if (it != m_minigames.end())
        return it->second.Get();
    // Nothing is remembered without a location: the name is asked again once there is one.
    cLocationForm* location = CurrentLocation();
    if (location == nullptr) {
        ENGINE_LOG(LOG_WARNING, "cGameFormCache : no location for the minigame \"%s\"", name.c_str());
        return nullptr;
    }
    cMinigameFactory* factory = GetMinigameFactory();
    MinigameBase* form = factory->Create(factory->Find(name), name, location);
    m_minigames[name] = form;
    return form;
}

void cGameFormCache::HideMinigameForms()
{
    for (auto& [name, form] : m_minigames)
        if (MinigameBase* stored = form.Get())
            stored->SetVisible(false);
}

bool cGameFormCache::IsMinigameActive() const
{
    for (const auto& [name, form] : m_minigames) {
        const MinigameBase* stored = form.Get();
        // A hidden or disappearing minigame does not count, nor does an entry whose form is gone.
        if (stored != nullptr && (stored->GetState() == cGameForm::kAppear || stored->GetState() == cGameForm::kWorking))
            return true;
    }
    return false;
}
