/*
 * Builds indented XML into the caller's string: open() and close() keep depth_ in step, and
 * leaf(), empty() and the property helpers compose them into one-element-per-line output. Texts
 * and code list values pass through append_text, while element names and attribute text from the
 * caller are written as given.
 */
#include "xmlout/xml_writer.h"


#include "docx/xml_text.h"
#include "spec/spec_error.h"

namespace kartavel::xmlout {

void append_text(std::string& out, std::string_view text) {
  // Refuses the whole text before any of it is appended, so out is unchanged when this throws.
  if (const auto cp = docx::xml_unwritable(text)) {
    throw spec::SpecError("текст містить символ " + docx::unwritable_name(*cp) +
                          ", який не можна записати у файл; приберіть його");
  }
  // Each carriage return becomes the reference &#13; between escaped pieces; "a\r\nb" gives
  // escaped "a", then "&#13;", then escaped "\nb".
  for (std::size_t cr; (cr = text.find('\r')) != std::string_view::npos; text.remove_prefix(cr + 1)) {
    docx::append_escaped(out, text.substr(0, cr));
    out += "&#13;";
  }
  docx::append_escaped(out, text);
}

// Two spaces per level, so depth 3 gives six spaces.
void XmlWriter::indent() { out_.append(2 * depth_, ' '); }

void XmlWriter::open(std::string_view element, std::string_view attributes) {
  indent();
  out_ += '<';
  out_ += element;
  out_ += attributes;
  out_ += ">\n";
  ++depth_;
}

// Decrements first so the closing tag lines up with its open(); calls must pair in nesting order,
// since depth_ is unsigned.
void XmlWriter::close(std::string_view element) {
  --depth_;
  indent();
  out_ += "</";
  out_ += element;
  out_ += ">\n";
}

// If content() throws, close() is not reached and depth_ stays one level deeper.
void XmlWriter::element(std::string_view element, const std::function<void()>& content,
                        std::string_view attributes) {
  open(element, attributes);
  content();
  close(element);
}

void XmlWriter::leaf(std::string_view element, std::string_view text, std::string_view attributes) {
  indent();
  out_ += '<';
  out_ += element;
  out_ += attributes;
  out_ += '>';
  // When this throws, the opening tag is already in out_.
  append_text(out_, text);
  out_ += "</";
  out_ += element;
  out_ += ">\n";
}

void XmlWriter::empty(std::string_view element, std::string_view attributes) {
  indent();
  out_ += '<';
  out_ += element;
  out_ += attributes;
  out_ += "/>\n";
}

void XmlWriter::characters(std::string_view property, std::string_view text) {
  open(property);
  leaf("gco:CharacterString", text);
  close(property);
}

void XmlWriter::code_from(std::string_view property, std::string_view element, std::string_view list,
                          std::string_view value, std::string_view text) {
  // The value is escaped for its place inside a double-quoted attribute; the list is appended as
  // given.
  std::string attributes = " codeList=\"";
  attributes += CODELISTS;
  attributes += list;
  attributes += "\" codeListValue=\"";
  append_text(attributes, value);
  attributes += '"';
  open(property);
  leaf(element, text, attributes);
  close(property);
}

void XmlWriter::code(std::string_view property, std::string_view element, std::string_view value,
                     std::string_view text) {
  // The local name is what follows the first colon; with no colon, find gives npos, npos + 1 wraps
  // to 0, and the whole name is used.
  const std::string list = "cat/codelists.xml#" + std::string(element.substr(element.find(':') + 1));
  code_from(property, element, list, value, text);
}

void XmlWriter::code(std::string_view property, std::string_view element, std::string_view value) {
  // The value serves as the element's text too, as in <element codeListValue="v">v</element>.
  code(property, element, value, value);
}

}  // namespace kartavel::xmlout
