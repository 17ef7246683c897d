#pragma once
// The render object of every text-showing object: its wide text in one of the text service's
// fonts, laid out whenever something changed inside the box of a model (the model is never
// drawn), drawn in the owner's colour, an "appearing" timer that scripts restart and wait for,
// and the text box as the owner's hit-test shape. Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/render/collision_shape.h"
#include "engine/render/dynamic_mesh.h"
#include "engine/render/model_instance.h"
#include "engine/render/render_object.h"

// Operations the text does not use stay neutral.
class cAnimatedTextRenderObject : public cNeutralRenderObject {
public:
    // Told, while set, once per text whose laid-out lines do not fit its box (wider, or taller
    // than its height holds; a text without a box, a label at a point, when it has more than one
    // word) and once per text that rests partly off the screen; `why` says what was found. The
    // objects layer sets it in developer mode; null (the default) checks nothing.
    using tFitReport = void (*)(cRenderOwner& owner, const std::string& why);
    static void SetFitReport(tFitReport report);

    // No font (id -1), empty text, every switch off, the empty box.
    cAnimatedTextRenderObject();
    ~cAnimatedTextRenderObject() override;

    // Laid out again at the next Render once a font is set.
    void SetText(const std::wstring& text);
    // The text of the key in the text tables.
    void SetTextByKey(const std::string& key);
    // First letter 'c' centre, 'r' right, else left; second 'c' middle, 't' top, else bottom.
    void SetAlignment(const std::string& alignment);
    // The text service's font of the id (its lowest-id font, logged, for an unknown id); the id
    // is kept, or 0 when the service has no font at all.
    void SetFont(int32_t id);
    // Replace characters the font lacks, from the next layout on.
    void SetReplaceMissing(bool on) { m_replaceMissing = on; }
    // The appearing timer from its start ("anim_restart").
    void Restart();

    // Appearing, while both "anim_text" and "appear_text" are on, until the timer has passed
    // every vertex of the text.
    bool IsAnyAnimationPlaying() const override;
    // Binds "appear_text", "anim_text", "anim_restart" and "short_text" and becomes the owner's
    // hit-test shape.
    void Attach(cRenderOwner* owner) override;
    cDynamicMesh* GetDynamicMesh() const override { return &m_mesh; }
    // Translation to the text box's minimum corner.
    const cMatrix& GetLocalMatrix() const override { return m_localMatrix; }
    // The text box: the model's bounds.
    const cBoundingBox& GetBounds() const override { return m_bounds; }
    // Lays the text out when something changed since the last layout (wrapping at the box's
    // width, cut with "..." under "short_text"); nothing without an owner.
    void LayOut();
    // LayOut, then draws the text placed in the box by its alignment.
    void Render() override;
    // One appearing step of +2 vertices each time 0.05 s have passed; with "anim_text" off only
    // Update(0) takes steps.
    void Update(float dt) override;
    // The model gives the text box; the owner's local bounds and the mesh's take it too.
    void SetModel(const std::string& name) override;

    int32_t GetFontId() const { return m_fontId; }
    const std::wstring& GetText() const { return m_text; }
    int32_t GetAlignment() const { return m_alignment; }
    bool IsReplacingMissing() const { return m_replaceMissing; }
    bool IsDirty() const { return m_dirty; }
    bool IsAppearing() const { return m_appearText; }
    int32_t GetAppearCount() const { return m_appearCount; }

private:
    // The text box as the owner's hit-test shape: box tests against the owner's local bounds.
    class cTextShape : public cCustomShape {
    public:
        explicit cTextShape(cAnimatedTextRenderObject& text)
            : m_text(text)
        {
        }
        cBoundingBox GetBounds() override { return m_text.m_bounds; }
        bool HitTest(const cRay& ray) override;
        bool HitTestPoint(const cRay& ray, cVector3& point) override;

    private:
        cAnimatedTextRenderObject& m_text;
    };

    void MarkDirty();
    // The fit checks of the report, at a Render after the layout.
    void CheckFit(const cMatrix& world);

    cModelInstanceHolder m_model;
    cBoundingBox m_bounds;
    cMatrix m_localMatrix;
    int32_t m_fontId = -1;
    std::wstring m_text;
    mutable cDynamicMesh m_mesh;
    int32_t m_alignment = 0;
    bool m_dirty = false;
    bool m_appearText = false;
    bool m_animText = false;
    int32_t m_appearCount = 0;
    float m_appearTimer = 0.0f;
    bool m_shortText = false;
    bool m_replaceMissing = false;
    cTextShape m_shape{*this};
    bool m_fitReported = false;
    bool m_screenReported = false;
    // Where the text was drawn last and how many draws in a row it has been there, to tell a
    // text at rest from one that moves.
    cVector3 m_lastPlace{0.0f, 0.0f, 0.0f};
    int32_t m_restingRenders = -1;
};
