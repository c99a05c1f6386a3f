// The specification payload read into the texts the document shows, with
// every fallback applied. read_payload() enforces the payload's structure
// (object, meta object, types and attributes arrays of objects, city and
// geometry_type texts) and throws SpecError naming the field at fault.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spec/json_tree.h"

namespace kartavel::spec {

// The type of documentation where doc_type is absent, in every place but the
// document's scope section (which shows "—").
inline constexpr std::string_view DOC_TYPE_FALLBACK = "Генеральний план";

struct Attribute {
  std::string member_name, type, cardinality, designation;
};

struct FeatureType {
  std::string designation;  // designation, else code, else ""
  std::string type_name;    // typeName, else code, else ""
  std::string geometry;     // geometry_type as given, else "—"
  std::string uml_package;  // else "—"
  std::string dataset;      // dataset_alias, else dataset, else "—"
  // code as given, nullopt when absent. Unlike the texts above it is not
  // checked here: the document shows it only through the fallbacks, so a
  // writer that shows it checks it itself.
  std::optional<std::string> code;
  std::vector<Attribute> attributes;
};

struct Payload {
  std::string city;       // else "населений пункт"
  std::string developer;  // else the default developer
  std::string customer;   // "—" when absent or empty
  std::string title;      // the composed title when absent or empty
  std::optional<std::string> doc_type;  // each section has its own fallback
  std::string crs, bbox;
  std::vector<FeatureType> types;
};

// Values become texts thus: a string unchanged, a number as number_text(),
// null as "", true and false as "так" and "ні", arrays and objects as compact
// JSON. A text holding a character the document cannot carry is refused with
// a SpecError naming its field.
Payload read_payload(const Json& payload);

// The parts of a payload text read_payload() uses: parse_json() given this
// shape builds those and skips the rest.
const JsonShape& payload_shape();

// A payload text read for writing a document. Made, it has checked the whole
// text and answers the same SpecError that read_payload(parse_json(text,
// payload_shape())) would, but it keeps no type: a pass reads them again
// from the text one at a time, so that millions of small types cost the
// memory of one. The text must outlive it.
class PayloadText {
 public:
  explicit PayloadText(std::string_view text);

  // Everything but the types (Payload::types stays empty).
  const Payload& head() const { return head_; }
  std::size_t type_count() const { return type_count_; }
  // Of all types together.
  std::size_t attribute_count() const { return attribute_count_; }
  std::size_t text_size() const { return source_.original().size(); }

  // One pass over the types, in order.
  class Types {
   public:
    explicit Types(const PayloadText& payload);
    // The next type, its attributes and code left out (the document shows
    // the code only through the fallbacks), and how many attributes it has;
    // false after the last.
    bool next(FeatureType& type, std::size_t& attribute_count);
    // The next attribute of the type last read.
    // REQUIRES: fewer than its attribute_count taken so far.
    Attribute next_attribute();

   private:
    const PayloadText& payload_;
    std::size_t at_, left_, index_ = 0;
    std::size_t attribute_at_ = 0, attribute_index_ = 0;
    std::string attribute_list_;  // the field that names them in a message
  };

 private:
  JsonSource source_;
  Payload head_;
  std::size_t types_at_ = 0;  // the last "types" array's '['
  std::size_t type_count_ = 0;
  std::size_t attribute_count_ = 0;
};

// A number's source text as the document writes it: integers exactly in
// decimal; doubles as their shortest round-trip text, positional with at least
// one digit after the point for zero and magnitudes in [1e-4, 1e16), in
// scientific form ("1e+16", "1.5e-05") outside that range.
std::string number_text(std::string_view source);

}  // namespace kartavel::spec
