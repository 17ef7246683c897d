/*
 * Sets the text box to the design rectangle and clears the fonts on destruction.
 */
#include "engine/render/text_renderer.h"

#include "engine/render/graphics.h"

cTextRenderer::cTextRenderer()
{
    m_box = GetGraphics()->GetDesignRect();
}

cTextRenderer::~cTextRenderer()
{
    ClearFonts();
}
