#pragma once
// Script texts that name scene objects and variables: an owner, a dot and a path inside the owner
// ("gpanel.inv_panel", "parent.frame.close", "global.ce_mode"). Resolving one gives the object
// it names, the location form that owns it and the owner's location record. A short-lived
// value: built, resolved, read and dropped within one step.

#include <string>

class cGameObject;
class cScriptLocation;
class cScriptRecord;

class cObjectPath {
public:
    // Fills every field. The owner is "gpanel" (the game panel, then its "hide_panel_parent"
    // child), the journal's level map by its name, a loaded form of the current location's
    // sub-location tree, "parent" (the enclosing location form, or the record's parent location
    // while the form is not loaded), or a record without a loaded form. A first name that is
    // none of these makes the whole text a path inside `defaultOwner`.
    void Resolve(const std::string& defaultOwner, const std::string& text);
    // The same without looking the object up: owner, path, form, record and the flag, the object
    // left null (for callers that find the objects by other means).
    void ResolveOwner(const std::string& defaultOwner, const std::string& text);

    // Not owned; null when nothing was found.
    cGameObject* m_object = nullptr;
    // The owning location or sub-location form; null when the owner is not loaded.
    cScriptLocation* m_form = nullptr;
    // The owner's record in the current profile; null when the profile holds none of that name.
    cScriptRecord* m_record = nullptr;
    // The owner name used in the end (the default owner when the text named none).
    std::string m_owner;
    // The rest of the text after the owner.
    std::string m_path;
    // The owner is the journal's level map, whose objects are shown and hidden directly.
    bool m_journalTarget = false;

private:
    void Resolve(const std::string& defaultOwner, const std::string& text, bool findObject);
    void ApplyOwnerRules(std::string defaultOwner, std::string text, bool findObject);
};

// The descendant named by names joined with "." below `root`, one level per name through direct
// children; null when a step is missing or without a root.
cGameObject* FindObjectByDottedPath(const std::string& path, cGameObject* root);
