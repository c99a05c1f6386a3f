#include "spec/payload.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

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

std::string checked_text(const Json& value, std::string_view path, std::string_view key, Check check = Check::Yes);
// The value's text as the payload rules write it, unchecked.
std::string rendered(const Json& value);

constexpr std::string_view FALLBACK_CITY = "населений пункт";
constexpr std::string_view FALLBACK_DEVELOPER = "ТОВ «Проектне Бюро ВЕРТАН»";
constexpr std::string_view FALLBACK_CRS = "УСК-2000 / LCS (EPSG:9821–9865)";
constexpr std::string_view FALLBACK_BBOX = "не визначено";
constexpr std::string_view DASH = "—";

// The keys read_payload() reads, and nothing else: every other value is
// skipped while the text is read, never built.
using Use = JsonShape::Use;
const JsonShape VALUE{Use::Text, {}, nullptr};
const JsonShape ATTRIBUTE{Use::Fields,
                          {{"memberName", &VALUE}, {"type", &VALUE}, {"valueType", &VALUE},
                           {"cardinality", &VALUE}, {"designation", &VALUE}},
                          nullptr};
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
const JsonShape PAYLOAD{Use::Fields, {{"meta", &META}, {"types", &TYPES}}, nullptr};
// The same keys for PayloadText, the lists handed over an element at a time.
const JsonShape ATTRIBUTE_LIST{Use::Each, {}, &ATTRIBUTE};
const JsonShape LISTED_TYPE{Use::Fields, type_fields(ATTRIBUTE_LIST), nullptr};
const JsonShape TYPE_LIST{Use::Each, {}, &LISTED_TYPE};
const JsonShape LISTED_PAYLOAD{Use::Fields, {{"meta", &META}, {"types", &TYPE_LIST}}, nullptr};
// A type read again for the document, its attributes only counted.
const JsonShape SKIPPED{Use::Skip, {}, nullptr};
const JsonShape ATTRIBUTE_COUNT{Use::Each, {}, &SKIPPED};
const JsonShape COUNTED_TYPE{Use::Fields, type_fields(ATTRIBUTE_COUNT), nullptr};

bool is_integer_text(std::string_view source) {
  return source.find_first_of(".eE") == std::string_view::npos;
}

bool is_zero(const Json& v) {
  if (!v.is(Kind::Number)) return false;
  if (is_integer_text(v.text)) return v.text.find_first_not_of("-0") == std::string::npos;
  double d = 0;
  const auto [ptr, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
  return ec == std::errc() && d == 0.0;
}

// Null, false, zero, "", [] and {} count as absent for title and customer.
bool is_empty(const Json& v) {
  switch (v.kind) {
    case Kind::Null:
    case Kind::False: return true;
    case Kind::Number: return is_zero(v);
    case Kind::String: return v.text.empty();
    case Kind::Array: return v.text.empty() ? v.items.empty() : v.text == "[]";
    case Kind::Object: return v.text.empty() ? v.members.empty() : v.text == "{}";
    case Kind::True: return false;
  }
  return false;
}

// Field names are built only for a message, never on the way to success.
std::string join(std::string_view path, std::string_view key) {
  return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
}

std::string indexed(std::string_view path, std::size_t i) {
  return std::string(path) + "[" + std::to_string(i) + "]";
}

// The text of the first of `keys` present in `object`, else `fallback`.
std::string text_of(const Json& object, std::string_view path,
                    std::initializer_list<std::string_view> keys, std::string_view fallback,
                    Check check = Check::Yes) {
  for (std::string_view key : keys)
    if (const Json* v = object.find(key)) return checked_text(*v, path, key, check);
  return std::string(fallback);
}

// A key that must hold a text when present.
std::string required_text(const Json& object, std::string_view path, std::string_view key,
                          std::string_view fallback, Check check = Check::Yes) {
  const Json* v = object.find(key);
  if (!v) return std::string(fallback);
  if (!v->is(Kind::String)) throw SpecError("поле " + join(path, key) + " має бути текстом");
  return checked_text(*v, path, key, check);
}

std::string not_an_object(std::string_view list, std::size_t i) {
  return "елемент " + indexed(list, i) + " має бути об'єктом";
}

// An array of objects when present; an empty list when absent.
const std::vector<Json>& objects_of(const Json& object, std::string_view path, std::string_view key) {
  static const std::vector<Json> NONE;
  const Json* v = object.find(key);
  if (!v) return NONE;
  const std::string field = join(path, key);
  if (!v->is(Kind::Array)) throw SpecError("поле " + field + " має бути масивом об'єктів");
  for (std::size_t i = 0; i < v->items.size(); ++i)
    if (!v->items[i].is(Kind::Object)) throw SpecError(not_an_object(field, i));
  return v->items;
}

Attribute read_attribute(const Json& a, std::string_view path, Check check = Check::Yes) {
  return Attribute{
      text_of(a, path, {"memberName"}, "", check),
      text_of(a, path, {"type", "valueType"}, "", check),
      text_of(a, path, {"cardinality"}, "", check),
      text_of(a, path, {"designation"}, "", check),
  };
}

// A type's fields, its attributes and the code as given left out.
FeatureType read_type_fields(const Json& t, std::string_view path, Check check = Check::Yes) {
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

FeatureType read_type(const Json& t, const std::string& path) {
  FeatureType type = read_type_fields(t, path);
  if (const Json* code = t.find("code")) type.code = rendered(*code);
  const std::vector<Json>& attributes = objects_of(t, path, "attributes");
  type.attributes.reserve(attributes.size());
  const std::string list = join(path, "attributes");
  for (std::size_t i = 0; i < attributes.size(); ++i)
    type.attributes.push_back(read_attribute(attributes[i], indexed(list, i)));
  return type;
}

}  // namespace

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
  const bool positional = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d,
                                    positional ? std::chars_format::fixed
                                               : std::chars_format::scientific);
  std::string text(buffer, result.ptr);
  if (positional && text.find('.') == std::string::npos) text += ".0";
  return text;
}

