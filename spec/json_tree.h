// A parsed JSON text that keeps every number's source text, so integers of
// any length and doubles of any size can be written exactly as the payload
// rules ask. parse_json() accepts strict JSON only (no NaN, comments or
// trailing data) and throws SpecError with a Ukrainian message that carries
// the parser's. It builds only the parts a JsonShape asks for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kartavel::spec {

struct JsonMember;

struct Json {
  enum class Kind { Null, False, True, Number, String, Array, Object };
  Kind kind = Kind::Null;
  // A string's value, a number's source text, or a container's compact JSON
  // when it was read as Text (it then has no items or members).
  std::string text;
  std::vector<Json> items;
  std::vector<JsonMember> members;  // in source order, duplicates kept

  bool is(Kind k) const { return kind == k; }
  // The member's last occurrence (a repeated key takes its last value), or null.
  const Json* find(std::string_view key) const;
};

// A key and its value, named as a pair names them. Not a std::pair itself:
// clang cannot instantiate a pair of the still incomplete Json inside Json.
struct JsonMember {
  JsonMember(std::pair<std::string, Json>&& member)
      : first(std::move(member.first)), second(std::move(member.second)) {}
  std::string first;
  Json second;
};

// Which parts of a text to build. A value read as Skip is passed over as it
// is read: never built, and its nesting costs nothing. An object read as
// Fields keeps only the listed keys, each read by its own shape; an array
// read as Items reads every element by the item shape. An array read as Each
// reads its elements as Items does but hands each, once complete, to the
// read's JsonVisitor and keeps none: it is built empty, so that its elements
// cost memory one at a time (items read as Skip go over as their kind
// alone, to be counted). A container read as Text is kept as its compact
// JSON text alone, written as it is read, so that it costs no more than that
// text; a scalar read as Text is kept as any scalar is. A container of the other kind where Fields,
// Items or Each were expected is kept empty, so that the caller can still
// refuse it by its kind.
struct JsonShape {
  enum class Use { Whole, Skip, Fields, Items, Each, Text };
  Use use = Use::Whole;
  std::vector<std::pair<std::string_view, const JsonShape*>> fields;
  const JsonShape* items = nullptr;
};

// Built containers (those read as Text included) nest at most this deep;
// deeper is refused with a message that says so. Skipped values have no limit.
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

// Takes the elements of arrays read as Each.
class JsonVisitor {
 public:
  virtual ~JsonVisitor() = default;
  // An array read by `shape` opens at `offset` (its '[') in the text. A
  // repeated key reads its array again: only the last one's elements count.
  virtual void begin(const JsonShape& shape, std::size_t offset) = 0;
  virtual void element(const JsonShape& shape, Json&& element) = 0;
};

// A text prepared for reading once and for reading again in parts: numbers
// the reader would refuse are blanked a single time (common/json_numbers.h),
// and so is every container nested deeper than any built value may be
// (common/json_depth.h), which only a skipped value can hold: the reader
// then never keeps more than that many levels open.
class JsonSource {
 public:
  explicit JsonSource(std::string_view text);
  std::string_view original() const { return original_; }
  std::string_view readable() const { return readable_ ? std::string_view(*readable_) : original_; }
  bool numbers_blanked() const { return numbers_blanked_; }

 private:
  std::string_view original_;
  std::optional<std::string> readable_;  // a copy, when anything was blanked
  bool numbers_blanked_ = false;
};

Json parse_json(std::string_view text, const JsonShape& shape = JsonShape{});
Json parse_json(const JsonSource& text, const JsonShape& shape, JsonVisitor* visitor = nullptr);

// Reads the one value that starts at `at` (after blanks) and leaves `at` just
// past it, so that a text read whole before can be read again piece by piece.
// Throws SpecError as parse_json() does.
// REQUIRES: parse_json() has read the whole text without error.
Json parse_json_value_at(const JsonSource& text, std::size_t& at, const JsonShape& shape,
                         JsonVisitor* visitor = nullptr);

// Compact JSON text of a value, numbers as in the source.
std::string to_json_text(const Json& value);

}  // namespace kartavel::spec
