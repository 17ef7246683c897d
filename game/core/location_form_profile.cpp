/*
 * Keeps a location's journal of object commands, applies it to the bound scene, and turns the
 * record's saved fields into bytes and back. Recording stamps a command with the elapsed time,
 * appends it and applies it through the same switch that playback uses, so live play and a rebuilt
 * scene share one path. Playback steps the scene's animations through the gaps between commands,
 * then hands the emitters their stored states. A scene must therefore be bound before playback and
 * still be bound when emitter states are gathered.
 */
#include "game/core/location_form_profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>

#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/objects/game_object.h"
#include "engine/objects/magic_emitter.h"
#include "engine/render/motion_player.h"
#include "engine/render/render_object.h"
#include "game/core/object_animation.h"
#include "game/core/record_io.h"
#include "game/core/scene_helpers.h"

namespace {

// Only a threshold for the log line: a journal still above it after compaction is reported, and
// nothing is dropped for it.
constexpr uint32_t kReportedJournalSize = 1000;

cEmitterStateHost g_defaultEmitterHost;
cEmitterStateHost* g_emitterHost = nullptr;

// Every object of the subtree, depth first: a running motion steps, the model animation advances.
void AdvanceSubtree(cGameObject* object, float dt)
{
    // A motion that is not playing is not stepped, so one stopped by an earlier command stays
    // where it is while playback moves time on.
    cMotionPlayer* motion = object->GetMotionPlayer();
    if (motion != nullptr && motion->m_playing)
        motion->Update(dt);
    if (cRenderObject* render = object->GetRenderObject())
        render->Update(dt);
    for (const auto& child : object->GetChildren())
        AdvanceSubtree(child.get(), dt);
}

void CollectEmitters(cGameObject* root, cGameObject* object, std::vector<cEmitterStateEntry>& out)
{
    // GetType returns a C string, so it is wrapped in std::string to compare the text and not the
    // pointers.
    if (std::string(object->GetType()) == "magic_emitter") {
        cEmitterStateEntry entry;
        GetObjectPath(root, object, entry.path);
        cMemoryStream state;
        GetEmitterStateHost().SaveState(object, state);
        entry.state = state.ToVector();
        out.push_back(std::move(entry));
    }
    for (const auto& child : object->GetChildren())
        CollectEmitters(root, child.get(), out);
}

// Replaces the stream's content and leaves it rewound, so the next reader starts at the first
// byte. Empty input leaves an empty stream, without passing a possibly null data pointer to Write.
void FillStream(cMemoryStream& stream, const std::vector<uint8_t>& bytes)
{
    stream.SetSize(0);
    stream.Seek(0, 0);
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
}

bool ReadStringMap(cRecordReader& reader, std::map<std::string, std::string>& map, const char* field)
{
    uint32_t count = 0;
    // Key, value.
    if (!reader.Count(count, 2 * kRecordEmptyBytes, field))
        return false;
    // The old entries go only once the count has been read. A failure further on leaves the map
    // partly filled.
    map.clear();
    for (uint32_t i = 0; i < count; ++i) {
        std::string key;
        std::string value;
        if (!reader.String(key, field) || !reader.String(value, field))
            return false;
        map[key] = std::move(value);  // a repeated key keeps the last value
    }
    return true;
}

void WriteStringMap(cStream& stream, const std::map<std::string, std::string>& map)
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(map.size()));
    for (const auto& [key, value] : map) {
        cStream::WriteString(stream, key);
        cStream::WriteString(stream, value);
    }
}

} // namespace

void cEmitterStateHost::SaveState(cGameObject* emitter, cMemoryStream& out)
{
    // An object of another class writes nothing, so its entry keeps an empty state.
    if (auto* magic = dynamic_cast<cMagicEmitter*>(emitter))
        magic->SaveState(out);
}

void cEmitterStateHost::LoadState(cGameObject* emitter, cMemoryStream& in)
{
    if (auto* magic = dynamic_cast<cMagicEmitter*>(emitter))
        magic->LoadState(in);  // a refused record is logged by the emitter and leaves it stopped
}

