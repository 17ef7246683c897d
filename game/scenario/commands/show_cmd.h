#pragma once
// "show" and "hide": make scene objects visible or invisible through their location's journal,
// at once or fading on the delay manager of the form that owns them.

#include <string>
#include <vector>

#include "game/scenario/command.h"
#include "game/scenario/commands/object_cmd_base.h"

class cShowCmd : public cCommand {
public:
    enum eMode {
        kModeUnset = 0,
        kModePlain = 1,
        kModeFade = 2,
        kModeFadeTimed = 3,
    };

    // Per name ("#" expanded): a found object fades (the delay manager journals the end of the
    // fade) or, in plain mode, loses any running fade; then, unless it faded, its owner's journal
    // gets kind 6 and kind 4. A level-map object is shown or hidden directly.
    void Run() override;
    // A first item named "fade" sets the fade mode ("arg": seconds); every other item names an
    // object.
    void LoadItem(const cXmlNode& item) override;
    // "show": false while a found object's alpha is below 1. "hide" fading: false while a found
    // object under a parent visible in the tree is not yet transparent.
    bool CanContinue() override;
    const char* GetKeyword() const override { return "show"; }
    // Warns about a command without objects.
    bool Load(const cXmlNode& node) override;
    // The base text, then "(", each name and ",", then ")".
    void Describe(std::string& text) override;

    int GetMode() const { return m_mode; }
    float GetFadeDuration() const { return m_fadeDuration; }
    const std::vector<std::string>& GetNames() const { return m_names; }

protected:
    // True for "show".
    virtual bool IsShow() const { return true; }

private:
    int m_mode = kModeUnset;
    float m_fadeDuration = 0.0f;
    std::vector<std::string> m_names;
    cUnknownObjects m_unknown;
};

class cHideCmd : public cShowCmd {
public:
    const char* GetKeyword() const override { return "hide"; }

protected:
    bool IsShow() const override { return false; }
};
