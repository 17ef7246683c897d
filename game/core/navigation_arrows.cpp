#include "game/core/navigation_arrows.h"

cNavigationArrows::cNavigationArrows(cLocationForm* location) : m_location(location) {}

cNavigationArrows::~cNavigationArrows() = default;

void cNavigationArrows::SetArrows(const tWantedArrows&) {}

void cNavigationArrows::HideAll()
{
    SetArrows(tWantedArrows());
}

void cNavigationArrows::StepArrow(cArrowEntry&, bool) {}

void cNavigationArrows::AddArrow(const std::string&, const std::string&) {}
