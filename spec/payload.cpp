/*
 * Turns the planner's JSON payload into a Payload: meta texts with fallbacks, an optional
 * submission, and feature types with their attributes and listed values, refusing any bad field
 * with a SpecError that names its path, such as types[2].attributes[0].length. There are two
 * routes. read_payload() reads a tree built whole with payload_shape(). PayloadText parses the
 * text once with shapes that hand each type, attribute and value to a TypeChecker as it completes,
 * so the types are checked without being kept. Its Types then re-read them one by one from saved
 * offsets. Both routes report the same first fault.
 */
#include "spec/payload.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "common/words.h"
#include "docx/xml_text.h"
#include "spec/spec_error.h"

namespace kartavel::spec {

namespace {

using Kind = Json::Kind;

// The value's text for the document, refused when it holds a character the
// document cannot carry; path.key names the field in the message.
// A text read again, after the whole payload passed, needs no second check;
// one only checked is not kept (its text comes back empty).
enum class Check { Yes, No, Only };

// Declared ahead because the readers below call it, while its definition comes after
// number_text().
std::string checked_text(const Json& value, std::string_view path, std::string_view key, Check check = Check::Yes);
// The value's text as the payload rules write it, unchecked.
std::string rendered(const Json& value);

// Used by read_head() when meta lacks developer, crs or bbox. DASH also stands for a missing
// customer, geometry_type, uml_package or dataset.
constexpr std::string_view FALLBACK_DEVELOPER = "ТОВ «Проектне Бюро ВЕРТАН»";
constexpr std::string_view FALLBACK_CRS = "УСК-2000 / LCS (EPSG:9821–9865)";
constexpr std::string_view FALLBACK_BBOX = "не визначено";
constexpr std::string_view DASH = "—";

// The keys read_payload() reads, and nothing else: every other value is
// skipped while the text is read, never built.
using Use = JsonShape::Use;
// Read as Text, a container in a text field is kept as its compact JSON only, so rendered() can
// write it without any tree being built.
const JsonShape VALUE{Use::Text, {}, nullptr};
const JsonShape WHOLE{Use::Whole, {}, nullptr};
const JsonShape SKIPPED{Use::Skip, {}, nullptr};
// The shapes point at one another by address, so all of them stay at namespace scope for the
// program's whole run.
const JsonShape LISTED_VALUE{Use::Fields, {{"code", &VALUE}, {"label", &VALUE}, {"definition", &VALUE}}, nullptr};
// An attribute's fields, its values read by `values` (left out when null).
std::vector<std::pair<std::string_view, const JsonShape*>> attribute_fields(const JsonShape* values) {
  // These keys must cover every key read_attribute() looks up, or that key would be skipped while
  // reading and then read as absent.
  std::vector<std::pair<std::string_view, const JsonShape*>> fields = {
      {"memberName", &VALUE}, {"type", &VALUE},        {"valueType", &VALUE},
      {"cardinality", &VALUE}, {"designation", &VALUE}, {"length", &VALUE}};
  // Appended last: ATTRIBUTE_TEXTS passes null, so its "values" is skipped and read_values() finds
  // nothing.
  if (values) fields.emplace_back("values", values);
  return fields;
}
const JsonShape VALUES{Use::Items, {}, &LISTED_VALUE};
const JsonShape ATTRIBUTE{Use::Fields, attribute_fields(&VALUES), nullptr};
// Only the address of `attributes` is stored, so each caller passes a namespace-scope shape.
std::vector<std::pair<std::string_view, const JsonShape*>> type_fields(const JsonShape& attributes) {
  return {{"designation", &VALUE},   {"code", &VALUE},          {"typeName", &VALUE},
          {"geometry_type", &VALUE}, {"uml_package", &VALUE},   {"dataset_alias", &VALUE},
          {"dataset", &VALUE},       {"attributes", &attributes}};
}
const JsonShape ATTRIBUTES{Use::Items, {}, &ATTRIBUTE};
const JsonShape TYPE{Use::Fields, type_fields(ATTRIBUTES), nullptr};
const JsonShape TYPES{Use::Items, {}, &TYPE};
const JsonShape META{Use::Fields,
                     {{"city", &VALUE}, {"developer", &VALUE}, {"customer", &VALUE}, {"title", &VALUE},
                      {"doc_type", &VALUE}, {"crs", &VALUE}, {"bbox", &VALUE}},
                     nullptr};
// The submission is small and read whole, so that an empty object or list
// is told apart from one of the wrong kind.
const JsonShape PAYLOAD{Use::Fields, {{"meta", &META}, {"types", &TYPES}, {"submission", &WHOLE}}, nullptr};
// The same keys for PayloadText, the lists handed over an element at a time.
const JsonShape VALUE_LIST{Use::Each, {}, &LISTED_VALUE};
// The same keys as PAYLOAD, but every list is read as Each. The payload tree's "types" is
// therefore built empty, and read_head() checks only its kind while TypeChecker sees the elements.
const JsonShape LISTED_ATTRIBUTE{Use::Fields, attribute_fields(&VALUE_LIST), nullptr};
const JsonShape ATTRIBUTE_LIST{Use::Each, {}, &LISTED_ATTRIBUTE};
const JsonShape LISTED_TYPE{Use::Fields, type_fields(ATTRIBUTE_LIST), nullptr};
const JsonShape TYPE_LIST{Use::Each, {}, &LISTED_TYPE};
const JsonShape LISTED_PAYLOAD{Use::Fields, {{"meta", &META}, {"types", &TYPE_LIST}, {"submission", &WHOLE}},
                               nullptr};
// A type read again for the document, its attributes only counted; an
// attribute read again without its values, and again for its values alone.
const JsonShape ATTRIBUTE_COUNT{Use::Each, {}, &SKIPPED};
// Attributes read as Each with SKIPPED items are never built: AttributeList only counts them and
// notes where their list opens.
const JsonShape COUNTED_TYPE{Use::Fields, type_fields(ATTRIBUTE_COUNT), nullptr};
// With no "values" key in the shape, read_values() finds none, and the attribute comes back with
// an empty list.
const JsonShape ATTRIBUTE_TEXTS{Use::Fields, attribute_fields(nullptr), nullptr};
// Just what next_value_list() needs: the name to report and the values, which ValueMeasure takes
// one at a time.
const JsonShape ATTRIBUTE_VALUES{Use::Fields, {{"memberName", &VALUE}, {"values", &VALUE_LIST}}, nullptr};

// JSON number text is an integer exactly when it has no fraction and no exponent: "12" is one,
// "12.0" and "1e3" are not.
bool is_integer_text(std::string_view source) {
  return source.find_first_of(".eE") == std::string_view::npos;
}

bool is_zero(const Json& v) {
  if (!v.is(Kind::Number)) return false;
  // Strict JSON allows no leading zeros, so an integer is zero only as "0" or "-0".
  if (is_integer_text(v.text)) return v.text.find_first_not_of("-0") == std::string::npos;
  double d = 0;
  // "0.0e5" parses to 0 and counts as zero; a text that from_chars cannot parse or that lies out
  // of range counts as non-zero.
  const auto [ptr, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
  return ec == std::errc() && d == 0.0;
}

// Null, false, zero, "", [] and {} count as absent for title and customer.
bool is_empty(const Json& v) {
  // These are the values that count as empty for length, values, the submission's fields, and
  // title and customer.
  switch (v.kind) {
    case Kind::Null:
    case Kind::False: return true;
    case Kind::Number: return is_zero(v);
    case Kind::String: return v.text.empty();
    // A container read as Text has its compact JSON in `text` and no items, so it is empty only
    // when that text is "[]" or "{}".
    case Kind::Array: return v.text.empty() ? v.items.empty() : v.text == "[]";
    case Kind::Object: return v.text.empty() ? v.members.empty() : v.text == "{}";
    case Kind::True: return false;
  }
  return false;
}

// Field names are built only for a message, never on the way to success.
std::string join(std::string_view path, std::string_view key) {
  // join("meta", "city") gives "meta.city"; an empty path gives the key alone, as for top-level
  // "types".
  return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
}

// indexed("types", 2) gives "types[2]".
std::string indexed(std::string_view path, std::size_t i) {
  return std::string(path) + "[" + std::to_string(i) + "]";
}

// The text of the first of `keys` present in `object`, else `fallback`.
std::string text_of(const Json& object, std::string_view path,
                    std::initializer_list<std::string_view> keys, std::string_view fallback,
                    Check check = Check::Yes) {
  // The first key present wins even when it holds null or "": a type whose "designation" is null
  // gets "" rather than its code.
  for (std::string_view key : keys)
    if (const Json* v = object.find(key)) return checked_text(*v, path, key, check);
  return std::string(fallback);
}

// A key that must hold a text when present.
std::string required_text(const Json& object, std::string_view path, std::string_view key,
                          std::string_view fallback, Check check = Check::Yes) {
  // Absent takes the fallback, but present and not a string is refused, null included.
  const Json* v = object.find(key);
  if (!v) return std::string(fallback);
  // The message names the field, for example "meta.city".
  if (!v->is(Kind::String)) throw SpecError("поле " + join(path, key) + " має бути текстом");
  return checked_text(*v, path, key, check);
}

std::string not_an_object(std::string_view list, std::size_t i) {
  return "елемент " + indexed(list, i) + " має бути об'єктом";
}

// An array of objects when present; an empty list when absent.
const std::vector<Json>& objects_of(const Json& object, std::string_view path, std::string_view key) {
  // Static, so the reference returned for an absent key stays valid. A present list is returned by
  // reference into `object`, which must outlive its use.
  static const std::vector<Json> NONE;
  const Json* v = object.find(key);
  if (!v) return NONE;
  const std::string field = join(path, key);
  if (!v->is(Kind::Array)) throw SpecError("поле " + field + " має бути масивом об'єктів");
  // Every element's kind is checked before any is read, so the first non-object is named before
  // any fault inside an object.
  for (std::size_t i = 0; i < v->items.size(); ++i)
    if (!v->items[i].is(Kind::Object)) throw SpecError(not_an_object(field, i));
  return v->items;
}

// A missing key gives "".
ListedValue read_listed_value(const Json& v, std::string_view path, Check check = Check::Yes) {
  return ListedValue{
      text_of(v, path, {"code"}, "", check),
      text_of(v, path, {"label"}, "", check),
      text_of(v, path, {"definition"}, "", check),
  };
}

// Decimal digits from 1 to MAX_TEXT_LENGTH, leading zeros dropped; "" when empty.
std::string read_length(const Json& a, std::string_view path) {
  // Null, false, 0, "" and the like mean no length. Otherwise the number's source text or the
  // string's text must be all digits.
  const Json* v = a.find("length");
  if (!v || is_empty(*v)) return {};
  std::string_view digits;
  if (v->is(Kind::Number) || v->is(Kind::String)) digits = v->text;
  const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  // Leading zeros are dropped: the string "0042" becomes "42", while "000" becomes empty and is
  // refused below.
  if (all_digits) digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  const std::string most = std::to_string(MAX_TEXT_LENGTH);
  // Digit strings without leading zeros compare as numbers when they are compared first by length
  // and then character by character. "12.0", "-3", true or a Text container leave `digits`
  // non-digit or empty and are refused.
  if (!all_digits || digits.empty() || digits.size() > most.size() || (digits.size() == most.size() && digits > most))
    throw SpecError("поле " + join(path, "length") + " має бути цілим числом від 1 до " + most);
  return std::string(digits);
}

// An attribute's listed values. Null, false, zero, "" and [] mean none; an
// object never does. Read as an element at a time, the list is empty here
// and its elements are checked as they come.
std::vector<ListedValue> read_values(const Json& a, std::string_view path, Check check) {
  // Values read as Each are built empty, so in that case only the field's kind is judged here.
  std::vector<ListedValue> values;
  const Json* v = a.find("values");
  if (!v) return values;
  const std::string field = join(path, "values");
  // An object, or a non-empty scalar such as "a" or 5, is refused; an empty scalar means no
  // values.
  if (!v->is(Kind::Array)) {
    if (v->is(Kind::Object) || !is_empty(*v)) throw SpecError("поле " + field + " має бути масивом об'єктів");
    return values;
  }
  // All elements are checked to be objects before any is read, matching objects_of().
  for (std::size_t i = 0; i < v->items.size(); ++i)
    if (!v->items[i].is(Kind::Object)) throw SpecError(not_an_object(field, i));
  values.reserve(v->items.size());
  for (std::size_t i = 0; i < v->items.size(); ++i)
    values.push_back(read_listed_value(v->items[i], indexed(field, i), check));
  return values;
}

// "type" falls back to "valueType" only when "type" is absent. The length is digits alone, so it
// needs no character check.
Attribute read_attribute(const Json& a, std::string_view path, Check check = Check::Yes) {
  Attribute attribute{
      text_of(a, path, {"memberName"}, "", check),
      text_of(a, path, {"type", "valueType"}, "", check),
      text_of(a, path, {"cardinality"}, "", check),
      text_of(a, path, {"designation"}, "", check),
      read_length(a, path),
      {},
  };
  attribute.values = read_values(a, path, check);
  return attribute;
}

// A type's fields, its attributes and the code as given left out.
FeatureType read_type_fields(const Json& t, std::string_view path, Check check = Check::Yes) {
  // "designation" and "typeName" both fall back to "code" when absent. Of all these, only
  // geometry_type must be a string.
  FeatureType type{
      text_of(t, path, {"designation", "code"}, "", check),
      text_of(t, path, {"typeName", "code"}, "", check),
      required_text(t, path, "geometry_type", DASH, check),
      text_of(t, path, {"uml_package"}, DASH, check),
      text_of(t, path, {"dataset_alias", "dataset"}, DASH, check),
      {},
      {},
  };
  return type;
}

// The path is "types[i]", and each attribute's path is "types[i].attributes[j]".
FeatureType read_type(const Json& t, const std::string& path) {
  FeatureType type = read_type_fields(t, path);
  // The code is rendered as given, a number through number_text(), without the document's
  // character check.
  if (const Json* code = t.find("code")) type.code = rendered(*code);
  const std::vector<Json>& attributes = objects_of(t, path, "attributes");
  type.attributes.reserve(attributes.size());
  const std::string list = join(path, "attributes");
  for (std::size_t i = 0; i < attributes.size(); ++i)
    type.attributes.push_back(read_attribute(attributes[i], indexed(list, i)));
  return type;
}

}  // namespace

// "1.50" gives 1.5 and "1.5"; "1e3" gives "1000" and then "1000.0"; "1e20" gives "1e+20";
// "0.00001" gives "1e-05". to_chars without a precision writes the shortest text that reads back
// to the same double.
std::string number_text(std::string_view source) {
  if (is_integer_text(source)) {
    // JSON integers carry no '+' or leading zeros; only "-0" needs mending.
    return source == "-0" ? "0" : std::string(source);
  }
  double d = 0;
  const auto [end, ec] = std::from_chars(source.data(), source.data() + source.size(), d);
  // Only an exponent below the smallest subnormal gets here; its text is all there is.
  if (ec != std::errc()) return std::string(source);
  const double magnitude = std::fabs(d);
  // Magnitudes from 1e-4 up to but not including 1e16 are written positionally, and zero is too;
  // all others use an exponent.
  const bool positional = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d,
                                    positional ? std::chars_format::fixed
                                               : std::chars_format::scientific);
  std::string text(buffer, result.ptr);
  // The ".0" keeps a positional double from looking like an integer.
  if (positional && text.find('.') == std::string::npos) text += ".0";
  return text;
}

namespace {

// Null renders as "". Arrays and objects render as compact JSON.
std::string rendered(const Json& value) {
  std::string text;
  switch (value.kind) {
    case Kind::Null: break;
    // Booleans become the document's words for no and yes.
    case Kind::False: text = "ні"; break;
    case Kind::True: text = "так"; break;
    case Kind::Number: text = number_text(value.text); break;
    case Kind::String: text = value.text; break;
    case Kind::Array:
    case Kind::Object: text = to_json_text(value); break;
  }
  return text;
}

std::string checked_text(const Json& value, std::string_view path, std::string_view key, Check check) {
  // A string is checked where it stands: a long one is not copied for that.
  std::string text = check == Check::Only && value.is(Kind::String) ? std::string() : rendered(value);
  if (check == Check::No) return text;
  // xml_unwritable() gives the first character the document cannot carry, which unwritable_name()
  // names in the message.
  if (const auto cp = docx::xml_unwritable(value.is(Kind::String) ? std::string_view(value.text) : text)) {
    throw SpecError("поле " + join(path, key) + " містить символ " + docx::unwritable_name(*cp) +
                    ", який не можна записати в документ; приберіть його");
  }
  // Only-checked texts are not kept, which saves TypeChecker the memory of every text it checks.
  if (check == Check::Only) text.clear();
  return text;
}

}  // namespace

// Builds the types whole. Parse with this shape before read_payload(); otherwise skipped keys
// would read as absent.
const JsonShape& payload_shape() { return PAYLOAD; }

// "2026-12-15" becomes "15.12.2026". Expects a text is_iso_date() accepts; a text shorter than
// eight characters makes substr() throw out_of_range.
std::string shown_date(std::string_view iso) {
  return std::string(iso.substr(8, 2)) + "." + std::string(iso.substr(5, 2)) + "." + std::string(iso.substr(0, 4));
}

namespace {

// The submission's fields, read from its whole tree: each reader takes the
// object, the object's name in a message and the key, and gives the empty
// value for an empty field (null, false, zero, "", [], {}).
class SubmissionReader {
 public:
  // The order of the reads decides which fault is reported when there are several.
  static Submission read(const Json& s) {
    constexpr std::string_view S = "submission";
    Submission out;
    out.version = text(s, S, "version");
    out.date = date(s, S, "date");
    if (const Json* extent = object(s, S, "temporal_extent")) {
      constexpr std::string_view E = "submission.temporal_extent";
      out.temporal_extent.from = date(*extent, E, "from");
      out.temporal_extent.to = date(*extent, E, "to");
      const auto& [from, to] = out.temporal_extent;
      // Fixed-width YYYY-MM-DD texts compare as strings in date order, so "2026-01-05" >
      // "2025-12-31" is caught. An open end on either side is allowed.
      if (!from.empty() && !to.empty() && from > to)
        throw SpecError("у полі " + std::string(E) + " початок (" + from + ") пізніший за кінець (" + to + ")");
    }
    out.project_code = text(s, S, "project_code");
    out.place = text(s, S, "place");
    out.year = text(s, S, "year");
    if (const Json* approval = object(s, S, "approval")) {
      constexpr std::string_view A = "submission.approval";
      out.approval = {text(*approval, A, "position"), text(*approval, A, "name"), date(*approval, A, "date")};
    }
    const auto signatories = objects(s, S, "signatories");
    for (std::size_t i = 0; i < signatories.size(); ++i) {
      const std::string path = indexed("submission.signatories", i);
      Submission::Signatory signatory{text(*signatories[i], path, "position"), text(*signatories[i], path, "name")};
      // A signatory whose position and name are both empty is dropped.
      if (!signatory.position.empty() || !signatory.name.empty()) out.signatories.push_back(std::move(signatory));
    }
    if (const Json* systems = object(s, S, "reference_systems")) {
      constexpr std::string_view R = "submission.reference_systems";
      out.reference_systems = {text(*systems, R, "horizontal"), text(*systems, R, "vertical")};
    }
    if (const Json* quality = object(s, S, "quality")) read_quality(*quality, out);
    if (const Json* lineage = object(s, S, "lineage")) {
      constexpr std::string_view L = "submission.lineage";
      out.lineage = {text(*lineage, L, "statement"), texts(*lineage, L, "sources")};
    }
    if (const Json* maintenance = object(s, S, "maintenance")) {
      constexpr std::string_view M = "submission.maintenance";
      out.maintenance = {text(*maintenance, M, "frequency"), text(*maintenance, M, "responsible")};
      const std::string& code = out.maintenance.frequency;
      // The frequency must be a code that words knows under "maintenance_frequency". The message
      // lists all of them, comma-separated.
      if (!code.empty() && !words::label("maintenance_frequency", code)) {
        std::string known;
        for (const std::string& c : words::codes("maintenance_frequency")) known += (known.empty() ? "" : ", ") + c;
        throw SpecError("поле " + std::string(M) + ".frequency має бути одним із кодів періодичності: " + known);
      }
    }
    if (const Json* delivery = object(s, S, "delivery")) {
      constexpr std::string_view D = "submission.delivery";
      out.delivery = {texts(*delivery, D, "formats"), text(*delivery, D, "encoding"), text(*delivery, D, "medium")};
    }
    if (const Json* metadata = object(s, S, "metadata")) {
      constexpr std::string_view M = "submission.metadata";
      out.metadata = {text(*metadata, M, "standard"), text(*metadata, M, "published_at")};
    }
    out.abstract = text(s, S, "abstract");
    out.keywords = texts(s, S, "keywords");
    out.bbox_wgs84 = bbox(s, S, "bbox_wgs84");
    return out;
  }

