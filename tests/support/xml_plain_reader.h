/*
 * Turns the outcome of an XML read into one text, so two readers can be checked with a string
 * compare. On the plain side Run drives Parse, which pulls tokens with NextToken and hangs
 * cElement nodes below m_root, then prints the tree and the elements left open. On the engine side
 * the nodes from Xml::Parse go through the same printing helpers. Data that stops early still
 * counts as a successful read; a broken rule gives "fail" with a line.
 */
#pragma once
// The engine's XML dialect read the plain way: a byte at a time with a current character, one
// state per step, entities decoded by the dialect's series of replace-all passes. It is slow and
// builds no cXmlNode; the fast reader must come to the same result on any bytes, so both are
// described by one text (DescribeXmlRead and DescribePlainXmlRead), which tests and the fuzz
// target compare.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/xml.h"

namespace xml_plain {

// Children are held by unique_ptr, so an element keeps its address when its parent's vector grows
// and the bare m_parent and m_current pointers stay valid.
struct cElement {
    std::string m_name;
    std::string m_text;
    uint32_t m_line = 0;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    std::vector<std::unique_ptr<cElement>> m_children;
    cElement* m_parent = nullptr;
};

// Sizes precede the bytes, so a name or text holding spaces, newlines or ">" cannot make different
// trees print alike. The data <a b="1">hi</a> gives "<1 1:a 2:hi", "@1:b 1:1", ">" and finally
// "open 0".
inline void Describe(std::string& out, std::string_view name, std::string_view text, uint32_t line)
{
    out += "<" + std::to_string(line) + " " + std::to_string(name.size()) + ":";
    out += name;
    out += " " + std::to_string(text.size()) + ":";
    out += text;
    out += "\n";
}

inline void DescribeAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += "@" + std::to_string(name.size()) + ":";
    out += name;
    out += " " + std::to_string(value.size()) + ":";
    out += value;
    out += "\n";
}

inline void DescribeOpen(std::string& out, uint32_t count, std::string_view innermost, uint32_t line)
{
    out += "open " + std::to_string(count);
    if (count != 0) {
        out += " ";
        out += innermost;
        out += " " + std::to_string(line);
    }
    out += "\n";
}

