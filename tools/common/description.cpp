/*
 * Loads an XML text with pugixml and hands out its attributes as checked values, turning a fault
 * into a message with file and line. Parse has to come first: it stores the file name and the
 * table of line starts that Line searches to turn a byte offset into a line. The attribute readers
 * share one pattern: look the attribute up, convert it, and report trouble through Fail, which
 * adds the element's name and line. Since the failing calls return false and the first message is
 * kept, a caller can chain readers with && and print Error() once.
 */
#include "tools/common/description.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// Compares exactly, case included. An empty list matches nothing, so CheckNames with an empty list
// of children refuses every child element.
bool Listed(const char* name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

// The whole text as one finite number of the kind; leading and trailing blanks are allowed.
template <typename tNumber>
bool ParseWhole(std::string_view text, tNumber& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // std::from_chars takes no leading plus sign, so it is dropped by hand.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach the end of the text: "12px" stops at the p and is refused, and so is a
    // value out of the type's range.
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    // std::from_chars also reads "inf" and "nan", which no caller wants as a number.
    if constexpr (std::is_floating_point_v<tNumber>)
        return std::isfinite(value);
    return true;
}

} // namespace

bool cDescription::Parse(const std::string& text, const std::string& file, std::initializer_list<const char*> roots)
{
    m_file = file;
    m_error.clear();
    m_lineStarts.assign(1, 0);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            m_lineStarts.push_back(i + 1);
    // load_buffer works on a copy, so the text need not outlive this call.
    const pugi::xml_parse_result result = m_document.load_buffer(text.data(), text.size());
    if (!result) {
        const int line = static_cast<int>(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(),
                                                           static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0))) -
                                          m_lineStarts.begin());
        return FailAtLine(line, std::string("does not parse: ") + result.description());
    }
    if (!Root())
        return FailAtLine(1, "holds no element");
    if (!Listed(Root().name(), roots)) {
        // Two permitted roots a and b read as "<a> or <b>".
        std::string names;
        for (const char* name : roots)
            names += std::string(names.empty() ? "<" : " or <") + name + ">";
        return Fail(Root(), "the document's element must be " + names);
    }
    return true;
}

int cDescription::Line(const pugi::xml_node& node) const
{
    const ptrdiff_t offset = node.offset_debug();
    if (offset < 0)
        return 0;
    return static_cast<int>(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), static_cast<size_t>(offset)) -
                            m_lineStarts.begin());
}

bool cDescription::FailAtLine(int line, const std::string& why)
{
    // A later fault is often a consequence of the first, so it does not replace the message; the
    // result is false all the same.
    if (m_error.empty())
        m_error = m_file + ":" + std::to_string(line) + ": " + why;
    return false;
}

bool cDescription::Fail(const pugi::xml_node& node, const std::string& why)
{
    return FailAtLine(Line(node), "<" + std::string(node.name()) + ">: " + why);
}

bool cDescription::CheckNames(const pugi::xml_node& node, std::initializer_list<const char*> attributes,
                              std::initializer_list<const char*> children)
{
    for (const pugi::xml_attribute& a : node.attributes())
        if (!Listed(a.name(), attributes))
            return Fail(node, "unknown attribute \"" + std::string(a.name()) + "\"");
    // Looks at direct children only, so nested elements need their own call. An unknown child is
    // reported at its own line, not at its parent's.
    for (const pugi::xml_node& c : node.children())
        if (c.type() == pugi::node_element && !Listed(c.name(), children))
            return Fail(c, "unknown element");
    return true;
}

bool cDescription::Text(const pugi::xml_node& node, const char* name, std::string& value, bool required)
{
    const pugi::xml_attribute a = node.attribute(name);
    // Missing but optional counts as success and leaves value alone, so the caller sets its
    // default beforehand. Missing but required records the fault and returns false. Number, Whole
    // and Numbers do the same.
    if (!a)
        return !required || Fail(node, std::string("\"") + name + "\" missing");
    if (required && *a.value() == '\0')
        return Fail(node, std::string("\"") + name + "\" is empty");
    value = a.value();
    return true;
}

bool cDescription::Number(const pugi::xml_node& node, const char* name, float& value, bool required)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return !required || Fail(node, std::string("\"") + name + "\" missing");
    if (!ParseWhole(a.value(), value))
        return Fail(node, std::string("\"") + name + "\" is no number: \"" + a.value() + "\"");
    return true;
}

bool cDescription::Whole(const pugi::xml_node& node, const char* name, int& value, bool required)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return !required || Fail(node, std::string("\"") + name + "\" missing");
    // With an int the conversion stops at a decimal point, so "2.5" is refused rather than cut to
    // 2.
    if (!ParseWhole(a.value(), value))
        return Fail(node, std::string("\"") + name + "\" is no whole number: \"" + a.value() + "\"");
    return true;
}

bool cDescription::Flag(const pugi::xml_node& node, const char* name, bool& value)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return true;
    // Just these four spellings count, without blanks or capitals. An absent flag keeps the
    // caller's default.
    const std::string text = a.value();
    if (text == "true" || text == "1")
        value = true;
    else if (text == "false" || text == "0")
        value = false;
    else
        return Fail(node, std::string("\"") + name + "\" is neither true nor false: \"" + text + "\"");
    return true;
}

bool cDescription::Numbers(const pugi::xml_node& node, const char* name, float* values, int count, bool required)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return !required || Fail(node, std::string("\"") + name + "\" missing");
    std::istringstream words(a.value());
    std::string word;
    int read = 0;
    // Collected aside first, so a bad word or a wrong count leaves the caller's array untouched
    // and surplus numbers cannot run past its end.
    std::vector<float> parsed;
    while (words >> word) {
        float v = 0.0f;
        if (!ParseWhole(word, v))
            return Fail(node, std::string("\"") + name + "\" holds no number: \"" + word + "\"");
        parsed.push_back(v);
        ++read;
    }
    // With count 3 the text "1 0.5" fails as "wants 3 numbers, not 2".
    if (read != count)
        return Fail(node, std::string("\"") + name + "\" wants " + std::to_string(count) + " numbers, not " +
                              std::to_string(read));
    std::copy(parsed.begin(), parsed.end(), values);
    return true;
}

bool cDescription::NumberIn(const pugi::xml_node& node, const char* name, float& value, float low, float high,
                            bool required)
{
    // Works on a copy, so value changes only once the range check has passed. An absent optional
    // attribute leaves the default in v, which must lie in the range as well.
    float v = value;
    if (!Number(node, name, v, required))
        return false;
    if (v < low || v > high) {
        // The stream prints 1.5 as "1.5", where std::to_string would give "1.500000".
        std::ostringstream why;
        why << "\"" << name << "\" " << v << " lies outside " << low << " .. " << high;
        return Fail(node, why.str());
    }
    value = v;
    return true;
}
