#pragma once
// gscene files assembled byte by byte from the format's tables, little-endian or with every word
// byte-swapped as the packing writer must emit it (words marked unchanged stay as they are); and
// the memory sources and the fixture of the scene resources' tests without a device.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource.h"
#include "engine/resources/resource_manager.h"

struct cWord {
    uint32_t value = 0;
    bool unchanged = false;  // written as is by the byte-swapping writer
    cWord(uint32_t v) : value(v) {}
    cWord(int v) : value(static_cast<uint32_t>(v)) {}
    cWord(float f) { std::memcpy(&value, &f, 4); }
    cWord(double d) : cWord(static_cast<float>(d)) {}
    static cWord Unchanged(uint32_t v)
    {
        cWord w(v);
        w.unchanged = true;
        return w;
    }
};

class cGSceneBytes {
public:
    static constexpr uint32_t kSizes[23] = {1, 4, 4, 88, 48, 56, 2, 4, 24, 8, 8, 12, 16, 20, 16, 8, 32, 8, 12, 28, 56, 76, 8};

    // Appends one record of 32-bit words to a section; returns its index.
    uint32_t Add(int section, std::initializer_list<cWord> words)
    {
        for (const cWord& w : words)
            m_main[section].push_back(w);
        return Count(section) - 1;
    }
    uint32_t Count(int section) const
    {
        if (section == 0)
            return static_cast<uint32_t>(m_pool.size());
        if (section == 6)
            return static_cast<uint32_t>(m_values16.size());
        return static_cast<uint32_t>(m_main[section].size() * 4 / kSizes[section]);
    }
    // A string in the pool and its offset in section 1; returns the string index.
    uint32_t AddString(const std::string& text)
    {
        Add(1, {static_cast<uint32_t>(m_pool.size())});
        m_pool += text;
        m_pool += '\0';
        return Count(1) - 1;
    }
    uint32_t AddValue16(uint16_t v)
    {
        m_values16.push_back(v);
        return Count(6) - 1;
    }
    // A mesh node with the bounds (0,0,0) to (1,1,1) unless given; returns its index.
    uint32_t AddMeshNode(const std::string& name, uint32_t partsFirst, uint32_t partsEnd, uint32_t kind, uint32_t data,
                         uint32_t clipsFirst, uint32_t clipsEnd, uint32_t keysFirst, uint32_t keysEnd, uint32_t vb,
                         uint32_t firstVertex, uint32_t endVertex, uint32_t ib, uint32_t firstIndex, uint32_t endIndex,
                         const cVector3& boundsMin = {0.0f, 0.0f, 0.0f}, const cVector3& boundsMax = {1.0f, 1.0f, 1.0f})
    {
        const uint32_t s = AddString(name);
        return Add(3, {cWord::Unchanged(0xDEADBEEF), s, boundsMin.x, boundsMin.y, boundsMin.z, boundsMax.x,
                       boundsMax.y, boundsMax.z, partsFirst, partsEnd, kind, data, clipsFirst, clipsEnd, keysFirst,
                       keysEnd, vb, firstVertex, endVertex, ib, firstIndex, endIndex});
    }
    uint32_t AddPart(uint32_t start, uint32_t primitives, uint32_t stagesFirst, uint32_t stagesEnd, uint32_t namesFirst,
                     uint32_t namesEnd)
    {
        return Add(8, {start, primitives, stagesFirst, stagesEnd, namesFirst, namesEnd});
    }
    uint32_t AddClip(const std::string& name, float start, float end, float length, uint32_t flags)
    {
        const uint32_t s = AddString(name);
        return Add(13, {s, start, end, length, flags});
    }

