#include "engine/core/xml.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/text_convert.h"

namespace {

// ---- character classes ------------------------------------------------------------------------

enum : uint8_t { kWhitespace = 1, kDelimiter = 2 };

struct cCharTable {
    uint8_t m_class[256] = {};
    constexpr cCharTable()
    {
        for (unsigned char c : {'\0', '\t', '\n', '\r', ' '})
            m_class[c] |= kWhitespace;
        for (unsigned char c : {'\t', ' ', '"', '/', '<', '=', '>'})
            m_class[c] |= kDelimiter;
    }
};
constexpr cCharTable kChars;

inline bool IsWhitespace(unsigned char c) { return (kChars.m_class[c] & kWhitespace) != 0; }
inline bool IsDelimiter(unsigned char c) { return (kChars.m_class[c] & kDelimiter) != 0; }

// Replaces every occurrence of `pattern`, resuming after each inserted replacement.
void ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement)
{
    size_t at = text.find(pattern);
    if (at == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    while (at != std::string::npos) {
        out.append(text, from, at - from);
        out.append(replacement);
        from = at + pattern.size();
        at = text.find(pattern, from);
    }
    out.append(text, from, std::string::npos);
    text.swap(out);
}

// The bytes of a value up to its first 0 byte, as the writer's "%s" takes them.
std::string_view UpToZero(const std::string& text)
{
    return std::string_view(text.c_str());
}

void AppendEscaped(std::string& out, std::string_view value)
{
    size_t plain = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char* entity = nullptr;
        switch (value[i]) {
        case '&': entity = "&amp;"; break;
        case '\n': entity = "&#xD;&#xA;"; break;
        case '\r': entity = ""; break;
        case '"': entity = "&quot;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&rt;"; break;
        default: continue;
        }
        out.append(value.data() + plain, i - plain);
        out.append(entity);
        plain = i + 1;
    }
    out.append(value.data() + plain, value.size() - plain);
}

// Detaches `node` from whichever list of its parent it sits in.
void Detach(cXmlNode* node)
{
    cXmlNode* parent = node->m_parent;
    if (node->m_previous != nullptr)
        node->m_previous->m_next = node->m_next;
    else if (parent != nullptr && parent->m_firstChild == node)
        parent->m_firstChild = node->m_next;
    else if (parent != nullptr && parent->m_firstAttribute == node)
        parent->m_firstAttribute = node->m_next;
    if (node->m_next != nullptr)
        node->m_next->m_previous = node->m_previous;
    node->m_parent = nullptr;
    node->m_next = nullptr;
    node->m_previous = nullptr;
}

void AppendToList(cXmlNode* owner, cXmlNode*& head, cXmlNode* node)
{
    node->m_parent = owner;
    node->m_next = nullptr;
    if (head == nullptr) {
        node->m_previous = nullptr;
        head = node;
        return;
    }
    cXmlNode* last = head;
    while (last->m_next != nullptr)
        last = last->m_next;
    last->m_next = node;
    node->m_previous = last;
}

// ---- node store -------------------------------------------------------------------------------

// The blocks the nodes of one parse are cut from; freed when its last node is deleted (on any
// thread). While the parse runs it holds a large count of its own, and its allocations are
// counted without atomics and added when it ends.
class cXmlArena {
public:
    static constexpr size_t kBlockSize = 64 * 1024;
    static constexpr int64_t kParseHold = int64_t(1) << 48;

    cXmlArena() { m_live.store(kParseHold, std::memory_order_relaxed); }

    void* Allocate(size_t size)
    {
        if (static_cast<size_t>(m_end - m_next) < size) {
            m_next = static_cast<char*>(::operator new(kBlockSize));
            m_end = m_next + kBlockSize;
            m_blocks.push_back(m_next);
        }
        void* memory = m_next;
        m_next += size;
        ++m_made;
        return memory;
    }
    // The parse is over: its nodes count from now on, and the store goes with the last of them.
    void EndParse() { Add(m_made - kParseHold); }
    void Release() { Add(-1); }
    ~cXmlArena()
    {
        for (void* block : m_blocks)
            ::operator delete(block);
    }

private:
    void Add(int64_t delta)
    {
        if (m_live.fetch_add(delta, std::memory_order_acq_rel) + delta == 0)
            delete this;
    }

