#pragma once
// The front end's side of the controls' seam (cFrontEndHost): store links open through
// cStoreLinks. The rating prompt keeps the default (none shown) until the menus provide it.
// The game installs one with SetFrontEndHost at start-up and removes it at shut-down.

#include <cstdint>

#include "engine/objects/front_end_host.h"

class cFrontEnd : public cFrontEndHost {
public:
    // cStoreLinks::Open.
    void OpenStoreLink(int32_t kind) override;
};
