#pragma once
// What the controls need of the front-end windows, which live in the layer above: the rating
// prompt and the store links. The front end installs its own host at start-up; the default one
// shows no prompt and opens no link.

#include <cstdint>

#include "engine/core/callback.h"

// Invoked once when the rating prompt closes, with the front end's answer code.
using tRatingCompletion = cCallbackHandle<int32_t>;

class cFrontEndHost {
public:
    virtual ~cFrontEndHost() = default;
    // Shows the rating prompt for `level` (-1: none) unless it is up already, was answered, or
    // the level was prompted before; returns whether it was shown. Only a shown prompt invokes
    // `completion`, when it closes; whether the player rated is cRatingManager::IsRated.
    virtual bool ShowRatingPrompt(int32_t level, const tRatingCompletion& completion);
    // Opens store link `kind` in the system's browser; kind 0 is the maker's catalogue page.
    virtual void OpenStoreLink(int32_t kind);
};

// Never null. The host must outlive its use; null restores the default.
cFrontEndHost& GetFrontEndHost();
void SetFrontEndHost(cFrontEndHost* host);