cEmitterStateHost& GetEmitterStateHost()
{
    return g_emitterHost != nullptr ? *g_emitterHost : g_defaultEmitterHost;
}

void SetEmitterStateHost(cEmitterStateHost* host)
{
    g_emitterHost = host;
}

void LocationFormProfile::SetLocation(cJournalTarget*, cGameObject* root)
{
    // A raw pointer that is not owned. It must be unbound or replaced before that object is
    // deleted, because Apply, FindObject and SaveEmitterStates all follow it.
    m_root = root;
}

// With no root bound the command is still journaled; Apply then does nothing, and the change shows
// at the next Replay on a bound scene.
void LocationFormProfile::Record(int kind, const std::string& path, const std::string& parameter,
                                 const std::string& second)
{
    cJournalCommand command;
    command.path = path;
    if (!parameter.empty()) {
        command.params.push_back(parameter);
        if (!second.empty())
            command.params.push_back(second);
    }
    command.kind = kind;
    command.time = m_elapsed;
    m_commands.push_back(std::move(command));
    // The local command has been moved from, so the stored one is applied. It is passed by
    // reference into the vector: an Apply override that appended to the journal could leave that
    // reference dangling.
    Apply(m_commands.back());
    // The limit is twice what the last compaction left. From 0, the first command compacts at once
    // and leaves 1, and the third does so again (3 > 2). If all 3 stay, the next run comes at the
    // seventh (7 > 6), so the cost of the full scan is spread over many commands.
    if (m_commands.size() > 2 * static_cast<size_t>(m_compactedSize)) {
        Compact();
        m_compactedSize = static_cast<uint32_t>(m_commands.size());
        if (m_compactedSize > kReportedJournalSize)
            ENGINE_LOG(0, "commands count %d in location %s", static_cast<int>(m_compactedSize),
                       m_root != nullptr ? m_root->GetName().c_str() : "");
    }
}

void LocationFormProfile::AddBoolCommand(int kind, const std::string& path, bool value)
{
    Record(kind, path, BoolToString(value), std::string());
}

// Drops commands that a newer one of the same key replaces, and keeps the order and times of the
// rest. Replay still covers the same total time, since it advances by differences between the
// remaining times.
void LocationFormProfile::Compact()
{
    // Newest first: the first command of a key is the one that stays.
    std::set<std::tuple<int32_t, std::string, std::string>> seen;
    std::vector<bool> removed(m_commands.size(), false);
    size_t removedCount = 0;
    for (size_t i = m_commands.size(); i-- > 0;) {
        const cJournalCommand& command = m_commands[i];
        std::string animation;
        switch (command.kind) {
        // A play command is keyed by its animation as well as its path. Plays of "open" at 2 s and
        // 9 s on one object leave only the later, while a play of "close" there stays.
        case kJournalPlay:
            animation = command.params.empty() ? std::string() : command.params[0];
            break;
        case kJournalAlpha:
        case kJournalColour:
        case kJournalEnabled:
            break;
        // The other kinds, visibility and pauses among them, have no key here and all stay. The
        // continue goes on to the next older command.
        default:
            continue;
        }
        if (!seen.emplace(command.kind, command.path, std::move(animation)).second) {
            removed[i] = true;
            ++removedCount;
        }
    }
    if (removedCount == 0)
        return;
    std::vector<cJournalCommand> kept;
    kept.reserve(m_commands.size() - removedCount);
    for (size_t i = 0; i < m_commands.size(); ++i)
        if (!removed[i])
            kept.push_back(std::move(m_commands[i]));
    m_commands = std::move(kept);
}

