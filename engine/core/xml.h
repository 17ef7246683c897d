#pragma once
// The engine's own XML dialect: a tree of cXmlNode in which attributes are nodes too, a
// tokenising parser and a writer. Not a conforming XML processor: ">" is written and read
// as "&rt;", a line break in an attribute as "&#xD;&#xA;", a name directly followed by a
// line break keeps it, and the files the engine writes are read back by this parser.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/callback.h"

class cStream;

// A node's name or value: bytes followed by a 0 byte. A parsed node's strings point into the
// copy of the text its parse keeps (decoded there in place); a string set in code owns its
// bytes. Reads like a const std::string; converts to std::string_view and std::string.
class cXmlString {
public:
    cXmlString() noexcept = default;
    explicit cXmlString(std::string_view text)
    {
        if (!text.empty())
            Assign(text);
    }
    cXmlString(const cXmlString& other) { Assign(other.View()); }
    ~cXmlString() { Free(); }
    cXmlString& operator=(const cXmlString& other)
    {
        if (this != &other)
            Assign(other.View());
        return *this;
    }
    cXmlString& operator=(std::string_view text)
    {
        Assign(text);
        return *this;
    }
    cXmlString& assign(std::string_view text)
    {
        Assign(text);
        return *this;
    }
    cXmlString& assign(const char* data, size_t size)
    {
        Assign(std::string_view(data, size));
        return *this;
    }
    void clear() { Assign(std::string_view()); }

    const char* c_str() const noexcept { return m_data; }
    const char* data() const noexcept { return m_data; }
    size_t size() const noexcept { return m_size; }
    size_t length() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const char* begin() const noexcept { return m_data; }
    const char* end() const noexcept { return m_data + m_size; }
    char operator[](size_t index) const noexcept { return m_data[index]; }
    char front() const noexcept { return m_data[0]; }
    char back() const noexcept { return m_data[m_size - 1]; }
    std::string_view View() const noexcept { return std::string_view(m_data, m_size); }
    std::string str() const { return std::string(m_data, m_size); }
    operator std::string_view() const noexcept { return View(); }
    operator std::string() const { return str(); }

    size_t find(std::string_view what, size_t from = 0) const noexcept { return View().find(what, from); }
    size_t find(char what, size_t from = 0) const noexcept { return View().find(what, from); }
    size_t rfind(char what, size_t from = std::string_view::npos) const noexcept { return View().rfind(what, from); }
    std::string substr(size_t from, size_t count = std::string_view::npos) const
    {
        return std::string(View().substr(from, count));
    }
    int compare(std::string_view other) const noexcept { return View().compare(other); }
    int compare(size_t from, size_t count, std::string_view other) const
    {
        return View().compare(from, count, other);
    }

    friend bool operator==(const cXmlString& a, const cXmlString& b) noexcept { return a.View() == b.View(); }
    friend bool operator==(const cXmlString& a, std::string_view b) noexcept { return a.View() == b; }
    friend bool operator==(const cXmlString& a, const char* b) noexcept { return a.View() == std::string_view(b); }
    friend bool operator==(const cXmlString& a, const std::string& b) noexcept { return a.View() == b; }
    friend auto operator<=>(const cXmlString& a, std::string_view b) noexcept { return a.View() <=> b; }
    friend std::string operator+(const cXmlString& a, const cXmlString& b) { return a.str() += b.View(); }
    friend std::string operator+(const cXmlString& a, std::string_view b) { return a.str() += b; }
    friend std::string operator+(const cXmlString& a, const char* b) { return a.str() += b; }
    friend std::string operator+(const cXmlString& a, char b) { return a.str() += b; }
    friend std::string operator+(std::string_view a, const cXmlString& b) { return std::string(a) += b.View(); }
    friend std::string operator+(const char* a, const cXmlString& b) { return std::string(a) += b.View(); }
    friend std::string operator+(std::string&& a, const cXmlString& b) { return std::move(a += b.View()); }
    friend std::string operator+(const std::string& a, const cXmlString& b) { return std::string(a) += b.View(); }
    friend std::string operator+(const cXmlString& a, const std::string& b) { return a.str() += b; }
    friend std::string operator+(char a, const cXmlString& b) { return std::string(1, a) += b.View(); }
    friend std::ostream& operator<<(std::ostream& out, const cXmlString& text);

private:
    friend class cXmlNode;
    friend struct cXmlStoreAccess;
    static constexpr uint32_t kOwned = 1;

    void Assign(std::string_view text);
    void Free() noexcept
    {
        if ((m_bits & kOwned) != 0)
            delete[] m_data;
    }
    // Exchanges the bytes; each string stays where it is.
    void SwapBytes(cXmlString& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        const uint32_t owned = m_bits & kOwned;
        m_bits = (m_bits & ~kOwned) | (other.m_bits & kOwned);
        other.m_bits = (other.m_bits & ~kOwned) | owned;
    }
    // Turns borrowed bytes into owned ones, for a string about to leave its parse.
    void Own()
    {
        if ((m_bits & kOwned) == 0 && m_size != 0)
            Assign(View());
    }

