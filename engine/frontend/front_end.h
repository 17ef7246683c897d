#pragma once
// The front end's side of the controls' seam (cFrontEndHost): store links open through
// cStoreLinks, and the rating prompt through cRatingPrompt. The game installs one with
// SetFrontEndHost at start-up and removes it at shut-down.

#include <cstdint>

#include "engine/objects/front_end_host.h"

class cFrontEnd : public cFrontEndHost {
public:
    // cRatingPrompt::ShowPrompt.
    bool ShowRatingPrompt(int32_t level, const tRatingCompletion& completion) override;
    // cStoreLinks::Open.
    void OpenStoreLink(int32_t kind) override;
};
