#pragma once
// "geometry": the plain visible object of a scene description, drawing one model through its own
// model render object; the base of "water2d", "subscene" and many game types.

#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/render/model_render_object.h"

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

// For the destructor of a type whose model render object is a member: the model goes before the
// base's teardown runs "on_delete", so the collision shape stops pointing into it and the object
// lets go of it, as long as they are still the model's.
void ReleaseModelRenderObject(cGameObject& owner, cModelRenderObject& model);
