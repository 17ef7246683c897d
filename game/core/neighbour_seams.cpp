/*
 * Provides a full set of companions that mostly do nothing, and lets another maker replace them.
 * The default maker joins each interface that needs a form to a plain game form, while the panel's
 * accessors return shared objects of this file, so their callers need no null check. The choice
 * between the installed maker and the default is made at each GetInGameCompanions call; companions
 * made earlier are not changed by a later install.
 */
#include "game/core/neighbour_seams.h"

#include "game/core/animation_queue.h"
#include "game/core/location_form.h"

namespace {

// Shared by the panels that do not override the accessors; these classes have no data members, so
// one panel cannot affect another through them.
cInGameCursor g_noCursor;
cInGameInventory g_noInventory;
cInGameHint g_noHint;
cInGameIspy g_noIspy;
// Handed out by reference, so it has to outlive the calls that return it.
const std::string g_noName;

// A plain form standing in for a companion whose subsystem is not there.
template <class tInterface>
class cPlainCompanion : public cGameForm, public tInterface {
public:
    cPlainCompanion(const std::string& name, cGameObject* parent) : cGameForm(name, parent) {}
    // GetForm is the one pure virtual method of the interfaces used here, so this override is
    // enough to make the class concrete.
    cGameForm* GetForm() override { return this; }
};

cInGameCompanions g_defaultCompanions;
cInGameCompanions* g_companions = nullptr;

}  // namespace

const std::string& cInGameInventory::GetSelectedItemName() const
{
    return g_noName;
}

const std::string& cInGameDialog::GetCurrentName() const
{
    return g_noName;
}

cInGameCursor& cInGamePanel::GetCursorManager() { return g_noCursor; }
cInGameInventory& cInGamePanel::GetInventory() { return g_noInventory; }
cInGameHint& cInGamePanel::GetHint() { return g_noHint; }
cInGameIspy& cInGamePanel::GetIspyManager() { return g_noIspy; }

cInGamePanel* cInGameCompanions::MakeGamePanel(cGameObject* parent)
{
    return new cPlainCompanion<cInGamePanel>("game_panel", parent);
}

cInGameDialog* cInGameCompanions::MakeDialogManager(cGameObject* parent)
{
    return new cPlainCompanion<cInGameDialog>("dialog_manager", parent);
}

cInGamePhraseBubble* cInGameCompanions::MakePhraseBubble(cGameObject* parent)
{
    return new cPlainCompanion<cInGamePhraseBubble>("phrase_bubble_form", parent);
}

cInGameHelp* cInGameCompanions::MakeHelpManager(cGameObject* parent)
{
    return new cPlainCompanion<cInGameHelp>("help_manager", parent);
}

cInGameDiary* cInGameCompanions::MakeDiary(cGameObject* parent)
{
    return new cPlainCompanion<cInGameDiary>("diary", parent);
}

std::unique_ptr<cActiveAreaStars> cInGameCompanions::MakeActiveAreaStars(cLocationForm*)
{
    // Unlike the form makers, this default returns an actual effects queue; the location is not
    // used.
    return std::make_unique<cAnimationQueue>();
}

std::unique_ptr<cInGameTextLabel> cInGameCompanions::MakeTextLabel()
{
    return std::make_unique<cInGameTextLabel>();
}

cInGameCompanions& GetInGameCompanions()
{
    return g_companions != nullptr ? *g_companions : g_defaultCompanions;
}

void SetInGameCompanions(cInGameCompanions* companions)
{
    g_companions = companions;
}
