/*
 * Builds the one shared renderer record on first use and returns it.
 */
#include "engine/render/render_globals.h"

cRenderGlobals& GetRenderGlobals()
{
    static cRenderGlobals globals;
    return globals;
}
