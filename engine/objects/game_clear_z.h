#pragma once
// "clear_z": clears the depth and stencil buffer at its place in the sorted draw order, so that
// what is drawn after it ignores the depth of what was drawn before.

#include <string>

#include "engine/objects/game_object.h"
#include "engine/render/render_object.h"

class cGameClearZ : public cGameObject {
public:
    // Its depth-clearing render object is the object's render object for its whole life.
    cGameClearZ(const std::string& name, cGameObject* parent);
    ~cGameClearZ() override;

    const char* GetType() const override;

private:
    cEmptyRenderObject m_clear;
};
