// The game's saved record: the fields of the game state in file order, every list after its
// count. Counts, lengths and the values marked swapped follow the byte-order switch; the journal
// kinds, objective states, reserved numbers and statistics counters never do.
#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "game/core/game_profile.h"
#include "game/core/record_io.h"

namespace {

// The smallest encoded size of each list element, which bounds a count by the bytes left.
// Name, count.
constexpr uint32_t kInventoryEntryBytes = kRecordEmptyBytes + kRecordWordBytes;
// Name, then the location record.
constexpr uint32_t kLocationPairBytes = kRecordEmptyBytes + LocationFormProfile::kMinRecordBytes;
// State, id, text.
constexpr uint32_t kObjectiveBytes = kRecordWordBytes + 2 * kRecordEmptyBytes;
// Id, flag.
constexpr uint32_t kHelpPairBytes = kRecordEmptyBytes + kRecordFlagBytes;
// Item count, search name, kind, window-open flag.
constexpr uint32_t kIspyRecordBytes = kRecordWordBytes + 2 * kRecordEmptyBytes + kRecordFlagBytes;
// Name, the 16 bytes of item state.
constexpr uint32_t kIspyItemBytes = kRecordEmptyBytes + 16;
// Three strings.
constexpr uint32_t kTripleBytes = 3 * kRecordEmptyBytes;

// Reads the fields in exactly the order Save writes them; the record carries no field tags, so a
// field added, dropped or moved in one must change in the other too. It stops at the first failing
// read and leaves the state half filled, which is why Load passes a scratch copy.
bool ReadState(cRecordReader& reader, cGameState& state)
{
    uint32_t count = 0;
    // The count variable is reused for each top-level list, so it must be consumed before the next
    // Count call. The element size handed over keeps a damaged count from driving a huge resize.
    if (!reader.String(state.m_currentLocation, "current location") ||
        !reader.Count(count, kInventoryEntryBytes, "inventory"))
        return false;
    state.m_inventory.resize(count);
    for (InventoryEntry& entry : state.m_inventory)
        if (!reader.String(entry.name, "inventory item") || !reader.I32(entry.count, "inventory count"))
            return false;

    if (!reader.Count(count, kLocationPairBytes, "location records"))
        return false;
    state.m_locations.clear();
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (!reader.String(name, "location name"))
            return false;
        // A repeated name reads into a fresh entry again: the last one wins.
        state.m_locations.erase(name);
        LocationFormProfile& record = state.m_locations[name];
        // Puts the location's name in front of the field names while its record is read, so an
        // error tells which of many records is bad.
        reader.SetContext("location \"" + name + "\" ");
        if (!record.Read(reader))
            return false;
        // Cleared again so that errors in later fields are not blamed on this location.
        reader.SetContext(std::string());
    }

    if (!reader.Count(count, kObjectiveBytes, "objectives"))
        return false;
    // Sized once from the checked count and then filled in place, so the order of the list in the
    // file is kept.
    state.m_objectives.resize(count);
    for (ObjectiveEntry& objective : state.m_objectives)
        if (!reader.I32(objective.state, "objective state") || !reader.String(objective.id, "objective id") ||
            !reader.Wide(objective.text, "objective text"))
            return false;

    if (!reader.Count(count, kHelpPairBytes, "shown help"))
        return false;
    state.m_shownHelp.clear();
    // A map can't be sized ahead, so each pair is read into locals and stored only when both parts
    // arrived. A repeated id takes the last flag.
    for (uint32_t i = 0; i < count; ++i) {
        std::string id;
        bool shown = false;
        if (!reader.String(id, "shown help id") || !reader.Flag(shown, "shown help flag"))
            return false;
        state.m_shownHelp[id] = shown;
    }

    if (!reader.Flag(state.m_tutorialEnabled, "tutorial flag") ||
        !reader.Flag(state.m_helpDeclined, "help declined flag") ||
        !reader.StringList(state.m_loopedSounds, "looped sounds") ||
        !reader.StringList(state.m_panelAttachments.paths, "panel attachments") ||
        !reader.Flag(state.m_panelAttachments.flag, "panel flag") ||
        !reader.I32(state.m_panelAttachments.number, "panel number"))
        return false;

    // The count uses the size of a search without items, because the items are counted separately
    // inside each record.
    if (!reader.Count(count, kIspyRecordBytes, "i-spy records"))
        return false;
    state.m_ispyRecords.resize(count);
    for (IspyRecord& record : state.m_ispyRecords) {
        uint32_t items = 0;
        // Each item takes at least its 16 state bytes, so with 160 bytes left no more than 10
        // items could follow.
        if (!reader.Count(items, kIspyItemBytes, "i-spy items"))
            return false;
        record.items.clear();
        for (uint32_t i = 0; i < items; ++i) {
            std::string name;
            IspyItemState item;
            // The length must match IspyItemState::bytes and the 16 in both kIspyItemBytes and
            // Save; changing one alone shifts every field after it.
            if (!reader.String(name, "i-spy item name") || !reader.Bytes(item.bytes, 16, "i-spy item state"))
                return false;
            record.items[name] = item;
        }
        // Name, kind and open flag come after the items in the record, not before them.
        if (!reader.String(record.name, "i-spy name") || !reader.String(record.kind, "i-spy kind") ||
            !reader.Flag(record.open, "i-spy open flag"))
            return false;
    }