 private:
  // Empty values (null, false, 0, "", [] and {}) read as absent, so "approval": [] is accepted as
  // no approval.
  static const Json* present(const Json& object, std::string_view key) {
    const Json* v = object.find(key);
    return v && !is_empty(*v) ? v : nullptr;
  }

  // A text, or a number written as the document writes numbers.
  static std::string text(const Json& object, std::string_view path, std::string_view key) {
    const Json* v = present(object, key);
    if (!v) return {};
    // Booleans, arrays and objects are refused; a number is written through number_text().
    if (!v->is(Kind::String) && !v->is(Kind::Number)) throw SpecError("поле " + join(path, key) + " має бути текстом");
    return checked_text(*v, path, key);
  }

  static std::string date(const Json& object, std::string_view path, std::string_view key) {
    const Json* v = present(object, key);
    if (!v) return {};
    // Must be a string that is a real calendar date, not just shaped like one.
    if (!v->is(Kind::String) || !is_iso_date(v->text))
      throw SpecError("поле " + join(path, key) + " має бути датою у вигляді РРРР-ММ-ДД (наприклад, 2026-12-15)");
    return v->text;
  }

  // Present and non-empty but not an object is refused; an empty one gives null.
  static const Json* object(const Json& object, std::string_view path, std::string_view key) {
    const Json* v = present(object, key);
    if (v && !v->is(Kind::Object)) throw SpecError("поле " + join(path, key) + " має бути об'єктом");
    return v;
  }

