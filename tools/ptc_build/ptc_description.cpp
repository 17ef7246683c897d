/*
 * Reads an XML particle kit description into a cPtcFile. ReadPtcDescription parses the text and
 * walks the <emitter> elements, and cDescriptionReader descends from Emitter to Type to Range and
 * Keys, checking names at each level before reading values. A place string grows along the way, so
 * a message can read: emitter 0 "fire" type 1 <size> key 2: "time" missing. The readers share one
 * error string and stop at the first failure. The result is gathered in a local file and moved to
 * the caller only when everything has been read.
 */
#include "tools/ptc_build/ptc_description.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/xml.h"

namespace {

// One element's attributes and children, each checked against the names it may have.
class cDescriptionReader {
public:
    explicit cDescriptionReader(std::string& error)
        : m_error(error)
    {
    }

    // Always returns false, so a check can report and leave in one statement. `where` is the place
    // string built up by the callers.
    bool Fail(const std::string& where, const std::string& why)
    {
        m_error = where + ": " + why;
        return false;
    }

    // Catches misspelt names, which the readers below would otherwise pass over as absent. It does
    // not notice an element that occurs twice; Type counts those itself.
    bool CheckNames(const cXmlNode& node, const std::string& where, std::initializer_list<const char*> attributes,
                    std::initializer_list<const char*> children)
    {
        for (const cXmlNode* a = node.m_firstAttribute; a; a = a->m_next)
            if (!Known(a->m_name, attributes))
                return Fail(where, "unknown attribute \"" + a->m_name + "\"");
        for (const cXmlNode* c = node.m_firstChild; c; c = c->m_next)
            if (!Known(c->m_name, children))
                return Fail(where, "unknown element <" + c->m_name + ">");
        return true;
    }

    // A whole number (uint32_t) or a number (float) filling the attribute's whole text. Absent
    // and not required: `value` keeps its default.
    template <typename tNumber>
    bool Number(const cXmlNode& node, const std::string& where, const char* name, tNumber& value, bool required)
    {
        const cXmlNode* a = node.FindAttribute(name);
        if (!a)
            return !required || Fail(where, std::string("\"") + name + "\" missing");
        const std::string& text = a->m_value;
        // from_chars takes no leading blanks or plus sign, and no minus for a uint32_t. "1.5" read
        // as a whole number stops at the point and fails the end test, and 4294967296 fails as out
        // of range.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty())
            return Fail(where, std::string("\"") + name + "\" is no " +
                                   (std::is_integral_v<tNumber> ? "whole number" : "number") + ": \"" + text + "\"");
        return true;
    }

    // Accepts exactly four spellings, in lower case. An absent attribute leaves `value` at the
    // default its owner gave it.
    bool Flag(const cXmlNode& node, const std::string& where, const char* name, bool& value)
    {
        const cXmlNode* a = node.FindAttribute(name);
        if (!a)
            return true;
        if (a->m_value == "1" || a->m_value == "true")
            value = true;
        else if (a->m_value == "0" || a->m_value == "false")
            value = false;
        else
            return Fail(where, std::string("\"") + name + "\" is neither 0, 1, true nor false: \"" + a->m_value + "\"");
        return true;
    }

    // Eight hexadecimal digits, alpha first, after an optional "0x" or "#".
    bool Argb(const cXmlNode& node, const std::string& where, uint32_t& value)
    {
        const cXmlNode* a = node.FindAttribute("value");
        if (!a)
            return Fail(where, "\"value\" missing");
        std::string_view text = a->m_value;
        // The prefix has to go first, because from_chars in base 16 does not accept "0x".
        if (text.starts_with("0x") || text.starts_with("0X"))
            text.remove_prefix(2);
        else if (text.starts_with("#"))
            text.remove_prefix(1);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        // The length is tested as well as the parse, since "FF0000" is valid hexadecimal but lacks
        // the alpha digits. "#80FF0000" passes and gives 0x80FF0000, with alpha 0x80.
        if (text.size() != 8 || ec != std::errc() || end != text.data() + text.size())
            return Fail(where, "colour \"" + a->m_value + "\" is not AARRGGBB in hexadecimal");
        return true;
    }

