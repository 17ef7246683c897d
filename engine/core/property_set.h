#pragma once
// Named, text-valued properties by id. A request is answered by the binder registered for
// the id, else by the owner's built-in operations, else by a plain text kept in the set.
// Text forms: bools read true from exactly "1" or "true" and are written "true"/"false";
// integers read with atoi and are written "%i"; floats atof and "%f"; hexadecimal "%x" both ways.

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/core/math.h"
#include "engine/core/property_name_registry.h"
#include "engine/core/shared_ref.h"
#include "engine/core/text_convert.h"

// A binder's typed value. Hexadecimal binders use the unsigned alternative.
using cPropertyValue = std::variant<std::string, bool, int32_t, uint32_t, float>;

class cPropertyBinder {
public:
    virtual ~cPropertyBinder() = default;
    // Takes a value of the binder's own type; any other alternative is ignored.
    virtual void SetValue(const cPropertyValue& value) = 0;
    // Never fails: text that does not convert gives 0 or false (hexadecimal keeps the value).
    virtual void SetFromString(const std::string& text) = 0;
    // Both getters leave `out` alone when the binder has nothing to read (a setter-only pair).
    virtual void GetValue(cPropertyValue& out) = 0;
    virtual void GetAsString(std::string& out) = 0;
};

using cPropertyHandle = cSharedRef<cPropertyBinder>;

// What a property set asks before it keeps a plain text: the owner's built-in properties.
// Each returns whether the id was handled.
class cPropertyOwner {
public:
    virtual bool OnSetProperty(int32_t id, const std::string& text) = 0;
    virtual bool OnGetProperty(int32_t id, std::string& text) = 0;
    virtual void OnEnabledChanged() {}

protected:
    virtual ~cPropertyOwner() = default;
};

// ---- binder kinds -----------------------------------------------------------------------------

class cTextBinder : public cPropertyBinder {
public:
    explicit cTextBinder(std::string text = std::string())
        : m_text(std::move(text))
    {
    }
    void SetValue(const cPropertyValue& value) override;
    void SetFromString(const std::string& text) override { m_text = text; }
    void GetValue(cPropertyValue& out) override { out = m_text; }
    void GetAsString(std::string& out) override { out = m_text; }

private:
    std::string m_text;
};

// Binders over a variable of the owner; the variable must outlive the binder.
class cBoolVariableBinder : public cPropertyBinder {
public:
    explicit cBoolVariableBinder(bool* variable)
        : m_variable(variable)
    {
    }
    void SetValue(const cPropertyValue& value) override;
    void SetFromString(const std::string& text) override;
    void GetValue(cPropertyValue& out) override { out = *m_variable; }
    void GetAsString(std::string& out) override;

private:
    bool* m_variable;
};

class cIntVariableBinder : public cPropertyBinder {
public:
    explicit cIntVariableBinder(int32_t* variable)
        : m_variable(variable)
    {
    }
    void SetValue(const cPropertyValue& value) override;
    void SetFromString(const std::string& text) override;
    void GetValue(cPropertyValue& out) override { out = *m_variable; }
    void GetAsString(std::string& out) override;

private:
    int32_t* m_variable;
};

class cFloatVariableBinder : public cPropertyBinder {
public:
    explicit cFloatVariableBinder(float* variable)
        : m_variable(variable)
    {
    }
    void SetValue(const cPropertyValue& value) override;
    void SetFromString(const std::string& text) override;
    void GetValue(cPropertyValue& out) override { out = *m_variable; }
    void GetAsString(std::string& out) override;

private:
    float* m_variable;
};

// Reads with "%x" (text that does not scan leaves the value as it was), writes lower-case
// "%x" without a prefix.
class cHexVariableBinder : public cPropertyBinder {
public:
    explicit cHexVariableBinder(uint32_t* variable)
        : m_variable(variable)
    {
    }
    void SetValue(const cPropertyValue& value) override;
    void SetFromString(const std::string& text) override;
    void GetValue(cPropertyValue& out) override { out = *m_variable; }
    void GetAsString(std::string& out) override;

private:
    uint32_t* m_variable;
};

// A 4x4 matrix as twelve numbers: the first three elements of each row, row by row, read with
// "%f" (numbers missing from the text keep their values) and written "%f" apart by spaces. The
// fourth column is always 0, 0, 0, 1 after a set. Typed values are not taken or given.
class cMatrixBinder : public cPropertyBinder {
public:
    explicit cMatrixBinder(cMatrix* variable)
        : m_variable(variable)
    {
    }
    void SetValue(const cPropertyValue&) override {}
    void SetFromString(const std::string& text) override;
    void GetValue(cPropertyValue&) override {}
    void GetAsString(std::string& out) override;

private:
    cMatrix* m_variable;
};

