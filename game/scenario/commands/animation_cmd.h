#pragma once
// "animation" starts, finishes, stops or loops named model animations through the owning
// location's journal, so their states survive leaving and rebuilding the location; a "delay" of
// time zero below it waits while they play. "animation_rnd" hands the location logic its random
// idle animations.

#include <string>
#include <vector>

#include "game/scenario/command.h"

class cObjectPath;

class cAnimationCmd : public cCommand {
public:
    enum eAction {
        kStart = 0,
        kFinish = 3,
        kStop = 4,
        kLoop = 5,
    };
    struct cEntry {
        int m_action = kStop;
        std::string m_name;
        // Empty: the location form itself.
        std::string m_path;
    };

    // Journals every entry ("#" expanded) in its owner's record: start kind 0, finish kind 2
    // "false", stop kind 1, loop kind 2 "true" then kind 0. Entries without a record do nothing.
    void Run() override;
    // Attributes by position, whatever their names: action ("start", "finish", "stop", "loop";
    // anything else stops), animation name, object path. An item without attributes adds
    // nothing (and warns).
    void LoadItem(const cXmlNode& item) override;
    // False while an entry's animation (or motion) plays once; a looping one does not hold.
    bool CanContinue() override;
    const char* GetKeyword() const override { return "animation"; }
    // A kind-8 record with the walk context, the children's actions inside it.
    void CollectActions(cScriptAction& record) override;
    // The base text, then "(", each animation name and ",", then ")".
    void Describe(std::string& text) override;

    const std::vector<cEntry>& GetEntries() const { return m_entries; }

private:
    // The entry's object path and animation name "#"-expanded, and the path resolved.
    void Expand(const cEntry& entry, std::string& where, std::string& name, cObjectPath& path) const;

    std::vector<cEntry> m_entries;
};

class cAnimationRndCmd : public cCommand {
public:
    struct cIdle {
        std::string m_name;
        float m_weight = 1.0f;
    };

    void Run() override {}
    // The first item's "name" is the period in seconds (180 without); every later item is an
    // idle animation: "name", weight "arg" (1 without).
    void LoadItem(const cXmlNode& item) override;
    // The period and the idle animations, in order, to the location logic.
    void OnAttach() override;
    const char* GetKeyword() const override { return "animation_rnd"; }
    // A kind-8 record with the walk context, the children's actions inside it.
    void CollectActions(cScriptAction& record) override;

    float GetPeriod() const { return m_period; }
    const std::vector<cIdle>& GetIdles() const { return m_idles; }

private:
    bool m_periodSeen = false;
    float m_period = 180.0f;
    std::vector<cIdle> m_idles;
};

// Appends a kind-8 record from the action walk context and walks the command's children (the
// base walk) into it.
void CollectAnimationAction(cCommand& command, cScriptAction& record);