    // Geometry: a vertex buffer record with its vertex words (float words swap, unchanged ones not).
    void AddVertexBuffer(uint32_t fvf, uint32_t elementsFirst, uint32_t elementsEnd, uint32_t count,
                         std::vector<cWord> vertexWords)
    {
        for (cWord w : {cWord(fvf), cWord(elementsFirst), cWord(elementsEnd), cWord(count)})
            m_geometry[0].push_back(w);
        m_vertexData.insert(m_vertexData.end(), vertexWords.begin(), vertexWords.end());
    }
    void AddIndexBuffer(const std::vector<uint16_t>& indices)
    {
        m_geometry[1].push_back(cWord(static_cast<uint32_t>(indices.size())));
        m_indexData.insert(m_indexData.end(), indices.begin(), indices.end());
    }
    // One 8-byte vertex element record; returns its index.
    uint32_t AddElement(uint16_t stream, uint16_t offset, uint8_t type, uint8_t usage, uint8_t usageIndex)
    {
        m_elements.push_back({stream, offset, type, 0, usage, usageIndex});
        return static_cast<uint32_t>(m_elements.size() - 1);
    }
    uint32_t AddEndElement() { return AddElement(0xFF, 0, 17, 0, 0); }

    // The file, little-endian, or byte-swapped as the packing writer must write it.
    std::string Build(bool swapped = false) const
    {
        std::string out;
        auto put32 = [&](uint32_t v, bool unchanged) {
            for (int i = 0; i < 4; ++i)
                out += static_cast<char>((swapped && !unchanged) ? (v >> (24 - 8 * i)) : (v >> (8 * i)));
        };
        auto put16 = [&](uint16_t v) {
            out += static_cast<char>(swapped ? v >> 8 : v & 0xFF);
            out += static_cast<char>(swapped ? v & 0xFF : v >> 8);
        };
        // Section bytes first, to know the offsets.
        uint32_t offsets[23] = {}, counts[23] = {};
        uint32_t at = padding;
        for (int s = 0; s < 23; ++s) {
            offsets[s] = at;
            counts[s] = Count(s);
            at += counts[s] * kSizes[s];
        }
        const uint32_t geometryCounts[3] = {static_cast<uint32_t>(m_geometry[0].size() / 4),
                                            static_cast<uint32_t>(m_geometry[1].size()),
                                            static_cast<uint32_t>(m_elements.size())};
        uint32_t geometryOffsets[3] = {};
        uint32_t g = 0;
        for (int t = 0; t < 3; ++t) {
            geometryOffsets[t] = g;
            g += geometryCounts[t] * (t == 0 ? 16 : t == 1 ? 4 : 8);
        }
        put32(leadingWord, false);
        for (int s = 0; s < 23; ++s) {
            put32(counts[s] ? offsets[s] : 0, false);
            put32(counts[s], false);
        }
        for (int t = 0; t < 3; ++t) {
            put32(geometryOffsets[t], false);
            put32(geometryCounts[t], false);
        }
        put32(words[0], false);
        put32(words[1], false);
        // The swapped form has no gaps: the writer emits sections back to back.
        if (!swapped)
            out.append(padding, '\x55');
        out += m_pool;
        for (int s = 1; s < 23; ++s) {
            if (s == 6) {
                for (uint16_t v : m_values16)
                    put16(v);
                continue;
            }
            for (const cWord& w : m_main[s])
                put32(w.value, w.unchanged);
        }
        for (const cWord& w : m_geometry[0])
            put32(w.value, false);
        for (const cWord& w : m_geometry[1])
            put32(w.value, false);
        for (const Element& e : m_elements) {
            put16(e.stream);
            put16(e.offset);
            out += static_cast<char>(e.type);
            out += static_cast<char>(e.method);
            out += static_cast<char>(e.usage);
            out += static_cast<char>(e.usageIndex);
        }
        for (const cWord& w : m_vertexData)
            put32(w.value, w.unchanged);
        for (uint16_t v : m_indexData)
            put16(v);
        return out;
    }

    uint32_t leadingWord = 0x01020304;
    uint32_t words[2] = {0x11111111, 0x22222222};
    uint32_t padding = 0;  // bytes between the header and the first section (little-endian form only)

private:
    struct Element {
        uint16_t stream, offset;
        uint8_t type, method, usage, usageIndex;
    };
    std::vector<cWord> m_main[23];
    std::string m_pool;
    std::vector<uint16_t> m_values16;
    std::vector<cWord> m_geometry[2];
    std::vector<Element> m_elements;
    std::vector<cWord> m_vertexData;
    std::vector<uint16_t> m_indexData;
};

