#include "engine/objects/game_edit_box.h"

#include <algorithm>

#include "engine/core/input_manager.h"
#include "engine/core/win32_application.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_text.h"
#include "engine/render/font_resource.h"
#include "engine/render/text_renderer.h"
#include "platform/window/key_codes.h"

namespace {

constexpr float kCaretHalfPeriod = 0.5f;
constexpr float kRepeatDelay = 0.25f;
// How long the text shows the refusal tint after a typed character was not taken.
constexpr float kRefusalTime = 0.4f;
constexpr float kRefusalTint[3] = {1.0f, 0.35f, 0.35f};

std::wstring KeepOrder(const std::wstring& text) { return text; }

tDisplayOrder g_displayOrder = &KeepOrder;

} // namespace

void SetEditBoxDisplayOrder(tDisplayOrder order) { g_displayOrder = order != nullptr ? order : &KeepOrder; }

cGameEditBox::cGameEditBox(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
    , m_onEnter(GetEventEntry("on_enter"))
    , m_onChange(GetEventEntry("on_change"))
{
    SetRenderObject(&m_textObject);
    BindTextProperties(m_properties, m_textObject, false);
    m_properties.BindInt("max_length", &m_maxLength);
    m_properties.BindBoolVariable("allow_any_char", &m_allowAnyChar);
    m_properties.BindBoolVariable("allow_paste", &m_allowPaste);
    m_properties.BindString("sound", this, &cGameEditBox::GetSoundName, &cGameEditBox::SetSoundName);
    m_properties.BindWideString("text", this, &cGameEditBox::GetTextProperty, &cGameEditBox::SetText);
}

cGameEditBox::~cGameEditBox() = default;

const char* cGameEditBox::GetType() const { return "editbox"; }

void cGameEditBox::SetSoundName(const std::string& name)
{
    m_soundName = name;
    m_sound.AssignSoundString(name);
}

void cGameEditBox::SetText(const std::wstring& text)
{
    // The refusal belonged to the typing of the text replaced.
    if (m_refusalTimer > 0.0f)
        EndRefusal();
    m_text = text;
    if (m_onChange)
        m_onChange.Invoke(this);
    RefreshDisplay();
}

void cGameEditBox::OnLoaded()
{
    m_savedMatrix = m_transform.m_localMatrix;
    m_loaded = true;
    m_caretOffset = 0.0f;
    const int32_t horizontal = m_textObject.GetAlignment() & cDynamicMesh::kHorizontalMask;
    const cFontResource* font = m_textObject.GetDynamicMesh()->GetFont();
    if (font != nullptr && (horizontal == cDynamicMesh::kAlignRight || horizontal == cDynamicMesh::kAlignCenter))
        m_caretOffset = GetTextRenderer()->MeasureWidth(*font, L"_", 1);
}

void cGameEditBox::RefreshDisplay()
{
    // A description's "text" arrives after its placement but before OnLoaded keeps it: until
    // then the placement is left alone.
    if (m_loaded) {
        cMatrix matrix = m_savedMatrix;
        if (m_caretVisible)
            matrix.m[12] += m_caretOffset * 0.5f * matrix.m[0];
        m_transform.m_localMatrix = matrix;
        m_transform.m_worldDirty = true;
    }
    std::wstring shown = g_displayOrder(m_text);
    if (m_caretVisible)
        shown += L'_';
    m_textObject.SetText(shown);
}

void cGameEditBox::Update(float dt)
{
    cGameObject::Update(dt);
    m_caretTimer -= dt;
    m_repeatTimer -= dt;
    if (m_caretTimer < 0.0f) {
        m_caretTimer = kCaretHalfPeriod;
        m_caretVisible = !m_caretVisible;
        RefreshDisplay();
    }
    if (m_refusalTimer > 0.0f) {
        m_refusalTimer -= dt;
        if (m_refusalTimer <= 0.0f)
            EndRefusal();
    }
}

void cGameEditBox::RestartCaret()
{
    m_caretTimer = kCaretHalfPeriod;
    if (!m_caretVisible) {
        m_caretVisible = true;
        RefreshDisplay();
    }
}

void cGameEditBox::ShowRefusal()
{
    float* color = m_transform.m_color;
    if (m_refusalTimer <= 0.0f)
        std::copy(color, color + 4, m_colorBeforeRefusal);
    m_refusalTimer = kRefusalTime;
    m_transform.SetColor(kRefusalTint[0], kRefusalTint[1], kRefusalTint[2], color[3]);
}

void cGameEditBox::EndRefusal()
{
    m_refusalTimer = 0.0f;
    const float* color = m_colorBeforeRefusal;
    m_transform.SetColor(color[0], color[1], color[2], m_transform.m_color[3]);
}

void cGameEditBox::Draw()
{
    if (m_caretVisible) {
        cGameObject::Draw();
        return;
    }
    // Hidden, the caret still takes its room, so the text does not jump at each blink. Laid out
    // first, so the draw itself builds no new bounds over the widened ones.
    m_textObject.LayOut();
    cBoundingBox& bounds = m_textObject.GetDynamicMesh()->m_bounds;
    const float right = bounds.m_max.x;
    bounds.m_max.x = right + m_caretOffset;
    cGameObject::Draw();
    bounds.m_max.x = right;
}

bool cGameEditBox::OnInput()
{
    cInputManager* input = GetInputManager();
    const cInputDeviceTable& keys = input->m_tables[cInputManager::SLOT_KEYBOARD];
    const bool backspace = keys.m_current[KEY_BACKSPACE] != 0;
    const bool backspaceBefore = keys.m_previous[KEY_BACKSPACE] != 0;

    if (backspace && (!backspaceBefore || m_repeatTimer < 0.0f)) {
        if (!m_text.empty()) {
            m_text.pop_back();
            RefreshDisplay();
            m_repeatTimer = kRepeatDelay;
            if (m_onChange)
                m_onChange.Invoke(this);
        }
        return false;
    }
    if (!backspace && backspaceBefore) {
        m_repeatTimer = 0.0f;
        return false;
    }
    if (IsKeyCodePressed(kKeyEnter)) {
        if (m_onEnter)
            m_onEnter.Invoke(this);
        return false;
    }
    const cInputDeviceTable& derived = input->m_tables[cInputManager::SLOT_MODIFIERS];
    if (derived.m_current[0] != 0)
        return false;
    // While Backspace is held its timer runs down undisturbed: one letter at the press, then
    // one each delay, however many frames a second the game draws.
    if (backspace)
        return false;

    std::wstring characters;
    const bool ctrl = derived.m_current[2] != 0;
    if (m_allowPaste && ctrl && keys.m_current[KEY_V] != 0 && keys.m_previous[KEY_V] == 0)
        GetApplication()->GetClipboardText(characters);
    else
        input->GetTypedChars(characters);

    // Each character comes once, from the window's text input (a held key repeats at the
    // system's pace): the repeat timer paces only Backspace, or quick typing would lose letters.
    if (characters.empty()) {
        m_repeatTimer = 0.0f;
        return false;
    }
    Insert(characters);
    return false;
}

void cGameEditBox::Insert(const std::wstring& characters)
{
    const cFontResource* font = m_textObject.GetDynamicMesh()->GetFont();
    const size_t before = m_text.size();
    size_t refused = 0;
    for (const wchar_t character : characters) {
        if (font == nullptr || character > 0xFFFF || !font->HasGlyph(static_cast<uint16_t>(character)) ||
            (character == L'_' && !m_allowAnyChar)) {
            ++refused;
            continue;
        }
        m_text += character;
    }
    // A negative limit keeps nothing rather than everything.
    const size_t limit = static_cast<size_t>(std::max(m_maxLength, 0));
    if (m_text.size() > limit) {
        refused += m_text.size() - limit;
        m_text.resize(limit);
    } else if (m_text.size() > before && m_text.size() < limit) {
        PlaySoundOnce(m_sound);
    }
    // A character that cannot be shown or kept is never taken in silence: the player sees the
    // refusal as it is typed, not a name that lost letters later.
    if (refused > 0)
        ShowRefusal();
    RefreshDisplay();
    m_repeatTimer = kRepeatDelay;
    if (m_onChange)
        m_onChange.Invoke(this);
}
