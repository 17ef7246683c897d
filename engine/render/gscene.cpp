/*
 * Loads a scene file into checked tables and device buffers, and can also write such a file out
 * with its byte order reversed. cGSceneData::Read takes the whole stream and runs the parser's
 * ReadStructure, Validate and Build in that order, since each step indexes by what the earlier
 * ones have proved. A finished scene joins a mutex-guarded list, through which a record's address
 * leads back to its scene. SwapGScene needs only ReadStructure and then writes the tables in file
 * order. cGSceneResource ties both paths to the resource system and owns the data between Load and
 * Unload.
 */
#include "engine/render/gscene.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <type_traits>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/render/directx_index_buffer.h"
#include "engine/render/directx_vertex_buffer.h"
#include "engine/resources/resource_manager.h"
#include "platform/gpu/vertex_format.h"

// Bytes per record, indexed by section number. The order must match the cases of ReadSection,
// because the bounds check uses these sizes and the read uses sizeof: entry 3 is 88, the size of a
// mesh node. Section 0 counts single bytes and section 6 counts 16-bit values.
const uint32_t cGSceneData::kRecordSizes[23] = {1,  4,  4,  88, 48, 56, 2,  4, 24, 8,  8, 12,
                                                16, 20, 16, 8,  32, 8,  12, 28, 56, 76, 8};

namespace {

// In order: a vertex buffer record, an index count and a vertex element.
constexpr uint32_t kGeometryRecordSizes[3] = {16, 4, 8};
// Serves both as the smallest acceptable file size and as the base of the section offsets.
// ReadStructure reads header bytes up to 219, so it must not be less than 220.
constexpr uint32_t kHeaderSize = cGSceneData::kMainBase;

// Building the value from bytes works at unaligned addresses and on a host of either byte order.
// The bytes 01 02 00 00 give 513.
uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Records made only of 32-bit words: each word is decoded little-endian into its field.
template <class T>
void DecodeWords(const uint8_t* p, T& out)
{
    // The copy below is only valid for trivially copyable types, and a size that is not a multiple
    // of 4 would lose its last bytes.
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0);
    uint32_t words[sizeof(T) / 4];
    for (size_t i = 0; i < sizeof(T) / 4; ++i)
        words[i] = Get32(p + 4 * i);
    // Copying the bits lets float fields receive their pattern without a conversion or an aliasing
    // problem.
    std::memcpy(&out, words, sizeof(T));
}

// The inverse of DecodeWords up to host order; the writer decides in which order the bytes go out.
template <class T>
void EncodeWords(const T& record, uint32_t* words)
{
    std::memcpy(words, &record, sizeof(T));
}

// The sizes double as file strides in ReadWordTable, so a field added to one of these structs
// would shift every record after the first. This stops the build instead.
static_assert(sizeof(cGSceneMeshNode) == 88 && sizeof(cGSceneMotionTrack) == 48 &&
              sizeof(cGSceneCollisionShape) == 56 && sizeof(cGScenePart) == 24 && sizeof(cGSceneStageSetting) == 8 &&
              sizeof(cGSceneVector2) == 8 && sizeof(cVector3) == 12 && sizeof(cQuaternion) == 16 &&
              sizeof(cGSceneClip) == 20 && sizeof(cGSceneTextureFrames) == 16 && sizeof(cGSceneMorph) == 8 &&
              sizeof(cGSceneSkin) == 32 && sizeof(cGSceneRange) == 8 && sizeof(cGSceneMorphElement) == 12 &&
              sizeof(cGSceneChannel) == 28 && sizeof(cGSceneBone) == 56 && sizeof(cGSceneBindRecord) == 76 &&
              sizeof(cGSceneInfluence) == 8 && sizeof(cGSceneVertexBufferRecord) == 16);

// Stream 0xFF marks the closing record of an element list, as in a Direct3D vertex declaration.
bool IsEndElement(const cGpuVertexElement& e)
{
    return e.Stream == 0xFF;
}

// Live scene data, for the way back from a record to its scene.
std::mutex& LiveLock()
{
    // A local static is built on first use, so a scene created during static initialisation still
    // finds a working lock. The list below follows the same pattern.
    static std::mutex lock;
    return lock;
}
std::vector<const cGSceneData*>& LiveScenes()
{
    // The pointers do not own their scenes: Read adds them and the destructor removes them, both
    // under LiveLock.
    static std::vector<const cGSceneData*> scenes;
    return scenes;
}

template <class T>
bool Holds(const std::vector<T>& table, const T* record)
{
    if (record == nullptr || table.empty())
        return false;
    // The record may belong to some other array, and the built-in < on unrelated pointers is
    // unspecified; std::less gives a total order. The end address is excluded.
    std::less<const T*> less;
    return !less(record, table.data()) && less(record, table.data() + table.size());
}

template <class T>
const cGSceneData* FindOwner(const T* record, std::vector<T> cGSceneData::*table)
{
    // The lock covers the search only. The returned pointer stays valid just as long as the caller
    // keeps that scene alive.
    std::lock_guard<std::mutex> guard(LiveLock());
    for (const cGSceneData* data : LiveScenes())
        if (Holds(data->*table, record))
            return data;
    return nullptr;
}

} // namespace

// Reads, checks and builds one file. Every count and offset is checked against the bytes
// before anything is read, every cross-reference before anything uses it.
class cGSceneParser {
public:
    // Nothing is copied: the bytes, the scene and the error string must all outlive the parser.
    cGSceneParser(const uint8_t* bytes, size_t size, cGSceneData& data, std::string& error)
        : m_bytes(bytes)
        , m_size(size)
        , m_data(data)
        , m_error(error)
    {
    }

    // The file's structure: header, sections, geometry tables and where the buffer data lies.
    bool ReadStructure();
    // Cross-references: ranges, indices, strings, index values, morph and skin data.
    bool Validate();
    // Buffers from the data, then the checks that need the buffers' layout, then the name maps.
    bool Build();

