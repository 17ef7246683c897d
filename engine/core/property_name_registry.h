#pragma once
// Property and event names interned into process-wide ids. The twelve built-in names hold
// ids 0 to 11 from the moment the registry exists, so no name interned early (the settings
// keys) can take one of them; a new name gets the number of names held once it is added.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/core/singletone_base.h"

enum ePropertyId : int32_t {
    PROPERTY_SORT = 0,
    PROPERTY_VISIBLE = 1,
    PROPERTY_OPAQUE = 2,
    PROPERTY_LIGHT_REC = 3,
    PROPERTY_COLLISION = 4,
    PROPERTY_SHADER = 5,
    PROPERTY_FILTER = 6,
    PROPERTY_MODEL = 7,
    PROPERTY_INTENSIVE = 8,
    PROPERTY_ALPHA_BLEND = 9,
    EVENT_ON_DELETE = 10,
    EVENT_ON_INPUT = 11,
    PROPERTY_BUILT_IN_COUNT = 12
};

// The built-in names by id.
extern const char* const kBuiltInPropertyNames[PROPERTY_BUILT_IN_COUNT];

class cPropertyNameRegistry : public cSingleton<cPropertyNameRegistry> {
public:
    cPropertyNameRegistry();
    ~cPropertyNameRegistry() override;

    // The id of the name, interning it when new. Thread-safe; one name keeps one id for the run.
    int32_t GetId(const std::string& name);
    // Names held, the built-in ones included.
    size_t GetCount();

private:
    std::unordered_map<std::string, int32_t> m_ids;
    std::mutex m_lock;
};

// The registry, created on first use; safe to call from several threads at once.
cPropertyNameRegistry* GetPropertyNameRegistry();

inline int32_t GetPropertyId(const std::string& name) { return GetPropertyNameRegistry()->GetId(name); }