    std::atomic<int64_t> m_live{0};
    int64_t m_made = 0;
    std::vector<void*> m_blocks;
    char* m_next = nullptr;
    char* m_end = nullptr;
};

thread_local cXmlArena* t_arena = nullptr;

struct alignas(alignof(std::max_align_t)) cNodeHeader {
    cXmlArena* m_arena;
};

constexpr size_t RoundUp(size_t size)
{
    return (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

// ---- the parser -------------------------------------------------------------------------------

// The tokeniser reads a byte buffer. The current character is the byte at m_current, or a
// pending 0 (nothing read yet, or a quoted value just ended) while m_current is kNone. A read
// at the end of the data leaves the current character as it is.
class cXmlParser {
public:
    cXmlParser(const char* data, size_t size)
        : m_data(reinterpret_cast<const unsigned char*>(data))
        , m_size(size)
    {
    }

    std::unique_ptr<cXmlNode> Parse(std::string* error);

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    unsigned char Current() const { return m_current == kNone ? 0 : m_data[m_current]; }
    bool AtEnd() const { return m_next == m_size; }
    bool Read()
    {
        if (m_next >= m_size)
            return false;
        m_current = m_next++;
        return true;
    }
    void SkipWhitespace()
    {
        while (IsWhitespace(Current()))
            if (!Read())
                return;
    }
    bool NextToken();
    // False when the data ends before the closing quote (the value is then not taken).
    bool ReadQuoted(std::string& value);
    void ReadText(std::string& text);
    // Drops tokens up to and including ">"; false when the data ends first.
    bool SkipPastClose();
    // Finds the "--" of a comment from the token's bytes after "!--" on; false at the end.
    bool SkipCommentOpening();

    void Fail(std::string* error, const char* format, const std::string& argument);

    const unsigned char* m_data;
    size_t m_size;
    size_t m_next = 0;
    size_t m_current = kNone;
    std::string_view m_token;
};

bool cXmlParser::NextToken()
{
    m_token = std::string_view();
    SkipWhitespace();
    if (m_current == kNone || (AtEnd() && IsWhitespace(Current())))
        return false; // only blanks were left
    const size_t start = m_current;
    m_token = std::string_view(reinterpret_cast<const char*>(m_data + start), 1);
    if (IsDelimiter(m_data[start])) {
        Read();
        return m_next < m_size;
    }
    if (!Read())
        return false;
    // The token runs on while the byte read is no delimiter and the data goes on after it.
    size_t at = m_current;
    const size_t last = m_size - 1;
    while (at < last && !IsDelimiter(m_data[at]))
        ++at;
    m_current = at;
    m_next = at + 1;
    m_token = std::string_view(reinterpret_cast<const char*>(m_data + start), at - start);
    return m_next < m_size;
}

bool cXmlParser::ReadQuoted(std::string& value)
{
    SkipWhitespace();
    while (Current() != '"')
        if (!Read())
            return false;
    if (!Read())
        return false;
    const void* quote = std::memchr(m_data + m_current, '"', m_size - m_current);
    if (quote == nullptr)
        return false;
    const size_t end = static_cast<size_t>(static_cast<const unsigned char*>(quote) - m_data);
    value.assign(reinterpret_cast<const char*>(m_data + m_current), end - m_current);
    m_next = end + 1;
    m_current = kNone;
    return true;
}

void cXmlParser::ReadText(std::string& text)
{
    SkipWhitespace();
    text.clear();
    if (m_current == kNone)
        return;
    const size_t start = m_current;
    const void* open = std::memchr(m_data + start, '<', m_size - start);
    size_t end = m_size;
    if (open != nullptr) {
        end = static_cast<size_t>(static_cast<const unsigned char*>(open) - m_data);
        m_current = end;
        m_next = end + 1;
    } else {
        m_current = m_size - 1;
        m_next = m_size;
    }
    size_t begin = start;
    while (begin < end && m_data[begin] <= 32)
        ++begin;
    while (end > begin && m_data[end - 1] <= 32)
        --end;
    text.assign(reinterpret_cast<const char*>(m_data + begin), end - begin);
}

bool cXmlParser::SkipPastClose()
{
    for (;;) {
        if (!NextToken())
            return false;
        if (m_token == ">")
            return true;
    }
}

bool cXmlParser::SkipCommentOpening()
{
    const std::string_view rest = m_token.substr(3);
    if (rest.find("--") != std::string_view::npos)
        return true;
    bool dash = !rest.empty() && rest.back() == '-';
    for (;;) {
        const bool isDash = Current() == '-';
        if (isDash && dash)
            return true;
        dash = isDash;
        if (!Read())
            return false;
    }
}

void cXmlParser::Fail(std::string* error, const char* format, const std::string& argument)
{
    if (error == nullptr)
        return;
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, argument.c_str());
    *error = buffer;
}

std::unique_ptr<cXmlNode> cXmlParser::Parse(std::string* error)
{
    auto root = std::make_unique<cXmlNode>();
    // Open elements with the ends of their lists, so appends need not walk the lists.
    struct cOpen {
        cXmlNode* m_node;
        cXmlNode* m_lastChild;
        cXmlNode* m_lastAttribute;
    };
    std::vector<cOpen> open;
    std::string text;
    int state = 0;

    while (NextToken()) {
        switch (state) {
        case 0:
            if (m_token == "<")
                state = 1;
            else if (m_token.size() >= 3 && m_token.compare(0, 3, "\xEF\xBB\xBF") == 0)
                break;
            else {
                Fail(error, "XmlError::Open tag waiting, but found :%s\n", std::string(m_token));
                return nullptr;
            }
            break;

        case 1:
            if (m_token.size() >= 3 && m_token.compare(0, 3, "!--") == 0) {
                if (!SkipCommentOpening() || !SkipPastClose())
                    return root;
                state = 0;
            } else if (m_token == "/") {
                state = 2;
            } else if (m_token == "?xml") {
                if (!SkipPastClose())
                    return root;
                state = 0;
            } else {
                if (open.empty()) {
                    // The first top-level element names the root; a later one renames it.
                    root->m_name.assign(m_token);
                    cOpen frame{root.get(), root->m_firstChild, root->m_firstAttribute};
                    while (frame.m_lastChild != nullptr && frame.m_lastChild->m_next != nullptr)
                        frame.m_lastChild = frame.m_lastChild->m_next;
                    while (frame.m_lastAttribute != nullptr && frame.m_lastAttribute->m_next != nullptr)
                        frame.m_lastAttribute = frame.m_lastAttribute->m_next;
                    open.push_back(frame);
                } else {
                    cOpen& parent = open.back();
                    auto* node = new cXmlNode(std::string(m_token));
                    node->m_parent = parent.m_node;
                    node->m_previous = parent.m_lastChild;
                    if (parent.m_lastChild != nullptr)
                        parent.m_lastChild->m_next = node;
                    else
                        parent.m_node->m_firstChild = node;
                    parent.m_lastChild = node;
                    open.push_back(cOpen{node, nullptr, nullptr});
                }
                state = 3;
            }
            break;

        case 2:
            if (open.empty()) {
                if (error != nullptr)
                    error->clear();
                return nullptr;
            }
            if (m_token != open.back().m_node->m_name) {
                Fail(error, "Xml::Looking for name %s but found\n", open.back().m_node->m_name);
                return nullptr;
            }
            open.pop_back();
            if (!SkipPastClose())
                return root;
            state = 0;
            break;

        case 3: {
            cOpen& current = open.back();
            if (m_token == "/") {
                if (!NextToken())
                    return root;
                if (m_token != ">") {
                    Fail(error, "Xml::Missed close branch in node %s\n", current.m_node->m_name);
                    return nullptr;
                }
                open.pop_back();
                state = 0;
            } else if (m_token == ">") {
                ReadText(text);
                if (text.find('&') != std::string::npos)
                    XmlDecodeText(text);
                current.m_node->m_value.swap(text);
                state = 0;
            } else {
                auto* attribute = new cXmlNode(std::string(m_token));
                attribute->m_parent = current.m_node;
                attribute->m_previous = current.m_lastAttribute;
                if (current.m_lastAttribute != nullptr)
                    current.m_lastAttribute->m_next = attribute;
                else
                    current.m_node->m_firstAttribute = attribute;
                current.m_lastAttribute = attribute;
                if (!NextToken()) {
                    // Cut off before its value: an attribute that was never read is not kept.
                    Detach(attribute);
                    delete attribute;
                    return root;
                }
                if (m_token != "=") {
                    Fail(error, "Xml::Expected '=' but found %s\n", std::string(m_token));
                    return nullptr;
                }
                if (!ReadQuoted(attribute->m_value)) {
                    Detach(attribute);
                    delete attribute;
                    return root;
                }
                if (attribute->m_value.find('&') != std::string::npos)
                    XmlDecodeAttribute(attribute->m_value);
            }
            break;
        }
        }
    }
    return root;
}

} // namespace