namespace {

std::string rendered(const Json& value) {
  std::string text;
  switch (value.kind) {
    case Kind::Null: break;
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
  if (const auto cp = docx::xml_unwritable(value.is(Kind::String) ? std::string_view(value.text) : text)) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", *cp);
    throw SpecError("поле " + join(path, key) + " містить символ " + code +
                    ", який не можна записати в документ; приберіть його");
  }
  if (check == Check::Only) text.clear();
  return text;
}

}  // namespace

const JsonShape& payload_shape() { return PAYLOAD; }

namespace {

// Everything but the types, whose list is checked only for its kind and the
// kind of its elements.
Payload read_head(const Json& payload) {
  if (!payload.is(Kind::Object)) throw SpecError("запит має бути JSON-об'єктом");
  static const Json EMPTY_OBJECT{Kind::Object, {}, {}, {}};
  const Json* meta = payload.find("meta");
  if (meta && !meta->is(Kind::Object)) throw SpecError("поле meta має бути об'єктом");
  if (!meta) meta = &EMPTY_OBJECT;

  Payload p;
  p.city = required_text(*meta, "meta", "city", FALLBACK_CITY);
  p.developer = text_of(*meta, "meta", {"developer"}, FALLBACK_DEVELOPER);
  const Json* customer = meta->find("customer");
  p.customer = customer && !is_empty(*customer) ? checked_text(*customer, "meta", "customer")
                                                : std::string(DASH);
  const Json* title = meta->find("title");
  p.title = title && !is_empty(*title) ? checked_text(*title, "meta", "title")
                                       : "Містобудівна документація «" + p.city + "»";
  if (const Json* doc_type = meta->find("doc_type")) p.doc_type = checked_text(*doc_type, "meta", "doc_type");
  p.crs = text_of(*meta, "meta", {"crs"}, FALLBACK_CRS);
  p.bbox = text_of(*meta, "meta", {"bbox"}, FALLBACK_BBOX);

  objects_of(payload, "", "types");
  return p;
}

// Checks each type as it is read, in the order read_payload() checks them,
// and keeps only the first fault and where the last list of types opens.
class TypeChecker final : public JsonVisitor {
 public:
  void begin(const JsonShape& shape, std::size_t offset) override {
    if (&shape == &TYPE_LIST) {
      types_at = offset;
      count = 0;
      attributes = 0;
      misfit_.reset();
      fault_.reset();
    }
    attributes_ = {};
  }

  void element(const JsonShape& shape, Json&& element) override {
    if (&shape == &TYPE_LIST) {
      take_type(element);
    } else {
      take_attribute(element);
    }
  }