cGameObject* LocationFormProfile::FindObject(const std::string& path) const
{
    if (path.empty() || m_root == nullptr)
        return nullptr;
    std::string resolved = path;
    const size_t dot = path.find('.');
    // Without a dot the whole path is looked up. With "lamp" standing for "room.lamp2",
    // "lamp.glow" becomes "room.lamp2.glow". The result is not looked up again, so an alias cannot
    // name another alias.
    const auto alias = m_aliases.find(path.substr(0, dot));
    if (alias != m_aliases.end())
        resolved = dot == std::string::npos ? alias->second : alias->second + path.substr(dot);
    cGameObject* object = m_root;
    size_t start = 0;
    while (object != nullptr) {
        const size_t end = resolved.find('.', start);
        object = object->FindChild(resolved.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return object;
}

void LocationFormProfile::Apply(const cJournalCommand& command)
{
    if (m_root == nullptr)
        return;
    cGameObject* object = command.path.empty() ? m_root : FindObject(command.path);
    // An empty path means the root, which takes only kinds numbered up to kJournalPlayFlagged. The
    // test rests on the order of the enum values, so adding or moving a kind can change what the
    // root accepts.
    if (object == nullptr || (command.path.empty() && command.kind > kJournalPlayFlagged))
        return;
    const std::string none;
    const std::string& first = command.params.empty() ? none : command.params[0];
    const bool flag = !command.params.empty() && StringToBool(command.params.back());
    cTransformNode& node = object->GetTransform();
    switch (command.kind) {
    case kJournalPlay:
        PlayObjectAnimation(object, first);
        break;
    case kJournalPause:
        // Without a parameter both the motion and the animation stop; with one, only the named
        // animation is paused.
        if (command.params.empty()) {
            object->StopMotion();
            object->StopAnimation();
        } else {
            PauseObjectAnimation(object, first);
        }
        break;
    case kJournalPlayFlagged:
        PlayObjectAnimationFlagged(object, first, command.params.size() > 1 && StringToBool(command.params[1]));
        break;
    case kJournalAlpha:
        // No parameter leaves the alpha as it is.
        if (!command.params.empty())
            node.m_color[3] = static_cast<float>(std::atof(first.c_str()));
        node.m_colorDirty = true;
        break;
    case kJournalColour: {
        float rgb[3] = {1.0f, 1.0f, 1.0f};
        if (!command.params.empty()) {
            float alpha = 0.0f;
            rgb[0] = rgb[1] = rgb[2] = 0.0f;
            // The text holds alpha first, then red, green and blue. "1 0.5 0.25 0" sets the colour
            // to 0.5, 0.25, 0 and the alpha read here is dropped, as kJournalAlpha sets that
            // channel. Components missing from the text stay 0, while a command with no parameter
            // gives white.
            std::sscanf(first.c_str(), "%f %f %f %f", &alpha, &rgb[0], &rgb[1], &rgb[2]);
        }
        for (int i = 0; i < 3; ++i)
            node.m_color[i] = rgb[i];
        node.m_colorDirty = true;
        break;
    }
    case kJournalVisible:
        object->SetVisible(flag);
        break;
    case kJournalEnabled:
        SetClickEnabled(object, flag);
        if (std::string(object->GetType()) == "button")
            object->SetEnabled(flag);
        break;
    default:
        break;
    }
}

// Time is advanced on the given root, but commands and emitter paths resolve through m_root, so
// both must be the same scene.
void LocationFormProfile::Replay(cGameObject* root)
{
    if (root == nullptr)
        return;
    float previous = 0.0f;
    for (size_t i = 0; i < m_commands.size(); ++i) {
        // A command older than its predecessor (edited files) does not run time backwards.
        AdvanceSubtree(root, std::max(0.0f, m_commands[i].time - previous));
        // Holds the latest time reached. Commands at 5, 3 and 6 advance the scene by 5, 0 and 1.
        previous = std::max(previous, m_commands[i].time);
        Apply(m_commands[i]);
    }
    // Covers the time after the last command: with commands at 2 and 5 and 9 elapsed, the steps
    // are 2, 3 and 4.
    AdvanceSubtree(root, std::max(0.0f, m_elapsed - previous));
    // Emitter states come last, so neither the replayed commands nor the time steps above can
    // alter what is restored.
    for (const cEmitterStateEntry& entry : m_emitterStates) {
        cGameObject* object = FindObject(entry.path);
        if (object == nullptr || std::string(object->GetType()) != "magic_emitter")
            continue;
        cMemoryStream state;
        FillStream(state, entry.state);
        GetEmitterStateHost().LoadState(object, state);
    }
}

bool LocationFormProfile::GetRecordedFlag(int kind, const std::string& path) const
{
    // Paths are compared as text, so a command recorded under an alias is not found under the full
    // path. Compaction does not change the answer, since it keeps the newest command of a key.
    for (auto command = m_commands.rbegin(); command != m_commands.rend(); ++command)
        if (command->kind == kind && command->path == path)
            return command->params.empty() || StringToBool(command->params[0]);
    return true;
}

bool LocationFormProfile::GetRecordedVisible(const std::string& path)
{
    return GetRecordedFlag(kJournalVisible, path);
}

bool LocationFormProfile::GetRecordedEnabled(const std::string& path)
{
    return GetRecordedFlag(kJournalEnabled, path);
}

void LocationFormProfile::SaveEmitterStates()
{
    // Cleared before the root is checked: a call made after Unbind leaves no states at all.
    m_emitterStates.clear();
    if (m_root != nullptr)
        CollectEmitters(m_root, m_root, m_emitterStates);
}

// The fields carry no tags, so their order and widths must match Read exactly; a field added here
// needs its twin at the same place there.
void LocationFormProfile::Write(cStream& stream)
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_commands.size()));
    for (const cJournalCommand& command : m_commands) {
        cStream::WriteString(stream, command.path);
        WriteStringVector(stream, command.params);
        WriteRawInt32(stream, command.kind);
        cStream::WriteFloat(stream, command.time);
    }
    WriteStringMap(stream, m_aliases);
    WriteStringMap(stream, m_variables);
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_emitterStates.size()));
    for (const cEmitterStateEntry& entry : m_emitterStates) {
        cStream::WriteString(stream, entry.path);
        WriteUInt32Swapped(stream, static_cast<uint32_t>(entry.state.size()));
        if (!entry.state.empty())
            stream.Write(entry.state.data(), static_cast<uint32_t>(entry.state.size()));
    }
    cStream::WriteString(stream, m_subLocation);
    cStream::WriteString(stream, m_entryName);
    cStream::WriteFloat(stream, m_elapsed);
    WriteUInt32Swapped(stream, m_compactedSize);
    WriteRecordBlob(stream, m_threadState);
    WriteRecordBlob(stream, m_scriptState);
}

