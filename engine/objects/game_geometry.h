#pragma once
// "geometry": the plain visible object of a scene description, drawing one model through its own
// model render object; the base of "water2d", "subscene" and many game types.

#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/render/model_render_object.h"

// Points the object's collision shape away from its own model render object's mesh, when it
// points there: the types that hold the model as a member call it in their destructors, since
// the member is gone before the base's teardown runs "on_delete" handlers that may hit-test.
void ReleaseModelShape(cTransformNode& transform, cModelRenderObject& model);

class cGameGeometry : public cGameObject {
public:
    // The model render object is the object's render object for its whole life; draw flag 8 is
    // cleared, so target objects may merge it.
    cGameGeometry(const std::string& name, cGameObject* parent);
    ~cGameGeometry() override;

    const char* GetType() const override;
    // As the base, except that with its own model render object the object adds its item only
    // while the model waits to be prepared or holds a part: an empty prepared model adds nothing,
    // its visible children still do.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;

    cModelRenderObject& GetModelRenderObject() { return m_model; }

protected:
    cModelRenderObject m_model{false};
};
