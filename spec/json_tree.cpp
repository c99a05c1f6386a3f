#include "spec/json_tree.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <optional>

#include "common/json_depth.h"
#include "common/json_numbers.h"
#include "spec/spec_error.h"

namespace kartavel::spec {

namespace {

using Use = JsonShape::Use;

const JsonShape WHOLE{Use::Whole, {}, nullptr};
const JsonShape SKIP{Use::Skip, {}, nullptr};

// Lets RapidJSON's writer write straight into a string.
struct StringOut {
  using Ch = char;
  std::string& text;
  void Put(char c) { text.push_back(c); }
  void Flush() {}
};

// Builds a Json tree from the reader's events, as far as the shape asks.
// Children of open containers wait on one shared stack and move into an
// exactly sized vector when their container closes, so no vector grows step
// by step. The reader runs iteratively, so nothing here recurses either.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  // The stream reads the source's text from `base` on.
  TreeBuilder(const JsonShape& shape, const JsonSource& source, std::size_t base,
              const rapidjson::MemoryStream& stream, JsonVisitor* visitor)
      : root_shape_(shape), source_(source), base_(base), stream_(stream), visitor_(visitor) {}

  bool Null() {
    if (text_depth_ > 0) return writer_.Null();
    return scalar(Json{Json::Kind::Null, {}, {}, {}});
  }
  bool Bool(bool b) {
    if (text_depth_ > 0) return writer_.Bool(b);
    return scalar(Json{b ? Json::Kind::True : Json::Kind::False, {}, {}, {}});
  }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    if (skip_depth_ > 0) return true;
    std::string text(s, n);
    // A blanked number reads as "0" and the stream stands just past it.
    if (source_.numbers_blanked() && text == "0")
      if (const auto source = blanked_number_source(source_.original(), base_ + stream_.Tell() - 1))
        text = *source;
    if (text_depth_ > 0) return writer_.RawValue(text.data(), text.size(), rapidjson::kNumberType);
    return scalar(Json{Json::Kind::Number, std::move(text), {}, {}});
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (text_depth_ > 0) return writer_.String(s, n);
    if (skip_depth_ > 0) return true;
    if (value_shape().use == Use::Skip) return skipped(Json::Kind::String);
    return add(Json{Json::Kind::String, std::string(s, n), {}, {}});
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (text_depth_ > 0) return writer_.Key(s, n);
    if (skip_depth_ > 0) return true;
    const JsonShape& object = *frames_.back().shape;
    if (object.use == Use::Fields) {
      const std::string_view key(s, n);
      next_ = &SKIP;
      for (const auto& [name, shape] : object.fields)
        if (name == key) next_ = shape;
      if (next_ == &SKIP) return true;
    }
    key_.assign(s, n);
    return true;
  }
  bool StartObject() { return open(Json::Kind::Object); }
  bool EndObject(rapidjson::SizeType) { return close(Json::Kind::Object); }
  bool StartArray() { return open(Json::Kind::Array); }
  bool EndArray(rapidjson::SizeType) { return close(Json::Kind::Array); }

  bool too_deep() const { return too_deep_; }
  Json take() { return std::move(root_); }

 private:
  struct Frame {
    std::size_t start;  // its children's first place on the pending stack
    std::string key;    // its own key in its parent, if any
    const JsonShape* shape;
  };

  // How the value whose events come next is to be read.
  const JsonShape& value_shape() const {
    if (frames_.empty()) return root_shape_;
    const JsonShape& parent = *frames_.back().shape;
    switch (parent.use) {
      case Use::Fields: return *next_;
      case Use::Items:
      case Use::Each: return parent.items ? *parent.items : WHOLE;
      default: return WHOLE;
    }
  }

  bool scalar(Json&& value) {
    if (skip_depth_ > 0) return true;
    if (value_shape().use == Use::Skip) return skipped(value.kind);
    return add(std::move(value));
  }