    // Reads an element such as <life base="1" variance="0.2"/>. A missing element, or either
    // attribute missing from it, leaves the range's default in place.
    bool Range(const cXmlNode& type, const std::string& where, const char* name, cPtcRange& range)
    {
        const cXmlNode* node = type.FindChild(name);
        if (!node)
            return true;
        const std::string at = where + " <" + name + ">";
        return CheckNames(*node, at, {"base", "variance"}, {}) && Number(*node, at, "base", range.m_base, false) &&
               Number(*node, at, "variance", range.m_variance, false);
    }

    // Every <key> child of the named element, in order; an absent element gives no keys (the
    // writer then names the missing list).
    template <typename tKey>
    bool Keys(const cXmlNode& type, const std::string& where, const char* name, std::vector<tKey>& keys)
    {
        // Keys are appended to the list, which is empty on entry because each particle type is
        // newly made. Their time order is not checked here.
        const cXmlNode* list = type.FindChild(name);
        if (!list)
            return true;
        const std::string at = where + " <" + name + ">";
        if (!CheckNames(*list, at, {}, {"key"}))
            return false;
        // Counts from 0, so "key 2" in a message is the third one.
        int index = 0;
        for (const cXmlNode* k = list->m_firstChild; k; k = k->m_next, ++index) {
            const std::string keyAt = at + " key " + std::to_string(index);
            tKey key;
            if (!CheckNames(*k, keyAt, {"time", "value"}, {}) || !Number(*k, keyAt, "time", key.m_time, true))
                return false;
            // Chosen at compile time, because a colour key has m_argb where the other keys have
            // m_value; an ordinary if would not compile for both kinds.
            if constexpr (std::is_same_v<tKey, cPtcColourKey>) {
                if (!Argb(*k, keyAt, key.m_argb))
                    return false;
            } else if (!Number(*k, keyAt, "value", key.m_value, true)) {
                return false;
            }
            keys.push_back(key);
        }
        return true;
    }

    // Reads one <type> into a newly made record. Of the attributes only live_max must be present;
    // columns, rows and intense keep their defaults when left out.
    bool Type(const cXmlNode& node, const std::string& where, cPtcParticleType& type)
    {
        if (!CheckNames(node, where, {"texture", "columns", "rows", "intense", "live_max"},
                        {"rate", "life", "direction", "speed", "acceleration_x", "acceleration_y", "spin",
                         "start_angle", "size", "colour"}))
            return false;
        type.m_texture = GetXmlAttribute(&node, "texture");
        if (!Number(node, where, "columns", type.m_columns, false) ||
            !Number(node, where, "rows", type.m_rows, false) || !Flag(node, where, "intense", type.m_intense) ||
            !Number(node, where, "live_max", type.m_liveMax, true))
            return false;
        // Range and Keys look up a single child by name, so a second <life> would be ignored
        // without a word. Counting here turns it into an error. The list has to match the child
        // names given to CheckNames above.
        for (const char* single : {"rate", "life", "direction", "speed", "acceleration_x", "acceleration_y", "spin",
                                   "start_angle", "size", "colour"}) {
            int count = 0;
            for (const cXmlNode* c = node.m_firstChild; c; c = c->m_next)
                count += c->m_name == single;
            if (count > 1)
                return Fail(where, std::string("more than one <") + single + ">");
        }
        return Keys(node, where, "rate", type.m_rate) && Range(node, where, "life", type.m_life) &&
               Range(node, where, "direction", type.m_direction) && Range(node, where, "speed", type.m_speed) &&
               Range(node, where, "acceleration_x", type.m_accelerationX) &&
               Range(node, where, "acceleration_y", type.m_accelerationY) && Range(node, where, "spin", type.m_spin) &&
               Range(node, where, "start_angle", type.m_startAngle) && Keys(node, where, "size", type.m_size) &&
               Keys(node, where, "colour", type.m_colour);
    }