// ---- gscene bytes with motion tracks only ----------------------------------------------------

struct cTrackKeys {
    std::string name;
    std::vector<float> times;
    std::vector<cVector3> translations;
    std::vector<cQuaternion> rotations;
    std::vector<cVector3> scales;
    std::vector<cQuaternion> colors;  // red, green, blue, alpha
};

// A gscene of motion tracks only: string pool and offsets, motion tracks (4), key times (7),
// 3-vectors (11) and 4-vectors (12).
inline std::string MotionTrackBytes(const std::vector<cTrackKeys>& tracks)
{
    cGSceneBytes g;
    uint32_t times = 0, vectors3 = 0, vectors4 = 0;
    auto size = [](const auto& list) { return static_cast<uint32_t>(list.size()); };
    // The first of `count` entries handed out of `next`.
    auto take = [](uint32_t& next, uint32_t count) {
        const uint32_t first = next;
        next += count;
        return first;
    };
    for (const cTrackKeys& t : tracks) {
        const uint32_t name = g.AddString(t.name);
        const uint32_t time = take(times, size(t.times));
        const uint32_t translation = take(vectors3, size(t.translations));
        const uint32_t rotation = take(vectors4, size(t.rotations));
        const uint32_t scale = take(vectors3, size(t.scales));
        const uint32_t color = take(vectors4, size(t.colors));
        g.Add(4, {cWord::Unchanged(0), name, time, time + size(t.times), translation,
                  translation + size(t.translations), rotation, rotation + size(t.rotations), scale,
                  scale + size(t.scales), color, color + size(t.colors)});
        for (float v : t.times)
            g.Add(7, {v});
    }
    // Each track's ranges were handed out translations then scales (section 11) and rotations then
    // colours (section 12): the keys go in that order.
    for (const cTrackKeys& t : tracks) {
        for (const auto* list : {&t.translations, &t.scales})
            for (const cVector3& v : *list)
                g.Add(11, {v.x, v.y, v.z});
        for (const auto* list : {&t.rotations, &t.colors})
            for (const cQuaternion& q : *list)
                g.Add(12, {q.x, q.y, q.z, q.w});
    }
    return g.Build();
}

// ---- memory sources of the scene resources -----------------------------------------------------

// The bytes, positioned at 0; the caller owns the stream.
inline cMemoryStream* NewMemoryStream(const std::string& bytes)
{
    auto* stream = new cMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0, 0);
    return stream;
}

// A location holding the bytes as a pack entry does (no file path).
inline cResourceLocation MemoryLocation(const std::string& bytes)
{
    return cResourceLocation(cSharedRef<cStream>(NewMemoryStream(bytes)), std::string(), std::string(), false);
}

inline std::string StreamBytes(const cMemoryStream& stream)
{
    const std::vector<uint8_t> bytes = stream.ToVector();
    return std::string(bytes.begin(), bytes.end());
}

// A scene resource converted from XML text, as a loose file is.
inline std::unique_ptr<cSceneResource> SceneFromXml(const std::string& xml, const std::string& name)
{
    auto resource = std::make_unique<cSceneResource>(name, cResourceLocation());
    cMemoryStream stream;
    stream.Write(xml.data(), static_cast<uint32_t>(xml.size()));
    stream.Seek(0, 0);
    cXmlDocument document;
    EXPECT_TRUE(document.Load(stream)) << document.GetLoadError();
    resource->LoadFromXml(document.m_root);
    return resource;
}

// The log read back, with a resource manager to register with. The manager is never created
// again once a test in the same process has destroyed the singletons; each test normally runs in
// a process of its own.
class cResourceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetLog()->SetStderr(false);
        GetLog()->SetDebugSink([this](int, const std::string& text) { m_log.push_back(text); });
        if (cResourceManager::GetInstance() == nullptr)
            GTEST_SKIP() << "the resource manager was destroyed earlier in this process";
    }
    void TearDown() override
    {
        GetLog()->SetDebugSink(nullptr);
        GetLog()->SetStderr(true);
    }

    bool Logged(const std::string& text) const
    {
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> m_log;
};