  // A type that is no object is named before any fault inside a type.
  void throw_fault() const {
    if (misfit_) throw SpecError(not_an_object("types", *misfit_));
    if (fault_) throw SpecError(*fault_);
  }

  std::size_t types_at = 0, count = 0, attributes = 0;

 private:
  struct Attributes {
    std::size_t count = 0;
    std::optional<std::size_t> misfit;
    std::optional<std::string> fault;
  };

  bool decided() const { return misfit_ || fault_; }

  void take_type(const Json& t) {
    const std::size_t i = count++;
    Attributes list = std::exchange(attributes_, {});
    list_path_.clear();
    attributes += list.count;
    if (!t.is(Kind::Object)) {
      if (!misfit_) misfit_ = i;
      return;
    }
    if (decided()) return;  // only a type that is no object could still come first
    const std::string path = indexed("types", i);
    try {
      read_type_fields(t, path, Check::Only);
      objects_of(t, path, "attributes");
    } catch (const SpecError& e) {
      fault_ = e.what();
      return;
    }
    if (list.misfit) {
      fault_ = not_an_object(join(path, "attributes"), *list.misfit);
    } else if (list.fault) {
      fault_ = std::move(list.fault);
    }
  }

  void take_attribute(const Json& a) {
    const std::size_t j = attributes_.count++;
    if (!a.is(Kind::Object)) {
      if (!attributes_.misfit) attributes_.misfit = j;
      return;
    }
    if (decided() || attributes_.misfit || attributes_.fault) return;
    try {
      if (list_path_.empty()) list_path_ = join(indexed("types", count), "attributes");
      read_attribute(a, indexed(list_path_, j), Check::Only);
    } catch (const SpecError& e) {
      attributes_.fault = e.what();
    }
  }

  std::optional<std::size_t> misfit_;
  std::optional<std::string> fault_;
  Attributes attributes_;  // of the type being read
  std::string list_path_;  // its list's name in a message
};

// Counts the elements of a type's last list of attributes and keeps where its
// first element may begin.
class AttributeList final : public JsonVisitor {
 public:
  void begin(const JsonShape&, std::size_t offset) override {
    at = offset + 1;
    count = 0;
  }
  void element(const JsonShape&, Json&&) override { ++count; }
  std::size_t at = 0, count = 0;
};

// Moves `at` over blanks and the comma between two elements.
void skip_separator(std::string_view text, std::size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r' ||
                              text[at] == ','))
    ++at;
}

}  // namespace

Payload read_payload(const Json& payload) {
  Payload p = read_head(payload);
  const std::vector<Json>& types = objects_of(payload, "", "types");
  p.types.reserve(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) p.types.push_back(read_type(types[i], indexed("types", i)));
  return p;
}

}  // namespace kartavel::spec

namespace kartavel::spec {

PayloadText::PayloadText(std::string_view text) : source_(text) {
  TypeChecker checker;
  const Json payload = parse_json(source_, LISTED_PAYLOAD, &checker);
  head_ = read_head(payload);
  checker.throw_fault();
  types_at_ = checker.types_at;
  type_count_ = checker.count;
  attribute_count_ = checker.attributes;
}

PayloadText::Types::Types(const PayloadText& payload)
    : payload_(payload), at_(payload.types_at_ + 1), left_(payload.type_count_) {}

bool PayloadText::Types::next(FeatureType& type, std::size_t& attribute_count) {
  if (left_ == 0) return false;
  --left_;
  skip_separator(payload_.source_.readable(), at_);
  AttributeList list;
  const Json t = parse_json_value_at(payload_.source_, at_, COUNTED_TYPE, &list);
  const std::string path = indexed("types", index_++);
  type = read_type_fields(t, path, Check::No);
  attribute_list_ = join(path, "attributes");
  attribute_count = t.find("attributes") ? list.count : 0;
  attribute_at_ = list.at;
  attribute_index_ = 0;
  return true;
}

Attribute PayloadText::Types::next_attribute() {
  skip_separator(payload_.source_.readable(), attribute_at_);
  const Json a = parse_json_value_at(payload_.source_, attribute_at_, ATTRIBUTE);
  return read_attribute(a, indexed(attribute_list_, attribute_index_++), Check::No);
}

}  // namespace kartavel::spec