    // These three are filled by ReadStructure, with one entry per buffer record in the same order.
    // The positions are absolute offsets into the file bytes and are read again by Build and
    // SwapGScene.
    std::vector<uint64_t> m_vertexDataAt;
    std::vector<uint32_t> m_strides;
    std::vector<uint64_t> m_indexDataAt;

private:
    // The attribute counts the implicit this as argument 1, so the format is 2 and its values
    // start at 3.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    template <class T>
    bool ReadWordTable(uint64_t at, uint32_t count, std::vector<T>& out);
    bool ReadSection(uint32_t index, uint64_t at, uint32_t count);
    bool CheckRange(const cGSceneRange& range, size_t count, const char* what, uint32_t owner);
    bool CheckString(uint32_t index, const char* what, uint32_t owner);
    bool CheckMeshNode(uint32_t i);
    bool CheckBoneGraph();

    const uint8_t* m_bytes;
    size_t m_size;
    cGSceneData& m_data;
    std::string& m_error;
};

// Always returns false, so a check can report and leave in one statement. The text is cut at 299
// characters and replaces any earlier message.
bool cGSceneParser::Fail(const char* format, ...)
{
    char text[300];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_error = text;
    return false;
}

template <class T>
bool cGSceneParser::ReadWordTable(uint64_t at, uint32_t count, std::vector<T>& out)
{
    // The caller must already have checked at + count * sizeof(T) against the file size, because
    // nothing here does. That also keeps a wild count from reaching this allocation.
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        DecodeWords(m_bytes + at + static_cast<uint64_t>(i) * sizeof(T), out[i]);
    return true;
}

// Fills the table that belongs to a section number. The caller has checked the range with
// kRecordSizes[index], so a case moved here without moving its size there would read outside the
// checked bytes.
bool cGSceneParser::ReadSection(uint32_t index, uint64_t at, uint32_t count)
{
    cGSceneData& d = m_data;
    switch (index) {
    case 0:
        d.stringPool.assign(m_bytes + at, m_bytes + at + count);
        return true;
    case 1: return ReadWordTable(at, count, d.stringOffsets);
    case 2: return ReadWordTable(at, count, d.textureNames);
    case 3: return ReadWordTable(at, count, d.meshNodes);
    case 4: return ReadWordTable(at, count, d.motionTracks);
    case 5: return ReadWordTable(at, count, d.collisionShapes);
    case 6:
        // DecodeWords takes only multiples of 4 bytes, so the 16-bit table has its own loop.
        d.values16.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            d.values16[i] = Get16(m_bytes + at + 2ull * i);
        return true;
    case 7: return ReadWordTable(at, count, d.keyTimes);
    case 8: return ReadWordTable(at, count, d.parts);
    case 9: return ReadWordTable(at, count, d.stageSettings);
    case 10: return ReadWordTable(at, count, d.vectors2);
    case 11: return ReadWordTable(at, count, d.vectors3);
    case 12: return ReadWordTable(at, count, d.vectors4);
    case 13: return ReadWordTable(at, count, d.clips);
    case 14: return ReadWordTable(at, count, d.textureFrames);
    case 15: return ReadWordTable(at, count, d.morphs);
    case 16: return ReadWordTable(at, count, d.skins);
    case 17: return ReadWordTable(at, count, d.valueRanges);
    case 18: return ReadWordTable(at, count, d.morphElements);
    case 19: return ReadWordTable(at, count, d.channels);
    case 20: return ReadWordTable(at, count, d.bones);
    case 21: return ReadWordTable(at, count, d.bindRecords);
    case 22: return ReadWordTable(at, count, d.influences);
    default: return false;
    }
}