// ---- cXmlNode ---------------------------------------------------------------------------------

void* cXmlNode::operator new(size_t size)
{
    const size_t total = sizeof(cNodeHeader) + RoundUp(size);
    cXmlArena* arena = size == sizeof(cXmlNode) ? t_arena : nullptr;
    void* memory = arena != nullptr ? arena->Allocate(total) : ::operator new(total);
    new (memory) cNodeHeader{arena};
    return static_cast<char*>(memory) + sizeof(cNodeHeader);
}

void cXmlNode::operator delete(void* pointer, size_t)
{
    if (pointer == nullptr)
        return;
    void* memory = static_cast<char*>(pointer) - sizeof(cNodeHeader);
    cXmlArena* arena = static_cast<cNodeHeader*>(memory)->m_arena;
    if (arena != nullptr)
        arena->Release();
    else
        ::operator delete(memory);
}

cXmlNode::~cXmlNode()
{
    Clear();
}

cXmlNode* cXmlNode::FindAttribute(const std::string& name) const
{
    for (cXmlNode* attribute = m_firstAttribute; attribute != nullptr; attribute = attribute->m_next)
        if (attribute->m_name == name)
            return attribute;
    return nullptr;
}

cXmlNode* cXmlNode::AddAttribute(const std::string& name)
{
    auto* attribute = new cXmlNode(name);
    AppendToList(this, m_firstAttribute, attribute);
    return attribute;
}

