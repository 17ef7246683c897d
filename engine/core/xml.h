#pragma once
// The engine's own XML dialect: a tree of cXmlNode in which attributes are nodes too, a
// tokenising parser and a writer. Not a conforming XML processor: ">" is written and read
// as "&rt;", a line break in an attribute as "&#xD;&#xA;", a name directly followed by a
// line break keeps it, and the files the engine writes are read back by this parser.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/callback.h"

class cStream;

class cXmlNode {
public:
    explicit cXmlNode(std::string name = std::string())
        : m_name(std::move(name))
    {
    }
    // Deletes the children, then the attributes (without recursion: any depth is safe).
    virtual ~cXmlNode();
    cXmlNode(const cXmlNode&) = delete;
    cXmlNode& operator=(const cXmlNode&) = delete;

    // Nodes made by a parse come from one block store that is freed with its last node; a
    // node kept from a parsed document keeps that document's store alive.
    static void* operator new(size_t size);
    static void operator delete(void* pointer, size_t size);

    // The first attribute of that name, or null.
    cXmlNode* FindAttribute(const std::string& name) const;
    // Appends a new attribute with an empty value (duplicates allowed); the node owns it.
    cXmlNode* AddAttribute(const std::string& name);
    // Appends an element, detaching it from its former parent first; this node owns it.
    void AppendChild(cXmlNode* node);
    // Path of names split by "\": each step takes the first child of that name; an empty
    // path gives the first child. Null when a step is missing.
    cXmlNode* FindChild(const std::string& path) const;
    // Follows (creating when missing) every step but the last; the last is always created
    // anew and appended. Returns the created element, owned by its parent.
    cXmlNode* AddChild(const std::string& path);
    int CountAttributes() const;
    int CountChildren() const;
    // Deletes every child, then every attribute; name and value stay.
    void Clear();
    // Exchanges children, attributes, names, values and start lines; the two nodes' own links stay.
    void Swap(cXmlNode& other);
    // Writes the element with `indent` before its start tag (children one tab deeper).
    void Write(std::string& out, const std::string& indent) const;

    std::string m_name;
    std::string m_value;
    cXmlNode* m_parent = nullptr;
    cXmlNode* m_next = nullptr;
    cXmlNode* m_previous = nullptr;
    cXmlNode* m_firstChild = nullptr;
    cXmlNode* m_firstAttribute = nullptr;
    // The line of the element's start tag in the text it was parsed from, counted from 1, for
    // messages about the file. In memory only: 0 for nodes built in code or read from a pack,
    // and neither written nor compared.
    uint32_t m_line = 0;

private:
    friend struct cXmlStoreAccess;
    // Bytes back to the start of the parse block the node was cut from; 0 for a node made alone.
    uint32_t m_storeOffset = 0;
};

class cXmlDocument {
public:
    // Root named "default".
    cXmlDocument();
    explicit cXmlDocument(const std::string& rootName);
    // Root with an empty name, loaded from a copy of the whole stream; a parse failure
    // leaves the document empty (GetLoadError tells why).
    explicit cXmlDocument(cStream& stream);
    virtual ~cXmlDocument() = default;

    // Parses from the stream's position to its end into the root (cleared first). False on a
    // syntax error: the root then stays cleared and keeps its name. Truncated input is no
    // error: what was read is kept.
    bool Load(cStream& stream);
    // Truncates the stream and writes the declaration and the root, no final line feed.
    // True when every byte was written.
    bool Save(cStream& stream) const;
    // The document's bytes as Save writes them.
    std::string ToString() const;

    // The parser's message for the last failed Load ("" after a success). The parser writes
    // nothing to the log; callers that report damaged files use this.
    const std::string& GetLoadError() const { return m_loadError; }
    // The line the parser stopped on in the last failed Load (0 after a success).
    uint32_t GetLoadErrorLine() const { return m_loadErrorLine; }

    cXmlNode m_root;

private:
    std::string m_loadError;
    uint32_t m_loadErrorLine = 0;
};

// The parser of one document. Parse reads the bytes once, from memory.
class Xml {
public:
    // The tree built, owned by the caller; null on a syntax error (message in `error`, the
    // line the parser stopped on in `errorLine`, counted from 1).
    static std::unique_ptr<cXmlNode> Parse(cStream& stream, std::string* error = nullptr,
                                           uint32_t* errorLine = nullptr);
    static std::unique_ptr<cXmlNode> Parse(const char* data, size_t size, std::string* error = nullptr,
                                           uint32_t* errorLine = nullptr);
};

// The entity passes of the dialect.
std::string XmlEscape(const std::string& value);
void XmlDecodeAttribute(std::string& value);
void XmlDecodeText(std::string& value);

// The attribute's value, or a copy of the default when the node has no such attribute.
std::string GetXmlAttribute(const cXmlNode* node, const std::string& name, const std::string& defaultValue = std::string());
std::wstring GetXmlAttributeWide(const cXmlNode* node, const std::string& name, const std::wstring& defaultValue = std::wstring());

// Element name -> handler invoked with the element.
using XmlHandlerMap = std::map<std::string, cCallbackHandle<cXmlNode*>>;

// Invokes the handler of each node's name along the sibling list from `first`; names without
// a handler are skipped.
void DispatchXmlNodes(const XmlHandlerMap& map, cXmlNode* first);
void DispatchXmlChildren(const XmlHandlerMap& map, cXmlDocument& document);