bool cGSceneParser::ReadStructure()
{
    // The header reads below are unconditional, so this has to come first.
    if (m_size < kHeaderSize)
        return Fail("the file has %zu bytes, fewer than its %u-byte header", m_size, kHeaderSize);
    cGSceneHeader& h = m_data.header;
    h.leadingWord = Get32(m_bytes);
    // The header is one word, then 23 offset and count pairs from byte 4 to 187, three geometry
    // pairs from 188 to 211, and two words at 212 and 216.
    for (int i = 0; i < 23; ++i)
        h.main[i] = {Get32(m_bytes + 4 + 8 * i), Get32(m_bytes + 8 + 8 * i)};
    for (int i = 0; i < 3; ++i)
        h.geometry[i] = {Get32(m_bytes + 188 + 8 * i), Get32(m_bytes + 192 + 8 * i)};
    h.words[0] = Get32(m_bytes + 212);
    h.words[1] = Get32(m_bytes + 216);

    uint64_t position = kHeaderSize;
    for (uint32_t i = 0; i < 23; ++i) {
        const cGSceneSection& s = h.main[i];
        // An empty section's offset is neither checked nor used, and it does not move `position`.
        if (s.count == 0)
            continue;
        // The sums are 64-bit so that a large 32-bit offset or count cannot wrap around and pass
        // the size test.
        const uint64_t at = kHeaderSize + static_cast<uint64_t>(s.offset);
        const uint64_t bytes = static_cast<uint64_t>(s.count) * cGSceneData::kRecordSizes[i];
        if (at + bytes > m_size)
            return Fail("section %u (%u records at offset %u) runs past the end of the file", i, s.count, s.offset);
        ReadSection(i, at, s.count);
        position = at + bytes;
    }
    // Geometry offsets count from the end of the last non-empty section in index order, not from
    // the header. If that section ends at byte 1000, a table with offset 16 starts at 1016.
    const uint64_t geometryBase = position;
    for (uint32_t i = 0; i < 3; ++i) {
        const cGSceneSection& s = h.geometry[i];
        if (s.count == 0)
            continue;
        const uint64_t at = geometryBase + s.offset;
        const uint64_t bytes = static_cast<uint64_t>(s.count) * kGeometryRecordSizes[i];
        if (at + bytes > m_size)
            return Fail("geometry table %u (%u records at offset %u) runs past the end of the file", i, s.count,
                        s.offset);
        if (i == 0) {
            ReadWordTable(at, s.count, m_data.vertexBufferRecords);
        } else if (i == 1) {
            ReadWordTable(at, s.count, m_data.indexBufferCounts);
        } else {
            // An element mixes 16-bit and 8-bit fields, so it is decoded field by field and not as
            // 32-bit words.
            m_data.elements.resize(s.count);
            for (uint32_t e = 0; e < s.count; ++e) {
                const uint8_t* p = m_bytes + at + 8ull * e;
                m_data.elements[e] = cGpuVertexElement{Get16(p), Get16(p + 2), p[4], p[5], p[6], p[7]};
            }
        }
        // Ends up just past the last non-empty geometry table, where the vertex data begins.
        position = at + bytes;
    }

    // Vertex data, then index data, back to back after the last table.
    for (size_t b = 0; b < m_data.vertexBufferRecords.size(); ++b) {
        const cGSceneVertexBufferRecord& r = m_data.vertexBufferRecords[b];
        uint32_t stride = 0;
        // This range cannot wait for Validate, because the loop below already indexes the elements
        // with it.
        if (r.elements.first > r.elements.end || r.elements.end > m_data.elements.size())
            return Fail("vertex buffer %zu: element range (%u, %u) is out of bounds", b, r.elements.first,
                        r.elements.end);
        if (!r.elements.IsEmpty()) {
            for (uint32_t e = r.elements.first; e < r.elements.end; ++e) {
                const bool last = e + 1 == r.elements.end;
                // The closing record must be the last of the range and nowhere earlier; both a
                // missing and an early one are refused.
                if (IsEndElement(m_data.elements[e]) != last)
                    return Fail("vertex buffer %zu: its element list does not end at its closing record", b);
                // The stride is the sum of the element sizes without the closing record: a float3
                // position, a float3 normal and a float2 coordinate give 12 + 12 + 8 = 32.
                if (!last)
                    stride += DeclElementSize(m_data.elements[e].Type);
            }
        } else if (r.fvf != 0xFFFFFFFFu) {
            // With no elements and an fvf of 0xFFFFFFFF the stride stays 0, which the next test
            // accepts only for a buffer without vertices.
            stride = GpuGetFVFVertexSize(r.fvf);
        }
        // Vertices of no bytes would let a count no file size bounds drive every later loop.
        if (stride == 0 && r.vertexCount > 0)
            return Fail("vertex buffer %zu: %u vertices of 0 bytes", b, r.vertexCount);
        const uint64_t bytes = static_cast<uint64_t>(r.vertexCount) * stride;
        if (position + bytes > m_size)
            return Fail("vertex buffer %zu (%u vertices of %u bytes) runs past the end of the file", b, r.vertexCount,
                        stride);
        // Pushed for every record, even an empty one, so that index b means the same buffer in all
        // the tables.
        m_strides.push_back(stride);
        m_vertexDataAt.push_back(position);
        position += bytes;
    }
    for (size_t b = 0; b < m_data.indexBufferCounts.size(); ++b) {
        // Indices are 16-bit, hence 2 bytes each.
        const uint64_t bytes = 2ull * m_data.indexBufferCounts[b];
        if (position + bytes > m_size)
            return Fail("index buffer %zu (%u indices) runs past the end of the file", b, m_data.indexBufferCounts[b]);
        m_indexDataAt.push_back(position);
        position += bytes;
    }
    return true;
}

bool cGSceneParser::CheckRange(const cGSceneRange& range, size_t count, const char* what, uint32_t owner)
{
    // Ranges are half-open. With 5 entries, (5, 5) is an empty range and passes, while (5, 6)
    // fails. An accepted range is never reversed, so its size cannot wrap.
    if (range.first > range.end || range.end > count)
        return Fail("%s %u: range (%u, %u) is out of bounds (%zu entries)", what, owner, range.first, range.end,
                    count);
    return true;
}

bool cGSceneParser::CheckString(uint32_t index, const char* what, uint32_t owner)
{
    // Only the index is tested here. Validate has already proved that each string offset leads to
    // terminated text.
    if (index >= m_data.stringOffsets.size())
        return Fail("%s %u: string index %u is out of bounds (%zu strings)", what, owner, index,
                    m_data.stringOffsets.size());
    return true;
}

// Every child range must have been checked against the bone count before this runs, because
// children index `state` and `bones` directly.
bool cGSceneParser::CheckBoneGraph()
{
    // Iterative depth-first walk: a bone reached again while it is still open closes a cycle.
    const std::vector<cGSceneBone>& bones = m_data.bones;
    std::vector<uint8_t> state(bones.size(), 0);  // 0 new, 1 open, 2 done
    // The walk keeps its own stack, so a long chain of bones in the file cannot exhaust the call
    // stack.
    std::vector<std::pair<uint32_t, uint32_t>> stack;  // bone, next child
    for (uint32_t root = 0; root < bones.size(); ++root) {
        if (state[root] != 0)
            continue;
        stack.push_back({root, bones[root].children.first});
        state[root] = 1;
        while (!stack.empty()) {
            // These are references into the stack's top entry, and push_back may move the storage,
            // so neither may be used after the push below.
            auto& [bone, next] = stack.back();
            if (next >= bones[bone].children.end) {
                state[bone] = 2;
                stack.pop_back();
                continue;
            }
            // The cursor advances before the descent, so the walk resumes at the next sibling when
            // the child is finished.
            const uint32_t child = next++;
            // If bone 0 has child 1 and bone 1 has child 0, bone 0 is still open when it is met
            // again, and the file is refused. A bone that is its own child is caught the same way.
            if (state[child] == 1)
                return Fail("bone %u: its children lead back to itself", child);
            // A finished child is skipped without an error: two parents may share a bone, and its
            // subtree is walked only once.
            if (state[child] == 0) {
                state[child] = 1;
                stack.push_back({child, bones[child].children.first});
            }
        }
    }
    return true;
}