    const char* m_data = "";
    uint32_t m_size = 0;
    // Bit 0: the bytes are owned. The rest: twice the distance back to the start of the parse
    // block the string's node sits in (0 for a node made alone), so that a change reaches the store.
    uint32_t m_bits = 0;
};

class cXmlNode {
public:
    explicit cXmlNode(std::string_view name = std::string_view())
        : m_name(name)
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
    cXmlNode* FindAttribute(std::string_view name) const;
    // Appends a new attribute with an empty value (duplicates allowed); the node owns it.
    cXmlNode* AddAttribute(std::string_view name);
    // Appends an element, detaching it from its former parent first; this node owns it.
    void AppendChild(cXmlNode* node);
    // Path of names split by "\": each step takes the first child of that name; an empty
    // path gives the first child. Null when a step is missing.
    cXmlNode* FindChild(std::string_view path) const;
    // Follows (creating when missing) every step but the last; the last is always created
    // anew and appended. Returns the created element, owned by its parent.
    cXmlNode* AddChild(std::string_view path);
    int CountAttributes() const;
    int CountChildren() const;
    // Deletes every child, then every attribute; name and value stay.
    void Clear();
    // Exchanges children, attributes, names, values and start lines; the two nodes' own links stay.
    void Swap(cXmlNode& other);
    // Writes the element with `indent` before its start tag (children one tab deeper).
    void Write(std::string& out, const std::string& indent) const;

    cXmlString m_name;
    cXmlString m_value;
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

// Where a parse's data ended with elements still open (a file cut short, which the parser takes
// without an error): how many, and the innermost one's name and start line. Data without any
// element reads as an empty document, also without an error: `m_noElement` then says where it
// ended (`m_line` the line of the declaration, comment or tag it ended in).
struct cXmlOpenEnd {
    enum eNoElement { kHasElement, kEmpty, kInDeclaration, kInComment, kInFirstTag, kAfterProlog };
    uint32_t m_count = 0;
    std::string m_innermost;
    uint32_t m_line = 0;
    eNoElement m_noElement = kHasElement;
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
    // The elements the last Load's data left open at its end (none after a failed Load or a
    // document whose every element was closed), or where data without any element ended.
    const cXmlOpenEnd& GetOpenAtEnd() const { return m_openAtEnd; }

    cXmlNode m_root;

private:
    std::string m_loadError;
    uint32_t m_loadErrorLine = 0;
    cXmlOpenEnd m_openAtEnd;
};

// One warning naming the file when the document's last Load ended with elements still open, or
// found no element at all (empty data, or data that ends in or after the XML declaration or a
// comment): the tree read so far is kept, as the parser keeps it, but the file was likely cut
// short. With
// `keepUntilLogOpens` (start-up code that reads files before the log opens) the line also
// reaches the log file once it opens. True when it warned.
bool WarnIfCutShort(const cXmlDocument& document, const std::string& file, bool keepUntilLogOpens = false);

// The parser of one document. Parse reads the bytes once, from memory.
class Xml {
public:
    // The tree built, owned by the caller; null on a syntax error (message in `error`, the
    // line the parser stopped on in `errorLine`, counted from 1). After a success `openAtEnd`
    // tells which elements the data left open.
    static std::unique_ptr<cXmlNode> Parse(cStream& stream, std::string* error = nullptr,
                                           uint32_t* errorLine = nullptr, cXmlOpenEnd* openAtEnd = nullptr);
    static std::unique_ptr<cXmlNode> Parse(const char* data, size_t size, std::string* error = nullptr,
                                           uint32_t* errorLine = nullptr, cXmlOpenEnd* openAtEnd = nullptr);
};

// The entity passes of the dialect.
std::string XmlEscape(const std::string& value);
void XmlDecodeAttribute(std::string& value);
void XmlDecodeText(std::string& value);

// The attribute's value, or a copy of the default when the node has no such attribute.
std::string GetXmlAttribute(const cXmlNode* node, std::string_view name,
                            std::string_view defaultValue = std::string_view());
std::wstring GetXmlAttributeWide(const cXmlNode* node, std::string_view name,
                                 const std::wstring& defaultValue = std::wstring());

// Element name -> handler invoked with the element.
using XmlHandlerMap = std::map<std::string, cCallbackHandle<cXmlNode*>>;

// Invokes the handler of each node's name along the sibling list from `first`; names without
// a handler are skipped.
void DispatchXmlNodes(const XmlHandlerMap& map, cXmlNode* first);
void DispatchXmlChildren(const XmlHandlerMap& map, cXmlDocument& document);
