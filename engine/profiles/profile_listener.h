#pragma once
// Services that keep blocks of their own in profile records, the registry of them inside
// the profile manager, and the block list written into every record payload.

#include <cstdint>
#include <map>
#include <string>

class cStream;
class cMemoryStream;

class cProfileListener {
public:
    virtual ~cProfileListener() = default;
    // The block is positioned at 0; a listener may read less than all of it.
    virtual void Load(const std::wstring& recordName, cMemoryStream& block, int32_t blockVersion) = 0;
    // The block is empty.
    virtual void Save(const std::wstring& recordName, cMemoryStream& block) = 0;
    // The record has no block for this listener.
    virtual void Reset(const std::wstring& recordName) = 0;
};

class cProfileListenerRegistry {
public:
    struct cEntry {
        cProfileListener* listener = nullptr;
        int32_t version = 0;
    };
    using tMap = std::map<int32_t, cEntry>;

    // A kind already present in a map keeps its first registration there.
    void Register(int32_t kind, cProfileListener* listener, bool shared, bool perProfile, int32_t version);

    // A named record uses the per-profile map, the shared record (empty name) the other.
    tMap& SelectMap(const std::wstring& recordName);

    // Count, then per listener in ascending kind: kind, version, size, body.
    void SaveBlocks(const std::wstring& recordName, cStream& stream);
    // Format version over 101 only. Listeners without a block are reset afterwards. False
    // when a count or a block size exceeds the bytes left (listeners not loaded by then are reset).
    bool LoadBlocks(const std::wstring& recordName, cStream& stream, int32_t formatVersion);
    // Reset on every listener of the selected map, ascending kind.
    void ResetAll(const std::wstring& recordName);
    bool HasSharedListeners() const { return !m_shared.empty(); }

    bool GetDefaultWindowed() const { return m_defaultWindowed; }
    void SetDefaultWindowed(bool windowed) { m_defaultWindowed = windowed; }
    bool GetDefaultWidescreen() const { return m_defaultWidescreen; }

    const tMap& GetPerProfileMap() const { return m_perProfile; }
    const tMap& GetSharedMap() const { return m_shared; }

private:
    tMap m_perProfile;
    tMap m_shared;
    bool m_defaultWindowed = false;
    bool m_defaultWidescreen = false;
};

// Creates the rating manager, ReportingAPI, the property store and the play-time tracker, in
// that order, when they do not exist yet; each registers itself.
void RegisterBuiltInListeners();