// Relies on Validate having checked the ranges inside parts, morphs, skins and bind records, since
// it follows them without testing them again.
bool cGSceneParser::CheckMeshNode(uint32_t i)
{
    const cGSceneData& d = m_data;
    const cGSceneMeshNode& n = d.meshNodes[i];
    const char* what = "mesh node";
    if (!CheckString(n.name, what, i) || !CheckRange(n.parts, d.parts.size(), what, i) ||
        !CheckRange(n.clips, d.clips.size(), what, i) || !CheckRange(n.keyTimes, d.keyTimes.size(), what, i))
        return false;
    // Tested for nodes without geometry too, before VertexCount() is used further down.
    if (n.firstVertex > n.endVertex || n.firstIndex > n.endIndex)
        return Fail("mesh node %u: its vertex or index range is reversed", i);
    if (n.HasGeometry()) {
        if (n.vertexBuffer >= d.vertexBufferRecords.size())
            return Fail("mesh node %u: vertex buffer %u does not exist", i, n.vertexBuffer);
        if (n.indexBuffer >= d.indexBufferCounts.size())
            return Fail("mesh node %u: index buffer %u does not exist", i, n.indexBuffer);
        if (n.endVertex > d.vertexBufferRecords[n.vertexBuffer].vertexCount)
            return Fail("mesh node %u: vertices (%u, %u) run past its vertex buffer", i, n.firstVertex, n.endVertex);
        const uint32_t indexCount = d.indexBufferCounts[n.indexBuffer];
        if (n.endIndex > indexCount)
            return Fail("mesh node %u: indices (%u, %u) run past its index buffer", i, n.firstIndex, n.endIndex);
        const uint8_t* indices = m_bytes + m_indexDataAt[n.indexBuffer];
        for (uint32_t p = n.parts.first; p < n.parts.end; ++p) {
            const cGScenePart& part = d.parts[p];
            // The 3ull makes the sum 64-bit, so a huge triangle count cannot wrap to a small end.
            // A part with 4 triangles from index 6 covers 6 to 17 and ends at 18.
            const uint64_t end = part.startIndex + 3ull * part.primitiveCount;
            if (end > indexCount)
                return Fail("part %u: its %u triangles from index %u run past index buffer %u", p,
                            part.primitiveCount, part.startIndex, n.indexBuffer);
            for (uint64_t k = part.startIndex; k < end; ++k) {
                const uint16_t value = Get16(indices + 2 * k);
                // Index values are held against the node's own vertex count and not the buffer's,
                // so they are local to the node. In a node of 24 vertices, 23 is the highest index
                // allowed.
                if (value >= n.VertexCount())
                    return Fail("part %u: index %u is past the %u vertices of mesh node %u", p, value,
                                n.VertexCount(), i);
            }
        }
    }
    const uint32_t keys = n.keyTimes.Size();
    switch (n.animationKind) {
    case cGSceneMeshNode::kMorph: {
        if (n.animationData >= d.morphs.size())
            return Fail("mesh node %u: morph %u does not exist", i, n.animationData);
        const cGSceneRange& elements = d.morphs[n.animationData].elements;
        for (uint32_t e = elements.first; e < elements.end; ++e) {
            const cGSceneMorphElement& element = d.morphElements[e];
            if (element.kind > cGSceneMorphElement::kLastTexCoord)
                return Fail("morph element %u: unknown element kind %u", e, element.kind);
            // An element has one value range per key, stored consecutively from firstValueRange.
            // With first range 10 and 3 keys it uses ranges 10, 11 and 12, so the table needs at
            // least 13 entries.
            if (keys > 0 && static_cast<uint64_t>(element.firstValueRange) + keys > d.valueRanges.size())
                return Fail("morph element %u: value ranges %u + %u keys are out of bounds", e,
                            element.firstValueRange, keys);
            // Diffuse elements get no check of their values, and Build passes over them as well.
            if (element.kind == cGSceneMorphElement::kDiffuse)
                continue;
            // Positions and normals take their values from the three-component table, texture
            // coordinates from the two-component one.
            const size_t values = element.kind <= cGSceneMorphElement::kNormal ? d.vectors3.size() : d.vectors2.size();
            for (uint32_t k = 0; k < keys; ++k) {
                const cGSceneRange& r = d.valueRanges[element.firstValueRange + k];
                if (!CheckRange(r, values, "value range", element.firstValueRange + k))
                    return false;
                if (r.Size() > n.VertexCount())
                    return Fail("morph element %u: key %u has %u values for the %u vertices of mesh node %u", e, k,
                                r.Size(), n.VertexCount(), i);
                // Key 0 sets the value count for the whole element: if it has 24 values, a later
                // key with 20 is refused.
                if (r.Size() != d.valueRanges[element.firstValueRange].Size())
                    return Fail("morph element %u: key %u has %u values, key 0 has %u", e, k, r.Size(),
                                d.valueRanges[element.firstValueRange].Size());
            }
        }
        break;
    }
    case cGSceneMeshNode::kTextureFrames:
        if (n.animationData >= d.textureFrames.size())
            return Fail("mesh node %u: texture-frame animation %u does not exist", i, n.animationData);
        if (d.textureFrames[n.animationData].columns == 0)
            return Fail("texture-frame animation %u: 0 columns", n.animationData);
        break;
    case cGSceneMeshNode::kSkeleton: {
        if (n.animationData >= d.skins.size())
            return Fail("mesh node %u: skin %u does not exist", i, n.animationData);
        const cGSceneRange& binds = d.skins[n.animationData].bindRecords;
        // Both levels of ranges were checked earlier, so only the vertex number that each
        // influence names is left to test.
        for (uint32_t b = binds.first; b < binds.end; ++b)
            for (uint32_t f = d.bindRecords[b].influences.first; f < d.bindRecords[b].influences.end; ++f)
                if (d.influences[f].vertex >= n.VertexCount())
                    return Fail("influence %u: vertex %u is past the %u vertices of mesh node %u", f,
                                d.influences[f].vertex, n.VertexCount(), i);
        break;
    }
    // For other kinds animationData is not looked at, and GetMorph, GetTextureFrames and GetSkin
    // return null for them.
    default:
        break;
    }
    return true;
}

