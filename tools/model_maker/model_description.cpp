/*
 * Turns the XML text of a model description into structs, and those structs into the bytes of a
 * gscene file. The reader walks the root's children and stops at the first failure, whose message
 * stays in the shared cDescription until it is copied out. The writer appends records to 23 byte
 * strings side by side and writes the directory of offsets and counts only afterwards, because
 * both come from the finished sizes. It makes no checks of its own and relies on the reader's,
 * such as the keys of a track agreeing on their channels.
 */
#include "tools/model_maker/model_description.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

#include "tools/common/description.h"

namespace {

// Reads into local arrays first and copies them to the quad only after the last check, so a
// refused quad has at most its name and texture filled in.
bool ReadQuad(cDescription& d, const pugi::xml_node& node, const tTextureKnown& known, cQuadDescription& quad)
{
    // Pivot and cell may be left out. Their starting values put the origin at the picture's top
    // left corner and show the whole picture.
    float size[2] = {0.0f, 0.0f}, pivot[2] = {0.0f, 0.0f}, cell[2] = {1.0f, 1.0f};
    if (!d.CheckNames(node, {"name", "texture", "size", "pivot", "cell"}, {}) ||
        !d.Text(node, "name", quad.name, true) || !d.Text(node, "texture", quad.texture, true) ||
        !d.Numbers(node, "size", size, 2, true) || !d.Numbers(node, "pivot", pivot, 2, false) ||
        !d.Numbers(node, "cell", cell, 2, false))
        return false;
    // Written as a negated "above 0" so that a NaN, for which comparisons are false, is refused as
    // well.
    if (!(size[0] > 0.0f && size[1] > 0.0f))
        return d.Fail(node, "\"size\" must be above 0 both ways");
    // A share of the picture: "0.25 1" shows the left quarter at full height. The negation refuses
    // NaN here too.
    if (!(cell[0] > 0.0f && cell[0] <= 1.0f && cell[1] > 0.0f && cell[1] <= 1.0f))
        return d.Fail(node, "\"cell\" must be above 0 and at most 1 both ways");
    if (!known(quad.texture))
        return d.Fail(node, "texture \"" + quad.texture + "\" is not among the pictures");
    quad.width = size[0];
    quad.height = size[1];
    quad.pivotX = pivot[0];
    quad.pivotY = pivot[1];
    quad.cellU = cell[0];
    quad.cellV = cell[1];
    return true;
}

// Reads the keys in document order. The first key decides which channels the track has, and later
// keys must give exactly the same ones.
bool ReadTrack(cDescription& d, const pugi::xml_node& node, cTrackDescription& track)
{
    if (!d.CheckNames(node, {"name"}, {"key"}) || !d.Text(node, "name", track.name, true))
        return false;
    bool first = true;
    for (const pugi::xml_node& k : node.children("key")) {
        cTrackKeyDescription key;
        float translation[3] = {}, scale[3] = {};
        if (!d.CheckNames(k, {"time", "translation", "rotation", "scale", "color"}, {}) ||
            !d.Number(k, "time", key.time, true) || !d.Numbers(k, "translation", translation, 3, false) ||
            !d.Number(k, "rotation", key.rotation, false) || !d.Numbers(k, "scale", scale, 3, false) ||
            !d.Numbers(k, "color", key.color, 4, false))
            return false;
        if (key.time < 0.0f)
            return d.Fail(k, "\"time\" is below 0");
        // Equal times pass; only a step backwards is refused.
        if (!track.keys.empty() && key.time < track.keys.back().time)
            return d.Fail(k, "keys must come in time order");
        // Presence is taken from the attributes and not from the values, since a written "0 0 0"
        // makes a channel while a missing attribute does not.
        const bool has[4] = {bool(k.attribute("translation")), bool(k.attribute("rotation")),
                             bool(k.attribute("scale")), bool(k.attribute("color"))};
        bool* channels[4] = {&track.translation, &track.rotation, &track.scale, &track.color};
        static const char* const kNames[4] = {"translation", "rotation", "scale", "color"};
        // If the first key gives translation and color and the second only translation, the second
        // fails at color. The writer needs this agreement, as it stores one value per key for each
        // channel present.
        for (int c = 0; c < 4; ++c) {
            if (first)
                *channels[c] = has[c];
            else if (*channels[c] != has[c])
                return d.Fail(k, std::string("\"") + kNames[c] + "\" is given on some keys of the track and not on others");
        }
        first = false;
        key.translation = {translation[0], translation[1], translation[2]};
        key.scale = {scale[0], scale[1], scale[2]};
        track.keys.push_back(key);
    }
    // The channel flags are set by the first key, so a track without keys would describe no motion
    // at all.
    if (track.keys.empty())
        return d.Fail(node, "has no <key>");
    return true;
}

// ---- the gscene tables ----------------------------------------------------------------------

void Put32(std::string& out, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 0x102 goes out as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutFloat(std::string& out, float f)
{
    // Copies the bit pattern instead of converting the value, so 1.0f becomes 0x3F800000.
    uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}
void Put16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// The 23 main sections as bytes, with their record counts; strings interned once.
class cSections {
public:
    // Bytes per record, by section number. Whatever is appended to a section must add up to this
    // size, or Count and the directory go wrong: a node in section 3 is 2 + 6 + 14 words, which
    // makes 88 bytes.
    static constexpr uint32_t kRecordSize[23] = {1, 4, 4, 88, 48, 56, 2, 4, 24, 8, 8, 12, 16, 20, 16, 8, 32, 8, 12, 28, 56, 76, 8};

    // Gives the index of the text in the string table, adding it on first use. "vase" and then
    // "pulse" get indices 0 and 1 with offsets 0 and 5; asking for "vase" again gives 0 and adds
    // nothing.
    uint32_t String(const std::string& text)
    {
        for (size_t i = 0; i < m_strings.size(); ++i)
            if (m_strings[i] == text)
                return static_cast<uint32_t>(i);
        // The offset has to be taken before the text is appended, while the end of section 0 is
        // still where the text will start.
        Put32(m_bytes[1], static_cast<uint32_t>(m_bytes[0].size()));
        m_bytes[0] += text;
        m_bytes[0].push_back('\0');
        m_strings.push_back(text);
        return static_cast<uint32_t>(m_strings.size() - 1);
    }
    std::string& operator[](int section) { return m_bytes[section]; }
    // Counts whole records by division, so it is the index of the next record only when no record
    // is half written.
    uint32_t Count(int section) const { return static_cast<uint32_t>(m_bytes[section].size() / kRecordSize[section]); }

private:
    std::string m_bytes[23];
    // Entry i is the text whose offset is record i of section 1; the two grow together in String.
    std::vector<std::string> m_strings;
};

} // namespace

bool ReadModelDescription(const std::string& text, const std::string& file, const tTextureKnown& known,
                          cModelDescription& model, std::string& error)
{
    // Cleared first, so nothing from an earlier call remains. After a failure the model may hold
    // the elements read so far.
    model = cModelDescription();
    cDescription d;
    auto fail = [&] {
        error = d.Error();
        return false;
    };
    if (!d.Parse(text, file, {"model"}))
        return fail();
    const pugi::xml_node root = d.Root();
    if (!d.CheckNames(root, {}, {"quad", "track"}))
        return fail();
    // Two sets, so a quad and a track may share a name while two quads may not.
    std::set<std::string> quads, tracks;
    for (const pugi::xml_node& node : root.children()) {
        // Comments and loose text between the elements are children too and are passed over.
        if (node.type() != pugi::node_element)
            continue;
        if (std::strcmp(node.name(), "quad") == 0) {
            cQuadDescription quad;
            if (!ReadQuad(d, node, known, quad))
                return fail();
            if (!quads.insert(quad.name).second) {
                d.Fail(node, "a second quad named \"" + quad.name + "\"");
                return fail();
            }
            model.quads.push_back(quad);
        } else {
            cTrackDescription track;
            if (!ReadTrack(d, node, track))
                return fail();
            if (!tracks.insert(track.name).second) {
                d.Fail(node, "a second track named \"" + track.name + "\"");
                return fail();
            }
            model.tracks.push_back(track);
        }
    }
    if (model.quads.empty() && model.tracks.empty()) {
        d.Fail(root, "holds neither a quad nor a track");
        return fail();
    }
    return true;
}

std::string WriteModelGScene(const cModelDescription& model)
{
    constexpr uint32_t kFvfPositionTexture = 0x102; // D3DFVF_XYZ | D3DFVF_TEX1
    constexpr uint32_t kClamp = 3;                  // D3DTADDRESS_CLAMP, both ways
    cSections s;
    std::string vertices;
    const uint32_t quadCount = static_cast<uint32_t>(model.quads.size());
    // A single settings record of two words serves every part, which is why the parts below all
    // name settings 0.
    if (quadCount > 0)
        Put32(s[9], kClamp), Put32(s[9], kClamp);
    for (uint32_t q = 0; q < quadCount; ++q) {
        const cQuadDescription& quad = model.quads[q];
        // Picture rows run down and world y runs up, hence the sign change. Size 96 160 with pivot
        // 48 160 gives left -48, right 48, top 160 and bottom 0.
        const float left = -quad.pivotX, right = quad.width - quad.pivotX;
        const float top = quad.pivotY, bottom = quad.pivotY - quad.height;
        // Clockwise from the bottom left as the screen camera sees them (the device culls
        // counter-clockwise triangles), as the two triangles (0 1 2) (0 2 3) take them.
        const float u = quad.cellU, v = quad.cellV;
        const float corners[4][4] = {{left, bottom, 0.0f, v},
                                     {left, top, 0.0f, 0.0f},
                                     {right, top, u, 0.0f},
                                     {right, bottom, u, v}};
        // Five floats a vertex, x y z and then u v, with z always 0.
        for (const auto& c : corners) {
            PutFloat(vertices, c[0]);
            PutFloat(vertices, c[1]);
            PutFloat(vertices, 0.0f);
            PutFloat(vertices, c[2]);
            PutFloat(vertices, c[3]);
        }
        // One entry per quad even when quads share a texture, so that entry q belongs to part q.
        // Only the string itself is stored once.
        Put32(s[2], s.String(quad.texture));
        // Part q: the six indices, stage settings 0, texture name q.
        for (uint32_t v : {0u, 2u, 0u, 1u, q, q + 1})
            Put32(s[8], v);
        std::string& node = s[3];
        Put32(node, 0); // scene back-pointer, set by the reader
        Put32(node, s.String(quad.name));
        // The quad's box, lowest corner first, flat in z.
        for (float v : {left, bottom, 0.0f, right, top, 0.0f})
            PutFloat(node, v);
        // Ranges are a first index and an end past the last: part q alone, and vertices 4q to 4q +
        // 4, so quad 2 has vertices 8 to 12.
        for (uint32_t v : {q, q + 1, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 4 * q, 4 * q + 4, 0u, 0u, 6u})
            Put32(node, v);
    }
    for (const cTrackDescription& track : model.tracks) {
        const uint32_t keys = static_cast<uint32_t>(track.keys.size());
        const uint32_t times = s.Count(7);
        for (const cTrackKeyDescription& k : track.keys)
            PutFloat(s[7], k.time);
        // Appends one channel's values for all keys and returns their range, first to end. An
        // absent channel appends nothing and gets an empty range. Translation and scale share
        // section 11, so with two keys in the first track they get 0 to 2 and 2 to 4; rotation and
        // color share section 12 likewise.
        auto range = [&](bool present, int section, auto put) {
            const uint32_t first = s.Count(section);
            if (present)
                for (const cTrackKeyDescription& k : track.keys)
                    put(k);
            return std::pair<uint32_t, uint32_t>{first, first + (present ? keys : 0)};
        };
        const auto translation = range(track.translation, 11, [&](const cTrackKeyDescription& k) {
            for (float v : {k.translation.x, k.translation.y, k.translation.z})
                PutFloat(s[11], v);
        });
        const auto rotation = range(track.rotation, 12, [&](const cTrackKeyDescription& k) {
            // A quaternion about z, which takes half the angle in radians, hence 360 and not 180.
            // 90 degrees gives about (0, 0, 0.707, 0.707).
            const double half = k.rotation * 3.14159265358979323846 / 360.0;
            for (double v : {0.0, 0.0, std::sin(half), std::cos(half)})
                PutFloat(s[12], static_cast<float>(v));
        });
        const auto scale = range(track.scale, 11, [&](const cTrackKeyDescription& k) {
            for (float v : {k.scale.x, k.scale.y, k.scale.z})
                PutFloat(s[11], v);
        });
        const auto color = range(track.color, 12, [&](const cTrackKeyDescription& k) {
            for (float v : k.color)
                PutFloat(s[12], v);
        });
        std::string& record = s[4];
        Put32(record, 0); // back-pointer, set by the reader
        Put32(record, s.String(track.name));
        for (uint32_t v : {times, times + keys, translation.first, translation.second, rotation.first, rotation.second,
                           scale.first, scale.second, color.first, color.second})
            Put32(record, v);
    }

    std::string out;
    Put32(out, 0); // leading word: not interpreted
    // Counted from the start of the section data, not of the file. With the strings "vase" and
    // "pulse", section 0 takes 11 bytes and section 1 starts at 11. Empty sections get offset 0.
    uint32_t offset = 0;
    for (int section = 0; section < 23; ++section) {
        const uint32_t count = section == 0 ? static_cast<uint32_t>(s[0].size()) : s.Count(section);
        Put32(out, count != 0 ? offset : 0);
        Put32(out, count);
        offset += static_cast<uint32_t>(s[section].size());
    }
    // Geometry tables after the main block: vertex-buffer table, index-buffer table, no elements.
    const bool geometry = quadCount > 0;
    Put32(out, 0);
    Put32(out, geometry ? 1 : 0);
    // Equals the four words of the vertex-buffer record written below, behind which the
    // index-buffer record begins.
    Put32(out, 16);
    Put32(out, geometry ? 1 : 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (int section = 0; section < 23; ++section)
        out += s[section];
    if (geometry) {
        for (uint32_t v : {kFvfPositionTexture, 0u, 0u, 4 * quadCount})
            Put32(out, v);
        Put32(out, 6);
        out += vertices;
        // These indices count from a quad's own first vertex, so six of them serve all quads.
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            Put16(out, i);
    }
    return out;
}
