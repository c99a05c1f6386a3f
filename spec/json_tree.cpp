#include "spec/json_tree.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spec/spec_error.h"

namespace kartavel::spec {

namespace {

// Deeper nesting is refused: the reader, the writer and the tree's destructor
// all recurse, and no payload needs more than a handful of levels.
constexpr std::size_t MAX_DEPTH = 256;

// Builds a Json tree from the reader's events. Children of open containers
// wait on one shared stack and move into an exactly sized vector when their
// container closes, so no vector grows step by step.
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
    key_.assign(s, n);
    return true;
  }
  bool StartObject() { return open(); }
  bool EndObject(rapidjson::SizeType) { return close(Json::Kind::Object); }
  bool StartArray() { return open(); }
  bool EndArray(rapidjson::SizeType) { return close(Json::Kind::Array); }

  Json take() { return std::move(root_); }

 private:
  bool add(Json&& value) {
    if (starts_.empty()) {
      root_ = std::move(value);
    } else {
      pending_.emplace_back(std::move(key_), std::move(value));
      key_.clear();
    }
    return true;
  }
  bool open() {
    if (starts_.size() == MAX_DEPTH) return false;  // the reader reports it as a termination
    starts_.push_back(pending_.size());
    keys_.push_back(std::move(key_));  // the container's own key, if any
    key_.clear();
    return true;
  }
  bool close(Json::Kind kind) {
    const std::size_t start = starts_.back();
    starts_.pop_back();
    Json container{kind, {}, {}, {}};
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(start);
    if (kind == Json::Kind::Array) {
      container.items.reserve(pending_.size() - start);
      for (auto it = first; it != pending_.end(); ++it) container.items.push_back(std::move(it->second));
    } else {
      container.members.assign(std::make_move_iterator(first), std::make_move_iterator(pending_.end()));
    }
    pending_.erase(first, pending_.end());
    key_ = std::move(keys_.back());
    keys_.pop_back();
    return add(std::move(container));
  }

  Json root_;
  std::string key_;
  std::vector<std::pair<std::string, Json>> pending_;
  std::vector<std::size_t> starts_;
  std::vector<std::string> keys_;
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
  if (result.Code() == rapidjson::kParseErrorTermination) {
    throw SpecError("запит не є коректним JSON: вкладеність глибша за " + std::to_string(MAX_DEPTH) +
                    " рівнів (позиція " + std::to_string(result.Offset()) + ")");
  }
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
