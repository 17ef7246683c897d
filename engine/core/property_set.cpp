/*
 * Stores and routes property values as text, the form any binder can be set from. Set and Get look
 * for an entry in the map first and turn to the owner only when there is none, so creating an
 * entry cuts the owner off from that id. BindById moves the old entry's text into the new binder.
 * The by-name functions at the end turn names into ids through the shared registry.
 */
#include "engine/core/property_set.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/text_convert.h"

bool PropertyTextToBool(const std::string& text)
{
    return StringToBool(text);
}

int32_t PropertyTextToInt(const std::string& text)
{
    // Reading stops at the first character that is not a digit: "12px" gives 12, "abc" gives 0.
    return std::atoi(text.c_str());
}

float PropertyTextToFloat(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

std::string PropertyBoolToText(bool value)
{
    return BoolToString(value);
}

std::string PropertyIntToText(int32_t value)
{
    return IntToString(value);
}

std::string PropertyFloatToText(float value)
{
    return FloatToString(value);
}

// ---- binders ----------------------------------------------------------------------------------

void cTextBinder::SetValue(const cPropertyValue& value)
{
    if (const std::string* text = std::get_if<std::string>(&value))
        m_text = *text;
}

void cBoolVariableBinder::SetValue(const cPropertyValue& value)
{
    if (const bool* typed = std::get_if<bool>(&value))
        *m_variable = *typed;
}

void cBoolVariableBinder::SetFromString(const std::string& text)
{
    *m_variable = PropertyTextToBool(text);
}

void cBoolVariableBinder::GetAsString(std::string& out)
{
    out = PropertyBoolToText(*m_variable);
}

void cIntVariableBinder::SetValue(const cPropertyValue& value)
{
    if (const int32_t* typed = std::get_if<int32_t>(&value))
        *m_variable = *typed;
}

void cIntVariableBinder::SetFromString(const std::string& text)
{
    *m_variable = PropertyTextToInt(text);
}

void cIntVariableBinder::GetAsString(std::string& out)
{
    out = PropertyIntToText(*m_variable);
}

void cFloatVariableBinder::SetValue(const cPropertyValue& value)
{
    if (const float* typed = std::get_if<float>(&value))
        *m_variable = *typed;
}

void cFloatVariableBinder::SetFromString(const std::string& text)
{
    *m_variable = PropertyTextToFloat(text);
}

void cFloatVariableBinder::GetAsString(std::string& out)
{
    out = PropertyFloatToText(*m_variable);
}

void cHexVariableBinder::SetValue(const cPropertyValue& value)
{
    if (const uint32_t* typed = std::get_if<uint32_t>(&value))
        *m_variable = *typed;
}

void cHexVariableBinder::SetFromString(const std::string& text)
{
    // Scanned into a local so that a failed scan leaves the variable alone; "ff" and "0xff" both
    // give 255.
    unsigned int scanned = 0;
    if (std::sscanf(text.c_str(), "%x", &scanned) == 1)
        *m_variable = scanned;
}

void cHexVariableBinder::GetAsString(std::string& out)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned int>(*m_variable));
    out = buffer;
}

void cMatrixBinder::SetFromString(const std::string& text)
{
    float* m = m_variable->m;
    // The elements the text does not reach keep their values.
    float v[12] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13], m[14]};
    // Scanning stops at the first number it cannot read: "1 2" changes v[0] and v[1], and the rest
    // go back unchanged.
    std::sscanf(text.c_str(), "%f %f %f %f %f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                &v[7], &v[8], &v[9], &v[10], &v[11]);
    // v leaves out the fourth column, so its index steps by 3 per row and that of m by 4: v[9]
    // lands in m[12].
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            m[row * 4 + column] = v[row * 3 + column];
        m[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
    }
}

void cMatrixBinder::GetAsString(std::string& out)
{
    out.clear();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column) {
            if (!out.empty())
                out += ' ';
            out += PropertyFloatToText(m_variable->m[row * 4 + column]);
        }
}

cVector3 PropertyTextToVec3(const std::string& text)
{
    cVector3 v;
    std::sscanf(text.c_str(), "%f %f %f", &v.x, &v.y, &v.z);
    return v;
}

// ---- property set -----------------------------------------------------------------------------

void cPropertySet::Set(int32_t id, const std::string& text)
{
    auto it = m_binders.find(id);
    if (it != m_binders.end()) {
        // GetSlot can leave an empty entry; it becomes a text entry here without the owner being
        // asked.
        if (!it->second)
            it->second.Reset(new cTextBinder());
        it->second->SetFromString(text);
        return;
    }
    if (m_owner != nullptr && m_owner->OnSetProperty(id, text))
        return;
    m_binders[id].Reset(new cTextBinder(text));
}

void cPropertySet::Get(int32_t id, std::string& text)
{
    auto it = m_binders.find(id);
    if (it != m_binders.end()) {
        if (it->second)
            it->second->GetAsString(text);
        return;
    }
    if (m_owner != nullptr)
        m_owner->OnGetProperty(id, text);
}

void cPropertySet::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    // Called after the flag is stored, so the owner can read the new value, and also when the
    // value did not change.
    if (m_owner != nullptr)
        m_owner->OnEnabledChanged();
}

void cPropertySet::BindById(int32_t id, cPropertyHandle binder)
{
    cPropertyHandle& slot = m_binders[id];
    // With an earlier text entry of "0.7", a float binder writes 0.7 to its variable here, over
    // its initial value; with no earlier entry the variable stays as it is. A write-only earlier
    // binder leaves the text empty, and the new binder is set from that.
    if (slot && binder) {
        std::string text;
        slot->GetAsString(text);
        binder->SetFromString(text);
    }
    slot = std::move(binder);
}

void SetPropertyText(cPropertySet& set, const std::string& name, const char* text)
{
    // A std::string must not be built from a null pointer, so null is passed on as empty text.
    set.Set(GetPropertyId(name), text != nullptr ? text : "");
}

void SetPropertyValue(cPropertySet& set, const std::string& name, const std::string& text)
{
    set.Set(GetPropertyId(name), text);
}

void SetPropertyById(cPropertySet& set, int32_t id, const char* text)
{
    set.Set(id, text != nullptr ? text : "");
}

std::string GetPropertyValue(cPropertySet& set, const std::string& name)
{
    std::string text;
    // Interns the name even when nothing answers to it, but adds no entry to the set.
    set.Get(GetPropertyId(name), text);
    return text;
}
