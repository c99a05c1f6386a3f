// A parsed JSON text that keeps every number's source text, so integers of
// any length and doubles of any size can be written exactly as the payload
// rules ask. parse_json() accepts strict JSON only (no NaN, comments or
// trailing data) and throws SpecError with a Ukrainian message that carries
// the parser's. It builds only the parts a JsonShape asks for.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kartavel::spec {

struct JsonMember;

struct Json {
  enum class Kind { Null, False, True, Number, String, Array, Object };
  Kind kind = Kind::Null;
  std::string text;  // a string's value or a number's source text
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
// read as Items reads every element by the item shape. A container of the
// other kind where Fields or Items were expected is kept empty, so that the
// caller can still refuse it by its kind.
struct JsonShape {
  enum class Use { Whole, Skip, Fields, Items };
  Use use = Use::Whole;
  std::vector<std::pair<std::string_view, const JsonShape*>> fields;
  const JsonShape* items = nullptr;
};

// Built containers nest at most this deep; deeper is refused with a message
// that says so. Skipped values have no limit.
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

Json parse_json(std::string_view text, const JsonShape& shape = JsonShape{});

// Compact JSON text of a value, numbers as in the source.
std::string to_json_text(const Json& value);

}  // namespace kartavel::spec
