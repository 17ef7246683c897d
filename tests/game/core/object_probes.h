/*
 * Gives the tests objects whose animation time can be read and set directly, without a loaded
 * model. The clip object plugs its own render object into the game object base, so animation calls
 * made on the object end up in plain fields. Playing a known name restarts the time at zero, and
 * updates then advance it until the name's fixed length is reached.
 */
#pragma once
// Object types of the game-core tests: an object with timed model animations, and a stand-in for
// the "magic_emitter" type that only answers its keyword.

#include <cstdint>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/render/render_object.h"

// A model animation of a fixed length per name, whose time runs while it plays.
class cClipRender : public cNeutralRenderObject {
public:
    float GetAnimationLength() const override { return m_current.empty() ? 0.0f : Length(m_current); }
    float GetAnimationTime() const override { return m_time; }
    void PlayAnimation(const std::string& name) override
    {
        // A name without a length is ignored, so whatever was playing goes on undisturbed.
        if (Length(name) == 0.0f)
            return;
        m_current = name;
        m_time = 0.0f;
        m_playing = true;
    }
    void SetAnimationTime(float seconds) override { m_time = seconds; }
    // A fraction of 0.25 of "open" gives 0.5 s; with no animation chosen the length is 0, and so
    // is the time.
    void SetAnimationProgress(float fraction) override { m_time = fraction * GetAnimationLength(); }
    void StopAnimation() override { m_playing = false; }
    void ResumeAnimation() override { m_playing = !m_current.empty(); }
    bool IsAnyAnimationPlaying() const override { return m_playing; }
    bool IsAnimationPlaying(const std::string& name) const override { return m_playing && m_current == name; }
    bool IsCurrentAnimation(const std::string& name) const override { return m_current == name; }
    const std::string& GetAnimationName() const override { return m_current.empty() ? EmptyAnimationName() : m_current; }
    void Update(float dt) override
    {
        if (!m_playing)
            return;
        m_time += dt;
        // The time stops exactly at the length: "open" at 1.5 s plus 1 s gives 2.0, not 2.5. The
        // name stays current after the end.
        if (m_time >= GetAnimationLength())
            m_time = GetAnimationLength(), m_playing = false;
    }

    static float Length(const std::string& name)
    {
        return name == "open" || name == "hint" || name == "play_effect" ? 2.0f : name == "close" ? 4.0f : name == "idle" ? 1.0f : 0.0f;
    }
    std::string m_current;
    float m_time = 0.0f;
    bool m_playing = false;
};

class cClipObject : public cGameObject {
public:
    cClipObject(const std::string& name, cGameObject* parent) : cGameObject(name, parent) { SetRenderObject(&m_clip); }
    // The member m_clip is destroyed before the base class, so the base must let go of it here.
    ~cClipObject() override { SetRenderObject(nullptr); }
    const char* GetType() const override { return "clip"; }
    cClipRender m_clip;
};

class cEmitterProbe : public cGameObject {
public:
    using cGameObject::cGameObject;
    const char* GetType() const override { return "magic_emitter"; }
    uint32_t m_state = 0;
};

