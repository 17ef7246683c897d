/*
 * Hands out the builder of the panel's replaceable parts: the installed maker or, while none is
 * set, a static default whose virtual methods build the plain versions.
 */
#include "game/panel/panel_parts.h"

namespace {

class cPlainOptionsForm : public cGameForm, public cPanelOptionsForm {
public:
    explicit cPlainOptionsForm(cGameObject* parent) : cGameForm("in_game_options", parent) {}
    cGameForm* GetForm() override { return this; }
    bool IsOpen() const override { return IsVisible(); }
};

cPanelPartMaker g_defaultMaker;
// Not owned: only the pointer is kept, and nothing here deletes the maker when another is
// installed.
cPanelPartMaker* g_maker = nullptr;

}  // namespace

cPanelMascot::cPanelMascot(const std::string& name, cGameObject* parent, cGameObject* animated)
    : cGameObject(name, parent)
    , m_animated(animated)
{
}

std::unique_ptr<cInGameIspy> cPanelPartMaker::MakeIspyManager(cGamePanel*)
{
    return std::make_unique<cInGameIspy>();
}

cPanelOptionsForm* cPanelPartMaker::MakeOptionsForm(cGameObject* parent)
{
    return new cPlainOptionsForm(parent);
}

cPanelPartMaker& GetPanelPartMaker()
{
    return g_maker != nullptr ? *g_maker : g_defaultMaker;
}

void SetPanelPartMaker(cPanelPartMaker* maker)
{
    g_maker = maker;
}
