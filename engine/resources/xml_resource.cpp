/*
 * Keeps one XML document as a resource: it is loaded from text or from the packed binary form, and
 * written back packed. An element is packed as a header that ends in its child count, directly
 * followed by its children. Both the writer and the reader walk the tree with a vector as their
 * stack, so deep nesting costs heap memory and not call stack. Load chooses the form by whether
 * the location has a path, and records the reason for a failure in m_damage.
 */
#include "engine/resources/xml_resource.h"

#include <string>
#include <vector>

#include "engine/core/log.h"

namespace {
// The smallest packed attribute (two empty strings) and element (two empty strings, two counts).
constexpr uint32_t kMinAttributeBytes = 8;
constexpr uint32_t kMinElementBytes = 16;

// The child count goes last, so the caller must write exactly that many children right after this
// header.
void WriteHeader(cStream& stream, const cXmlNode& element)
{
    cStream::WriteString(stream, element.m_name);
    cStream::WriteString(stream, element.m_value);
    WriteUInt32Swapped(stream, static_cast<uint32_t>(element.CountAttributes()));
    for (const cXmlNode* attribute = element.m_firstAttribute; attribute != nullptr; attribute = attribute->m_next) {
        cStream::WriteString(stream, attribute->m_name);
        cStream::WriteString(stream, attribute->m_value);
    }
    WriteUInt32Swapped(stream, static_cast<uint32_t>(element.CountChildren()));
}

// Appends at a known tail: appending through the node walks its whole list each time,
// which a crafted entry with many siblings would turn quadratic.
void Link(cXmlNode* parent, cXmlNode*& first, cXmlNode*& tail, cXmlNode* node)
{
    node->m_parent = parent;
    node->m_previous = tail;
    if (tail != nullptr)
        tail->m_next = node;
    else
        first = node;
    tail = node;
}

// Finds the tail once, so new nodes go behind those already in the list. Null for an empty list,
// which Link takes as the sign to set `first`.
cXmlNode* LastOf(cXmlNode* node)
{
    while (node != nullptr && node->m_next != nullptr)
        node = node->m_next;
    return node;
}

// A name and a value, into `node`.
bool ReadNameAndValue(cStream& stream, cXmlNode& node, std::string& scratch)
{
    if (!cStream::ReadString(stream, scratch))
        return false;
    node.m_name = scratch;
    if (!cStream::ReadString(stream, scratch))
        return false;
    node.m_value = scratch;
    return true;
}

// Name, value and attributes of one element; `children` gets its child count.
bool ReadHeader(cStream& stream, cXmlNode& element, uint32_t& children)
{
    std::string scratch;
    if (!ReadNameAndValue(stream, element, scratch))
        return false;
    uint32_t attributes = 0;
    // The count is held against the bytes left before anything is allocated: with 80 bytes left at
    // most 10 attributes can follow, so a damaged count of a million fails here.
    if (!cStream::ReadUInt32(stream, attributes) || attributes > stream.BytesLeft() / kMinAttributeBytes)
        return false;
    cXmlNode* tail = LastOf(element.m_firstAttribute);
    for (uint32_t i = 0; i < attributes; ++i) {
        auto* attribute = new cXmlNode();
        // Linked before its content is read, so a node whose read fails is still reachable from
        // its element.
        Link(&element, element.m_firstAttribute, tail, attribute);
        if (!ReadNameAndValue(stream, *attribute, scratch))
            return false;
    }
    return cStream::ReadUInt32(stream, children) && children <= stream.BytesLeft() / kMinElementBytes;
}
} // namespace

void WritePackedXmlNode(cStream& stream, const cXmlNode& element)
{
    WriteHeader(stream, element);
    // The next child to write at each open level.
    std::vector<const cXmlNode*> pending{element.m_firstChild};
    while (!pending.empty()) {
        const cXmlNode* node = pending.back();
        if (node == nullptr) {
            pending.pop_back();
            continue;
        }
        // This level moves on to the next sibling before its child list is pushed, so the walk
        // resumes there afterwards. A root with children A (holding A1) and B is written as root,
        // A, A1, B. A leaf pushes null, which the next round pops.
        pending.back() = node->m_next;
        WriteHeader(stream, *node);
        pending.push_back(node->m_firstChild);
    }
}

