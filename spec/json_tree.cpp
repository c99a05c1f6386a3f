#include "spec/json_tree.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spec/spec_error.h"

namespace kartavel::spec {

namespace {

// Builds a Json tree from the reader's events.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  bool Null() { return add(Json{Json::Kind::Null, {}, {}, {}}); }
  bool Bool(bool b) { return add(Json{b ? Json::Kind::True : Json::Kind::False, {}, {}, {}}); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    return add(Json{Json::Kind::Number, std::string(s, n), {}, {}});
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return add(Json{Json::Kind::String, std::string(s, n), {}, {}});
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    key_ = std::string(s, n);
    return true;
  }
  bool StartObject() { return open(Json::Kind::Object); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(Json::Kind::Array); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  Json take() { return std::move(root_); }

 private:
  bool add(Json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Json& parent = *stack_.back();
    if (parent.is(Json::Kind::Array)) {
      parent.items.push_back(std::move(value));
    } else {
      parent.members.emplace_back(std::move(key_), std::move(value));
    }
    return true;
  }
  Json* last_added() {
    if (stack_.empty()) return &root_;
    Json& parent = *stack_.back();
    return parent.is(Json::Kind::Array) ? &parent.items.back() : &parent.members.back().second;
  }
  bool open(Json::Kind kind) {
    add(Json{kind, {}, {}, {}});
    stack_.push_back(last_added());
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  Json root_;
  std::string key_;
  // Pointers stay valid: a container is only appended to while it is on top.
  std::vector<Json*> stack_;
};

void write(rapidjson::Writer<rapidjson::StringBuffer>& w, const Json& v) {
  switch (v.kind) {
    case Json::Kind::Null: w.Null(); break;
    case Json::Kind::False: w.Bool(false); break;
    case Json::Kind::True: w.Bool(true); break;
    case Json::Kind::Number:
      w.RawValue(v.text.data(), v.text.size(), rapidjson::kNumberType);
      break;
    case Json::Kind::String:
      w.String(v.text.data(), static_cast<rapidjson::SizeType>(v.text.size()));
      break;
    case Json::Kind::Array:
      w.StartArray();
      for (const Json& item : v.items) write(w, item);
      w.EndArray();
      break;
    case Json::Kind::Object:
      w.StartObject();
      for (const auto& [key, value] : v.members) {
        w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        write(w, value);
      }
      w.EndObject();
      break;
  }
}

}  // namespace

const Json* Json::find(std::string_view key) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

Json parse_json(std::string_view text) {
  constexpr unsigned FLAGS = rapidjson::kParseValidateEncodingFlag |
                             rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  TreeBuilder builder;
  const rapidjson::ParseResult result = reader.Parse<FLAGS>(stream, builder);
  if (result.IsError()) {
    throw SpecError(std::string("запит не є коректним JSON: ") +
                    rapidjson::GetParseError_En(result.Code()) + " (позиція " +
                    std::to_string(result.Offset()) + ")");
  }
  // The stream reads a NUL byte as its end, so text after one would pass unseen.
  if (stream.Tell() != text.size()) {
    throw SpecError("запит не є коректним JSON: зайві дані після значення (позиція " +
                    std::to_string(stream.Tell()) + ")");
  }
  return builder.take();
}

std::string to_json_text(const Json& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  write(writer, value);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace kartavel::spec
