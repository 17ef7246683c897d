#include "game/core/closeup_frame.h"

cCloseUpFrame::cCloseUpFrame(cLocationForm* location) : m_location(location) {}
cCloseUpFrame::~cCloseUpFrame() = default;

void cCloseUpFrame::Reset() { m_armed = false; }
bool cCloseUpFrame::HandleInput() { return false; }
bool cCloseUpFrame::Update(float) { return false; }
void cCloseUpFrame::OnCloseClicked(cGameObject*) { m_closeClicked = true; }
