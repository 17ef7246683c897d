#pragma once
// The location extras' tests: objects that note the animations started on them, square hit
// shapes, a recording game panel (cursor, inventory, hint) installed as the companions' maker,
// and the controls' stage (scenes by name, input tables, recorded sounds, the cheat manager).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/settings.h"
#include "engine/objects/game_object.h"
#include "engine/render/collision_shape.h"
#include "engine/render/model_render_object.h"
#include "engine/profiles/profile_manager.h"
#include "engine/render/render_object.h"
#include "game/core/game_profile.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/neighbour_seams.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/support/temp_dir.h"

// Notes "<owner> <animation>" for every start, "<owner> <animation> loop" for a looped one.
class cPlayNotes : public cNeutralRenderObject {
public:
    cPlayNotes(const std::string* owner, std::vector<std::string>* notes) : m_owner(owner), m_notes(notes) {}
    void PlayAnimation(const std::string& name) override { m_notes->push_back(*m_owner + " " + name); }
    void PlayAnimationToggle(const std::string& name, bool on) override
    {
        m_notes->push_back(*m_owner + " " + name + (on ? " loop" : " once"));
    }

private:
    const std::string* m_owner;
    std::vector<std::string>* m_notes;
};

class cNotedObject : public cGameObject {
public:
    cNotedObject(const std::string& name, cGameObject* parent, std::vector<std::string>* notes)
        : cGameObject(name, parent)
        , m_render(&m_name, notes)
    {
        SetRenderObject(&m_render);
    }
    ~cNotedObject() override { SetRenderObject(nullptr); }

private:
    cPlayNotes m_render;
};

// The square (x, y) .. (x + size, y + size) in the plane z 0 as the object's hit shape.
inline void SetSquareShape(cGameObject* object, float x, float y, float size)
{
    cCollisionPart square;
    square.kind = cCollisionPart::kPolygon;
    square.points = {{x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}};
    square.bounds = cBoundingBox({x, y, 0}, {x + size, y + size, 0});
    object->GetTransform().m_collisionShape.SetPartData(square);
    object->GetTransform().m_localBounds = square.bounds;
}

inline std::vector<std::string> NamesOf(const std::vector<cGameObject*>& objects)
{
    std::vector<std::string> names;
    for (const cGameObject* object : objects)
        names.push_back(object->GetName());
    return names;
}

// The companions' calls as lines: "attach <name>", "remove <name>" ("remove all" for null),
// "cursor <name>", "release", "hint reset".
class cExtrasLines {
public:
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

class cExtrasCursor : public cInGameCursor {
public:
    explicit cExtrasCursor(cExtrasLines* lines) : m_lines(lines) {}
    void AttachObject(cGameObject* object, const cMatrix&) override
    {
        m_lines->lines.push_back("attach " + object->GetName());
    }
    void RemoveAttached(cGameObject* object) override
    {
        m_lines->lines.push_back("remove " + (object != nullptr ? object->GetName() : std::string("all")));
    }
    void RequestCursor(const std::string& name) override { m_lines->lines.push_back("cursor " + name); }

private:
    cExtrasLines* m_lines;
};

class cExtrasInventory : public cInGameInventory {
public:
    explicit cExtrasInventory(cExtrasLines* lines) : m_lines(lines) {}
    void ReleaseSelectedItem() override { m_lines->lines.push_back("release"); }

private:
    cExtrasLines* m_lines;
};

class cExtrasHint : public cInGameHint {
public:
    explicit cExtrasHint(cExtrasLines* lines) : m_lines(lines) {}
    void Reset() override { m_lines->lines.push_back("hint reset"); }

private:
    cExtrasLines* m_lines;
};

class cExtrasPanel : public cGameForm, public cInGamePanel {
public:
    cExtrasPanel(cGameObject* parent, cExtrasLines* lines)
        : cGameForm("game_panel", parent)
        , m_cursor(lines)
        , m_inventory(lines)
        , m_hint(lines)
    {
    }
    cGameForm* GetForm() override { return this; }
    bool IsModalOpen() const override { return modalOpen; }
    bool IsMouseOverPanel() const override { return mouseOver; }
    cInGameCursor& GetCursorManager() override { return m_cursor; }
    cInGameInventory& GetInventory() override { return m_inventory; }
    cInGameHint& GetHint() override { return m_hint; }

    bool modalOpen = false;
    bool mouseOver = false;

private:
    cExtrasCursor m_cursor;
    cExtrasInventory m_inventory;
    cExtrasHint m_hint;
};

class cExtrasDialog : public cGameForm, public cInGameDialog {
public:
    explicit cExtrasDialog(cGameObject* parent) : cGameForm("dialog_manager", parent) {}
    cGameForm* GetForm() override { return this; }
    bool IsActive() const override { return active; }
    bool IsSingleLine() const override { return singleLine; }
    bool active = false;
    bool singleLine = false;
};

class cExtrasHelp : public cGameForm, public cInGameHelp {
public:
    explicit cExtrasHelp(cGameObject* parent) : cGameForm("help_manager", parent) {}
    cGameForm* GetForm() override { return this; }
    bool IsBusy() const override { return busy; }
    bool busy = false;
};

// Installed for the test's lifetime; the forms it makes belong to the game form.
class cExtrasCompanions : public cInGameCompanions {
public:
    cExtrasCompanions() { SetInGameCompanions(this); }
    ~cExtrasCompanions() override { SetInGameCompanions(nullptr); }
    cInGamePanel* MakeGamePanel(cGameObject* parent) override { return panel = new cExtrasPanel(parent, &lines); }
    cInGameDialog* MakeDialogManager(cGameObject* parent) override { return dialog = new cExtrasDialog(parent); }
    cInGameHelp* MakeHelpManager(cGameObject* parent) override { return help = new cExtrasHelp(parent); }

    cExtrasLines lines;
    cExtrasPanel* panel = nullptr;
    cExtrasDialog* dialog = nullptr;
    cExtrasHelp* help = nullptr;
};

// The game form with the recording companions, published as the game's one.
class cLocationExtrasTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        if (IsSkipped())
            return;
        AddMoveTrack();
        m_game = new GameMainForm("game", Root());
        m_game->SetVisible(true);
        GameMainForm::Publish(m_game);
    }
    void TearDown() override
    {
        GameMainForm::Publish(nullptr);
        cControlTest::TearDown();
    }
    // A top-level location from a scene of its name, visible under the game form.
    cLocationForm* MakeLocation(const std::string& name, const std::string& objects)
    {
        AddXmlScene(name, "<m><object name=\"" + name + "\">" + objects + "</object></m>");
        auto* location = new cLocationForm(name, m_game);
        location->SetVisible(true);
        return location;
    }
    // A current game profile "Test" in a temporary per-user folder.
    void UseProfile()
    {
        setenv("XDG_DATA_HOME", (m_userDir.Path() + "/user").c_str(), 1);
        m_userDir.WriteFile("engine/.keep", "");
        GetSettings()->SetValue("engine_directory", m_userDir.EnginePath() + "\\engine");
        GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
        ASSERT_TRUE(GetProfileManager()->CreateProfile(L"Test"));
        ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Test"));
        ASSERT_NE(GetCurrentGameProfile(), nullptr);
    }

    cTempDir m_userDir;
    cExtrasCompanions m_companions;
    GameMainForm* m_game = nullptr;
};
