#pragma once
// The owner of the scene. So far the part the object tree reads: the scene lock, the pointer
// ray, the modal stack, the input-stop flag and the culling and outline switches.

#include <mutex>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/singletone_base.h"

class cGameObject;

class cObjectManager : public cSingleton<cObjectManager> {
public:
    cObjectManager();
    ~cObjectManager() override;

    // Recursive: a handler inside a pass may queue, cancel or flag objects. Inside it the
    // property-name registry's lock may be taken, never the other way round.
    std::recursive_mutex& GetSceneLock() { return m_sceneLock; }

    // World space; written by the cameras during the input pass. The direction spans the pick
    // segment (not normalised).
    cRay GetPointerRay() const { return {m_pointerOrigin, m_pointerDirection}; }
    void SetPointerRay(const cRay& ray);

    // Removes every occurrence of the object from the modal stack, then pushes it on top when
    // `on`. Ignored while the manager is being destroyed. Main thread only.
    void SetModal(cGameObject* object, bool on);
    // The top of the modal stack; null when it is empty.
    cGameObject* GetModalTop() const { return m_modalStack.empty() ? nullptr : m_modalStack.back(); }
    // Bottom first; not owned.
    const std::vector<cGameObject*>& GetModalStack() const { return m_modalStack; }

    // Raised by an object that takes the input; while raised the input pass visits no further
    // object. Cleared at the start of every input pass.
    bool IsInputStopped() const { return m_inputStopped; }
    void SetInputStopped(bool stopped) { m_inputStopped = stopped; }

    bool GetShowOutlines() const { return m_showOutlines; }
    void SetShowOutlines(bool show) { m_showOutlines = show; }

    cVector3 m_pointerOrigin;
    cVector3 m_pointerDirection;
    // Draw collection leaves out objects outside the camera's frustum; the game turns it on.
    bool m_cullingEnabled = false;

private:
    std::recursive_mutex m_sceneLock;
    std::vector<cGameObject*> m_modalStack;
    bool m_showOutlines = false;  // clickable objects outline their bounds (debug)
    bool m_inputStopped = false;
    bool m_destroying = false;
};

// Created on first use.
inline cObjectManager* GetObjectManager() { return cObjectManager::GetInstance(); }