void cXmlNode::AppendChild(cXmlNode* node)
{
    if (node == nullptr)
        return;
    if (node->m_parent != nullptr)
        Detach(node);
    AppendToList(this, m_firstChild, node);
}

cXmlNode* cXmlNode::FindChild(const std::string& path) const
{
    if (path.empty())
        return m_firstChild;
    const cXmlNode* node = this;
    std::string_view rest = path;
    for (;;) {
        const size_t slash = rest.find('\\');
        const std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        cXmlNode* child = node->m_firstChild;
        while (child != nullptr && child->m_name != step)
            child = child->m_next;
        if (child == nullptr || rest.empty())
            return child;
        node = child;
    }
}

cXmlNode* cXmlNode::AddChild(const std::string& path)
{
    cXmlNode* node = this;
    std::string_view rest = path;
    for (;;) {
        const size_t slash = rest.find('\\');
        const std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (rest.empty()) {
            auto* child = new cXmlNode(std::string(step));
            AppendToList(node, node->m_firstChild, child);
            return child;
        }
        cXmlNode* child = node->m_firstChild;
        while (child != nullptr && child->m_name != step)
            child = child->m_next;
        if (child == nullptr) {
            child = new cXmlNode(std::string(step));
            AppendToList(node, node->m_firstChild, child);
        }
        node = child;
    }
}