// Text conversions shared by the binder kinds.
// Three numbers "%f %f %f"; numbers missing from the text are 0.
cVector3 PropertyTextToVec3(const std::string& text);
bool PropertyTextToBool(const std::string& text);
int32_t PropertyTextToInt(const std::string& text);
float PropertyTextToFloat(const std::string& text);
std::string PropertyBoolToText(bool value);
std::string PropertyIntToText(int32_t value);
std::string PropertyFloatToText(float value);

// An accessor pair of a target object; either side may be null (a read-only or write-only
// property), and the missing side does nothing. Member-function pointers carry their own
// this adjustment, so a pair of a base class bound to a derived target needs no other kind.
// Wide text is UTF-8 in the property's text and typed values, UTF-16 at the accessors.
template <class TTarget, class TValue>
struct cAccessorTraits {
    using tParameter = std::conditional_t<std::is_class_v<TValue>, const TValue&, TValue>;
    using tGetter = TValue (TTarget::*)() const;
    using tSetter = void (TTarget::*)(tParameter);
};

template <class TTarget, class TValue>
class cAccessorBinder : public cPropertyBinder {
public:
    using tGetter = typename cAccessorTraits<TTarget, TValue>::tGetter;
    using tSetter = typename cAccessorTraits<TTarget, TValue>::tSetter;

    cAccessorBinder(TTarget* target, tGetter getter, tSetter setter)
        : m_target(target)
        , m_getter(getter)
        , m_setter(setter)
    {
    }

    void SetValue(const cPropertyValue& value) override
    {
        if constexpr (std::is_same_v<TValue, std::wstring>) {
            if (const std::string* text = std::get_if<std::string>(&value))
                SetFromString(*text);
        } else if (const TValue* typed = std::get_if<TValue>(&value)) {
            Put(*typed);
        }
    }
    void SetFromString(const std::string& text) override
    {
        if constexpr (std::is_same_v<TValue, std::string>)
            Put(text);
        else if constexpr (std::is_same_v<TValue, std::wstring>)
            Put(ToWide(text));
        else if constexpr (std::is_same_v<TValue, bool>)
            Put(PropertyTextToBool(text));
        else if constexpr (std::is_same_v<TValue, float>)
            Put(PropertyTextToFloat(text));
        else
            Put(PropertyTextToInt(text));
    }
    void GetValue(cPropertyValue& out) override
    {
        if (m_getter == nullptr)
            return;
        if constexpr (std::is_same_v<TValue, std::wstring>)
            out = WideToUtf8String((m_target->*m_getter)());
        else
            out = (m_target->*m_getter)();
    }
    void GetAsString(std::string& out) override
    {
        if (m_getter == nullptr)
            return;
        const TValue value = (m_target->*m_getter)();
        if constexpr (std::is_same_v<TValue, std::string>)
            out = value;
        else if constexpr (std::is_same_v<TValue, std::wstring>)
            out = WideToUtf8String(value);
        else if constexpr (std::is_same_v<TValue, bool>)
            out = PropertyBoolToText(value);
        else if constexpr (std::is_same_v<TValue, float>)
            out = PropertyFloatToText(value);
        else
            out = PropertyIntToText(value);
    }

private:
    void Put(const TValue& value)
    {
        if (m_setter != nullptr)
            (m_target->*m_setter)(value);
    }

    TTarget* m_target;
    tGetter m_getter;
    tSetter m_setter;
};

// Three numbers (PropertyTextToVec3) handed to a setter of the target: write-only, reading
// leaves the text alone. Typed values are not taken.
template <class TTarget>
class cVec3SetterBinder : public cPropertyBinder {
public:
    using tSetter = void (TTarget::*)(const cVector3&);

    cVec3SetterBinder(TTarget* target, tSetter setter)
        : m_target(target)
        , m_setter(setter)
    {
    }
    void SetValue(const cPropertyValue&) override {}
    void SetFromString(const std::string& text) override { (m_target->*m_setter)(PropertyTextToVec3(text)); }
    void GetValue(cPropertyValue&) override {}
    void GetAsString(std::string&) override {}

private:
    TTarget* m_target;
    tSetter m_setter;
};

// ---- the property set -------------------------------------------------------------------------

class cPropertySet {
public:
    explicit cPropertySet(cPropertyOwner* owner)
        : m_owner(owner)
    {
    }

    // Binder of the id; else the owner; else a plain text entry is created.
    void Set(int32_t id, const std::string& text);
    // Binder of the id; else the owner; else `text` is left alone. A miss creates no entry,
    // so a property the owner handles only when set still reaches the owner later.
    void Get(int32_t id, std::string& text);
    // Only the own flag; the in-tree flag follows at the next effective-flags pass.
    void SetEnabled(bool enabled);

    // The entry of the id, created empty when absent (the settings' slot lookup).
    cPropertyHandle& GetSlot(int32_t id) { return m_binders[id]; }
    bool HasEntry(int32_t id) const { return m_binders.count(id) != 0; }

