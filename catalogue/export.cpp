#include "catalogue/export.h"

#include <cstdio>
#include <new>
#include <optional>

#include "catalogue/multiplicity.h"
#include "common/native_path.h"
#include "docx/atomic_file.h"
#include "docx/document.h"
#include "docx/xml_text.h"
#include "spec/json_tree.h"
#include "spec/output_folder.h"
#include "spec/spec_error.h"
#include "spec/text_rules.h"

namespace kartavel::catalogue {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view CATALOGUE_VERSION = "1.0";
constexpr std::string_view CODELISTS = "https://schemas.isotc211.org/19115/resources/Codelist/";
// The developer organisation made the catalogue: its originator.
constexpr std::string_view PRODUCER_ROLE = "originator";
constexpr std::string_view GEOMETRY_MEMBER = "geometry";
constexpr std::string_view GEOMETRY_DEFINITION = "Геометрія об'єкта";
constexpr std::string_view GM_PREFIX = "GM_";
const Multiplicity ANY{0, std::nullopt};
constexpr std::string_view LENGTH_CONSTRAINT = "Найбільша довжина значення, символів: ";

// An XML text: escaped, and a CR kept as a reference (a reader would turn a
// literal one into LF). REQUIRES: !docx::xml_unwritable(text).
void append_text(std::string& out, std::string_view text) {
  for (std::size_t cr; (cr = text.find('\r')) != std::string_view::npos; text.remove_prefix(cr + 1)) {
    docx::append_escaped(out, text.substr(0, cr));
    out += "&#13;";
  }
  docx::append_escaped(out, text);
}

// Indented XML, one element per line, written into out; elements and
// attributes come from this file, texts are escaped.
class Writer {
 public:
  Writer(std::string& out, std::size_t depth) : out_(out), depth_(depth) {}