// Runs from the strings upwards: tables that others point into have their own ranges checked
// before anything follows them. The bone walk and the mesh nodes look through several tables at
// once, so they come after the tables they read.
bool cGSceneParser::Validate()
{
    const cGSceneData& d = m_data;
    for (uint32_t s = 0; s < d.stringOffsets.size(); ++s) {
        const uint32_t at = d.stringOffsets[s];
        // The offset is compared first so that the subtraction cannot wrap. Finding a zero byte
        // inside the pool is what lets GetString return a plain C string.
        if (at >= d.stringPool.size() || std::memchr(d.stringPool.data() + at, 0, d.stringPool.size() - at) == nullptr)
            return Fail("string %u at offset %u runs past the string pool", s, at);
    }
    for (uint32_t t = 0; t < d.textureNames.size(); ++t)
        if (!CheckString(d.textureNames[t], "texture name", t))
            return false;
    for (uint32_t i = 0; i < d.motionTracks.size(); ++i) {
        const cGSceneMotionTrack& t = d.motionTracks[i];
        const char* what = "motion track";
        if (!CheckString(t.name, what, i) || !CheckRange(t.keyTimes, d.keyTimes.size(), what, i) ||
            !CheckRange(t.translationKeys, d.vectors3.size(), what, i) ||
            !CheckRange(t.rotationKeys, d.vectors4.size(), what, i) ||
            !CheckRange(t.scaleKeys, d.vectors3.size(), what, i) ||
            !CheckRange(t.colorKeys, d.vectors4.size(), what, i))
            return false;
    }
    for (uint32_t i = 0; i < d.collisionShapes.size(); ++i)
        if (!CheckString(d.collisionShapes[i].name, "collision shape", i) ||
            !CheckRange(d.collisionShapes[i].points, d.vectors3.size(), "collision shape", i))
            return false;
    for (uint32_t i = 0; i < d.parts.size(); ++i) {
        if (!CheckRange(d.parts[i].stageSettings, d.stageSettings.size(), "part", i) ||
            !CheckRange(d.parts[i].textureNames, d.textureNames.size(), "part", i))
            return false;
        // Materials have one device stage per texture name.
        if (d.parts[i].textureNames.Size() > 8)
            return Fail("part %u: %u texture names for the device's 8 stages", i, d.parts[i].textureNames.Size());
    }
    for (uint32_t i = 0; i < d.clips.size(); ++i)
        if (!CheckString(d.clips[i].name, "clip", i))
            return false;
    for (uint32_t i = 0; i < d.morphs.size(); ++i)
        if (!CheckRange(d.morphs[i].elements, d.morphElements.size(), "morph", i))
            return false;
    for (uint32_t i = 0; i < d.skins.size(); ++i)
        if (!CheckRange(d.skins[i].bindRecords, d.bindRecords.size(), "skin", i) ||
            !CheckRange(d.skins[i].rootBones, d.bones.size(), "skin", i) ||
            !CheckRange(d.skins[i].channels, d.channels.size(), "skin", i))
            return false;
    for (uint32_t i = 0; i < d.channels.size(); ++i)
        if (!CheckRange(d.channels[i].scaleKeys, d.vectors3.size(), "channel", i) ||
            !CheckRange(d.channels[i].rotationKeys, d.vectors4.size(), "channel", i) ||
            !CheckRange(d.channels[i].translationKeys, d.vectors3.size(), "channel", i))
            return false;
    // These child ranges must pass before CheckBoneGraph, which uses them as indices.
    for (uint32_t i = 0; i < d.bones.size(); ++i)
        if (!CheckRange(d.bones[i].children, d.bones.size(), "bone", i))
            return false;
    if (!CheckBoneGraph())
        return false;
    for (uint32_t i = 0; i < d.bindRecords.size(); ++i)
        if (!CheckString(d.bindRecords[i].name, "bind record", i) ||
            !CheckRange(d.bindRecords[i].influences, d.influences.size(), "bind record", i))
            return false;
    // Last, because a node reaches through parts, morphs, skins and bind records whose ranges have
    // to be proved by now.
    for (uint32_t i = 0; i < d.meshNodes.size(); ++i)
        if (!CheckMeshNode(i))
            return false;
    return true;
}

