/*
 * Turns a parsed specification payload into an ISO 19110 feature catalogue as XML text.
 * catalogue_xml writes the root element and its namespaces by hand, then the catalogue's name,
 * scope, version, date, language, character set and producer, then one FC_FeatureType per payload
 * type through feature_type. feature_type writes the geometry as the first attribute, then each
 * payload attribute, with its cardinality read by parse_multiplicity. Everything goes through one
 * XmlWriter that appends to the same string, so every open must be matched by a close in nesting
 * order. export_catalogue hands reading, naming and writing the file to xmlout::export_xml and
 * passes catalogue_xml as the renderer.
 */
#include "catalogue/export.h"

#include <optional>

#include "catalogue/multiplicity.h"
#include "docx/xml_text.h"
#include "spec/spec_error.h"
#include "xmlout/export.h"
#include "xmlout/xml_writer.h"

namespace kartavel::catalogue {

namespace fs = std::filesystem;
using xmlout::XmlWriter;

namespace {

constexpr std::string_view FILE_PREFIX = "Каталог_";
// The developer organisation made the catalogue: its originator.
constexpr std::string_view PRODUCER_ROLE = "originator";
constexpr std::string_view GEOMETRY_MEMBER = "geometry";
constexpr std::string_view GEOMETRY_DEFINITION = "Геометрія об'єкта";
constexpr std::string_view GM_PREFIX = "GM_";
// Written as 0..* for an attribute whose cardinality text is empty or cannot be parsed.
const Multiplicity ANY{0, std::nullopt};
constexpr std::string_view LENGTH_CONSTRAINT = "Найбільша довжина значення, символів: ";

// The geometry's value type: the GM_ name, "GM_" put before a bare one; none
// when the type has no geometry.
std::optional<std::string> geometry_type(std::string_view geometry) {
  // Only spaces are trimmed, so an empty or all-space text means no geometry; " Surface " becomes
  // "GM_Surface", and "GM_Point" is kept as it is.
  const auto first = geometry.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  geometry = geometry.substr(first, geometry.find_last_not_of(' ') - first + 1);
  if (geometry == "—") return std::nullopt;  // the payload's "no geometry"
  return geometry.starts_with(GM_PREFIX) ? std::string(geometry) : std::string(GM_PREFIX) + std::string(geometry);
}

void value_type(XmlWriter& w, std::string_view type) {
  w.open("gfc:valueType");
  w.open("gco:TypeName");
  w.characters("gco:aName", type);
  w.close("gco:TypeName");
  w.close("gfc:valueType");
}

// A value of a code list; the label the schema requires is the code when none is given.
void listed_value(XmlWriter& w, const spec::ListedValue& v) {
  w.open("gfc:listedValue");
  w.open("gfc:FC_ListedValue");
  // The label falls back to the code, but the code and definition elements are left out entirely
  // when they are empty.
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

void attribute(XmlWriter& w, const std::string& type_id, std::string_view member, std::string_view definition,
               const Multiplicity& multiplicity, std::string_view type, const Carried& carried = {}) {
  w.open("gfc:carrierOfCharacteristics");
  w.open("gfc:FC_FeatureAttribute");
  // Each attribute links back to its enclosing type through the type's id, for example "#FT1".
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
  // An exact bound prints as one number, so a 1..1 geometry is written as "1".
  w.characters("gfc:cardinality", multiplicity.text());
  if (!type.empty()) value_type(w, type);
  if (carried.values)
    for (const spec::ListedValue& v : *carried.values) listed_value(w, v);
  w.close("gfc:FC_FeatureAttribute");
  w.close("gfc:carrierOfCharacteristics");
}

void feature_type(XmlWriter& w, const spec::FeatureType& t, std::size_t index) {
  // Ids are 1-based, so the type at index 0 gets "FT1", while the error message below names the
  // 0-based types[index].
  const std::string id = "FT" + std::to_string(index + 1);
  if (t.code) {
    // The code is checked before this type's elements are started, and the SpecError propagates to
    // the caller.
    if (const auto cp = docx::xml_unwritable(*t.code)) {
      throw spec::SpecError("поле types[" + std::to_string(index) + "].code містить символ " +
                            docx::unwritable_name(*cp) + ", який не можна записати в каталог; приберіть його");
    }
  }
  w.open("gfc:featureType");
  w.open("gfc:FC_FeatureType", " id=\"" + id + "\"");
  w.leaf("gfc:typeName", t.type_name);
  if (!t.designation.empty()) w.characters("gfc:definition", t.designation);
  // A code is written only when it is present and not empty.
  if (t.code && !t.code->empty()) w.characters("gfc:code", *t.code);
  w.open("gfc:isAbstract");
  w.leaf("gco:Boolean", "false");
  w.close("gfc:isAbstract");
  // Geometry always comes first, as a 1..1 attribute, and only when geometry_type finds one.
  if (const auto geometry = geometry_type(t.geometry))
    attribute(w, id, GEOMETRY_MEMBER, GEOMETRY_DEFINITION, Multiplicity{1, 1}, *geometry);
  for (const spec::Attribute& a : t.attributes) {
    const auto multiplicity = parse_multiplicity(a.cardinality);
    std::string definition = a.designation;
    // An empty cardinality silently becomes 0..*, but text such as "кілька" also adds a note after
    // the designation, on its own line.
    if (!multiplicity && !a.cardinality.empty()) {
      // Kept for the reader rather than lost: the text said something.
      if (!definition.empty()) definition += '\n';
      definition += "Примітка: кратність «" + a.cardinality + "» не є числом чи діапазоном, записано 0..*.";
    }
    // Carried passes the length text and a pointer to the values; an empty values vector writes no
    // listed values.
    attribute(w, id, a.member_name, definition, multiplicity.value_or(ANY), a.type, Carried{a.length, &a.values});
  }
  // Every type points back to the root's id "FC".
  w.empty("gfc:featureCatalogue", " xlink:href=\"#FC\"");
  w.close("gfc:FC_FeatureType");
  w.close("gfc:featureType");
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
  XmlWriter w(out, 1);  // inside the root element
  w.characters("cat:name", p.title);
  w.characters("cat:scope", p.doc_type ? *p.doc_type : spec::DOC_TYPE_FALLBACK);
  // The document's version and date for submission are the catalogue's too.
  const spec::Submission* s = p.submission ? &*p.submission : nullptr;
  w.characters("cat:versionNumber", s && !s->version.empty() ? std::string_view(s->version) : spec::VERSION_FALLBACK);
  w.open("cat:versionDate");
  // A submission date is written as given; otherwise xmlout::iso_date converts the DD.MM.YYYY date
  // text.
  w.leaf("gco:Date", s && !s->date.empty() ? s->date : xmlout::iso_date(date));
  w.close("cat:versionDate");
  w.code_from("cat:language", "lan:LanguageCode", "lan/LanguageCode.xml", "ukr", "ukr");
  w.code_from("cat:characterSet", "lan:MD_CharacterSetCode", "lan/CharacterSetCode.xml", "utf8", "UTF-8");
  w.open("gfc:producer");
  w.open("cit:CI_Responsibility");
  w.code_from("cit:role", "cit:CI_RoleCode", "cat/codeList.xml#CI_RoleCode", PRODUCER_ROLE, PRODUCER_ROLE);
  w.open("cit:party");
  w.open("cit:CI_Organisation");
  w.characters("cit:name", p.developer);
  w.close("cit:CI_Organisation");
  w.close("cit:party");
  w.close("cit:CI_Responsibility");
  w.close("gfc:producer");
  // Types are written in payload order, and the index becomes both the id and the position named
  // in error messages.
  for (std::size_t i = 0; i < p.types.size(); ++i) feature_type(w, p.types[i], i);
  // The root is closed by hand because it was opened as raw text rather than through w.
  out += "</gfc:FC_FeatureCatalogue>\n";
  return out;
}

std::string catalogue_file_name(const std::string& settlement) {
  return xmlout::file_name(FILE_PREFIX, settlement);
}

std::string export_catalogue(std::string_view payload_json, const fs::path& base_dir,
                             const spec::DateSource& today) {
  // The two word forms and catalogue_xml go to export_xml, which turns any failure into the
  // "error:" result.
  return xmlout::export_xml(payload_json, base_dir, today, {FILE_PREFIX, {"каталогу", "каталог"}, catalogue_xml});
}

}  // namespace kartavel::catalogue
