/*
 * Loads, stores and looks up a bitmap font that arrives either as XML or as a packed binary form.
 * Both readers fill the same glyph table and metrics and refresh the cached height of the lowest
 * code; textures are then bound by name, so that a glyph's tex_id indexes the handles in name
 * order. Load binds after ReadBinary, which touches no texture itself, while LoadFromNode binds at
 * its own end. Unload drops only the handles, and the names that remain are what a later Load
 * binds from.
 */
#include "engine/render/font_resource.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"
#include "engine/resources/resource_manager.h"

namespace {

// Bytes of one glyph table entry: the code and the 28-byte glyph.
constexpr uint32_t kGlyphEntryBytes = 32;

// strtoll over the whole int32 range, clamped; `end` past the digits read (at `text` when none).
int32_t ParseInt32(const char* text, const char** end, int base)
{
    char* stop = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &stop, base);
    if (end != nullptr)
        *end = stop;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The fallback serves only a missing attribute. One that is present without digits gives 0:
// space="abc" yields 0, while no "space" at all yields 3.
int32_t IntAttribute(const cXmlNode& node, const char* name, int32_t fallback)
{
    const cXmlNode* attribute = node.FindAttribute(name);
    return attribute != nullptr ? ParseInt32(attribute->m_value.c_str(), nullptr, 10) : fallback;
}

float FloatAttribute(const cXmlNode& node, const char* name, float fallback)
{
    const cXmlNode* attribute = node.FindAttribute(name);
    return attribute != nullptr ? std::strtof(attribute->m_value.c_str(), nullptr) : fallback;
}

// Up to four numbers as "%i %i %i %i" reads them (decimal, 0x hexadecimal, 0 octal); fields
// past the last number read keep their values.
void ParseRect(const std::string& text, cFontGlyph& glyph)
{
    int32_t* fields[4] = {&glyph.left_x, &glyph.top_y, &glyph.right_x, &glyph.bottom_y};
    const char* at = text.c_str();
    for (int32_t* field : fields) {
        const char* end = nullptr;
        const int32_t value = ParseInt32(at, &end, 0);
        // No digits were consumed, so parsing stops: "10 20 x" sets left_x and top_y and leaves
        // the other two fields alone.
        if (end == at)
            return;
        *field = value;
        at = end;
    }
}

} // namespace

cFontResource::cFontResource(const std::string& name, const cResourceLocation& location)
    : cResource(name, location)
{
}

cFontResource::~cFontResource()
{
    ReleaseTextures();
}

cResource* cFontResource::Create(const std::string& name, const cResourceLocation& location)
{
    return new cFontResource(name, location);
}

void cFontResource::RegisterType()
{
    // Gone once destroyed at exit: nothing is loaded any more.
    if (cResourceManager* manager = GetResourceManager())
        manager->RegisterType("font", &cFontResource::Create);
}

void cFontResource::Register()
{
    GetFontResourceRegistry().Add(this);
}

void cFontResource::Unregister()
{
    GetFontResourceRegistry().Remove(this);
}

bool cFontResource::Load()
{
    cMemoryStream bytes;
    if (GetLocation().Read(bytes) && !ReadBinary(bytes))
        ENGINE_LOG(LOG_ERROR, "Font \"%s\": the packed form ends early; kept the previous contents",
                   GetName().c_str());
    // Runs whether or not new contents were read, so after an Unload the kept names get their
    // textures back.
    BindTextures();
    return true;
}

bool cFontResource::Unload()
{
    ReleaseTextures();
    return true;
}

void cFontResource::ReadData(cStream& destination)
{
    // The tables are written only when the stored bytes were not handed on.
    if (!ReadStoredPackedForm(destination))
        WriteBinary(destination);
}

void cFontResource::LoadFromNode(cXmlNode& element)
{
    m_space = IntAttribute(element, "space", 3);
    m_scale = FloatAttribute(element, "scale", 1.0f);
    m_upper = StringToBool(GetXmlAttribute(&element, "upper"));
    // Starts from 0 so that the symbols below can raise it. The glyph table is deliberately not
    // cleared here, unlike the names: a description adds to it.
    m_height = 0;
    m_textureNames.clear();
    int skipped = 0;
    for (const cXmlNode* child = element.m_firstChild; child != nullptr; child = child->m_next) {
        if (child->m_name == "texture") {
            m_textureNames.push_back(GetXmlAttribute(child, "name"));
        } else if (child->m_name == "symbol") {
            const cXmlNode* code = child->FindAttribute("char");
            const cXmlNode* rect = child->FindAttribute("rect");
            if (code == nullptr || rect == nullptr) {
                ++skipped;
                continue;
            }
            // Finds or creates the entry, so a repeated code edits the same glyph. With a short
            // "rect" the numbers not given keep their earlier values.
            cFontGlyph& glyph = m_glyphs[ParseInt32(code->m_value.c_str(), nullptr, 10)];
            ParseRect(rect->m_value, glyph);
            glyph.left = FloatAttribute(*child, "left", 0.0f);
            glyph.right = FloatAttribute(*child, "right", 0.0f);
            glyph.tex_id = IntAttribute(*child, "tex_id", 0);
            m_height = std::max(m_height, GlyphPixelHeight(glyph));
        }
    }
    if (skipped != 0)
        ENGINE_LOG(LOG_WARNING, "Font \"%s\": skipped %d symbols without \"char\" or \"rect\"", GetName().c_str(),
                   skipped);
    // An explicit "height" wins over the tallest symbol of this element: symbols 14 and 18 pixels
    // high give 18, but height="20" gives 20.
    m_height = IntAttribute(element, "height", m_height);
    // Must follow the loop, as any symbol may have added a lower code or changed the lowest one.
    RefreshGlyphHeight();
    BindTextures();
}