// Creates the device buffers and the name maps; the offsets and counts it uses were proved by the
// two earlier steps. It can still fail, when a morph writes an element that its vertex buffer does
// not hold.
bool cGSceneParser::Build()
{
    cGSceneData& d = m_data;
    for (size_t b = 0; b < d.vertexBufferRecords.size(); ++b) {
        const cGSceneVertexBufferRecord& r = d.vertexBufferRecords[b];
        auto buffer = std::make_unique<cDirectXVertexBuffer>();
        // A buffer is described either by an element list, passed with -1 in place of an fvf, or
        // by the fvf alone. The size handed over includes the closing record.
        if (!r.elements.IsEmpty())
            buffer->SetFormat(-1, d.elements.data() + r.elements.first, r.elements.Size());
        else
            buffer->SetFormat(static_cast<int32_t>(r.fvf), nullptr, 0);
        buffer->SetCount(r.vertexCount);
        const size_t bytes = static_cast<size_t>(r.vertexCount) * m_strides[b];
        // A buffer that cannot be created or locked stays without contents but does not fail the
        // load.
        if (bytes > 0 && buffer->GetBuffer() != nullptr) {
            if (void* target = buffer->Lock(0, r.vertexCount, 0)) {
                std::memcpy(target, m_bytes + m_vertexDataAt[b], bytes);
                buffer->Unlock();
            }
        }
        // Stored even when nothing was copied, so mesh nodes can go on using the file's buffer
        // numbers.
        d.m_vertexBuffers.push_back(std::move(buffer));
    }
    for (size_t b = 0; b < d.indexBufferCounts.size(); ++b) {
        const uint32_t count = d.indexBufferCounts[b];
        auto buffer = std::make_unique<cDirectXIndexBuffer>();
        buffer->SetCount(count);
        if (count > 0 && buffer->GetBuffer() != nullptr) {
            if (uint16_t* target = buffer->Lock(0, count, 0)) {
                const uint8_t* source = m_bytes + m_indexDataAt[b];
                // Indices are decoded one by one and so arrive in host order, whereas the vertex
                // data above is copied as it lies in the file.
                for (uint32_t k = 0; k < count; ++k)
                    target[k] = Get16(source + 2ull * k);
                buffer->Unlock();
            }
        }
        d.m_indexBuffers.push_back(std::move(buffer));
    }

    // Morph elements write at their offset in every vertex of the copy: the element must be in the format.
    for (uint32_t i = 0; i < d.meshNodes.size(); ++i) {
        const cGSceneMeshNode& n = d.meshNodes[i];
        if (n.animationKind != cGSceneMeshNode::kMorph || !n.HasGeometry())
            continue;
        const cDirectXVertexBuffer* buffer = d.m_vertexBuffers[n.vertexBuffer].get();
        const cGSceneRange& elements = d.morphs[n.animationData].elements;
        for (uint32_t e = elements.first; e < elements.end; ++e) {
            const uint32_t kind = d.morphElements[e].kind;
            if (kind == cGSceneMorphElement::kDiffuse)
                continue;
            // Gives the vertex-format code of the element's kind. For texture coordinates it is a
            // multiple of 0x100: kind 3 gives 0x100 and kind 4 gives 0x200.
            const uint32_t code = kind == cGSceneMorphElement::kPosition ? GPUFVF_XYZ
                                  : kind == cGSceneMorphElement::kNormal ? GPUFVF_NORMAL
                                                                         : 0x100u * (kind - 2);
            const uint32_t size = kind <= cGSceneMorphElement::kNormal ? 12u : 8u;
            // The element has to end inside the vertex: 8 bytes at offset 24 of a 32-byte vertex
            // end at 32 and pass, at offset 28 they would not.
            if (buffer->GetElementOffset(code) + size > buffer->GetStride())
                return Fail("morph element %u: its vertex element is not in the format of vertex buffer %u", e,
                            n.vertexBuffer);
        }
    }

    // The maps hold pointers into the vectors, so those tables must not grow or move after this
    // point. When two records share a name, the later one wins.
    for (const cGSceneMeshNode& n : d.meshNodes)
        d.m_meshNodes[d.GetString(n.name)] = &n;
    for (const cGSceneMotionTrack& t : d.motionTracks)
        d.m_motionTracks[d.GetString(t.name)] = &t;
    for (const cGSceneCollisionShape& s : d.collisionShapes)
        d.m_collisionShapes[d.GetString(s.name)] = &s;
    return true;
}

// ---- cGSceneData -------------------------------------------------------------------------------

cGSceneData::cGSceneData() = default;