bool ReadPackedXmlNode(cStream& stream, cXmlNode& element)
{
    // An element whose children are still being read: `tail` is its last child so far,
    // `childrenLeft` the number still to come.
    struct cLevel {
        cXmlNode* node;
        cXmlNode* tail;
        uint32_t childrenLeft;
    };
    uint32_t children = 0;
    if (!ReadHeader(stream, element, children))
        return false;
    std::vector<cLevel> levels{{&element, LastOf(element.m_firstChild), children}};
    while (!levels.empty()) {
        cLevel& level = levels.back();
        if (level.childrenLeft == 0) {
            levels.pop_back();
            continue;
        }
        // Counted down before the child is read, because `level` points into the vector and the
        // push_back below may move its storage; it must not be used after that.
        --level.childrenLeft;
        auto* child = new cXmlNode();
        Link(level.node, level.node->m_firstChild, level.tail, child);
        if (!ReadHeader(stream, *child, children))
            return false;
        if (children > 0) {
            // Only elements with children take a level, and the outermost one takes the first. At
            // the limit a leaf is still accepted, while an element with children is refused.
            if (levels.size() >= kMaxPackedXmlDepth)
                return false;
            levels.push_back({child, nullptr, children});
        }
    }
    return true;
}

cXmlResource::cXmlResource(const std::string& name, const cResourceLocation& location)
    : cResource(name, location)
{
}

bool cXmlResource::Load()
{
    m_damage.clear();
    cMemoryStream bytes;
    if (!GetLocation().Read(bytes)) {
        m_damage = "its data cannot be read";
        return false;
    }
    // A location with a path is a loose text file; one without holds the packed form.
    if (!GetLocation().GetPath().empty()) {
        // A syntax error leaves the document empty: holders find no elements and go on without.
        if (m_document.Load(bytes)) {
            WarnIfCutShort(m_document, GetLocation().GetPath());
            return true;
        }
        // Trailing line breaks are cut off so that the message stays on one line in the log and in
        // m_damage.
        std::string error = m_document.GetLoadError();
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
            error.pop_back();
        m_damage = "line " + std::to_string(m_document.GetLoadErrorLine()) + ": " + error;
        ENGINE_LOG(LOG_ERROR, "cXmlResource::Load: \"%s\" does not parse (line %u): %s",
                   GetLocation().GetPath().c_str(), m_document.GetLoadErrorLine(), error.c_str());
        return false;
    }
    // ReadPackedXmlNode appends to what is there, so without this a second load would double the
    // children and attributes.
    m_document.m_root.Clear();
    if (!ReadPackedXmlNode(bytes, m_document.m_root)) {
        m_damage = "damaged packed XML";
        ENGINE_LOG(LOG_ERROR, "cXmlResource::Load: damaged packed XML in \"%s\"", GetName().c_str());
        // The reader leaves what it had read in the tree; a half-read document is dropped here.
        m_document.m_root.Clear();
        return false;
    }
    return true;
}

bool cXmlResource::Unload()
{
    m_document.m_root.Clear();
    return true;
}

void cXmlResource::Register()
{
    GetXmlResourceRegistry().Add(this);
}

void cXmlResource::Unregister()
{
    GetXmlResourceRegistry().Remove(this);
}

// Writes the tree held in memory, whichever form it was loaded from, so a document parsed from
// text comes out in the form Load expects of a location without a path.
void cXmlResource::ReadData(cStream& destination)
{
    WritePackedXmlNode(destination, m_document.m_root);
}

cResource* cXmlResource::Create(const std::string& name, const cResourceLocation& location)
{
    return new cXmlResource(name, location);
}

cXmlResource* FindXmlResource(const std::string& name)
{
    // The cast relies on the registry holding nothing but cXmlResource objects, which is what
    // Register adds.
    return static_cast<cXmlResource*>(GetXmlResourceRegistry().Find(name));
}
