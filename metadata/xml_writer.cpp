/*
 * Builds indented XML text into out_. element opens a tag, runs its content callback one level
 * deeper and then closes the tag. leaf and empty each write a single line. characters and code
 * wrap a leaf inside a property element. Every text and code value passes through append_text.
 */
#include "metadata/xml_writer.h"

#include <cstdio>

#include "docx/xml_text.h"
#include "spec/spec_error.h"

namespace kartavel::metadata {

void append_text(std::string& out, std::string_view text) {
  // The payload's reader refuses such texts naming their field; this is the
  // last guard for a text that came another way.
  if (const auto cp = docx::xml_unwritable(text)) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", *cp);
    throw spec::SpecError(std::string("текст містить символ ") + code +
                          ", який не можна записати в метадані; приберіть його");
  }
  // Each carriage return is written as the character reference &#13;, because an XML parser turns
  // a raw CR into a line feed when reading. "a\rb" is written as a, &#13;, b.
  for (std::size_t cr; (cr = text.find('\r')) != std::string_view::npos; text.remove_prefix(cr + 1)) {
    docx::append_escaped(out, text.substr(0, cr));
    out += "&#13;";
  }
  docx::append_escaped(out, text);
}

void XmlWriter::indent() { out_.append(2 * depth_, ' '); }

void XmlWriter::element(std::string_view element, const std::function<void()>& content,
                        std::string_view attributes) {
  indent();
  out_ += '<';
  out_ += element;
  // attributes must bring its own leading space, as code does when it builds " codeList=…".
  out_ += attributes;
  out_ += ">\n";
  ++depth_;
  content();
  --depth_;
  indent();
  out_ += "</";
  out_ += element;
  out_ += ">\n";
}

void XmlWriter::leaf(std::string_view element, std::string_view text, std::string_view attributes) {
  indent();
  out_ += '<';
  out_ += element;
  out_ += attributes;
  out_ += '>';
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
  element(property, [&] { leaf("gco:CharacterString", text); });
}

void XmlWriter::code(std::string_view property, std::string_view element_name, std::string_view value,
                     std::string_view text) {
  // The code list's name is the part after the prefix: "cit:CI_RoleCode" gives "CI_RoleCode". With
  // no colon, find gives npos, npos + 1 wraps to 0, and the whole name is used.
  const std::string_view list = element_name.substr(element_name.find(':') + 1);
  std::string attributes = " codeList=\"";
  attributes += CODELISTS;
  attributes += list;
  attributes += "\" codeListValue=\"";
  append_text(attributes, value);
  attributes += '"';
  element(property, [&] { leaf(element_name, text, attributes); });
}

void XmlWriter::code(std::string_view property, std::string_view element_name, std::string_view value) {
  code(property, element_name, value, value);
}

}  // namespace kartavel::metadata
