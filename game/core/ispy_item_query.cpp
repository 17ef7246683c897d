/*
 * Gathers what a search needs to know about one scene object, finding its companions by name
 * suffix and its text by location and object name. ShowForSearch then puts the three objects into
 * their searching state by writing journal entries to the location's record rather than touching
 * the objects directly.
 */
#include "game/core/ispy_item_query.h"

#include <cstdio>

#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/resources/text_manager.h"
#include "game/core/location_form.h"
#include "game/core/location_form_profile.h"

IspyItemQuery IspyItemQuery::Build(cGameObject* object, cLocationForm* location)
{
    IspyItemQuery query;
    query.object = object;
    // Set before the null check, so a query without an object still carries its location.
    query.location = location;
    if (object == nullptr)
        return query;
    const std::string& name = object->GetName();
    if (cGameObject* parent = object->GetParent()) {
        query.shadow = parent->FindChild(name + "_sh");
        query.inventoryPicture = parent->FindChild(name + "_inv");
    }
    const std::string locationName = location != nullptr ? location->GetName() : std::string();
    const TextManager* texts = GetTextManager();
    query.text = texts->FindPhrase("default", locationName, name);
    if (query.text.empty())
        query.text = texts->FindPhrase("ce", locationName, name);
    query.drag = GetPropertyValue(object->GetProperties(), "drag") == "true";
    return query;
}

void RecordItemShown(const IspyItemQuery& item, cGameObject* object, float alpha, bool visible)
{
    cLocationForm* location = item.location.Get();
    LocationFormProfile* record = location != nullptr ? location->GetProfile() : nullptr;
    std::string path;
    // A non-null record implies a non-null location, so the GetPath call is reached only with
    // both.
    if (object == nullptr || record == nullptr || !location->GetPath(object, path))
        return;
    char value[32];
    // An alpha of 1 is written as "1.000000"; snprintf cuts off a longer text instead of
    // overrunning the buffer.
    std::snprintf(value, sizeof value, "%f", alpha);
    record->Record(kJournalAlpha, path, value, "");
    record->Record(kJournalVisible, path, visible ? "true" : "false", "");
}

void IspyItemQuery::ShowForSearch() const
{
    RecordItemShown(*this, object.Get(), 1.0f, true);
    RecordItemShown(*this, shadow.Get(), 1.0f, true);
    RecordItemShown(*this, inventoryPicture.Get(), 0.0f, false);
}
