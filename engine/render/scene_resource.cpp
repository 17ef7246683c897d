/*
 * Turns a scene description, either XML text or the packed layout, into a cSceneData, and writes
 * loaded data out in packed form again. XML is gathered in a cSceneBuilder, whose tables share
 * repeated strings, matrices and colours, then serialised to memory and read back, so that both
 * sources pass the same checks in ReadBinary. cPackedWriter lays out the sections for the builder
 * and for loaded data alike, and its section numbers have to agree with kElementSize and with the
 * reads. TakeData installs the result and sets the back-pointers the records need.
 */
#include "engine/render/scene_resource.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"

namespace {
constexpr int kSectionCount = 8;
// Two 32-bit words for each section, offset and count: 64 bytes in all.
constexpr uint32_t kHeaderSize = kSectionCount * 8;
// Bytes per element of each section, in layout order.
constexpr uint32_t kElementSize[kSectionCount] = {1, 4, sizeof(cSceneNode), sizeof(cMatrix),
                                                  sizeof(cSceneColor), sizeof(cSceneAnimationSpeed),
                                                  sizeof(cSceneProperty), sizeof(cSceneClip)};
// The back-pointer words of a node or clip record, written as 0.
constexpr uint32_t kBackPointerSize = 8;
// Only a starting size in bytes for the conversion stream.
constexpr uint32_t kInitialConversionCapacity = 100000;

// One header entry. The offset is in bytes from the end of the header, not from the start of the
// stream; the count is in elements, so the byte length is count times the section's kElementSize.
struct cSection {
    uint32_t offset = 0;
    uint32_t count = 0;
};

// Reverses the four bytes: 0x11223344 becomes 0x44332211. Applying it twice gives the value back.
uint32_t ByteSwap(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Writes the bytes as they lie in memory, which scene_node.h asserts to be little-endian;
// ReadBinary reads the header back the same way.
void WriteRaw32(cStream& stream, uint32_t value)
{
    stream.Write(&value, 4);
}

// A record whose first eight bytes are a back-pointer: those go out as 0.
template <typename tRecord>
void WriteRecords(cStream& stream, const std::vector<tRecord>& records)
{
    static const uint8_t zero[kBackPointerSize] = {};
    for (const tRecord& record : records) {
        // An address means nothing outside this process, and writing zeros also makes equal data
        // give equal bytes. The rest of the record follows from byte 8 on, the offset the
        // static_asserts in scene_node.h pin down.
        stream.Write(zero, kBackPointerSize);
        stream.Write(reinterpret_cast<const uint8_t*>(&record) + kBackPointerSize,
                     sizeof(tRecord) - kBackPointerSize);
    }
}

template <typename tElement>
void WritePlain(cStream& stream, const std::vector<tElement>& elements)
{
    // An empty vector may return a null data pointer, so nothing is passed to the stream then.
    if (!elements.empty())
        stream.Write(elements.data(), static_cast<uint32_t>(elements.size() * sizeof(tElement)));
}

// The packed layout at the stream's position: room for the header, then the sections, each noted
// as it begins; WriteHeader fills the header in.
class cPackedWriter {
public:
    // Remembers where the header begins, since the layout may start anywhere in the stream, and
    // reserves its 64 bytes with zeros. Offsets are not known until the sections are written, so
    // the real header comes last.
    explicit cPackedWriter(cStream& stream) : m_stream(stream), m_start(stream.GetPosition())
    {
        const uint8_t placeholder[kHeaderSize] = {};
        m_stream.Write(placeholder, kHeaderSize);
        m_base = m_stream.GetPosition();
    }

    // Section `index`, of `count` elements, starts at the stream's position.
    void Begin(int index, size_t count)
    {
        // Call this before the section's first byte is written, because the offset is simply the
        // current position. An empty section gets the same offset as the one after it, which is
        // harmless as its count is 0.
        m_sections[index].offset = m_stream.GetPosition() - m_base;
        m_sections[index].count = static_cast<uint32_t>(count);
    }

    // Sections 2 to 7, which the builder's tables and loaded data hold alike.
    template <typename tTables>
    void WriteTables(const tTables& tables)
    {
        Begin(2, tables.m_nodes.size());
        WriteRecords(m_stream, tables.m_nodes);
        Begin(3, tables.m_matrices.size());
        WritePlain(m_stream, tables.m_matrices);
        Begin(4, tables.m_colors.size());
        WritePlain(m_stream, tables.m_colors);
        Begin(5, tables.m_animationSpeeds.size());
        WritePlain(m_stream, tables.m_animationSpeeds);
        Begin(6, tables.m_properties.size());
        WritePlain(m_stream, tables.m_properties);
        Begin(7, tables.m_clips.size());
        WriteRecords(m_stream, tables.m_clips);
    }

    // Leaves the stream at the header's start.
    void WriteHeader()
    {
        // Goes back over the placeholder. The sections are not touched, as exactly the reserved 64
        // bytes are overwritten.
        m_stream.Seek(static_cast<int32_t>(m_start), 0);
        for (const cSection& section : m_sections) {
            WriteRaw32(m_stream, section.offset);
            WriteRaw32(m_stream, section.count);
        }
        // A reader can start on the header directly, as LoadFromXml does; a caller that wants to
        // append has to seek to the end first, as WriteBinary does.
        m_stream.Seek(static_cast<int32_t>(m_start), 0);
    }

private:
    cStream& m_stream;
    const uint32_t m_start;
    uint32_t m_base = 0;
    cSection m_sections[kSectionCount];
};

// 8-bit ARGB as the colour packer truncates it; values outside what a channel can hold are
// clamped first so that odd XML values convert without undefined behaviour.
uint32_t ColorKey(float a, float r, float g, float b)
{
    // Truncates instead of rounding: 1.0 gives 255 and 0.5 gives 127 from 127.5. Values beyond the
    // usual range keep only their low byte, so 2.0 becomes 510 and then 254.
    auto channel = [](float v) -> uint32_t {
        const float scaled = v * 255.0f;
        // Written as a negated comparison because every comparison with NaN is false; a plain
        // "scaled <= limit" would let NaN through to the integer conversion.
        if (!(scaled > -2147483648.0f))  // also NaN
            return 0;
        if (scaled >= 2147483647.0f)
            return 0xFFu;
        return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
    };
    return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

float LeadingFloat(const std::string& text)
{
    // Reads the number at the start and ignores what follows, so "1.5s" gives 1.5; text without a
    // number gives 0.
    return std::strtof(text.c_str(), nullptr);
}

uint32_t ParseShaderRequirement(const std::string& value)
{
    if (value == "must_be")
        return SHADER_REQUIREMENT_MUST_BE;
    if (value == "must_not_be")
        return SHADER_REQUIREMENT_MUST_NOT_BE;
    // The comparison is exact, so other spellings or another letter case count as no requirement.
    return SHADER_REQUIREMENT_NONE;
}

// Alpha first; numbers that are missing keep 1.
cSceneColor ParseColorARGB(const std::string& value)
{
    cSceneColor color;
    // sscanf stops at the first number it cannot read and leaves the remaining channels alone:
    // "0.5" gives alpha 0.5 on white, and "0.5 1 0" gives alpha 0.5, red 1, green 0 and blue still
    // 1.
    std::sscanf(value.c_str(), "%f %f %f %f", &color.a, &color.r, &color.g, &color.b);
    return color;
}

bool IsClipElement(const cXmlNode* element) { return element->m_name == "add_motion"; }
bool IsAnimationElement(const cXmlNode* element) { return element->m_name == "animation"; }
// Whatever is not a clip or an animation is an object, and its tag becomes the object's type.
// ParseObjectNode counts objects and NextObjectElement walks them by this same rule; if the two
// disagreed, records would be left blank or children would run into another node's block.
bool IsObjectElement(const cXmlNode* element) { return !IsClipElement(element) && !IsAnimationElement(element); }

void ParseClip(cSceneBuilder& builder, const cXmlNode* element, cSceneClip& clip)
{
    // Attributes that are absent leave the clip's defaults of 0 in place. The reference into
    // m_clips stays valid throughout, as only the string table grows here.
    if (const cXmlNode* loop = element->FindAttribute("loop"))
        clip.m_loop = StringToBool(loop->m_value) ? 1u : 0u;
    if (const cXmlNode* first = element->FindAttribute("first"))
        clip.m_first = LeadingFloat(first->m_value);
    if (const cXmlNode* last = element->FindAttribute("last"))
        clip.m_last = LeadingFloat(last->m_value);
    if (const cXmlNode* length = element->FindAttribute("length"))
        clip.m_length = LeadingFloat(length->m_value);
    clip.m_name = builder.AddString(GetXmlAttribute(element, "name"));
}

// The first pass over one element's children: its clips and animation speeds, then one block of
// zeroed records for its object children. Returns the first index of that block.
uint32_t ParseObjectNode(cSceneBuilder& builder, const cXmlNode* element, size_t record)
{
    // The child block begins at the current end of the node table. Clips and speeds are appended
    // for this element alone, before any descendant is parsed, which is what keeps each node's
    // entries contiguous enough to be described by a first and an end index.
    const auto firstChild = static_cast<uint32_t>(builder.m_nodes.size());
    builder.m_nodes[record].m_firstChild = firstChild;
    builder.m_nodes[record].m_firstAnimationSpeed = static_cast<uint32_t>(builder.m_animationSpeeds.size());
    builder.m_nodes[record].m_firstClip = static_cast<uint32_t>(builder.m_clips.size());
    uint32_t objects = 0;
    for (const cXmlNode* child = element->m_firstChild; child != nullptr; child = child->m_next) {
        if (IsClipElement(child)) {
            builder.m_clips.emplace_back();
            ParseClip(builder, child, builder.m_clips.back());
        } else if (IsAnimationElement(child)) {
            cSceneAnimationSpeed speed;
            speed.m_name = builder.AddString(GetXmlAttribute(child, "name"));
            const cXmlNode* value = child->FindAttribute("speed");
            speed.m_speed = value != nullptr ? LeadingFloat(value->m_value) : 1.0f;
            builder.m_animationSpeeds.push_back(speed);
        } else {
            ++objects;
        }
    }
    // Taken only now and not used after the resize below, which may move the table and leave the
    // reference dangling.
    cSceneNode& node = builder.m_nodes[record];
    node.m_endAnimationSpeed = static_cast<uint32_t>(builder.m_animationSpeeds.size());
    node.m_endClip = static_cast<uint32_t>(builder.m_clips.size());
    node.m_endChild = firstChild + objects;
    // Reserves the records of all object children side by side. They are filled later, one at a
    // time, while deeper descendants are appended behind them.
    builder.m_nodes.resize(builder.m_nodes.size() + objects);
    return firstChild;
}

// The record of one object element: its type, defaults and attributes.
void FillObjectNode(cSceneBuilder& builder, const cXmlNode* element, size_t record)
{
    // Built as a local and copied over the whole record at the end, which also resets the child,
    // clip and speed ranges to 0. This therefore has to run before ParseObjectNode for the same
    // record, or those ranges would be lost.
    cSceneNode node;
    node.m_type = builder.AddString(element->m_name);
    // AddString returns -1 only for empty text, so an element without a tag name falls back to the
    // type "object".
    if (node.m_type < 0)
        node.m_type = builder.AddString("object");
    // An object without a "name" attribute is unnamed, not named after string 0.
    node.m_name = -1;
    node.m_matrix = builder.AddMatrix(kIdentityMatrix);
    node.m_model = -1;
    node.m_motion = -1;
    node.m_shaderRequirement = SHADER_REQUIREMENT_NONE;
    // Colour 0 is the white that LoadFromXml adds before any element is read, so an object without
    // a "color" attribute is white.
    node.m_color = 0;
    node.m_visible = 1;
    node.m_enabled = 1;
    node.m_firstProperty = static_cast<uint32_t>(builder.m_properties.size());
    for (const cXmlNode* attribute = element->m_firstAttribute; attribute != nullptr; attribute = attribute->m_next) {
        const cXmlString& name = attribute->m_name;
        const cXmlString& value = attribute->m_value;
        if (name == "name") {
            node.m_name = builder.AddString(value);
        } else if (name == "shader_req") {
            node.m_shaderRequirement = ParseShaderRequirement(value);
        } else if (name == "local") {
            cMatrix local;
            ParseMatrix12(value, local);
            node.m_matrix = builder.AddMatrix(local);
        } else if (name == "model") {
            node.m_model = builder.AddString(value);
        } else if (name == "motion") {
            // Lower-cased here, unlike the model name, which is kept as written.
            node.m_motion = builder.AddString(ToLower(value));
        } else if (name == "enable") {
            node.m_enabled = StringToBool(value) ? 1 : 0;
        } else if (name == "visible") {
            node.m_visible = StringToBool(value) ? 1 : 0;
        } else if (name == "color") {
            const cSceneColor color = ParseColorARGB(value);
            node.m_color = builder.AddColor(color.r, color.g, color.b, color.a);
        } else {
            // Attributes without a meaning of their own are kept as name and value strings. An
            // empty value is stored as index -1 and reads back as "".
            cSceneProperty property;
            // The value's string comes first.
            property.m_value = builder.AddString(value);
            property.m_name = builder.AddString(name);
            builder.m_properties.push_back(property);
        }
    }
    // No other element adds properties during this call, so the range holds exactly this
    // element's.
    node.m_endProperty = static_cast<uint32_t>(builder.m_properties.size());
    builder.m_nodes[record] = node;
}

const cXmlNode* NextObjectElement(const cXmlNode* element)
{
    while (element != nullptr && !IsObjectElement(element))
        element = element->m_next;
    return element;
}
} // namespace

// Fills four rows of three numbers; numbers that are missing keep their identity value, so "2 0 0"
// doubles the first axis and leaves the rest. The matrix is filled whatever the result: false only
// tells the caller that a number is not finite or that the three axes do not span a volume.
bool ParseMatrix12(const std::string& text, cMatrix& matrix)
{
    float n[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::sscanf(text.c_str(), "%f %f %f %f %f %f %f %f %f %f %f %f", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6],
                &n[7], &n[8], &n[9], &n[10], &n[11]);
    // The text has no fourth column, so that column keeps what a default cMatrix holds.
    matrix = cMatrix();
    bool finite = true;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column) {
            const float value = n[row * 3 + column];
            finite = finite && std::isfinite(value);
            matrix.m[row * 4 + column] = value;
        }
    if (!finite)
        return false;
    // The determinant against the rows' lengths: 0 for a flat or collapsed placement, whatever
    // its scale. Drawing through one costs seconds a frame (and undoes to nothing sensible).
    const double r[3][3] = {{n[0], n[1], n[2]}, {n[3], n[4], n[5]}, {n[6], n[7], n[8]}};
    // Uses the first three rows only, since the fourth is the translation and cannot flatten
    // anything. Doubles keep the products of very large or very small floats within range.
    const double determinant = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                               r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                               r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    double lengths = 1.0;
    for (const auto& row : r)
        lengths *= std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    // Comparing with the product of the row lengths makes the test independent of scale: a uniform
    // 0.001 gives 1e-9 against 1e-9 and passes, while rows 1 0 0, 1 0 0 and 0 0 1 give 0 against 1
    // and fail. The strict comparison also rejects a row of zeros, where both sides are 0.
    return std::isfinite(lengths) && std::fabs(determinant) > 1e-6 * lengths;
}

// ---- cSceneBuilder ---------------------------------------------------------------------------

int32_t cSceneBuilder::AddString(const std::string& text)
{
    // Empty text takes no table entry; -1 resolves to "" when it is looked up.
    if (text.empty())
        return -1;
    // The new index is the table size before the push below, so map and table have to grow
    // together. Adding "arm" twice returns the same index both times.
    auto [it, added] = m_stringIndex.try_emplace(text, static_cast<int32_t>(m_strings.size()));
    if (added)
        m_strings.push_back(text);
    return it->second;
}

uint32_t cSceneBuilder::AddMatrix(const cMatrix& matrix)
{
    // The raw bytes are the key, with an explicit length because they contain zeros. Only bitwise
    // equal matrices are shared: 0.0 and -0.0 make two entries.
    std::string key(reinterpret_cast<const char*>(matrix.m), sizeof(matrix.m));
    auto [it, added] = m_matrixIndex.try_emplace(std::move(key), static_cast<uint32_t>(m_matrices.size()));
    if (added)
        m_matrices.push_back(matrix);
    return it->second;
}

uint32_t cSceneBuilder::AddColor(float r, float g, float b, float a)
{
    // Colours are shared when they agree after truncation to 8 bits a channel, and the first one's
    // floats are kept: 0.501 truncates to 127 just as 0.5 does, so it comes back as 0.5 if that
    // was added earlier and the other channels agree.
    auto [it, added] = m_colorIndex.try_emplace(ColorKey(a, r, g, b), static_cast<uint32_t>(m_colors.size()));
    if (added)
        m_colors.push_back({r, g, b, a});
    return it->second;
}

void cSceneBuilder::Serialise(cStream& stream) const
{
    cPackedWriter writer(stream);

    // Each string takes its length plus one byte for the terminator, and the same sum has to be
    // used for the pool size, the bytes written and the offsets below.
    size_t poolBytes = 0;
    for (const std::string& text : m_strings)
        poolBytes += text.size() + 1;
    writer.Begin(0, poolBytes);
    for (const std::string& text : m_strings)
        stream.Write(text.c_str(), static_cast<uint32_t>(text.size() + 1));

    writer.Begin(1, m_strings.size());
    uint32_t offset = 0;
    for (const std::string& text : m_strings) {
        // Offsets are running sums: "abc" and "de" start at 0 and 4 in a pool of 7 bytes. Only
        // this table goes through WriteUInt32Swapped; header and records are written as they lie
        // in memory, which is why ReadBinary needs its flag for the offsets alone.
        WriteUInt32Swapped(stream, offset);
        offset += static_cast<uint32_t>(text.size() + 1);
    }

    writer.WriteTables(*this);
    writer.WriteHeader();
}

// ---- cSceneResource --------------------------------------------------------------------------

cSceneResource::cSceneResource(const std::string& name, const cResourceLocation& location)
    : cResource(name, location)
{
}

cSceneResource::~cSceneResource() = default;

cResource* cSceneResource::Create(const std::string& name, const cResourceLocation& location)
{
    return new cSceneResource(name, location);
}

// Takes ownership and replaces the earlier data, so node pointers obtained before become invalid.
// Null is accepted and leaves the resource without data. The back-pointers can be set here because
// the heap object no longer changes its address.
void cSceneResource::TakeData(std::unique_ptr<cSceneData> data)
{
    m_data = std::move(data);
    if (m_data)
        m_data->SetBackPointers();
}

// A location with a path is read as XML, one without as the packed layout. If the bytes cannot be
// read at all, data loaded earlier stays as it is.
bool cSceneResource::Load()
{
    cMemoryStream bytes;
    if (!GetLocation().Read(bytes))
        return false;
    if (!GetLocation().GetPath().empty()) {
        cXmlDocument document;
        if (!document.Load(bytes)) {
            std::string error = document.GetLoadError();
            while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
                error.pop_back();
            ENGINE_LOG(LOG_ERROR, "cSceneResource::Load: \"%s\" is not a valid model: %s", GetName().c_str(),
                       error.c_str());
        }
        WarnIfCutShort(document, GetLocation().GetPath());
        LoadFromXml(document.m_root);
        return m_data != nullptr;
    }
    TakeData(ReadBinary(bytes, false));
    return m_data != nullptr;
}

bool cSceneResource::Unload()
{
    // Data that came from neither a source nor a path could not be loaded again, so it is kept;
    // the result is true either way.
    if (GetLocation().GetSource() || !GetLocation().GetPath().empty())
        m_data.reset();
    return true;
}

void cSceneResource::Register()
{
    GetSceneResourceRegistry().Add(this);
}

void cSceneResource::Unregister()
{
    GetSceneResourceRegistry().Remove(this);
}

// Loaded data is given out in the packed layout, even when it came from XML; without data the base
// class supplies the content.
void cSceneResource::ReadData(cStream& destination)
{
    if (m_data)
        WriteBinary(destination);
    else
        cResource::ReadData(destination);
}

void cSceneResource::LoadFromXml(cXmlNode& element)
{
    cSceneBuilder builder;
    cSceneNode root;
    // The root stands for the resource and not for an XML element: it takes the resource's name,
    // and the document element's own attributes are not read. It has to be record 0, as
    // GetRootNode expects.
    root.m_name = builder.AddString(GetName());
    root.m_type = builder.AddString("object");
    root.m_model = -1;
    root.m_motion = -1;
    root.m_matrix = builder.AddMatrix(kIdentityMatrix);
    // Has to be the first colour added, because FillObjectNode uses index 0 as its default.
    root.m_color = builder.AddColor(1.0f, 1.0f, 1.0f, 1.0f);
    root.m_visible = 1;
    root.m_enabled = 1;
    builder.m_nodes.push_back(root);

    // Depth first without recursion, so that any nesting is safe: each open element keeps its
    // next object child and the record that child fills.
    struct cFrame {
        const cXmlNode* next;
        size_t record;
    };
    std::vector<cFrame> frames;
    // For a root with children A and B, where A has a child C, the root is record 0 and reserves 1
    // and 2. Parsing A then reserves 3 for C, and B is filled at 2 once A's branch is done.
    frames.push_back({NextObjectElement(element.m_firstChild), ParseObjectNode(builder, &element, 0)});
    while (!frames.empty()) {
        cFrame& frame = frames.back();
        const cXmlNode* child = frame.next;
        if (child == nullptr) {
            frames.pop_back();
            continue;
        }
        // Both members are advanced before the push below, which may reallocate the stack and
        // invalidate the reference.
        const size_t record = frame.record++;
        frame.next = NextObjectElement(child->m_next);
        FillObjectNode(builder, child, record);
        const uint32_t firstChild = ParseObjectNode(builder, child, record);
        frames.push_back({NextObjectElement(child->m_firstChild), firstChild});
    }

    cMemoryStream stream;
    stream.SetCapacity(kInitialConversionCapacity);
    builder.Serialise(stream);
    // Serialise leaves the stream on the header, so it can be read straight away. The flag tells
    // the check whether the offsets were written swapped.
    TakeData(ReadBinary(stream, IsByteSwap()));
}

void cSceneResource::WriteBinary(cStream& stream) const
{
    if (!m_data)
        return;
    cPackedWriter writer(stream);
    const cSceneData& data = *m_data;
    writer.Begin(0, data.m_strings.size());
    WritePlain(stream, data.m_strings);
    writer.Begin(1, data.m_stringOffsets.size());
    WritePlain(stream, data.m_stringOffsets);
    writer.WriteTables(data);
    writer.WriteHeader();
    // Moves past what was written, as WriteHeader goes back to the header.
    stream.Seek(0, 2);
}

std::unique_ptr<cSceneData> cSceneResource::ReadBinary(cStream& stream) const
{
    return ReadBinary(stream, false);
}

// Returns null after logging the reason on the first problem found, so a caller gets complete data
// or none. Back-pointers are still null in the result; TakeData sets them.
std::unique_ptr<cSceneData> cSceneResource::ReadBinary(cStream& stream, bool offsetsSwapped) const
{
    const char* name = GetName().c_str();
    uint32_t header[kSectionCount * 2] = {};
    if (stream.Read(header, kHeaderSize) != kHeaderSize) {
        ENGINE_LOG(LOG_ERROR, "cSceneResource::ReadBinary: \"%s\": the header is cut short", name);
        return nullptr;
    }
    const uint32_t base = stream.GetPosition();
    const uint32_t size = stream.GetSize();
    const uint64_t available = size > base ? size - base : 0;
    cSection sections[kSectionCount];
    for (int i = 0; i < kSectionCount; ++i) {
        sections[i] = {header[2 * i], header[2 * i + 1]};
        // Computed in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 with 0x20
        // one-byte elements would end at 0x10 and appear to fit.
        const uint64_t end = uint64_t{sections[i].offset} + uint64_t{sections[i].count} * kElementSize[i];
        if (sections[i].count != 0 && end > available) {
            ENGINE_LOG(LOG_ERROR,
                       "cSceneResource::ReadBinary: \"%s\": section %d (offset %u, count %u) lies past the %u "
                       "bytes of data",
                       name, i, sections[i].offset, sections[i].count, static_cast<uint32_t>(available));
            return nullptr;
        }
    }

    auto data = std::make_unique<cSceneData>();
    std::vector<uint8_t> records;
    // Reads section i into `target`; the size was checked above.
    auto read = [&](int i, void* target) {
        // Cannot overflow, as a section with elements was found to end within a 32-bit size.
        const uint32_t bytes = sections[i].count * kElementSize[i];
        return stream.Seek(static_cast<int32_t>(base + sections[i].offset), 0) == base + sections[i].offset &&
               stream.Read(target, bytes) == bytes;
    };
    // Node and clip records: everything but the back-pointer words.
    auto readRecords = [&](int i, auto& out) {
        out.resize(sections[i].count);
        records.resize(size_t{sections[i].count} * kElementSize[i]);
        if (!read(i, records.data()))
            return false;
        using tRecord = typename std::remove_reference_t<decltype(out)>::value_type;
        // Copies from byte 8 on, so whatever the data holds in the back-pointer words never
        // becomes a pointer.
        for (size_t k = 0; k < out.size(); ++k)
            std::memcpy(reinterpret_cast<uint8_t*>(&out[k]) + kBackPointerSize,
                        records.data() + k * sizeof(tRecord) + kBackPointerSize, sizeof(tRecord) - kBackPointerSize);
        return true;
    };
    auto readPlain = [&](int i, auto& out) {
        out.resize(sections[i].count);
        return out.empty() || read(i, out.data());
    };

    bool ok = readPlain(0, data->m_strings) && readPlain(1, data->m_stringOffsets) &&
              readRecords(2, data->m_nodes) && readPlain(3, data->m_matrices);
    if (ok) {
        data->m_colors.assign(sections[4].count, cSceneColor{});
        ok = data->m_colors.empty() || read(4, data->m_colors.data());
    }
    ok = ok && readPlain(5, data->m_animationSpeeds) && readPlain(6, data->m_properties) &&
         readRecords(7, data->m_clips);
    if (!ok) {
        ENGINE_LOG(LOG_ERROR, "cSceneResource::ReadBinary: \"%s\": the data could not be read", name);
        return nullptr;
    }

    // Every string must end inside the pool: no offset may lie past the pool's last zero byte.
    const std::vector<char>& pool = data->m_strings;
    // The pool size stands for "no zero byte found". In a pool of 'a', 'b', 0, 'c' the last zero
    // is at 2, so offset 2 is a valid empty string and offset 3 is refused.
    size_t lastZero = pool.size();
    for (size_t i = pool.size(); i-- > 0;)
        if (pool[i] == 0) {
            lastZero = i;
            break;
        }
    for (size_t i = 0; i < data->m_stringOffsets.size(); ++i) {
        // Swapped back for the check only; the table keeps the offsets as they were read.
        const uint32_t offset = offsetsSwapped ? ByteSwap(data->m_stringOffsets[i]) : data->m_stringOffsets[i];
        if (lastZero == pool.size() || offset > lastZero) {
            ENGINE_LOG(LOG_ERROR,
                       "cSceneResource::ReadBinary: \"%s\": string %zu (offset %u) lies outside the %zu-byte pool "
                       "or has no terminator",
                       name, i, offset, pool.size());
            return nullptr;
        }
    }

    const size_t nodes = data->m_nodes.size();
    auto range = [](uint32_t first, uint32_t end, size_t count) { return first <= end && end <= count; };
    // A node listed under two parents would make the tree a graph whose walk can take
    // exponentially long; this stops at the first overlap, so it costs one pass over the table.
    std::vector<bool> listed(nodes, false);
    // These checks let cSceneNode index its tables without testing. String indices are left out
    // because GetString checks them on each call. Requiring children to lie after their parent
    // rules out cycles and keeps the root from being anyone's child; an empty range may start
    // anywhere up to the table's end.
    for (size_t i = 0; i < nodes; ++i) {
        const cSceneNode& node = data->m_nodes[i];
        const char* fault = nullptr;
        if (!range(node.m_firstChild, node.m_endChild, nodes))
            fault = "its children lie past the node table";
        else if (node.m_firstChild != node.m_endChild && node.m_firstChild <= i)
            fault = "its children do not come after it";
        else if (!range(node.m_firstAnimationSpeed, node.m_endAnimationSpeed, data->m_animationSpeeds.size()))
            fault = "its animation speeds lie past their table";
        else if (!range(node.m_firstProperty, node.m_endProperty, data->m_properties.size()))
            fault = "its properties lie past their table";
        else if (!range(node.m_firstClip, node.m_endClip, data->m_clips.size()))
            fault = "its clips lie past their table";
        else if (node.m_matrix >= data->m_matrices.size())
            fault = "its matrix lies past the matrix table";
        else if (node.m_color >= data->m_colors.size())
            fault = "its colour lies past the colour table";
        // Runs only when no fault was found above, so every child index is already known to lie
        // within the table and within "listed".
        for (uint32_t child = node.m_firstChild; fault == nullptr && child < node.m_endChild; ++child) {
            if (listed[child])
                fault = "its children are listed under another node too";
            listed[child] = true;
        }
        if (fault != nullptr) {
            ENGINE_LOG(LOG_ERROR, "cSceneResource::ReadBinary: \"%s\": node %zu: %s", name, i, fault);
            return nullptr;
        }
    }
    return data;
}

// Without a start node the path begins with the root's name; with one it is relative to that node.
// For "root/arm/hand" the root's name is taken off first, then "arm" and "hand" are looked up in
// turn. If the first "arm" has no "hand", the result is null even when a second "arm" has one.
const cSceneNode* cSceneResource::FindNode(const std::string& path, const cSceneNode* start) const
{
    if (!m_data)
        return nullptr;
    // Splits `rest` at its first "/" into head and rest.
    auto split = [](std::string& rest) {
        // Without a slash, find returns npos and substr takes the whole text as the head, leaving
        // the rest empty, which ends the walk below.
        const size_t slash = rest.find('/');
        std::string head = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        return head;
    };
    std::string rest = path;
    const cSceneNode* node = start;
    if (node == nullptr) {
        node = m_data->GetRootNode();
        if (node == nullptr || split(rest) != node->GetName())
            return nullptr;
    }
    // One step per component: the first child of that name, never a later one of the same name.
    for (;;) {
        const std::string head = split(rest);
        const cSceneNode* found = nullptr;
        for (uint32_t i = 0; i < node->GetChildCount() && found == nullptr; ++i)
            if (head == node->GetChild(i).GetName())
                found = &node->GetChild(i);
        // Nothing left to look up makes this the result, so a trailing slash changes nothing:
        // "arm/" finds the same node as "arm".
        if (found == nullptr || rest.empty())
            return found;
        node = found;
    }
}
