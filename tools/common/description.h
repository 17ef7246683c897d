#pragma once
// XML descriptions read by the content tools (models, sounds, movies, particle files). Every
// fault is reported as "<file>:<line>: <why>", the line being that of the element at fault (or
// of the syntax error), so an author can go straight to it.

#include <pugixml.hpp>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

class cDescription {
public:
    // Parses the text; `file` names it in messages. False on a syntax error, an empty document
    // or a document element named none of `roots` (the message in Error()).
    bool Parse(const std::string& text, const std::string& file, std::initializer_list<const char*> roots);

    // The document's element; its name is checked by the caller.
    pugi::xml_node Root() const { return m_document.document_element(); }
    // 1-based line of the element in the text.
    int Line(const pugi::xml_node& node) const;

    // Records the first fault ("<file>:<line>: <why>") and returns false.
    bool Fail(const pugi::xml_node& node, const std::string& why);
    bool FailAtLine(int line, const std::string& why);
    const std::string& Error() const { return m_error; }

    // False for an attribute or child element whose name is not listed (comments and text are
    // passed over).
    bool CheckNames(const pugi::xml_node& node, std::initializer_list<const char*> attributes,
                    std::initializer_list<const char*> children);

    // Attribute readers: absent and not required keeps `value`. A value must fill the whole
    // attribute text; `Text` takes any text but, when required, not an empty one.
    bool Text(const pugi::xml_node& node, const char* name, std::string& value, bool required);
    bool Number(const pugi::xml_node& node, const char* name, float& value, bool required);
    bool Whole(const pugi::xml_node& node, const char* name, int& value, bool required);
    bool Flag(const pugi::xml_node& node, const char* name, bool& value);
    // `count` numbers separated by blanks ("1 0.5 0").
    bool Numbers(const pugi::xml_node& node, const char* name, float* values, int count, bool required);
    // A number that must lie in [low, high].
    bool NumberIn(const pugi::xml_node& node, const char* name, float& value, float low, float high, bool required);

private:
    pugi::xml_document m_document;
    std::string m_file;
    std::vector<size_t> m_lineStarts;
    std::string m_error;
};