  void open(std::string_view element, std::string_view attributes = {}) {
    indent();
    out_ += '<';
    out_ += element;
    out_ += attributes;
    out_ += ">\n";
    ++depth_;
  }
  void close(std::string_view element) {
    --depth_;
    indent();
    out_ += "</";
    out_ += element;
    out_ += ">\n";
  }
  // <element attributes>text</element> on one line.
  void leaf(std::string_view element, std::string_view text, std::string_view attributes = {}) {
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
  void empty(std::string_view element, std::string_view attributes) {
    indent();
    out_ += '<';
    out_ += element;
    out_ += attributes;
    out_ += "/>\n";
  }
  // A property holding one gco:CharacterString.
  void characters(std::string_view property, std::string_view text) {
    open(property);
    leaf("gco:CharacterString", text);
    close(property);
  }
  void code(std::string_view property, std::string_view element, std::string_view list,
            std::string_view value, std::string_view text) {
    open(property);
    leaf(element, text,
         " codeList=\"" + std::string(CODELISTS) + std::string(list) + "\" codeListValue=\"" +
             std::string(value) + "\"");
    close(property);
  }

 private:
  void indent() { out_.append(2 * depth_, ' '); }
  std::string& out_;
  std::size_t depth_;
};

// DD.MM.YYYY -> YYYY-MM-DD.
std::string iso_date(std::string_view date) {
  const bool digits_where_due = date.size() == 10 && date[2] == '.' && date[5] == '.' &&
                                [&] {
                                  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
                                    if (date[i] < '0' || date[i] > '9') return false;
                                  return true;
                                }();
  if (!digits_where_due)
    throw spec::SpecError("дата «" + std::string(date) + "» не має вигляду ДД.ММ.РРРР");
  return std::string(date.substr(6, 4)) + "-" + std::string(date.substr(3, 2)) + "-" +
         std::string(date.substr(0, 2));
}

// The geometry's value type: the GM_ name, "GM_" put before a bare one; none
// when the type has no geometry.
std::optional<std::string> geometry_type(std::string_view geometry) {
  const auto first = geometry.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  geometry = geometry.substr(first, geometry.find_last_not_of(' ') - first + 1);
  if (geometry == "—") return std::nullopt;  // the payload's "no geometry"
  return geometry.starts_with(GM_PREFIX) ? std::string(geometry) : std::string(GM_PREFIX) + std::string(geometry);
}

void value_type(Writer& w, std::string_view type) {
  w.open("gfc:valueType");
  w.open("gco:TypeName");
  w.characters("gco:aName", type);
  w.close("gco:TypeName");
  w.close("gfc:valueType");
}

// A value of a code list; the label the schema requires is the code when none is given.
void listed_value(Writer& w, const spec::ListedValue& v) {
  w.open("gfc:listedValue");
  w.open("gfc:FC_ListedValue");
  w.characters("gfc:label", v.label.empty() ? v.code : v.label);
  if (!v.code.empty()) w.characters("gfc:code", v.code);
  if (!v.definition.empty()) w.characters("gfc:definition", v.definition);
  w.close("gfc:FC_ListedValue");
  w.close("gfc:listedValue");
}

// What an attribute carries beyond its name and definition.
struct Carried {
  std::string_view length;  // "" when none
  const std::vector<spec::ListedValue>* values = nullptr;
};

void attribute(Writer& w, const std::string& type_id, std::string_view member, std::string_view definition,
               const Multiplicity& multiplicity, std::string_view type, const Carried& carried = {}) {
  w.open("gfc:carrierOfCharacteristics");
  w.open("gfc:FC_FeatureAttribute");
  w.empty("gfc:featureType", " xlink:href=\"#" + type_id + "\"");
  // The schema has no element for a text's length: it is a constraint, worded
  // so that it reads right for every number.
  if (!carried.length.empty()) {
    w.open("gfc:constrainedBy");
    w.open("gfc:FC_Constraint");
    w.characters("gfc:description", std::string(LENGTH_CONSTRAINT) + std::string(carried.length));
    w.close("gfc:FC_Constraint");
    w.close("gfc:constrainedBy");
  }
  w.leaf("gfc:memberName", member);
  if (!definition.empty()) w.characters("gfc:definition", definition);
  w.characters("gfc:cardinality", multiplicity.text());
  if (!type.empty()) value_type(w, type);
  if (carried.values)
    for (const spec::ListedValue& v : *carried.values) listed_value(w, v);
  w.close("gfc:FC_FeatureAttribute");
  w.close("gfc:carrierOfCharacteristics");
}

void feature_type(Writer& w, const spec::FeatureType& t, std::size_t index) {
  const std::string id = "FT" + std::to_string(index + 1);
  if (t.code) {
    if (const auto cp = docx::xml_unwritable(*t.code)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", *cp);
      throw spec::SpecError("поле types[" + std::to_string(index) + "].code містить символ " + code +
                            ", який не можна записати в каталог; приберіть його");
    }
  }
  w.open("gfc:featureType");
  w.open("gfc:FC_FeatureType", " id=\"" + id + "\"");
  w.leaf("gfc:typeName", t.type_name);
  if (!t.designation.empty()) w.characters("gfc:definition", t.designation);
  if (t.code && !t.code->empty()) w.characters("gfc:code", *t.code);
  w.open("gfc:isAbstract");
  w.leaf("gco:Boolean", "false");
  w.close("gfc:isAbstract");
  if (const auto geometry = geometry_type(t.geometry))
    attribute(w, id, GEOMETRY_MEMBER, GEOMETRY_DEFINITION, Multiplicity{1, 1}, *geometry);
  for (const spec::Attribute& a : t.attributes) {
    const auto multiplicity = parse_multiplicity(a.cardinality);
    std::string definition = a.designation;
    if (!multiplicity && !a.cardinality.empty()) {
      // Kept for the reader rather than lost: the text said something.
      if (!definition.empty()) definition += '\n';
      definition += "Примітка: кратність «" + a.cardinality + "» не є числом чи діапазоном, записано 0..*.";
    }
    attribute(w, id, a.member_name, definition, multiplicity.value_or(ANY), a.type, Carried{a.length, &a.values});
  }
  w.empty("gfc:featureCatalogue", " xlink:href=\"#FC\"");
  w.close("gfc:FC_FeatureType");
  w.close("gfc:featureType");
}

std::string failure_message() {
  try {
    throw;
  } catch (const spec::SpecError& e) {
    return e.what();
  } catch (const docx::DocxError& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "забракло пам'яті для створення каталогу";
  } catch (const std::exception& e) {
    return std::string("не вдалося створити каталог: ") + e.what();
  } catch (...) {
    return "не вдалося створити каталог: невідома помилка";
  }
}

}  // namespace

std::string catalogue_xml(const spec::Payload& p, std::string_view date) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gfc:FC_FeatureCatalogue id=\"FC\""
      " xmlns:gfc=\"http://standards.iso.org/iso/19110/gfc/1.1\""
      " xmlns:gco=\"http://standards.iso.org/iso/19115/-3/gco/1.0\""
      " xmlns:cat=\"http://standards.iso.org/iso/19115/-3/cat/1.0\""
      " xmlns:lan=\"http://standards.iso.org/iso/19115/-3/lan/1.0\""
      " xmlns:cit=\"http://standards.iso.org/iso/19115/-3/cit/1.0\""
      " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      " xsi:schemaLocation=\"http://standards.iso.org/iso/19110/gfc/1.1"
      " https://schemas.isotc211.org/19110/gfc/1.1/gfc.xsd\">\n";
  Writer w(out, 1);  // inside the root element
  w.characters("cat:name", p.title);
  w.characters("cat:scope", p.doc_type ? *p.doc_type : spec::DOC_TYPE_FALLBACK);
  // The document's version and date for submission are the catalogue's too.
  const spec::Submission* s = p.submission ? &*p.submission : nullptr;
  w.characters("cat:versionNumber", s && !s->version.empty() ? std::string_view(s->version) : CATALOGUE_VERSION);
  w.open("cat:versionDate");
  w.leaf("gco:Date", s && !s->date.empty() ? s->date : iso_date(date));
  w.close("cat:versionDate");
  w.code("cat:language", "lan:LanguageCode", "lan/LanguageCode.xml", "ukr", "ukr");
  w.code("cat:characterSet", "lan:MD_CharacterSetCode", "lan/CharacterSetCode.xml", "utf8", "UTF-8");
  w.open("gfc:producer");
  w.open("cit:CI_Responsibility");
  w.code("cit:role", "cit:CI_RoleCode", "cat/codeList.xml#CI_RoleCode", PRODUCER_ROLE, PRODUCER_ROLE);
  w.open("cit:party");
  w.open("cit:CI_Organisation");
  w.characters("cit:name", p.developer);
  w.close("cit:CI_Organisation");
  w.close("cit:party");
  w.close("cit:CI_Responsibility");
  w.close("gfc:producer");
  for (std::size_t i = 0; i < p.types.size(); ++i) feature_type(w, p.types[i], i);
  out += "</gfc:FC_FeatureCatalogue>\n";
  return out;
}

std::string export_catalogue(std::string_view payload_json, const fs::path& base_dir,
                             const spec::DateSource& today) {
  try {
    const std::string date = today();
    spec::Json json = spec::parse_json(payload_json, spec::payload_shape());
    const spec::Payload payload = spec::read_payload(json);
    json = spec::Json{};  // its memory serves the catalogue from here on
    const std::string xml = catalogue_xml(payload, date);
    const fs::path path =
        spec::create_output_folder(base_dir) / path_from_utf8("Каталог_" + spec::file_name_part(payload.city) + ".xml");
    docx::write_file_atomically(path, xml);
    return "ok:" + utf8_of(path);
  } catch (...) {
    return "error:" + failure_message();
  }
}

}  // namespace kartavel::catalogue
