// The specification payload read into the texts the document shows, with
// every fallback applied. read_payload() enforces the payload's structure
// (object, meta object, types and attributes arrays of objects, city and
// geometry_type texts; the rules of docs/submission.md for an attribute's
// length and values and for the submission) and throws SpecError naming the
// field at fault.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spec/json_tree.h"
#include "spec/text_rules.h"

namespace kartavel::spec {

// The type of documentation where doc_type is absent, in every place but the
// document's scope section (which shows "—").
inline constexpr std::string_view DOC_TYPE_FALLBACK = "Генеральний план";
// The settlement where meta.city is absent.
inline constexpr std::string_view SETTLEMENT_FALLBACK = "населений пункт";
// The version of the specification, and of what is written beside it, where
// the submission gives none.
inline constexpr std::string_view VERSION_FALLBACK = "1.0";

// One of an attribute's listed values; each text "" when not given.
struct ListedValue {
  std::string code, label, definition;
};

struct Attribute {
  std::string member_name, type, cardinality, designation;
  // The declared maximum length of a text value in decimal (1 to
  // 2147483647, no leading zeros); "" when none is declared.
  std::string length;
  // The listed values in order. read_payload() fills them; PayloadText hands
  // them over one at a time (Types::next_value_list()) and leaves this empty.
  std::vector<ListedValue> values;
};

// The largest length an attribute may declare.
inline constexpr std::uint32_t MAX_TEXT_LENGTH = 2147483647;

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

// The document for submission (docs/submission.md). Every text is "" when
// not given (empty counts as absent); dates are ISO "YYYY-MM-DD" texts of
// real calendar days, checked; lists hold only their non-empty entries.
struct Submission {
  std::string version;
  std::string date;
  struct {
    std::string from, to;  // from is not after to when both are given
  } temporal_extent;
  std::string project_code;
  std::string place, year;
  struct {
    std::string position, name, date;
  } approval;
  struct Signatory {
    std::string position, name;
  };
  std::vector<Signatory> signatories;
  struct {
    std::string horizontal, vertical;
  } reference_systems;
  struct QualityElement {
    std::string element, measure, level;
  };
  // The last dataset check, as facts; absent when not given.
  struct Check {
    std::string date;
    std::optional<bool> conforms;
    std::uint64_t findings = 0, unmatched_types = 0, unmatched_layers = 0;
  };
  struct {
    std::vector<QualityElement> elements;
    std::optional<Check> check;
  } quality;
  struct {
    std::string statement;
    std::vector<std::string> sources;
  } lineage;
  struct {
    std::string frequency;  // a code of MD_MaintenanceFrequencyCode, checked
    std::string responsible;
  } maintenance;
  struct {
    std::vector<std::string> formats;
    std::string encoding, medium;
  } delivery;
  struct {
    std::string standard, published_at;
  } metadata;
  // For the metadata record only; the document shows none of them.
  std::string abstract;
  std::vector<std::string> keywords;
  // West, south, east, north in degrees: longitudes in [-180, 180],
  // latitudes in [-90, 90], south <= north.
  std::optional<std::array<double, 4>> bbox_wgs84;
};

struct Payload {
  std::string city;       // else SETTLEMENT_FALLBACK
  std::string developer;  // else the default developer
  std::string customer;   // "—" when absent or empty
  std::string title;      // the composed title when absent or empty
  std::optional<std::string> doc_type;  // each section has its own fallback
  std::string crs, bbox;
  std::vector<FeatureType> types;
  // Present when the document is made for submission.
  std::optional<Submission> submission;
};

// An ISO date "YYYY-MM-DD" as the document shows it, "DD.MM.YYYY".
// REQUIRES: a date Submission holds.
std::string shown_date(std::string_view iso);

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
  // Attributes that list values, and the values they list, of all types.
  std::size_t value_list_count() const { return value_list_count_; }
  std::size_t value_count() const { return value_count_; }
  // Attributes that declare a length, of all types.
  std::size_t length_count() const { return length_count_; }
  std::size_t text_size() const { return source_.original().size(); }

  // One pass over the types, in order.
  class Types {
   public:
    explicit Types(const PayloadText& payload);
    // The next type, its attributes and code left out (the document shows
    // the code only through the fallbacks), and how many attributes it has;
    // false after the last.
    bool next(FeatureType& type, std::size_t& attribute_count);
    // The next attribute of the type last read, its values left out.
    // REQUIRES: fewer than its attribute_count taken so far.
    Attribute next_attribute();

    // An attribute of the type last read that lists values: its place among
    // the type's attributes, its memberName, how many values it lists, and
    // how wide their texts run (code, label, definition), so that a table
    // can be laid out before its rows are read.
    struct ValueList {
      std::size_t attribute = 0;
      std::string member_name;
      std::size_t count = 0;
      std::array<TextExtent, 3> extents;
    };
    // The next attribute of the type last read that lists values, after the
    // one before (independent of next_attribute()); nullopt after the last.
    std::optional<ValueList> next_value_list();
    // The next value of the list last found.
    // REQUIRES: fewer than its count taken so far.
    ListedValue next_value();

   private:
    const PayloadText& payload_;
    std::size_t at_, left_, index_ = 0;
    std::size_t attribute_at_ = 0, attribute_index_ = 0;
    std::size_t attribute_total_ = 0;  // attributes of the type last read
    std::size_t list_at_ = 0, list_index_ = 0;  // the next attribute to look at for values
    std::size_t value_at_ = 0;
    std::string attribute_list_;  // the field that names them in a message
  };

 private:
  JsonSource source_;
  Payload head_;
  std::size_t types_at_ = 0;  // the last "types" array's '['
  std::size_t type_count_ = 0;
  std::size_t attribute_count_ = 0;
  std::size_t value_list_count_ = 0;
  std::size_t value_count_ = 0;
  std::size_t length_count_ = 0;
};

// A number's source text as the document writes it: integers exactly in
// decimal; doubles as their shortest round-trip text, positional with at least
// one digit after the point for zero and magnitudes in [1e-4, 1e16), in
// scientific form ("1e+16", "1.5e-05") outside that range.
std::string number_text(std::string_view source);

}  // namespace kartavel::spec