  static std::vector<const Json*> objects(const Json& object, std::string_view path, std::string_view key) {
    std::vector<const Json*> found;
    const Json* v = present(object, key);
    if (!v) return found;
    const std::string field = join(path, key);
    if (!v->is(Kind::Array)) throw SpecError("поле " + field + " має бути масивом об'єктів");
    for (std::size_t i = 0; i < v->items.size(); ++i) {
      if (!v->items[i].is(Kind::Object)) throw SpecError(not_an_object(field, i));
      found.push_back(&v->items[i]);
    }
    return found;
  }

  // The non-empty texts of a list.
  static std::vector<std::string> texts(const Json& object, std::string_view path, std::string_view key) {
    std::vector<std::string> found;
    const Json* v = present(object, key);
    if (!v) return found;
    const std::string field = join(path, key);
    if (!v->is(Kind::Array)) throw SpecError("поле " + field + " має бути масивом текстів");
    for (std::size_t i = 0; i < v->items.size(); ++i) {
      const Json& item = v->items[i];
      if (is_empty(item)) continue;
      const std::string element = indexed(field, i);
      if (!item.is(Kind::String) && !item.is(Kind::Number)) throw SpecError("елемент " + element + " має бути текстом");
      // The empty path makes the field name just the element, for example
      // "submission.keywords[1]".
      found.push_back(checked_text(item, "", element));
    }
    return found;
  }