cGSceneData::~cGSceneData()
{
    // The destructor body runs before any member is destroyed, so a search under the same lock
    // cannot meet half-destroyed tables. For a scene that never joined the list, such as a refused
    // one, the erase does nothing.
    std::lock_guard<std::mutex> guard(LiveLock());
    auto& live = LiveScenes();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

std::unique_ptr<cGSceneData> cGSceneData::Read(cStream& stream, std::string& error)
{
    const uint32_t start = stream.GetPosition();
    // A position at or past the end gives 0 instead of a wrapped unsigned difference, and the
    // header check then refuses the empty input.
    const uint32_t size = stream.GetSize() > start ? stream.GetSize() - start : 0;
    std::vector<uint8_t> bytes(size);
    // After a short read the vector shrinks to what arrived, so every bounds check works with real
    // bytes.
    if (size > 0)
        bytes.resize(stream.Read(bytes.data(), size));
    auto data = std::make_unique<cGSceneData>();
    cGSceneParser parser(bytes.data(), bytes.size(), *data, error);
    // The steps stop at the first failure, whose message is left in `error`, and the partly filled
    // scene is destroyed.
    if (!parser.ReadStructure() || !parser.Validate() || !parser.Build())
        return nullptr;
    // The scene is published only when complete, so FindOwner cannot return one that is still
    // being built.
    std::lock_guard<std::mutex> guard(LiveLock());
    LiveScenes().push_back(data.get());
    return data;
}

// Returns null for an unknown name. The record belongs to this scene and is gone when the scene
// is.
const cGSceneMeshNode* cGSceneData::FindMeshNode(const std::string& name) const
{
    auto it = m_meshNodes.find(name);
    return it != m_meshNodes.end() ? it->second : nullptr;
}

const cGSceneMotionTrack* cGSceneData::FindMotionTrack(const std::string& name) const
{
    auto it = m_motionTracks.find(name);
    return it != m_motionTracks.end() ? it->second : nullptr;
}

const cGSceneCollisionShape* cGSceneData::FindCollisionShape(const std::string& name) const
{
    auto it = m_collisionShapes.find(name);
    return it != m_collisionShapes.end() ? it->second : nullptr;
}

const char* cGSceneData::GetString(uint32_t index) const
{
    // An index out of range gives an empty string, so callers never receive null. Otherwise the
    // pointer leads into the pool and is not a copy.
    if (index >= stringOffsets.size() || stringOffsets[index] >= stringPool.size())
        return "";
    return stringPool.data() + stringOffsets[index];
}

cDirectXVertexBuffer* cGSceneData::GetVertexBuffer(uint32_t index) const
{
    // The scene keeps ownership of the buffer; an index past the end gives null.
    return index < m_vertexBuffers.size() ? m_vertexBuffers[index].get() : nullptr;
}

cDirectXIndexBuffer* cGSceneData::GetIndexBuffer(uint32_t index) const
{
    return index < m_indexBuffers.size() ? m_indexBuffers[index].get() : nullptr;
}

const cGSceneMorph* cGSceneData::GetMorph(const cGSceneMeshNode& node) const
{
    // The kind is tested first because animationData indexes a different table for each kind: the
    // value 2 may mean morph 2 or skin 2.
    if (node.animationKind != cGSceneMeshNode::kMorph || node.animationData >= morphs.size())
        return nullptr;
    return &morphs[node.animationData];
}

const cGSceneTextureFrames* cGSceneData::GetTextureFrames(const cGSceneMeshNode& node) const
{
    if (node.animationKind != cGSceneMeshNode::kTextureFrames || node.animationData >= textureFrames.size())
        return nullptr;
    return &textureFrames[node.animationData];
}

const cGSceneSkin* cGSceneData::GetSkin(const cGSceneMeshNode& node) const
{
    if (node.animationKind != cGSceneMeshNode::kSkeleton || node.animationData >= skins.size())
        return nullptr;
    return &skins[node.animationData];
}

const cGSceneData* GetGSceneDataOf(const cGSceneMeshNode* node)
{
    // The search goes by address, so a copy of a node has no owner and gives null, even with equal
    // contents.
    return FindOwner(node, &cGSceneData::meshNodes);
}

const cGSceneData* GetGSceneDataOf(const cGSceneMotionTrack* track)
{
    return FindOwner(track, &cGSceneData::motionTracks);
}

const cGSceneData* GetGSceneDataOf(const cGSceneCollisionShape* shape)
{
    return FindOwner(shape, &cGSceneData::collisionShapes);
}

// ---- byte-swapping writer ----------------------------------------------------------------------

namespace {

// Takes values in host order and writes them either high byte first or, for words that stay as
// they were, low byte first as in the source file.
class cSwapWriter {
public:
    explicit cSwapWriter(cStream& output)
        : m_output(output)
    {
    }
    void Swapped32(uint32_t v)
    {
        // 0x01020304 goes out as 01 02 03 04, where the source file holds 04 03 02 01.
        const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        m_output.Write(b, 4);
    }
    void Unchanged32(uint32_t v)
    {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
        m_output.Write(b, 4);
    }
    void Swapped16(uint16_t v)
    {
        const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        m_output.Write(b, 2);
    }
    void Bytes(const void* p, size_t n) { m_output.Write(p, static_cast<uint32_t>(n)); }

    // Each record word by word, the first `unchanged` words as they were.
    template <class T>
    void Records(const std::vector<T>& table, size_t unchanged = 0)
    {
        uint32_t words[sizeof(T) / 4];
        // The words come from the decoded record, so even an unchanged word is written out again
        // from its value and not copied from the input.
        for (const T& record : table) {
            EncodeWords(record, words);
            for (size_t i = 0; i < sizeof(T) / 4; ++i) {
                if (i < unchanged)
                    Unchanged32(words[i]);
                else
                    Swapped32(words[i]);
            }
        }
    }

private:
    cStream& m_output;
};

struct cSwapElement {
    uint8_t type;
    uint32_t size;
};

// Float components are swapped per 32-bit word; every other element type stays as it is.
void SwapVertexData(cSwapWriter& writer, const uint8_t* source, uint32_t count, uint32_t stride,
                    const std::vector<cSwapElement>& elements)
{
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* vertex = source + static_cast<size_t>(v) * stride;
        uint32_t offset = 0;
        for (const cSwapElement& e : elements) {
            // An element that would cross the stride ends the list, and the bytes left are copied
            // as they are. Each vertex therefore writes exactly `stride` bytes, whatever the list
            // says.
            if (offset + e.size > stride)
                break;
            // Relies on the float types being the lowest in the enumeration, from FLOAT1 to
            // FLOAT4.
            const bool floats = e.type <= GPUDECLTYPE_FLOAT4;
            // Works in steps of 4 bytes, so a float3 becomes three swapped words. The minimum
            // below stops a last, shorter step from running into the next element.
            for (uint32_t k = 0; k < e.size; k += 4) {
                if (floats)
                    writer.Swapped32(Get32(vertex + offset + k));
                else
                    writer.Bytes(vertex + offset + k, std::min<uint32_t>(4, e.size - k));
            }
            offset += e.size;
        }
        // Bytes no element covers keep their place, so the next vertex starts where the reader expects it.
        if (offset < stride)
            writer.Bytes(vertex + offset, stride - offset);
    }
}

} // namespace

