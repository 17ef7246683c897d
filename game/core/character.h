#pragma once
// "character": a posed figure of a named set, of which one figure at a time shows and plays its
// "idle", chosen at random by weight; "character_set": the container that switches between
// its figures. A character joins the set of its "set" property in the nearest location form
// above it (while the location builds, possibly on a loader thread); the set becomes its
// parent. Everything else is the main thread's.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/objects/game_object.h"
#include "engine/render/model_render_object.h"

class cCharacter : public cGameObject {
public:
    // The model render object is the object's render object for its whole life. Binds "prob"
    // (the weight, 1 by default) and "set" (joins that set).
    cCharacter(const std::string& name, cGameObject* parent);
    ~cCharacter() override;

    const char* GetType() const override;
    // The base's preload, then, the first time, part 0's texture swapped for "<name>_low" when it
    // is larger than the device takes; a missing low texture keeps the model's (one warning).
    void Preload() override;

    int32_t GetWeight() const { return m_weight; }
    std::string GetSetName() const { return m_setName; }
    cModelRenderObject& GetModelRenderObject() { return m_model; }

private:
    void JoinSet(const std::string& name);
    void UseLowTexture();

    cModelRenderObject m_model{false};
    int32_t m_weight = 1;
    std::string m_setName;
    bool m_texturesChecked = false;
};

class cCharacterSet : public cGameObject {
public:
    cCharacterSet(const std::string& name, cGameObject* parent);
    ~cCharacterSet() override;
    const char* GetType() const override;

    // Appends the character to the members, hides it and moves it under the set. Null and a
    // member held already are ignored.
    void AddCharacter(cCharacter* character);
    // Drops the character from the members; it stays where it is in the tree.
    void RemoveCharacter(cCharacter* character);
    // Unless an animation plays in the set: every member hidden, one chosen by weight shown,
    // playing "idle". Then the base's update.
    void Update(float dt) override;

    // The members still alive, in joining order.
    std::vector<cCharacter*> GetCharacters() const;

private:
    // Held weakly: a script may delete a figure.
    std::vector<cObjectRef<cCharacter>> m_characters;
};