bool cFontResource::ReadBinary(cStream& stream)
{
    std::vector<std::string> names;
    int32_t height = 0;
    uint32_t count = 0;
    if (!ReadStringVector(stream, names) || !cStream::ReadInt32(stream, height) ||
        !cStream::ReadUInt32(stream, count))
        return false;
    // Each entry is 32 bytes: a count that the rest cannot hold is damage, not a table.
    if (count > stream.BytesLeft() / kGlyphEntryBytes)
        return false;
    // Everything is read into locals and moved into the members only after the last read succeeds;
    // this is what keeps the font unchanged on a false return. The count check above also bounds
    // this reserve: with 64 bytes left, at most 2 entries pass.
    std::unordered_map<int32_t, cFontGlyph> glyphs;
    glyphs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t code = 0;
        cFontGlyph glyph;
        if (!cStream::ReadInt32(stream, code) || !cStream::ReadInt32(stream, glyph.left_x) ||
            !cStream::ReadInt32(stream, glyph.top_y) || !cStream::ReadInt32(stream, glyph.right_x) ||
            !cStream::ReadInt32(stream, glyph.bottom_y) || !cStream::ReadInt32(stream, glyph.tex_id) ||
            !cStream::ReadFloat(stream, glyph.left) || !cStream::ReadFloat(stream, glyph.right))
            return false;
        // A code stored twice keeps its last entry.
        glyphs[code] = glyph;
    }
    int32_t space = 0;
    float scale = 0.0f;
    uint8_t upper = 0;
    if (!cStream::ReadInt32(stream, space) || !cStream::ReadFloat(stream, scale) || stream.Read(&upper, 1) != 1)
        return false;
    m_textureNames = std::move(names);
    m_height = height;
    m_glyphs = std::move(glyphs);
    m_space = space;
    m_scale = scale;
    m_upper = upper != 0;
    RefreshGlyphHeight();
    return true;
}

// The order of fields must match ReadBinary: names, height, glyph table, space, scale, then one
// byte for upper.
void cFontResource::WriteBinary(cStream& stream) const
{
    WriteStringVector(stream, m_textureNames);
    cStream::WriteInt32(stream, m_height);
    WriteGlyphTable(stream, m_glyphs);
    cStream::WriteInt32(stream, m_space);
    cStream::WriteFloat(stream, m_scale);
    const uint8_t upper = m_upper ? 1 : 0;
    stream.Write(&upper, 1);
}

// The pointer leads into the table itself. Adding glyphs leaves it valid, but a successful
// ReadBinary replaces the table and ends its life.
const cFontGlyph* cFontResource::FindGlyph(int32_t code) const
{
    const auto it = m_glyphs.find(code);
    return it != m_glyphs.end() ? &it->second : nullptr;
}

int32_t cFontResource::GetGlyphHeight() const
{
    return m_glyphs.empty() ? m_height : m_lowestGlyphHeight;
}

// The map has no order, so the smallest code is found by a full scan. With code 65 at 12 pixels
// and code 32 at 10, the result is 10. Call this after each change to the table, since
// GetGlyphHeight returns the stored value without looking at the glyphs.
void cFontResource::RefreshGlyphHeight()
{
    const cFontGlyph* lowest = nullptr;
    int32_t lowestCode = 0;
    for (const auto& [code, glyph] : m_glyphs)
        if (lowest == nullptr || code < lowestCode) {
            lowest = &glyph;
            lowestCode = code;
        }
    m_lowestGlyphHeight = lowest != nullptr ? GlyphPixelHeight(*lowest) : 0;
}

cResource* cFontResource::GetTexture(int32_t id) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (id < 0 || static_cast<size_t>(id) >= m_textures.size())
        return nullptr;
    return m_textures[static_cast<size_t>(id)].Get();
}

void cFontResource::ReleaseTextures()
{
    for (cResourceHandle& texture : m_textures)
        ReleaseResourceHandle(&texture);
    m_textures.clear();
}

void cFontResource::BindTextures()
{
    ReleaseTextures();
    // One slot per name, even for a name that finds nothing, so later textures keep the index that
    // tex_id expects.
    m_textures.resize(m_textureNames.size());
    for (size_t i = 0; i < m_textureNames.size(); ++i)
        m_textures[i].AssignTexture(m_textureNames[i]);
}