// Converts a whole file from the input's current position. Only the structure is parsed: no
// cross-reference is checked, no device buffer is made and the scene does not join the live list.
bool SwapGScene(cStream& input, cStream& output)
{
    const uint32_t start = input.GetPosition();
    const uint32_t size = input.GetSize() > start ? input.GetSize() - start : 0;
    std::vector<uint8_t> bytes(size);
    if (size > 0)
        bytes.resize(input.Read(bytes.data(), size));
    cGSceneData d;
    std::string error;
    cGSceneParser parser(bytes.data(), bytes.size(), d, error);
    // Parsing finishes before the first write, so a refused file leaves the output untouched.
    if (!parser.ReadStructure()) {
        ENGINE_LOG(2, "SwapGScene: %s", error.c_str());
        return false;
    }
    cSwapWriter w(output);
    const cGSceneHeader& h = d.header;
    // The header goes out in the order in which ReadStructure reads it, with offsets and counts
    // keeping their values.
    w.Swapped32(h.leadingWord);
    for (const cGSceneSection& s : h.main) {
        w.Swapped32(s.offset);
        w.Swapped32(s.count);
    }
    for (const cGSceneSection& s : h.geometry) {
        w.Swapped32(s.offset);
        w.Swapped32(s.count);
    }
    w.Swapped32(h.words[0]);
    w.Swapped32(h.words[1]);

    // From here the tables follow one another in section order, and an empty table writes nothing.
    // Because the header's offsets are not recomputed, neither the order nor a record size may
    // change here.
    w.Bytes(d.stringPool.data(), d.stringPool.size());
    w.Records(d.stringOffsets);
    w.Records(d.textureNames);
    // The first word of each mesh node and motion track, and the first two of each collision
    // shape, keep their little-endian order; the remaining words are swapped.
    w.Records(d.meshNodes, 1);
    w.Records(d.motionTracks, 1);
    w.Records(d.collisionShapes, 2);
    // These are swapped in pairs of bytes; treating them as 32-bit words would also exchange
    // neighbouring values.
    for (uint16_t v : d.values16)
        w.Swapped16(v);
    w.Records(d.keyTimes);
    w.Records(d.parts);
    w.Records(d.stageSettings);
    w.Records(d.vectors2);
    w.Records(d.vectors3);
    w.Records(d.vectors4);
    w.Records(d.clips);
    w.Records(d.textureFrames);
    w.Records(d.morphs);
    w.Records(d.skins);
    w.Records(d.valueRanges);
    w.Records(d.morphElements);
    w.Records(d.channels);
    w.Records(d.bones);
    // Whole 76-byte records, so the offsets copied into the header still match what follows.
    w.Records(d.bindRecords);
    w.Records(d.influences);

    w.Records(d.vertexBufferRecords);
    w.Records(d.indexBufferCounts);
    // Stream and offset are swapped as separate 16-bit values, and the four single-byte fields
    // keep their order.
    for (const cGpuVertexElement& e : d.elements) {
        w.Swapped16(e.Stream);
        w.Swapped16(e.Offset);
        const uint8_t rest[4] = {e.Type, e.Method, e.Usage, e.UsageIndex};
        w.Bytes(rest, 4);
    }

    for (size_t b = 0; b < d.vertexBufferRecords.size(); ++b) {
        const cGSceneVertexBufferRecord& r = d.vertexBufferRecords[b];
        std::vector<cSwapElement> list;
        if (!r.elements.IsEmpty()) {
            // Stops one short of the end, because the closing record describes no vertex bytes.
            for (uint32_t e = r.elements.first; e + 1 < r.elements.end; ++e)
                list.push_back({d.elements[e].Type, DeclElementSize(d.elements[e].Type)});
        } else {
            // Without an element list the layout follows the fixed order of a vertex-format code.
            // Position, normal and one coordinate set give 12 + 12 + 8 = 32 bytes. An fvf of
            // 0xFFFFFFFF gets here only with no vertices, so its list is never applied.
            if (r.fvf & GPUFVF_XYZ)
                list.push_back({GPUDECLTYPE_FLOAT3, 12});
            if (r.fvf & GPUFVF_NORMAL)
                list.push_back({GPUDECLTYPE_FLOAT3, 12});
            // Listed as a byte type so that SwapVertexData leaves the colour's four bytes in
            // place.
            if (r.fvf & GPUFVF_DIFFUSE)
                list.push_back({GPUDECLTYPE_UBYTE4, 4});
            const uint32_t sets = (r.fvf & GPUFVF_TEXCOUNT_MASK) >> GPUFVF_TEXCOUNT_SHIFT;
            for (uint32_t s = 0; s < sets; ++s)
                list.push_back({GPUDECLTYPE_FLOAT2, 8});
        }
        // The position and stride come from the parser, which has already checked that this many
        // vertices fit in the file.
        SwapVertexData(w, bytes.data() + parser.m_vertexDataAt[b], r.vertexCount, parser.m_strides[b], list);
    }
    for (size_t b = 0; b < d.indexBufferCounts.size(); ++b) {
        const uint8_t* source = bytes.data() + parser.m_indexDataAt[b];
        for (uint32_t k = 0; k < d.indexBufferCounts[b]; ++k)
            w.Swapped16(Get16(source + 2ull * k));
    }
    return true;
}

// ---- cGSceneResource ---------------------------------------------------------------------------

cGSceneResource::~cGSceneResource() = default;

void cGSceneResource::RegisterType()
{
    cResourceManager* manager = GetResourceManager();
    // Without a resource manager the type simply stays unregistered.
    if (manager == nullptr)
        return;
    manager->RegisterType("gscene", &cGSceneResource::Create);
    manager->RegisterAlias("gscene", "gscene");
}

cResource* cGSceneResource::Create(const std::string& name, const cResourceLocation& location)
{
    // The new object is handed over as a plain pointer, so the receiver owns it.
    return new cGSceneResource(name, location);
}

// Returns true in every case. A file that cannot be read or is refused leaves m_data as it was, so
// success shows in the data and not in the result.
bool cGSceneResource::Load()
{
    cMemoryStream memory;
    if (!GetLocation().Read(memory))
        return true;
    std::string error;
    // Parsing into a local keeps a scene that is already loaded intact when the new bytes are
    // refused.
    std::unique_ptr<cGSceneData> data = cGSceneData::Read(memory, error);
    if (data == nullptr) {
        ENGINE_LOG(2, "gscene \"%s\" refused: %s", GetName().c_str(), error.c_str());
        return true;
    }
    // Destroys any scene loaded before, along with every record and buffer that pointers into it
    // refer to.
    m_data = std::move(data);
    return true;
}

bool cGSceneResource::Unload()
{
    // The scene's destructor also takes it off the live list, so its records no longer lead to an
    // owner.
    m_data.reset();
    return true;
}

void cGSceneResource::Register()
{
    GetGsceneResourceRegistry().Add(this);
}

void cGSceneResource::Unregister()
{
    GetGsceneResourceRegistry().Remove(this);
}

void cGSceneResource::ReadData(cStream& destination)
{
    // Without byte swapping the base class delivers the data.
    if (!IsByteSwap()) {
        cResource::ReadData(destination);
        return;
    }
    cMemoryStream memory;
    // The file is read into memory first because the parser needs all of it at once. SwapGScene
    // logs the reason for a refusal and this line adds the resource's name; a failed read writes
    // and logs nothing.
    if (GetLocation().Read(memory) && !SwapGScene(memory, destination))
        ENGINE_LOG(2, "gscene \"%s\" was not written: it does not parse", GetName().c_str());
}

cGSceneResource* FindGSceneResource(const std::string& name)
{
    // The cast is unchecked, so the registry must hold only cGSceneResource objects. A null result
    // passes through as null.
    return static_cast<cGSceneResource*>(GetGsceneResourceRegistry().Find(name));
}