  static void read_quality(const Json& quality, Submission& out) {
    constexpr std::string_view Q = "submission.quality";
    const auto elements = objects(quality, Q, "elements");
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const std::string path = indexed("submission.quality.elements", i);
      Submission::QualityElement e{text(*elements[i], path, "element"), text(*elements[i], path, "measure"),
                                   text(*elements[i], path, "level")};
      if (!e.element.empty() || !e.measure.empty() || !e.level.empty()) out.quality.elements.push_back(std::move(e));
    }
    const Json* check = object(quality, Q, "check");
    if (!check) return;
    constexpr std::string_view C = "submission.quality.check";
    Submission::Check c;
    c.date = date(*check, C, "date");
    // Null or absent leaves `conforms` at its default; any other non-boolean is refused.
    if (const Json* conforms = check->find("conforms"); conforms && !conforms->is(Kind::Null)) {
      if (!conforms->is(Kind::True) && !conforms->is(Kind::False))
        throw SpecError("поле " + std::string(C) + ".conforms має бути true або false");
      c.conforms = conforms->is(Kind::True);
    }
    c.findings = count(*check, C, "findings");
    c.unmatched_types = count(*check, C, "unmatched_types");
    c.unmatched_layers = count(*check, C, "unmatched_layers");
    out.quality.check = c;
  }