    if (!reader.Flag(state.m_finishPending, "finish pending flag") || !reader.StringList(state.m_goals, "goals") ||
        !reader.Count(count, kRecordWordBytes, "reserved numbers"))
        return false;
    state.m_reservedNumbers.resize(count);
    for (int32_t& number : state.m_reservedNumbers)
        if (!reader.I32(number, "reserved numbers"))
            return false;
    if (!reader.StringList(state.m_reservedStrings, "reserved strings") ||
        !reader.Count(count, kTripleBytes, "reserved triples"))
        return false;
    state.m_reservedTriples.resize(count);
    for (cReservedTriple& triple : state.m_reservedTriples)
        if (!reader.String(triple.first, "reserved triple") || !reader.String(triple.second, "reserved triple") ||
            !reader.String(triple.third, "reserved triple"))
            return false;
    // The && chain keeps the file order, as each read runs only after the one before it succeeded.
    // The statistics close the record.
    return reader.StringList(state.m_diaryEntries, "diary entries") &&
           reader.Flag(state.m_diaryOpen, "diary open flag") && state.m_statistics.Read(reader);
}

} // namespace

// Writes each list as its count followed by its elements, with no version or total length of its
// own. The maps are walked in key order, so an unchanged state gives its entries in the same order
// each time.
void cGameProfile::Save(cStream& stream)
{
    cStream::WriteString(stream, m_currentLocation);
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_inventory.size()));
    for (const InventoryEntry& entry : m_inventory) {
        cStream::WriteString(stream, entry.name);
        cStream::WriteInt32(stream, entry.count);
    }
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_locations.size()));
    // The pair is written as name, then record, matching kLocationPairBytes and the loop in
    // ReadState.
    for (auto& [name, record] : m_locations) {
        cStream::WriteString(stream, name);
        record.Write(stream);
    }
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_objectives.size()));
    for (const ObjectiveEntry& objective : m_objectives) {
        WriteRawInt32(stream, objective.state);
        cStream::WriteString(stream, objective.id);
        cStream::WriteWideString(stream, objective.text);
    }
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_shownHelp.size()));
    for (const auto& [id, shown] : m_shownHelp) {
        cStream::WriteString(stream, id);
        WriteRecordFlag(stream, shown);
    }
    WriteRecordFlag(stream, m_tutorialEnabled);
    WriteRecordFlag(stream, m_helpDeclined);
    WriteStringVector(stream, m_loopedSounds);
    // The panel attachments go out as three separate fields, paths, flag and number, and are read
    // back the same way.
    WriteStringVector(stream, m_panelAttachments.paths);
    WriteRecordFlag(stream, m_panelAttachments.flag);
    cStream::WriteInt32(stream, m_panelAttachments.number);
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_ispyRecords.size()));
    for (const IspyRecord& record : m_ispyRecords) {
        // The item count leads the record even when it is zero, so a search without items still
        // reads back correctly.
        WriteUInt32Swapped(stream, static_cast<uint32_t>(record.items.size()));
        for (const auto& [name, item] : record.items) {
            cStream::WriteString(stream, name);
            // The state goes out byte for byte, padding and floats included, so what was loaded is
            // saved unchanged.
            stream.Write(item.bytes, 16);
        }
        cStream::WriteString(stream, record.name);
        cStream::WriteString(stream, record.kind);
        WriteRecordFlag(stream, record.open);
    }
    WriteRecordFlag(stream, m_finishPending);
    WriteStringVector(stream, m_goals);
    // The reserved lists are written back as they were read, though nothing here interprets them;
    // leaving them out would shift the fields that follow.
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_reservedNumbers.size()));
    for (const int32_t number : m_reservedNumbers)
        WriteRawInt32(stream, number);
    WriteStringVector(stream, m_reservedStrings);
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_reservedTriples.size()));
    for (const cReservedTriple& triple : m_reservedTriples) {
        cStream::WriteString(stream, triple.first);
        cStream::WriteString(stream, triple.second);
        cStream::WriteString(stream, triple.third);
    }
    WriteStringVector(stream, m_diaryEntries);
    WriteRecordFlag(stream, m_diaryOpen);
    m_statistics.Write(stream);
}

bool cGameProfile::Load(cStream& stream, int32_t)
{
    // A profile stream without bytes is a profile saved before it held anything: the reset state
    // stands. A framed file always has bytes before the record, so a record cut at its start is
    // refused below.
    if (stream.GetSize() == 0)
        return true;
    // The path is passed along so that messages can name the player's file.
    cRecordReader reader(stream, GetLoadingPath());
    cGameState scratch;
    // Nothing in this profile has been touched yet, so a refused record leaves the running state
    // intact.
    if (!ReadState(reader, scratch))
        return false;
    // Extra bytes do not refuse the record: every field has been read by now, so the state is
    // complete and the rest is only logged.
    if (const uint32_t left = reader.BytesLeft(); left != 0)
        ENGINE_LOG(1, "Game record in %s: %u bytes after its end ignored", reader.GetSource().c_str(), left);
    // The cast limits the move to the saved members; what cProfile holds, such as the volumes, is
    // left alone. References and pointers into the old lists and maps are invalid afterwards, so
    // callers must fetch variables and records again.
    static_cast<cGameState&>(*this) = std::move(scratch);
    return true;
}
