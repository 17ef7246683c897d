#pragma once
// The process's text service: the text layout and drawing of cGraphicsTextBase as a singleton.
// Its device-loss handlers do nothing: its one dynamic buffer looks after itself.

#include "engine/core/singletone_base.h"
#include "engine/render/graphics_resource.h"
#include "engine/render/graphics_text_base.h"

class cTextRenderer : public cSingleton<cTextRenderer>, public cGraphicsResource, public cGraphicsTextBase {
public:
    // The placement box starts as the graphics device's design rectangle.
    cTextRenderer();
    // Releases the registered fonts; the fonts themselves belong to the resource manager.
    ~cTextRenderer() override;
};

// Created on first use; needs the graphics device.
inline cTextRenderer* GetTextRenderer() { return cTextRenderer::GetInstance(); }
