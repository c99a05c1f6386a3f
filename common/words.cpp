#include "common/words.h"

#include "words_data.inc"  // WORDS_JSON, made by the build from the page's list

#include <rapidjson/document.h>

#include <stdexcept>

namespace kartavel::words {

namespace {

// Parsed once; the text is part of the program, so a fault in it is the
// build's, and every lookup then simply finds nothing.
const rapidjson::Document& _words() {
  static const rapidjson::Document document = [] {
    rapidjson::Document parsed;
    parsed.Parse(WORDS_JSON);
    if (parsed.HasParseError() || !parsed.IsObject()) parsed.SetObject();
    return parsed;
  }();
  return document;
}

const rapidjson::Value* _member(const rapidjson::Value& object, std::string_view key) {
  if (!object.IsObject()) return nullptr;
  const auto found = object.FindMember(rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size())));
  return found == object.MemberEnd() ? nullptr : &found->value;
}

std::vector<std::string> _keys(const rapidjson::Value* object) {
  std::vector<std::string> keys;
  if (object && object->IsObject())
    for (const auto& member : object->GetObject()) keys.emplace_back(member.name.GetString(), member.name.GetStringLength());
  return keys;
}

}  // namespace

std::optional<std::string> label(std::string_view list, std::string_view code) {
  const rapidjson::Value* names = _member(_words(), list);
  const rapidjson::Value* name = names ? _member(*names, code) : nullptr;
  if (!name || !name->IsString()) return std::nullopt;
  return std::string(name->GetString(), name->GetStringLength());
}

std::vector<std::string> codes(std::string_view list) { return _keys(_member(_words(), list)); }

std::vector<std::string> counted_keys() { return _keys(_member(_words(), "counted")); }

#ifndef KARTAVEL_WORDS_NO_PLURALS
// Declared in words_plural.cpp: the CLDR plural category of n in Ukrainian.
std::string plural_category(std::int64_t n);

std::string form(std::int64_t n, std::string_view key) {
  const rapidjson::Value* counted_words = _member(_words(), "counted");
  const rapidjson::Value* forms = counted_words ? _member(*counted_words, key) : nullptr;
  if (!forms) throw std::out_of_range("no counted word " + std::string(key));
  const rapidjson::Value* chosen = _member(*forms, plural_category(n));
  if (!chosen || !chosen->IsString()) chosen = _member(*forms, "many");
  if (!chosen || !chosen->IsString()) throw std::out_of_range("no forms for " + std::string(key));
  return {chosen->GetString(), chosen->GetStringLength()};
}

std::string counted(std::int64_t n, std::string_view key) { return std::to_string(n) + " " + form(n, key); }
#endif

}  // namespace kartavel::words