  // A whole number from 0, written as such; absent or null is 0.
  static std::uint64_t count(const Json& object, std::string_view path, std::string_view key) {
    const Json* v = object.find(key);
    if (!v || v->is(Kind::Null)) return 0;
    std::uint64_t n = 0;
    const std::string_view digits = v->is(Kind::Number) ? std::string_view(v->text) : std::string_view();
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // "12" gives 12. "-3" is refused by its sign, "1.5" and "1e3" because from_chars stops early,
    // and anything over the uint64 range through ec.
    if (digits.empty() || digits[0] == '-' || ec != std::errc() || end != digits.data() + digits.size())
      throw SpecError("поле " + join(path, key) + " має бути цілим числом, не меншим за 0");
    return n;
  }

  // Each element is parsed from its full source text. A number too large or too small for a double
  // fails from_chars and is refused.
  static std::optional<std::array<double, 4>> bbox(const Json& object, std::string_view path, std::string_view key) {
    const Json* v = present(object, key);
    if (!v) return std::nullopt;
    const std::string field = join(path, key);
    const std::string wrong = "поле " + field +
                              " має бути масивом із чотирьох чисел: захід, південь, схід, північ у градусах "
                              "(довгота від −180 до 180, широта від −90 до 90, південь не північніше півночі)";
    if (!v->is(Kind::Array) || v->items.size() != 4) throw SpecError(wrong);
    std::array<double, 4> box{};
    for (std::size_t i = 0; i < 4; ++i) {
      const Json& item = v->items[i];
      if (!item.is(Kind::Number)) throw SpecError(wrong);
      const auto [end, ec] = std::from_chars(item.text.data(), item.text.data() + item.text.size(), box[i]);
      if (ec != std::errc() || end != item.text.data() + item.text.size()) throw SpecError(wrong);
    }
    const auto longitude = [](double d) { return d >= -180.0 && d <= 180.0; };
    const auto latitude = [](double d) { return d >= -90.0 && d <= 90.0; };
    // South must not exceed north; west and east are not compared.
    if (!longitude(box[0]) || !latitude(box[1]) || !longitude(box[2]) || !latitude(box[3]) || box[1] > box[3])
      throw SpecError(wrong);
    return box;
  }