int cXmlNode::CountAttributes() const
{
    int count = 0;
    for (const cXmlNode* attribute = m_firstAttribute; attribute != nullptr; attribute = attribute->m_next)
        ++count;
    return count;
}

int cXmlNode::CountChildren() const
{
    int count = 0;
    for (const cXmlNode* child = m_firstChild; child != nullptr; child = child->m_next)
        ++count;
    return count;
}

void cXmlNode::Clear()
{
    // Without recursion, so deep trees from damaged files cannot exhaust the stack: a node's
    // lists are put in front of the pending nodes before it goes, which deletes in document
    // order (the order the nodes were made in, kind to the cache).
    cXmlNode* pending = nullptr;
    auto push = [&pending](cXmlNode*& list) {
        if (list == nullptr)
            return;
        cXmlNode* last = list;
        while (last->m_next != nullptr)
            last = last->m_next;
        last->m_next = pending;
        pending = list;
        list = nullptr;
    };
    push(m_firstAttribute);
    push(m_firstChild);
    while (pending != nullptr) {
        cXmlNode* node = pending;
        pending = node->m_next;
        node->m_next = nullptr;
        push(node->m_firstAttribute);
        push(node->m_firstChild);
        delete node;
    }
}

void cXmlNode::Swap(cXmlNode& other)
{
    std::swap(m_firstChild, other.m_firstChild);
    std::swap(m_firstAttribute, other.m_firstAttribute);
    m_name.swap(other.m_name);
    m_value.swap(other.m_value);
    for (cXmlNode* self : {this, &other}) {
        for (cXmlNode* node = self->m_firstChild; node != nullptr; node = node->m_next)
            node->m_parent = self;
        for (cXmlNode* node = self->m_firstAttribute; node != nullptr; node = node->m_next)
            node->m_parent = self;
    }
}

void cXmlNode::Write(std::string& out, const std::string& indent) const
{
    out.append(indent);
    out.push_back('<');
    out.append(UpToZero(m_name));
    for (const cXmlNode* attribute = m_firstAttribute; attribute != nullptr; attribute = attribute->m_next) {
        out.push_back(' ');
        out.append(UpToZero(attribute->m_name));
        out.append("=\"");
        AppendEscaped(out, UpToZero(attribute->m_value));
        out.push_back('"');
    }
    if (m_firstChild == nullptr && m_value.empty()) {
        out.append("/>");
        return;
    }
    out.push_back('>');
    AppendEscaped(out, UpToZero(m_value));
    if (m_firstChild != nullptr) {
        const std::string childIndent = indent + "\t";
        for (const cXmlNode* child = m_firstChild; child != nullptr; child = child->m_next) {
            out.push_back('\n');
            child->Write(out, childIndent);
        }
        out.push_back('\n');
        out.append(indent);
    }
    out.append("</");
    out.append(UpToZero(m_name));
    out.push_back('>');
}

// ---- cXmlDocument -----------------------------------------------------------------------------

cXmlDocument::cXmlDocument()
    : m_root("default")
{
}

cXmlDocument::cXmlDocument(const std::string& rootName)
    : m_root(rootName)
{
}

cXmlDocument::cXmlDocument(cStream& stream)
{
    cMemoryStream copy(stream);
    Load(copy);
}

