#pragma once
// The screen transition: one picture of a target object (the root of the game screen) is
// captured into a render texture, and a transition effect plays that picture over the live
// screen, so that a location or screen switch happens under the cover of the old picture. The
// effect's looks come from scenes: the default one from "rt_screen_fade", others from a scene
// the caller names. An effect scene's first element holds a "render_target" child "rt", which
// holds a child "target", and plays the motion and model animation "rt_effect".
//
// Main thread only: started by the in-game form and the screen manager, stepped by the game
// client once a frame.

#include <string>

#include "engine/core/math.h"
#include "engine/core/shared_ref.h"
#include "engine/core/singletone_base.h"

class cDirectXTexture;
class cGameObject;
class cGameRenderTarget;

// Who shows the pointer while the picture is taken. Does nothing until the cursor set is
// installed by the start-up.
class cFadeCursor {
public:
    virtual ~cFadeCursor() = default;
    virtual void RequestCursor(const std::string&) {}
};

// The host must outlive its use; null restores the default.
void SetFadeCursor(cFadeCursor* cursor);

class cScreenFade : public cSingleton<cScreenFade> {
public:
    enum eState : int32_t { kIdle = 0, kStartRequested = 1, kCapturing = 2, kPlaying = 3 };

    // Makes the render texture and builds the default effect, hidden, from "rt_screen_fade"
    // under the object manager's default camera. A missing or unusable default is logged once;
    // starts then do nothing.
    cScreenFade();
    // Releases the texture; the effect objects belong to the scene tree.
    ~cScreenFade() override;

    // Nothing unless idle, or without a target, a texture or a usable effect. A model name with
    // a scene builds a custom effect for this transition; an unusable one is deleted, with a
    // warning, and the default plays.
    void Start(cGameObject* target, const std::string& model);
    void StartDefault(cGameObject* target) { Start(target, std::string()); }
    // One step a frame: 1 arms the capture and starts the effect, 2 waits for the picture and
    // gives the target back to its parent, 3 waits for the effect to end.
    void Update();

    bool IsIdle() const { return m_state == kIdle; }
    bool IsFinished() const { return m_state == kIdle || m_state == kPlaying; }
    int32_t GetState() const { return m_state; }
    cGameObject* GetDefaultEffect() const { return m_defaultEffect; }
    cGameObject* GetEffect() const { return m_effect; }

private:
    // The effect's direct "render_target" child "rt" when that holds a child "target"; else null.
    static cGameRenderTarget* FindRenderTarget(cGameObject* effect);
    // The first element of the scene built under the default camera, hidden; null without one.
    static cGameObject* BuildEffect(const std::string& scene);
    void EndEffect();

    int32_t m_state = kIdle;
    cGameObject* m_defaultEffect = nullptr;
    cGameObject* m_customEffect = nullptr;
    cGameObject* m_effect = nullptr;
    cGameObject* m_target = nullptr;
    cGameObject* m_targetParent = nullptr;
    // The target's place below its parent before the effect took it.
    cMatrix m_targetLocal;
    cGameRenderTarget* m_renderTarget = nullptr;
    cSharedRef<cDirectXTexture> m_texture;
};

inline cScreenFade* GetScreenFade() { return cScreenFade::GetInstance(); }