  // Accepts only YYYY-MM-DD with ASCII digits.
  static bool is_iso_date(std::string_view d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
      if (d[i] < '0' || d[i] > '9') return false;
    const auto number = [&](std::size_t at, std::size_t n) {
      int value = 0;
      for (std::size_t i = at; i < at + n; ++i) value = value * 10 + (d[i] - '0');
      return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    // Year 0000, month 00 or 13, and day 00 are refused.
    if (year == 0 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap years: "2024-02-29" passes, "2100-02-29" does not, "2000-02-29" does.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
  }
};


// Everything but the types, whose list is checked only for its kind and the
// kind of its elements.
Payload read_head(const Json& payload) {
  // A missing meta reads as {}, so every meta field takes its fallback.
  if (!payload.is(Kind::Object)) throw SpecError("запит має бути JSON-об'єктом");
  static const Json EMPTY_OBJECT{Kind::Object, {}, {}, {}};
  const Json* meta = payload.find("meta");
  if (meta && !meta->is(Kind::Object)) throw SpecError("поле meta має бути об'єктом");
  // SETTLEMENT_FALLBACK, which comes from the header, also feeds the default title below.
  if (!meta) meta = &EMPTY_OBJECT;

  Payload p;
  p.city = required_text(*meta, "meta", "city", SETTLEMENT_FALLBACK);
  p.developer = text_of(*meta, "meta", {"developer"}, FALLBACK_DEVELOPER);
  const Json* customer = meta->find("customer");
  p.customer = customer && !is_empty(*customer) ? checked_text(*customer, "meta", "customer")
                                                : std::string(DASH);
  const Json* title = meta->find("title");
  // The default title is built from the city as just read, so city must be read first.
  p.title = title && !is_empty(*title) ? checked_text(*title, "meta", "title")
                                       : "Містобудівна документація «" + p.city + "»";
  if (const Json* doc_type = meta->find("doc_type")) p.doc_type = checked_text(*doc_type, "meta", "doc_type");
  p.crs = text_of(*meta, "meta", {"crs"}, FALLBACK_CRS);
  p.bbox = text_of(*meta, "meta", {"bbox"}, FALLBACK_BBOX);

  // Absent, null or false: the document as it always was.
  if (const Json* submission = payload.find("submission");
      submission && !submission->is(Kind::Null) && !submission->is(Kind::False)) {
    // Any other kind, even 0 or "", is refused.
    if (!submission->is(Kind::Object)) throw SpecError("поле submission має бути об'єктом");
    p.submission = SubmissionReader::read(*submission);
  }

  // The result is dropped: this only checks the kind. Under LISTED_PAYLOAD the list is built
  // empty; under PAYLOAD each element must also be an object.
  objects_of(payload, "", "types");
  return p;
}

// Checks each type as it is read, in the order read_payload() checks them,
// and keeps only the first fault and where the last list of types opens.
// A list's elements come before the element that holds the list: a value
// before its attribute, an attribute before its type.
class TypeChecker final : public JsonVisitor {
 public:
  // begin() comes for each list read as Each. A repeated "types" key starts everything over, so
  // only the last list counts, as Json::find takes the last value.
  void begin(const JsonShape& shape, std::size_t offset) override {
    if (&shape == &TYPE_LIST) {
      types_at = offset;
      count = 0;
      attributes = 0;
      value_lists = 0;
      values = 0;
      lengths = 0;
      misfit_.reset();
      fault_.reset();
    }
    // A new attribute list (or a new type list) drops the attributes gathered so far, and any new
    // list drops the values. Values collected under an earlier repeated "values" or "attributes"
    // key thus never reach the wrong owner.
    if (&shape != &VALUE_LIST) attributes_ = {};
    values_ = {};
  }

  // Any shape other than the two lists is a VALUE_LIST, the only other Each shape in
  // LISTED_PAYLOAD.
  void element(const JsonShape& shape, Json&& element) override {
    if (&shape == &TYPE_LIST) {
      take_type(element);
    } else if (&shape == &ATTRIBUTE_LIST) {
      take_attribute(element);
    } else {
      take_value(element);
    }
  }

  // A type that is no object is named before any fault inside a type.
  void throw_fault() const {
    // Matches read_payload(), whose objects_of() checks every type's kind before reading any type.
    if (misfit_) throw SpecError(not_an_object("types", *misfit_));
    if (fault_) throw SpecError(*fault_);
  }

  std::size_t types_at = 0, count = 0, attributes = 0, value_lists = 0, values = 0, lengths = 0;

 private:
  // A list's elements so far: how many, the first that is no object, the
  // first fault inside one.
  struct List {
    std::size_t count = 0;
    std::optional<std::size_t> misfit;
    std::optional<std::string> fault;
  };
  struct Attributes : List {
    std::size_t value_lists = 0, values = 0, lengths = 0;
  };

  bool decided() const { return misfit_ || fault_; }

  // The attribute counts are added even after a fault, so the totals always cover the whole last
  // list.
  void take_type(const Json& t) {
    const std::size_t i = count++;
    // The attributes gathered since this type opened are its own, because a type completes after
    // all its attributes.
    Attributes list = std::exchange(attributes_, {});
    values_ = {};
    list_path_.clear();
    attributes += list.count;
    value_lists += list.value_lists;
    values += list.values;
    lengths += list.lengths;
    // Only the first non-object type is kept; later ones could not be named first.
    if (!t.is(Kind::Object)) {
      if (!misfit_) misfit_ = i;
      return;
    }
    if (decided()) return;  // only a type that is no object could still come first
    const std::string path = indexed("types", i);
    try {
      // Check::Only checks each text without keeping it. Here objects_of() sees the attributes
      // built empty, so it judges only their kind.
      read_type_fields(t, path, Check::Only);
      objects_of(t, path, "attributes");
    } catch (const SpecError& e) {
      fault_ = e.what();
      return;
    }
    // A non-object attribute is named before any fault inside an attribute, as read_type() would
    // do.
    if (list.misfit) {
      fault_ = not_an_object(join(path, "attributes"), *list.misfit);
    } else if (list.fault) {
      fault_ = std::move(list.fault);
    }
  }

  // j is this attribute's index; its values, which completed before it, are in values_.
  void take_attribute(const Json& a) {
    const std::size_t j = attributes_.count++;
    // Only the attribute's last "values" counts, when it is a list.
    const Json* listed = a.is(Kind::Object) ? a.find("values") : nullptr;
    List list = std::exchange(values_, {});
    // When the attribute's last "values" is not an array, the gathered elements came from an
    // earlier "values" that read_values() would never see, so they are dropped.
    if (!listed || !listed->is(Kind::Array)) list = {};
    // value_lists counts attributes with a non-empty values list; values counts their elements.
    if (list.count > 0) {
      ++attributes_.value_lists;
      attributes_.values += list.count;
    }
    if (!a.is(Kind::Object)) {
      if (!attributes_.misfit) attributes_.misfit = j;
      return;
    }
    // Once this type has a misfit or fault, its later attributes are only counted.
    if (decided() || attributes_.misfit || attributes_.fault) return;
    const std::string path = indexed(attribute_list(), j);
    try {
      // read_values() sees the values built empty, so here it checks only their kind; the elements
      // themselves were checked in take_value().
      if (!read_attribute(a, path, Check::Only).length.empty()) ++attributes_.lengths;
    } catch (const SpecError& e) {
      attributes_.fault = e.what();
      return;
    }
    // The first non-object value comes before a fault inside a value, as in read_values().
    if (list.misfit) {
      attributes_.fault = not_an_object(join(path, "values"), *list.misfit);
    } else if (list.fault) {
      attributes_.fault = std::move(list.fault);
    }
  }

  // Values arrive before their attribute, so attributes_.count is the index of the attribute still
  // being read.
  void take_value(const Json& v) {
    const std::size_t k = values_.count++;
    if (!v.is(Kind::Object)) {
      if (!values_.misfit) values_.misfit = k;
      return;
    }
    // Any fault already found, at any level, stops content checks for later values.
    if (decided() || attributes_.misfit || attributes_.fault || values_.misfit || values_.fault) return;
    try {
      // The path is, for example, "types[0].attributes[1].values[3]".
      read_listed_value(v, indexed(join(indexed(attribute_list(), attributes_.count), "values"), k), Check::Only);
    } catch (const SpecError& e) {
      values_.fault = e.what();
    }
  }

  // count is the index of the type being read. The name is built once per type, and take_type()
  // clears it for the next one.
  const std::string& attribute_list() {
    if (list_path_.empty()) list_path_ = join(indexed("types", count), "attributes");
    return list_path_;
  }

  std::optional<std::size_t> misfit_;
  std::optional<std::string> fault_;
  Attributes attributes_;  // of the type being read
  List values_;            // of the attribute being read
  std::string list_path_;  // its list's name in a message
};

// Counts the elements of a type's last list of attributes and keeps where its
// first element may begin.
class AttributeList final : public JsonVisitor {
 public:
  // The list's first element can start just past its '['.
  void begin(const JsonShape&, std::size_t offset) override {
    at = offset + 1;
    count = 0;
  }
  // Elements read as SKIPPED arrive only as their kind, so counting them costs nothing.
  void element(const JsonShape&, Json&&) override { ++count; }
  std::size_t at = 0, count = 0;
};

// Moves `at` over blanks and the comma between two elements.
void skip_separator(std::string_view text, std::size_t& at) {
  // Callers know how many elements are left, so the cursor never reaches the closing ']'.
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r' ||
                              text[at] == ','))
    ++at;
}

}  // namespace

