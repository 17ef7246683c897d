/*
 * Passes the text switches and font entries of game_config on to the text renderer, which it asks
 * for at each call.
 */
#include "engine/framework/engine_config_target.h"

#include "engine/render/text_renderer.h"

void cEngineConfigTarget::SetTextSwitches(bool invertHorizontal, bool skipWrap)
{
    GetTextRenderer()->SetTextSwitches(invertHorizontal, skipWrap);
}

void cEngineConfigTarget::AddFont(int id, const std::string& name, bool noFilter)
{
    cTextRenderer* text = GetTextRenderer();
    text->AddFont(id, name);
    text->SetFontFilter(id, noFilter);
}
