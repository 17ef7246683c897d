#pragma once
// The saved record of one location, or of a group such as "global" or "gpanel": its script
// variables, object-name aliases, open sub-location, elapsed time, script states, the states of
// its particle-kit emitters, and the journal of object-state commands. Every change the game
// makes to a location's objects goes through the journal, which applies it at once and replays
// it in order when the location is built again. Owned by the game profile. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "game/core/record_io.h"
#include "game/scenario/script_world.h"

class cGameObject;
class cRecordReader;

// One journal entry.
struct cJournalCommand {
    std::string path;  // dotted below the root, or a bare alias; empty for the root itself
    std::vector<std::string> params;  // zero, one or two
    int32_t kind = 0;  // an eJournalKind
    float time = 0.0f;  // the record's elapsed time when it was recorded
};

struct cEmitterStateEntry {
    std::string path;
    std::vector<uint8_t> state;
};

// How the particle kit's emitter objects ("magic_emitter") keep and restore their state: by
// default through `cMagicEmitter::SaveState` / `LoadState`; tests install stand-ins.
class cEmitterStateHost {
public:
    virtual ~cEmitterStateHost() = default;
    virtual void SaveState(cGameObject* emitter, cMemoryStream& out);
    virtual void LoadState(cGameObject* emitter, cMemoryStream& in);
};
// Never null: the installed host, or the default one.
cEmitterStateHost& GetEmitterStateHost();
// The host must outlive its use; null restores the default.
void SetEmitterStateHost(cEmitterStateHost* host);

// What the location being bound offers the journal; nothing is kept of it.
class cJournalTarget {
public:
    virtual ~cJournalTarget() = default;
};

class LocationFormProfile : public cScriptRecord {
public:
    LocationFormProfile() = default;
    LocationFormProfile(const LocationFormProfile&) = default;
    LocationFormProfile& operator=(const LocationFormProfile&) = delete;

    // Binds the scene root the journal applies to (the target is not kept).
    void SetLocation(cJournalTarget* target, cGameObject* root);
    void Unbind() { m_root = nullptr; }
    cGameObject* GetRoot() const { return m_root; }

    // Appends a command (a second parameter without a first is dropped), applies it at once and
    // compacts the journal once it has doubled since the last compaction.
    void Record(int kind, const std::string& path, const std::string& parameter, const std::string& second) override;
    // Records the kind with "true" or "false".
    void AddBoolCommand(int kind, const std::string& path, bool value);
    // Applies the command to the bound scene; a path that does not resolve does nothing.
    virtual void Apply(const cJournalCommand& command);
    // Plays the journal back on the (already bound) root, advancing the subtree's animations by
    // the time between the commands, then restores the emitter states. Nothing for a null root.
    void Replay(cGameObject* root);
    // The object below the bound root; the first part may be an alias. Null for an empty path.
    cGameObject* FindObject(const std::string& path) const;
    // The newest visible / enabled command of the path; true when none, or it has no parameter.
    bool GetRecordedVisible(const std::string& path) override;
    bool GetRecordedEnabled(const std::string& path) override;
    // Refills the emitter states from the bound scene, in scene order.
    void SaveEmitterStates();

    // cScriptRecord
    std::string& GetVariable(const std::string& name) override { return m_variables[name]; }
    std::string GetParentLocation() const override { return m_parentLocation; }
    cMemoryStream& GetScriptState() override { return m_scriptState; }
    cMemoryStream& GetThreadState() override { return m_threadState; }

    // Grows while the location updates.
    void AddElapsed(float dt) { m_elapsed += dt; }

    // The record's bytes; the reader refuses a record that does not read whole.
    // At its smallest: the journal, alias, variable and emitter-state counts, the sub-location
    // and entry names, the elapsed time, the compacted size, the thread and script blobs.
    static constexpr uint32_t kMinRecordBytes = 4 * kRecordEmptyBytes + 2 * kRecordEmptyBytes +
                                                2 * kRecordWordBytes + 2 * kRecordEmptyBytes;
    void Write(cStream& stream);
    bool Read(cRecordReader& reader);

    cGameObject* m_root = nullptr;
    std::vector<cJournalCommand> m_commands;
    std::map<std::string, std::string> m_variables;
    std::map<std::string, std::string> m_aliases;
    std::vector<cEmitterStateEntry> m_emitterStates;
    std::string m_subLocation;
    std::string m_entryName;
    float m_elapsed = 0.0f;
    uint32_t m_compactedSize = 0;
    cMemoryStream m_threadState;
    cMemoryStream m_scriptState;
    // Not saved: set by the sub-location's form while it is built, for "parent" paths.
    std::string m_parentLocation;

private:
    bool GetRecordedFlag(int kind, const std::string& path) const;
    void Compact();
};