bool cXmlDocument::Load(cStream& stream)
{
    m_root.Clear();
    m_loadError.clear();
    std::string error;
    std::unique_ptr<cXmlNode> parsed = Xml::Parse(stream, &error);
    if (!parsed) {
        m_loadError = error.empty() ? std::string("Xml::Close tag without an open element\n") : error;
        return false;
    }
    m_root.Swap(*parsed);
    return true;
}

std::string cXmlDocument::ToString() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    m_root.Write(out, std::string());
    return out;
}

bool cXmlDocument::Save(cStream& stream) const
{
    const std::string out = ToString();
    stream.SetSize(0);
    stream.Seek(0, 0);
    return stream.Write(out.data(), static_cast<uint32_t>(out.size())) == out.size();
}

// ---- Xml --------------------------------------------------------------------------------------

std::unique_ptr<cXmlNode> Xml::Parse(const char* data, size_t size, std::string* error)
{
    cXmlArena* arena = new cXmlArena();
    cXmlArena* outer = t_arena;
    t_arena = arena;
    cXmlParser parser(data, size);
    std::unique_ptr<cXmlNode> root = parser.Parse(error);
    t_arena = outer;
    arena->EndParse();
    return root;
}

std::unique_ptr<cXmlNode> Xml::Parse(cStream& stream, std::string* error)
{
    const uint32_t position = stream.GetPosition();
    const uint32_t size = stream.GetSize();
    const uint32_t left = size > position ? size - position : 0;
    std::unique_ptr<cXmlNode> root;
    if (auto* memory = dynamic_cast<cMemoryStream*>(&stream)) {
        root = Parse(reinterpret_cast<const char*>(memory->GetBuffer()) + position, left, error);
    } else {
        std::vector<char> bytes(left);
        const uint32_t got = left != 0 ? stream.Read(bytes.data(), left) : 0;
        root = Parse(bytes.data(), got, error);
    }
    stream.Seek(0, 2);
    return root;
}

// ---- entities and attributes ------------------------------------------------------------------

std::string XmlEscape(const std::string& value)
{
    std::string out;
    AppendEscaped(out, UpToZero(value));
    return out;
}

void XmlDecodeAttribute(std::string& value)
{
    ReplaceAll(value, "&quot;", "\"");
    ReplaceAll(value, "&lt;", "<");
    ReplaceAll(value, "&rt;", ">");
    ReplaceAll(value, "&#xD;&#xA;", "&#xA;");
    ReplaceAll(value, "&#xA;", "\n");
    ReplaceAll(value, "&amp;", "&");
}

void XmlDecodeText(std::string& value)
{
    ReplaceAll(value, "&quot;", "\"");
    ReplaceAll(value, "&lt;", "<");
    ReplaceAll(value, "&rt;", ">");
    ReplaceAll(value, "&amp;", "&");
}

std::string GetXmlAttribute(const cXmlNode* node, const std::string& name, const std::string& defaultValue)
{
    const cXmlNode* attribute = node != nullptr ? node->FindAttribute(name) : nullptr;
    return attribute != nullptr ? attribute->m_value : defaultValue;
}

std::wstring GetXmlAttributeWide(const cXmlNode* node, const std::string& name, const std::wstring& defaultValue)
{
    const cXmlNode* attribute = node != nullptr ? node->FindAttribute(name) : nullptr;
    if (attribute == nullptr)
        return defaultValue;
    std::wstring wide;
    Utf8ToWide(attribute->m_value, wide);
    return wide;
}

void DispatchXmlNodes(const XmlHandlerMap& map, cXmlNode* first)
{
    for (cXmlNode* node = first; node != nullptr;) {
        // Taken first: a handler may move the node elsewhere.
        cXmlNode* next = node->m_next;
        auto it = map.find(node->m_name);
        if (it != map.end())
            it->second.Invoke(node);
        node = next;
    }
}

void DispatchXmlChildren(const XmlHandlerMap& map, cXmlDocument& document)
{
    DispatchXmlNodes(map, document.m_root.m_firstChild);
}
