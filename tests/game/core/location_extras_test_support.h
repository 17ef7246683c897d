#pragma once
// The location extras' tests: objects that note the animations started on them, square hit
// shapes, a recording game panel (cursor, inventory, hint) installed as the companions' maker,
// and the controls' stage (scenes by name, input tables, recorded sounds, the cheat manager).

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/game_object.h"
#include "engine/render/collision_shape.h"
#include "engine/render/render_object.h"
#include "engine/render/model_render_object.h"
#include "tests/engine/objects/control_test_support.h"

// Notes "<owner> <animation>" for every start, "<owner> <animation> loop" for a looped one.
class cPlayNotes : public cNeutralRenderObject {
public:
    cPlayNotes(const std::string* owner, std::vector<std::string>* notes) : m_owner(owner), m_notes(notes) {}
    void PlayAnimation(const std::string& name) override { m_notes->push_back(*m_owner + " " + name); }
    void PlayAnimationToggle(const std::string& name, bool on) override
    {
        m_notes->push_back(*m_owner + " " + name + (on ? " loop" : " once"));
    }

private:
    const std::string* m_owner;
    std::vector<std::string>* m_notes;
};

class cNotedObject : public cGameObject {
public:
    cNotedObject(const std::string& name, cGameObject* parent, std::vector<std::string>* notes)
        : cGameObject(name, parent)
        , m_render(&m_name, notes)
    {
        SetRenderObject(&m_render);
    }
    ~cNotedObject() override { SetRenderObject(nullptr); }

private:
    cPlayNotes m_render;
};

// The square (x, y) .. (x + size, y + size) in the plane z 0 as the object's hit shape.
inline void SetSquareShape(cGameObject* object, float x, float y, float size)
{
    cCollisionPart square;
    square.kind = cCollisionPart::kPolygon;
    square.points = {{x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}};
    square.bounds = cBoundingBox({x, y, 0}, {x + size, y + size, 0});
    object->GetTransform().m_collisionShape.SetPartData(square);
    object->GetTransform().m_localBounds = square.bounds;
}

inline std::vector<std::string> NamesOf(const std::vector<cGameObject*>& objects)
{
    std::vector<std::string> names;
    for (const cGameObject* object : objects)
        names.push_back(object->GetName());
    return names;
}