// On failure the fields read so far are already overwritten, so the caller must discard the
// record. The bound root is left alone.
bool LocationFormProfile::Read(cRecordReader& reader)
{
    uint32_t count = 0;
    // Path, parameter list, kind, time.
    if (!reader.Count(count, 2 * kRecordEmptyBytes + 2 * kRecordWordBytes, "journal"))
        return false;
    // The count was read against the smallest size an entry can take, before any memory is set
    // aside for it.
    m_commands.resize(count);
    for (cJournalCommand& command : m_commands) {
        if (!reader.String(command.path, "journal command path") ||
            !reader.StringList(command.params, "journal command parameters") ||
            !reader.I32(command.kind, "journal command kind") || !reader.F32(command.time, "journal command time"))
            return false;
    }
    if (!ReadStringMap(reader, m_aliases, "aliases") || !ReadStringMap(reader, m_variables, "variables"))
        return false;
    // Path, state blob.
    if (!reader.Count(count, 2 * kRecordEmptyBytes, "emitter states"))
        return false;
    m_emitterStates.resize(count);
    for (cEmitterStateEntry& entry : m_emitterStates)
        if (!reader.String(entry.path, "emitter state path") || !reader.Blob(entry.state, "emitter state"))
            return false;
    // Both blobs go to locals first, so the two streams change only after everything has been
    // read. The saved compacted size also keeps the compaction rhythm: 40 read back means the next
    // run comes above 80 commands.
    std::vector<uint8_t> threads;
    std::vector<uint8_t> script;
    if (!reader.String(m_subLocation, "open sub-location") || !reader.String(m_entryName, "entry name") ||
        !reader.F32(m_elapsed, "elapsed time") || !reader.U32(m_compactedSize, "compacted size") ||
        !reader.Blob(threads, "thread state") || !reader.Blob(script, "script state"))
        return false;
    FillStream(m_threadState, threads);
    FillStream(m_scriptState, script);
    return true;
}