    // Reads one <emitter> with its particle types, kept in document order.
    bool Emitter(const cXmlNode& node, const std::string& where, cPtcEmitter& emitter)
    {
        if (!CheckNames(node, where,
                        {"name", "duration", "visible_from", "loop", "seed", "shape", "shape_width", "shape_height"},
                        {"type"}))
            return false;
        // The name is read before the other values so that their messages can carry it. An absent
        // name is refused, but name="" passes this check.
        const cXmlNode* name = node.FindAttribute("name");
        if (!name)
            return Fail(where, "\"name\" missing");
        emitter.m_name = name->m_value;
        const std::string at = where + " \"" + emitter.m_name + "\"";
        if (!Number(node, at, "duration", emitter.m_duration, true) ||
            !Number(node, at, "visible_from", emitter.m_visibleFrom, false) ||
            !Flag(node, at, "loop", emitter.m_loop) || !Number(node, at, "seed", emitter.m_seed, false) ||
            !Number(node, at, "shape_width", emitter.m_shapeWidth, false) ||
            !Number(node, at, "shape_height", emitter.m_shapeHeight, false))
            return false;
        // The names are compared exactly, so "Ellipse" is refused.
        const std::string shape = GetXmlAttribute(&node, "shape", "point");
        if (shape == "point")
            emitter.m_shape = PTC_SHAPE_POINT;
        else if (shape == "rectangle")
            emitter.m_shape = PTC_SHAPE_RECTANGLE;
        else if (shape == "ellipse")
            emitter.m_shape = PTC_SHAPE_ELLIPSE;
        else
            return Fail(at, "shape \"" + shape + "\" is none of point, rectangle, ellipse");
        int index = 0;
        for (const cXmlNode* t = node.m_firstChild; t; t = t->m_next, ++index) {
            // The type is made inside the vector and filled in place. The reference from back()
            // holds because nothing is added to m_types until Type returns.
            emitter.m_types.emplace_back();
            if (!Type(*t, at + " type " + std::to_string(index), emitter.m_types.back()))
                return false;
        }
        return true;
    }

private:
    // An exact, case-sensitive comparison of the text, not of pointers.
    static bool Known(const std::string& name, std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            if (name == n)
                return true;
        return false;
    }

    // Refers to the caller's string, which has to outlive the reader.
    std::string& m_error;
};

} // namespace

// On failure `file` has no emitters and `error` says why, without the input's file name, which the
// caller has to add.
bool ReadPtcDescription(const char* text, size_t size, cPtcFile& file, std::string& error)
{
    // Cleared at once, so a failed read cannot leave the emitters of an earlier one behind.
    file.m_emitters.clear();
    std::string syntax;
    const std::unique_ptr<cXmlNode> root = Xml::Parse(text, size, &syntax);
    if (!root) {
        error = "not well-formed: " + syntax;
        return false;
    }
    // The reader is bound to `error` only now, because a syntax failure is reported before any
    // element can be walked.
    cDescriptionReader reader(error);
    if (root->m_name != "ptc")
        return reader.Fail("root", "<ptc> expected, found <" + root->m_name + ">");
    if (!reader.CheckNames(*root, "<ptc>", {}, {"emitter"}))
        return false;
    // Filled separately from `file`, so an error in a later emitter does not hand over the earlier
    // ones.
    cPtcFile read;
    int index = 0;
    for (const cXmlNode* e = root->m_firstChild; e; e = e->m_next, ++index) {
        read.m_emitters.emplace_back();
        if (!reader.Emitter(*e, "emitter " + std::to_string(index), read.m_emitters.back()))
            return false;
    }
    file = std::move(read);
    return true;
}