    // Every Bind: the entry's earlier binder hands its text to the new one (so a value set
    // before the binding reaches the member), then the new binder replaces it.
    void BindById(int32_t id, cPropertyHandle binder);
    void Bind(const std::string& name, cPropertyHandle binder) { BindById(GetPropertyId(name), std::move(binder)); }

    template <class T>
    void BindString(const std::string& name, T* target, typename cAccessorTraits<T, std::string>::tGetter getter,
                    typename cAccessorTraits<T, std::string>::tSetter setter)
    {
        Bind(name, cPropertyHandle(new cAccessorBinder<T, std::string>(target, getter, setter)));
    }
    // The same binder as BindString, under the name the object types use.
    template <class T>
    void BindStringMember(const std::string& name, T* target,
                          typename cAccessorTraits<T, std::string>::tGetter getter,
                          typename cAccessorTraits<T, std::string>::tSetter setter)
    {
        BindString(name, target, getter, setter);
    }
    // UTF-8 text handed to a setter of UTF-16 text, and a getter's text given back as UTF-8.
    template <class T>
    void BindWideStringMember(const std::string& name, T* target,
                              typename cAccessorTraits<T, std::wstring>::tGetter getter,
                              typename cAccessorTraits<T, std::wstring>::tSetter setter)
    {
        Bind(name, cPropertyHandle(new cAccessorBinder<T, std::wstring>(target, getter, setter)));
    }
    // The same binder as BindWideStringMember, with its getter: the property reads the text back.
    template <class T>
    void BindWideString(const std::string& name, T* target, typename cAccessorTraits<T, std::wstring>::tGetter getter,
                        typename cAccessorTraits<T, std::wstring>::tSetter setter)
    {
        BindWideStringMember(name, target, getter, setter);
    }
    // An integer accessor pair (atoi in, "%i" out); either side may be null.
    template <class T>
    void BindIntMember(const std::string& name, T* target, typename cAccessorTraits<T, int32_t>::tGetter getter,
                       typename cAccessorTraits<T, int32_t>::tSetter setter)
    {
        Bind(name, cPropertyHandle(new cAccessorBinder<T, int32_t>(target, getter, setter)));
    }
    template <class T>
    void BindIntSetter(const std::string& name, T* target, typename cAccessorTraits<T, int32_t>::tGetter getter,
                       typename cAccessorTraits<T, int32_t>::tSetter setter)
    {
        BindIntMember(name, target, getter, setter);
    }
    template <class T>
    void BindBool(const std::string& name, T* target, typename cAccessorTraits<T, bool>::tGetter getter,
                  typename cAccessorTraits<T, bool>::tSetter setter)
    {
        Bind(name, cPropertyHandle(new cAccessorBinder<T, bool>(target, getter, setter)));
    }
    // The same binder as BindBool: the pointers may name functions of the target's bases.
    template <class T>
    void BindBoolMember(const std::string& name, T* target, typename cAccessorTraits<T, bool>::tGetter getter,
                        typename cAccessorTraits<T, bool>::tSetter setter)
    {
        BindBool(name, target, getter, setter);
    }
    template <class T>
    void BindFloatMember(const std::string& name, T* target, typename cAccessorTraits<T, float>::tGetter getter,
                         typename cAccessorTraits<T, float>::tSetter setter)
    {
        Bind(name, cPropertyHandle(new cAccessorBinder<T, float>(target, getter, setter)));
    }
    void BindBoolVariable(const std::string& name, bool* variable) { Bind(name, cPropertyHandle(new cBoolVariableBinder(variable))); }
    void BindInt(const std::string& name, int32_t* variable) { Bind(name, cPropertyHandle(new cIntVariableBinder(variable))); }
    void BindFloat(const std::string& name, float* variable) { Bind(name, cPropertyHandle(new cFloatVariableBinder(variable))); }
    void BindHex(const std::string& name, uint32_t* variable) { Bind(name, cPropertyHandle(new cHexVariableBinder(variable))); }
    void BindMatrix(const std::string& name, cMatrix* variable) { Bind(name, cPropertyHandle(new cMatrixBinder(variable))); }
    template <class T>
    void BindVec3Setter(const std::string& name, T* target, typename cVec3SetterBinder<T>::tSetter setter)
    {
        Bind(name, cPropertyHandle(new cVec3SetterBinder<T>(target, setter)));
    }

    cPropertyOwner* m_owner;
    std::map<int32_t, cPropertyHandle> m_binders;
    uint32_t m_drawFlags = 8;
    bool m_visible = true;
    bool m_visibleInTree = false; // computed by the effective-flags pass
    bool m_enabled = true;
    bool m_enabledInTree = false; // computed by the effective-flags pass
};

// By-name access; each interns the name first.
void SetPropertyText(cPropertySet& set, const std::string& name, const char* text);
void SetPropertyValue(cPropertySet& set, const std::string& name, const std::string& text);
void SetPropertyById(cPropertySet& set, int32_t id, const char* text);
// "" for a property nobody knows.
std::string GetPropertyValue(cPropertySet& set, const std::string& name);