// The head is read first, so a fault in meta or submission is reported before any fault in the
// types.
Payload read_payload(const Json& payload) {
  Payload p = read_head(payload);
  const std::vector<Json>& types = objects_of(payload, "", "types");
  p.types.reserve(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) p.types.push_back(read_type(types[i], indexed("types", i)));
  return p;
}

}  // namespace kartavel::spec

namespace kartavel::spec {

// source_ holds a view of `text`, so the caller's text must outlive this object and its Types.
PayloadText::PayloadText(std::string_view text) : source_(text) {
  TypeChecker checker;
  // One pass over the whole text: the checker sees every type, attribute and value while the tree
  // keeps the head alone.
  const Json payload = parse_json(source_, LISTED_PAYLOAD, &checker);
  // read_head() runs before throw_fault(), so head faults come first, as in read_payload().
  head_ = read_head(payload);
  // The counts and the offset are kept only once the whole payload has passed.
  checker.throw_fault();
  types_at_ = checker.types_at;
  type_count_ = checker.count;
  attribute_count_ = checker.attributes;
  value_list_count_ = checker.value_lists;
  value_count_ = checker.values;
  length_count_ = checker.lengths;
}

// at_ starts just past the '[' of the last "types" list.
PayloadText::Types::Types(const PayloadText& payload)
    : payload_(payload), at_(payload.types_at_ + 1), left_(payload.type_count_) {}

bool PayloadText::Types::next(FeatureType& type, std::size_t& attribute_count) {
  if (left_ == 0) return false;
  --left_;
  // Moves past blanks and the comma left by the previous type.
  skip_separator(payload_.source_.readable(), at_);
  AttributeList list;
  // The attributes are only counted, and AttributeList notes where the last attributes list opens.
  const Json t = parse_json_value_at(payload_.source_, at_, COUNTED_TYPE, &list);
  const std::string path = indexed("types", index_++);
  type = read_type_fields(t, path, Check::No);
  attribute_list_ = join(path, "attributes");
  // Without an "attributes" key, begin() never runs, so the count stays 0.
  attribute_count = t.find("attributes") ? list.count : 0;
  // Two cursors start at the same list: next_attribute() and next_value_list() each walk it on
  // their own. Call next() before either, and call each at most attribute_count times.
  attribute_at_ = list_at_ = list.at;
  attribute_total_ = attribute_count;
  attribute_index_ = list_index_ = 0;
  return true;
}

// Returns the attribute with no listed values; those come from next_value_list() and next_value().
Attribute PayloadText::Types::next_attribute() {
  skip_separator(payload_.source_.readable(), attribute_at_);
  // Check::No: the constructor already checked every text.
  const Json a = parse_json_value_at(payload_.source_, attribute_at_, ATTRIBUTE_TEXTS);
  return read_attribute(a, indexed(attribute_list_, attribute_index_++), Check::No);
}

namespace {

// Counts the elements of an attribute's last list of values, measures their
// texts and keeps where its first element may begin.
class ValueMeasure final : public JsonVisitor {
 public:
  // Each `take` receives a value's code, label or definition text, rendered as the document would
  // write it.
  void begin(const JsonShape&, std::size_t offset) override {
    at = offset + 1;
    count = 0;
    extents = {};
  }
  // A value lacking one of the keys leaves that extent untouched.
  void element(const JsonShape&, Json&& value) override {
    ++count;
    const std::string_view keys[] = {"code", "label", "definition"};
    for (std::size_t i = 0; i < 3; ++i)
      if (const Json* text = value.find(keys[i])) extents[i].take(rendered(*text));
  }
  std::size_t at = 0, count = 0;
  std::array<TextExtent, 3> extents;
};

}  // namespace

// Gives the next attribute with a non-empty values list, its index within the type, and the list's
// size and text extents. After it, call next_value() up to that count.
std::optional<PayloadText::Types::ValueList> PayloadText::Types::next_value_list() {
  while (list_index_ < attribute_total_) {
    skip_separator(payload_.source_.readable(), list_at_);
    ValueMeasure measure;
    const Json a = parse_json_value_at(payload_.source_, list_at_, ATTRIBUTE_VALUES, &measure);
    const std::size_t index = list_index_++;
    const Json* values = a.find("values");
    // Same rule as TypeChecker: elements gathered under an earlier "values" do not count when the
    // last one is no array.
    if (!values || !values->is(Kind::Array) || measure.count == 0) continue;
    // Points next_value() just past the '[' of this attribute's last values list.
    value_at_ = measure.at;
    return ValueList{index, text_of(a, "", {"memberName"}, "", Check::No), measure.count, measure.extents};
  }
  return std::nullopt;
}

// Reads the value under value_at_ and moves that cursor past it, so successive calls walk the list
// in order.
ListedValue PayloadText::Types::next_value() {
  skip_separator(payload_.source_.readable(), value_at_);
  const Json v = parse_json_value_at(payload_.source_, value_at_, LISTED_VALUE);
  return read_listed_value(v, "", Check::No);
}

}  // namespace kartavel::spec