  bool add(Json&& value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return true;
    }
    if (frames_.back().shape->use == Use::Each) {
      visitor_->element(*frames_.back().shape, std::move(value));
      key_.clear();
      return true;
    }
    if (frames_.back().shape->use == Use::Fields) {
      // Only the last of a repeated key counts here, so the earlier one goes.
      const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(frames_.back().start);
      const auto same = std::find_if(first, pending_.end(), [&](const auto& m) { return m.first == key_; });
      if (same != pending_.end()) pending_.erase(same);
    }
    pending_.emplace_back(std::move(key_), std::move(value));
    key_.clear();
    return true;
  }

  bool open(Json::Kind kind) {
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (text_depth_ > 0) {
      if (frames_.size() + text_depth_ == MAX_JSON_DEPTH) return refuse_depth();
      ++text_depth_;
      return kind == Json::Kind::Object ? writer_.StartObject() : writer_.StartArray();
    }
    const JsonShape& shape = value_shape();
    if (shape.use == Use::Text) {
      if (frames_.size() == MAX_JSON_DEPTH) return refuse_depth();
      text_.clear();
      writer_.Reset(out_);
      text_depth_ = 1;
      return kind == Json::Kind::Object ? writer_.StartObject() : writer_.StartArray();
    }
    const bool fits = shape.use == Use::Whole || (shape.use == Use::Fields && kind == Json::Kind::Object) ||
                      ((shape.use == Use::Items || shape.use == Use::Each) && kind == Json::Kind::Array);
    if (!fits) {
      if (shape.use == Use::Skip) {
        skipped(kind);
      } else {
        add(Json{kind, {}, {}, {}});  // kept by its kind alone
      }
      skip_depth_ = 1;
      return true;
    }
    if (frames_.size() == MAX_JSON_DEPTH) return refuse_depth();
    frames_.push_back({pending_.size(), std::move(key_), &shape});
    key_.clear();
    // The reader takes the '[' only after this call.
    if (shape.use == Use::Each) visitor_->begin(shape, base_ + stream_.Tell());
    return true;
  }

  // A skipped element of an Each array still counts: it goes over as its kind alone.
  bool skipped(Json::Kind kind) {
    if (!frames_.empty() && frames_.back().shape->use == Use::Each)
      visitor_->element(*frames_.back().shape, Json{kind, {}, {}, {}});
    return true;
  }

  bool refuse_depth() {
    too_deep_ = true;
    return false;  // the reader reports it as a termination
  }

  bool close(Json::Kind kind) {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    if (text_depth_ > 0) {
      if (kind == Json::Kind::Object) {
        writer_.EndObject();
      } else {
        writer_.EndArray();
      }
      if (--text_depth_ > 0) return true;
      return add(Json{kind, std::move(text_), {}, {}});
    }
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    Json container{kind, {}, {}, {}};
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(frame.start);
    if (kind == Json::Kind::Array) {
      container.items.reserve(pending_.size() - frame.start);
      for (auto it = first; it != pending_.end(); ++it) container.items.push_back(std::move(it->second));
    } else {
      container.members.assign(std::make_move_iterator(first), std::make_move_iterator(pending_.end()));
    }
    pending_.erase(first, pending_.end());
    key_ = std::move(frame.key);
    return add(std::move(container));
  }

  const JsonShape& root_shape_;
  const JsonSource& source_;
  std::size_t base_;
  const rapidjson::MemoryStream& stream_;
  JsonVisitor* visitor_;
  Json root_;
  std::string key_;
  const JsonShape* next_ = &SKIP;
  std::size_t skip_depth_ = 0;  // > 0 while inside a skipped container
  // The container read as Text being written, and how many of its levels are open.
  std::string text_;
  StringOut out_{text_};
  rapidjson::Writer<StringOut> writer_{out_};
  std::size_t text_depth_ = 0;
  bool too_deep_ = false;
  std::vector<std::pair<std::string, Json>> pending_;
  std::vector<Frame> frames_;
};

