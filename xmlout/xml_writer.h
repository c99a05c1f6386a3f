// Indented XML written into a string, one element per line, for the files
// geoportals harvest (ISO 19110 catalogue, ISO 19115-3 record). Element and
// attribute names come from the caller's code; texts are escaped, and a text
// XML 1.0 cannot carry is refused.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kartavel::xmlout {

// Where the ISO/TS 19115-3 code lists are published; each list lies below.
inline constexpr std::string_view CODELISTS = "https://schemas.isotc211.org/19115/resources/Codelist/";

class XmlWriter {
 public:
  // Appends to out; depth is the indentation of the first element written.
  XmlWriter(std::string& out, std::size_t depth) : out_(out), depth_(depth) {}

  // <element attributes> on a line of its own; close() ends it.
  void open(std::string_view element, std::string_view attributes = {});
  void close(std::string_view element);
  // <element attributes> … content() writes … </element>.
  void element(std::string_view element, const std::function<void()>& content, std::string_view attributes = {});
  // <element attributes>text</element> on one line. Throws spec::SpecError
  // for a text holding a character XML cannot carry.
  void leaf(std::string_view element, std::string_view text, std::string_view attributes = {});
  // <element attributes/>.
  void empty(std::string_view element, std::string_view attributes = {});

  // A property holding one gco:CharacterString.
  void characters(std::string_view property, std::string_view text);
  // A property holding a code list value: <property><element codeList=
  // "CODELISTS + list" codeListValue="value">text</element></property>.
  void code_from(std::string_view property, std::string_view element, std::string_view list,
                 std::string_view value, std::string_view text);
  // The same from the lists' own catalogue, the list named as the element's
  // local name ("cit:CI_RoleCode" → "cat/codelists.xml#CI_RoleCode").
  void code(std::string_view property, std::string_view element, std::string_view value, std::string_view text);
  // … with the value as its text.
  void code(std::string_view property, std::string_view element, std::string_view value);

 private:
  void indent();
  std::string& out_;
  std::size_t depth_;
};

// text escaped for an element body or a double-quoted attribute, a carriage
// return kept as a reference (a reader would turn a literal one into LF).
// Throws spec::SpecError for a character XML cannot carry: the payload's
// reader refuses such texts naming their field, so this is the last guard
// for a text that came another way.
void append_text(std::string& out, std::string_view text);

}  // namespace kartavel::xmlout
