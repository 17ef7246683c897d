#pragma once
// The engine's mouse cursors by name, shown in one of three ways: hardware (a cursor of the
// system per name, made from the picture of the name's model or else from the program's own
// cursor images), system (the plain arrow for every name) or software (the system pointer
// hidden and a model drawn: either by the set itself through its screen camera, or, in
// scene-model mode, as an object of the "cursors" scene under the default camera).
// Requests are stored and applied once per frame by Update. Main thread only.

#include <map>
#include <string>

#include "engine/core/callback.h"
#include "engine/core/cursor_images.h"
#include "engine/core/math.h"
#include "engine/core/singletone_base.h"
#include "engine/objects/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "platform/window/platform_window.h"

class cCursorSet : public cSingleton<cCursorSet> {
public:
    // Binds the settings "hardware_cursor" and "system_cursor" ("true"/"false"; a value loaded
    // before takes effect now) and listens to the application's activation.
    cCursorSet();
    // Destroys every cursor handle, stops listening and leaves both settings as plain text of
    // their current values.
    ~cCursorSet() override;

    // Applied by the next Update; the last request of a frame wins.
    void SetCursor(const std::string& name) { m_requestedName = name; }
    void Show(bool shown);
    void SetSystemCursor(bool on);
    // Nothing when unchanged; else a request not applied yet is dropped.
    void SetHardwareCursor(bool on);
    bool IsHardwareCursor() const { return m_hardware; }
    bool IsSystemCursor() const { return m_system; }
    // The program's cursor of that id under the name, unless the name has one. A failed load
    // stores nothing (the name then shows the arrow) and is logged once per id.
    void AddHardwareCursor(const std::string& name, int resourceId);
    // Gives every name with a screen model and no hardware cursor yet one made from the model's
    // picture, as the software cursor draws it (see DrawPicture), so that the pointer looks the
    // same in either mode. A name whose picture cannot be drawn gets none (logged once a name).
    void AddPictureCursors();
    // The name's model drawn as the software cursor draws it, with the pointer in the middle of
    // a 256 x 256 square (the model's part beyond it is left out), cut down to the drawn pixels
    // and the pointer's; the pointer's place is the hot spot. False without a model, without a
    // device, or when nothing could be drawn or read back.
    bool DrawPicture(const std::string& name, cCursorImage& out);
    // The name's screen model; its object in the "cursors" scene is the model name without
    // "cursors.g_" (a shorter name is taken whole).
    void AddCursorModel(const std::string& name, const std::string& model);
    void SetHotSpot(const std::string& name, const cVector3& offset);
    // Builds the "cursors" scene under the default camera (each cursor object hidden) and
    // switches scene-model mode.
    void LoadCursorModels(bool sceneModels);
    // The screen camera: orthographic over the display, from z -1000.
    void SetupCamera();

    void Update(float dt);
    void Draw();
    // Puts the scene-model cursor at the pointer with the hot spot, in m_color, drawn last.
    void PlaceModel();

    const std::string& GetCurrentName() const { return m_currentName; }
    const std::string& GetRequestedName() const { return m_requestedName; }
    bool IsShown() const { return m_shown; }
    bool IsSceneModels() const { return m_sceneModels; }
    cGameObject* GetSceneRoot() const { return m_sceneRoot.Get(); }
    cGameObject* GetCurrentObject() const { return m_currentObject.Get(); }
    const cVector3& GetHotSpot() const { return m_hotSpot; }
    // Null for a name without one.
    tCursorHandle GetHardwareCursor(const std::string& name) const;
    const std::string* GetObjectName(const std::string& name) const;
    cCamera& GetCamera() { return m_camera; }

    // Tint of the scene-model cursor; the game's cursor manager sets it.
    float m_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Added to the hot spot's z when placing the scene-model cursor.
    float m_depth = -1750.0f;

private:
    void ApplyCursor();
    void OnActivate(bool active);
    bool IsSoftware() const { return !m_hardware && !m_system; }
    // The system pointer for the mode and `shown`.
    tCursorHandle WindowCursor(bool shown) const;

    std::map<std::string, cModelInstanceHolder> m_models;
    std::map<std::string, std::string> m_objectNames;
    std::map<std::string, cVector3> m_hotSpots;
    std::map<std::string, tCursorHandle> m_hardwareCursors;
    cModelInstanceHolder* m_currentModel = nullptr;
    cVector3 m_hotSpot;
    cCamera m_camera;
    std::string m_currentName;
    std::string m_requestedName;
    bool m_shown = false;
    bool m_hardware = false;
    bool m_system = false;
    bool m_sceneModels = false;
    // Not owned: the scene may delete them.
    cObjectRef<cGameObject> m_sceneRoot;
    cObjectRef<cGameObject> m_currentObject;
};

inline cCursorSet* GetCursorSet() { return cCursorSet::GetInstance(); }