void write_object(rapidjson::Writer<rapidjson::StringBuffer>& w, const Json& v);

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
    case Json::Kind::Object:
      if (!v.text.empty()) {  // read as Text
        w.RawValue(v.text.data(), v.text.size(), v.kind == Json::Kind::Array ? rapidjson::kArrayType
                                                                              : rapidjson::kObjectType);
        break;
      }
      if (v.kind == Json::Kind::Object) {
        write_object(w, v);
        break;
      }
      w.StartArray();
      for (const Json& item : v.items) write(w, item);
      w.EndArray();
      break;
  }
}

void write_object(rapidjson::Writer<rapidjson::StringBuffer>& w, const Json& v) {
  w.StartObject();
  for (const auto& [key, value] : v.members) {
    w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    write(w, value);
  }
  w.EndObject();
}

}  // namespace

const Json* Json::find(std::string_view key) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

JsonSource::JsonSource(std::string_view text) : original_(text) {
  if (std::optional<BlankedNumbers> blanked = blank_huge_numbers(text)) {
    readable_ = std::move(blanked->text);
    numbers_blanked_ = true;
  }
  // A container more levels deep than a built value may be lies inside a
  // skipped value, or past one the reader refuses as too deep anyway.
  const auto deep = deep_values(readable(), MAX_JSON_DEPTH + 1);
  if (deep.empty()) return;
  std::string& copy = readable_ ? *readable_ : readable_.emplace(text);
  for (const auto& [begin, end] : deep) blank_value(copy, begin, end);
}

namespace {

// Reads one value from `at`; the whole text must be that value unless
// `one_value` lets the read stop at its end.
Json read_value(const JsonSource& source, std::size_t& at, const JsonShape& shape, JsonVisitor* visitor,
                bool one_value) {
  constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  const std::string_view text = source.readable().substr(at);
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  TreeBuilder builder(shape, source, at, stream, visitor);
  // A value read again was read whole before: its encoding is known good.
  const rapidjson::ParseResult result =
      one_value ? reader.Parse<FLAGS | rapidjson::kParseStopWhenDoneFlag>(stream, builder)
                : reader.Parse<FLAGS | rapidjson::kParseValidateEncodingFlag>(stream, builder);
  if (builder.too_deep()) {
    throw SpecError("запит вкладений глибше ніж " + std::to_string(MAX_JSON_DEPTH) + " рівнів (позиція " +
                    std::to_string(at + result.Offset()) + ")");
  }
  if (result.IsError()) {
    throw SpecError(std::string("запит не є коректним JSON: ") +
                    rapidjson::GetParseError_En(result.Code()) + " (позиція " +
                    std::to_string(at + result.Offset()) + ")");
  }
  // The stream reads a NUL byte as its end, so text after one would pass unseen.
  if (!one_value && stream.Tell() != text.size()) {
    throw SpecError("запит не є коректним JSON: зайві дані після значення (позиція " +
                    std::to_string(at + stream.Tell()) + ")");
  }
  at += stream.Tell();
  return builder.take();
}

}  // namespace

Json parse_json(std::string_view text, const JsonShape& shape) { return parse_json(JsonSource(text), shape); }

Json parse_json(const JsonSource& text, const JsonShape& shape, JsonVisitor* visitor) {
  std::size_t at = 0;
  return read_value(text, at, shape, visitor, false);
}

Json parse_json_value_at(const JsonSource& text, std::size_t& at, const JsonShape& shape, JsonVisitor* visitor) {
  return read_value(text, at, shape, visitor, true);
}

std::string to_json_text(const Json& value) {
  if (!value.text.empty() && (value.is(Json::Kind::Array) || value.is(Json::Kind::Object))) return value.text;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  write(writer, value);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace kartavel::spec