// Every occurrence replaced, the scan going on after each: what a replacement inserts is not
// scanned again.
inline void ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement)
{
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
        out.append(text, from, at - from);
        out.append(replacement);
        from = at + pattern.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// Keeps a bare pointer to the caller's bytes, which must outlive it. Nothing is reset, so one
// reader serves one Run.
class cPlainReader {
public:
    cPlainReader(const char* data, size_t size)
        : m_data(reinterpret_cast<const unsigned char*>(data))
        , m_size(size)
    {
    }

    std::string Run()
    {
        std::string out;
        std::string error;
        if (!Parse(error))
            return "fail " + error + "line " + std::to_string(LineOf(m_tokenAt)) + "\n";
        out = "ok\n";
        DescribeTree(out, m_root);
        size_t open = 0;
        // The open count is the length of the parent chain. When the final bytes close m_current,
        // Parse returns before stepping to its parent, so one is taken off below: "<a/>" walks 1
        // element and reports 0.
        for (const cElement* element = m_current; element != nullptr; element = element->m_parent)
            ++open;
        if (m_closedAtEnd && open != 0)
            --open;
        const cElement* innermost = m_current;
        for (size_t skip = (m_closedAtEnd ? 1 : 0); skip != 0 && innermost != nullptr; --skip)
            innermost = innermost->m_parent;
        DescribeOpen(out, static_cast<uint32_t>(open), open != 0 ? innermost->m_name : std::string(),
                     open != 0 ? innermost->m_line : 0);
        return out;
    }

private:
    // 0 counts as blank, which lets the initial m_current_char and the one ReadQuoted leaves
    // behind be skipped like a space.
    static bool IsWhitespace(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 13 || c == 32; }
    // Line breaks are blanks but not delimiters: they are skipped ahead of a token and kept inside
    // one, so "<a", a newline and "b" make one name.
    static bool IsDelimiter(unsigned char c)
    {
        return c == 9 || c == 32 || c == '"' || c == '/' || c == '<' || c == '=' || c == '>';
    }
    bool AtEnd() const { return m_position == m_size; }
    void Read()
    {
        if (!AtEnd())
            m_current_char = m_data[m_position++];
    }
    void SkipWhitespace()
    {
        while (IsWhitespace(m_current_char) && !AtEnd())
            Read();
    }
    // Leaves one delimiter or a run of other bytes in m_token, and the byte after it in
    // m_current_char. False means the last byte has been loaded, even if the token is complete: in
    // "<a/>" the "/" returns false because loading ">" used up the data. A tag closed by the final
    // byte is therefore recognised from the raw data.
    bool NextToken()
    {
        m_token.clear();
        SkipWhitespace();
        m_tokenAt = m_position == 0 ? 0 : m_position - 1;
        m_token += static_cast<char>(m_current_char);
        if (IsDelimiter(m_current_char)) {
            Read();
            return !AtEnd();
        }
        Read();
        while (!AtEnd() && !IsDelimiter(m_current_char)) {
            m_token += static_cast<char>(m_current_char);
            Read();
        }
        return !AtEnd();
    }
    // Drops whatever stands before the opening quote, so junk "v" gives v. False means the data
    // ended before a closing quote was found.
    bool ReadQuoted(std::string& value)
    {
        SkipWhitespace();
        while (m_current_char != '"') {
            if (AtEnd())
                return false;
            Read();
        }
        if (AtEnd())
            return false;
        value.clear();
        Read();
        while (m_current_char != '"') {
            value += static_cast<char>(m_current_char);
            if (AtEnd())
                return false;
            Read();
        }
        // The closing quote is turned into a blank; otherwise the next token would be that quote.
        m_current_char = 0;
        return true;
    }
    // Leaves "<" current, to become the next token. Text is taken only straight after a start tag:
    // in "<a><b/>x</a>" the x meets state 0 and fails the read.
    std::string ReadText()
    {
        SkipWhitespace();
        std::string text;
        while (m_current_char != '<') {
            text += static_cast<char>(m_current_char);
            if (AtEnd())
                break;
            Read();
        }
        size_t begin = 0;
        size_t end = text.size();
        while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
            ++begin;
        while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
            --end;
        return text.substr(begin, end - begin);
    }
    bool SkipPastClose()
    {
        while (NextToken())
            if (m_token == ">")
                return true;
        return false;
    }
    // Places asked for never go back, so the breaks are counted once.
    uint32_t LineOf(size_t at)
    {
        for (; m_counted < at && m_counted < m_size; ++m_counted)
            m_line += m_data[m_counted] == '\n' ? 1 : 0;
        return m_line;
    }
    // The rest of the data from `from` on: blanks, `name` and ">" as its last byte.
    bool EndsWithName(size_t from, const std::string& name) const
    {
        while (from < m_size && IsWhitespace(m_data[from]))
            ++from;
        return m_size - from == name.size() + 1 && m_data[m_size - 1] == '>' &&
               std::string_view(reinterpret_cast<const char*>(m_data) + from, name.size()) == name;
    }
    // The data ends with "/", blanks, ">" and blanks.
    bool EndsWithSelfClose() const
    {
        size_t at = m_size;
        while (at > 0 && IsWhitespace(m_data[at - 1]))
            --at;
        if (at == 0 || m_data[--at] != '>')
            return false;
        while (at > 0 && IsWhitespace(m_data[at - 1]))
            --at;
        return at > 0 && m_data[at - 1] == '/';
    }
    // A message as the reader formats it: the argument up to its first 0 byte, cut to the buffer.
    static std::string Format(const char* format, const std::string& argument)
    {
        char buffer[1024];
        std::snprintf(buffer, sizeof buffer, format, argument.c_str());
        return buffer;
    }
    // The order of the passes matters. "&amp;" goes last, so "&amp;lt;" ends as "&lt;" and not as
    // "<". "&#xD;&#xA;" is folded first and ends as one newline, while a lone "&#xD;" stays as
    // written.
    static void DecodeAttribute(std::string& value)
    {
        ReplaceAll(value, "&quot;", "\"");
        ReplaceAll(value, "&lt;", "<");
        ReplaceAll(value, "&rt;", ">");
        ReplaceAll(value, "&#xD;&#xA;", "&#xA;");
        ReplaceAll(value, "&#xA;", "\n");
        ReplaceAll(value, "&amp;", "&");
    }
    static void DecodeText(std::string& value)
    {
        ReplaceAll(value, "&quot;", "\"");
        ReplaceAll(value, "&lt;", "<");
        ReplaceAll(value, "&rt;", ">");
        ReplaceAll(value, "&amp;", "&");
    }
    static void DescribeTree(std::string& out, const cElement& element)
    {
        Describe(out, element.m_name, element.m_text, element.m_line);
        for (const auto& [name, value] : element.m_attributes)
            DescribeAttribute(out, name, value);
        for (const auto& child : element.m_children)
            DescribeTree(out, *child);
        out += ">\n";
    }

    // State 0 is between tags, 1 is after "<" and 3 is inside a start tag. True includes data cut
    // off at any point; false leaves m_tokenAt at the last token read, from which Run gets the
    // line.
    bool Parse(std::string& error)
    {
        int state = 0;
        for (;;) {
            if (!NextToken()) {
                // In a start tag, data that ends with "/>" closes the element in the text.
                m_closedAtEnd = state == 3 && EndsWithSelfClose();
                return true;
            }
            if (state == 0) {
                if (m_token == "<")
                    state = 1;
                else if (m_token.compare(0, 3, "\xEF\xBB\xBF") != 0) {
                    error = Format("XmlError::Open tag waiting, but found :%s\n", m_token);
                    return false;
                }
            } else if (state == 1) {
                if (m_token.compare(0, 3, "!--") == 0) {
                    // The first "--" from the token's fourth byte on, then tokens up to ">".
                    const std::string rest = m_token.substr(3);
                    // The token may already hold the end: "<!--x-->" gives "!--x--", whose rest is
                    // "x--". Otherwise bytes are scanned singly, because a ">" before the "--"
                    // must not end the comment.
                    bool found = rest.find("--") != std::string::npos;
                    bool dash = !rest.empty() && rest.back() == '-';
                    while (!found) {
                        const bool isDash = m_current_char == '-';
                        found = dash && isDash;
                        dash = isDash;
                        if (!found) {
                            if (AtEnd())
                                return true;
                            Read();
                        }
                    }
                    if (!SkipPastClose())
                        return true;
                    state = 0;
                } else if (m_token == "/") {
                    const size_t slash = m_tokenAt;
                    if (!NextToken()) {
                        // The data ran out before the name could be compared, so the raw bytes
                        // decide. "</a" without its ">" leaves the element open.
                        m_closedAtEnd = m_current != nullptr && EndsWithName(slash + 1, m_current->m_name);
                        return true;
                    }
                    if (m_current == nullptr)
                        return false;
                    if (m_token != m_current->m_name) {
                        error = Format("Xml::Looking for name %s but found\n", m_current->m_name);
                        return false;
                    }
                    // Stepping up comes before the search for ">", so a final "</a >" has already
                    // closed its element and m_closedAtEnd rightly stays false.
                    m_current = m_current->m_parent;
                    if (!SkipPastClose())
                        return true;
                    state = 0;
                } else if (m_token == "?xml") {
                    if (!SkipPastClose())
                        return true;
                    state = 0;
                } else {
                    // With nothing open the element goes into m_root, even a second one at the top
                    // level: it replaces the name and line and adds to the attributes and
                    // children.
                    if (m_current == nullptr) {
                        m_current = &m_root;
                    } else {
                        m_current->m_children.push_back(std::make_unique<cElement>());
                        m_current->m_children.back()->m_parent = m_current;
                        m_current = m_current->m_children.back().get();
                    }
                    m_current->m_name = m_token;
                    m_current->m_line = LineOf(m_tokenAt);
                    state = 3;
                }
            } else if (m_token == "/") {
                // "<a/>" followed by one newline ends here: the ">" is complete, but loading the
                // newline used up the data, so the raw bytes are checked.
                if (!NextToken()) {
                    m_closedAtEnd = EndsWithSelfClose();
                    return true;
                }
                if (m_token != ">") {
                    error = Format("Xml::Missed close branch in node %s\n", m_current->m_name);
                    return false;
                }
                m_current = m_current->m_parent;
                state = 0;
            } else if (m_token == ">") {
                m_current->m_text = ReadText();
                DecodeText(m_current->m_text);
                state = 0;
            } else {
                // An attribute is kept only once its whole value is read.
                const std::string name = m_token;
                if (!NextToken())
                    return true;
                if (m_token != "=") {
                    error = Format("Xml::Expected '=' but found %s\n", m_token);
                    return false;
                }
                std::string value;
                if (!ReadQuoted(value))
                    return true;
                DecodeAttribute(value);
                m_current->m_attributes.emplace_back(name, value);
            }
        }
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_position = 0;
    unsigned char m_current_char = 0;
    std::string m_token;
    size_t m_tokenAt = 0;
    cElement m_root;
    cElement* m_current = nullptr;
    bool m_closedAtEnd = false;
    size_t m_counted = 0;
    uint32_t m_line = 1;
};

// Must print in the order of DescribeTree, attributes before children and ">" last, or equal trees
// would compare as different.
inline void DescribeNode(std::string& out, const cXmlNode& node)
{
    Describe(out, node.m_name.View(), node.m_value.View(), node.m_line);
    for (const cXmlNode* attribute = node.m_firstAttribute; attribute != nullptr; attribute = attribute->m_next)
        DescribeAttribute(out, attribute->m_name.View(), attribute->m_value.View());
    for (const cXmlNode* child = node.m_firstChild; child != nullptr; child = child->m_next)
        DescribeNode(out, *child);
    out += ">\n";
}

} // namespace xml_plain

// What the plain reader makes of the bytes: the tree, the elements left open, or the failure.
inline std::string DescribePlainXmlRead(const char* data, size_t size)
{
    return xml_plain::cPlainReader(data, size).Run();
}

// The same description of what Xml::Parse makes of the bytes.
inline std::string DescribeXmlRead(const char* data, size_t size)
{
    std::string error;
    uint32_t line = 0;
    cXmlOpenEnd open;
    std::unique_ptr<cXmlNode> root = Xml::Parse(data, size, &error, &line, &open);
    // The error is printed as the parser gave it, so its wording and final newline have to match
    // those of cPlainReader, not only the line.
    if (!root)
        return "fail " + error + "line " + std::to_string(line) + "\n";
    std::string out = "ok\n";
    xml_plain::DescribeNode(out, *root);
    xml_plain::DescribeOpen(out, open.m_count, open.m_innermost, open.m_line);
    return out;
}
