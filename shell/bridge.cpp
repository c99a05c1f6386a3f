#include "shell/bridge.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <exception>
#include <stdexcept>
#include <vector>

namespace kartavel::shell {

namespace {

// Ids are counters made by the injected script; anything beyond what a
// script number holds exactly is not one of ours.
constexpr std::int64_t MAX_ID = (std::int64_t{1} << 53) - 1;

struct Reply {
  bool ok;
  std::optional<std::string> value;
};

Reply _run(const std::string& op, const std::vector<std::string>& args, Operations& ops) {
  if (op == "generate" && args.size() == 1) return {true, ops.generate(args[0])};
  if (op == "import_geojson" && args.empty()) return {true, ops.import_geojson()};
  if (op == "open_file" && args.size() == 1) {
    ops.open_file(args[0]);
    return {true, std::nullopt};
  }
  throw std::invalid_argument("unknown operation or wrong arguments: " + op);
}

// The writer emits these raw; a script parser or an HTML tokenizer would not
// read them as plain string content.
std::string _script_safe(std::string json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\\u2028";
      i += 2;
    } else if (json.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += "\\u2029";
      i += 2;
    } else if (json.compare(i, 2, "</") == 0) {
      out += "<\\/";
      i += 1;
    } else {
      out += json[i];
    }
  }
  return out;
}

std::string _reply_literal(std::int64_t id, const Reply& reply) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  writer.Int64(id);
  writer.Bool(reply.ok);
  if (reply.value) {
    writer.String(reply.value->data(), static_cast<rapidjson::SizeType>(reply.value->size()));
  } else {
    writer.Null();
  }
  writer.EndArray();
  return _script_safe(std::string(buffer.GetString(), buffer.GetSize()));
}

std::optional<std::int64_t> _request_id(const rapidjson::Document& request) {
  if (!request.IsObject()) return std::nullopt;
  const auto id = request.FindMember("id");
  if (id == request.MemberEnd() || !id->value.IsInt64()) return std::nullopt;
  const std::int64_t value = id->value.GetInt64();
  if (value < 0 || value > MAX_ID) return std::nullopt;
  return value;
}

// Validation reads into this and keeps nothing.
struct Discard {
  using Ch = char;
  void Put(char) {}
};

// An escaped lone surrogate ("\udc00") passes the parser as bytes that are not UTF-8.
bool _well_formed(const rapidjson::Value& text) {
  Discard sink;
  rapidjson::StringStream in(text.GetString());
  while (in.Tell() < text.GetStringLength())
    if (!rapidjson::UTF8<>::Validate(in, sink)) return false;
  return true;
}

Reply _dispatch(const rapidjson::Document& request, Operations& ops) {
  const auto op = request.FindMember("op");
  const auto args = request.FindMember("args");
  if (op == request.MemberEnd() || !op->value.IsString() || args == request.MemberEnd() ||
      !args->value.IsArray() || !_well_formed(op->value)) {
    throw std::invalid_argument("malformed request");
  }
  std::vector<std::string> texts;
  for (const auto& arg : args->value.GetArray()) {
    if (!arg.IsString() || !_well_formed(arg)) throw std::invalid_argument("arguments must be well-formed texts");
    texts.emplace_back(arg.GetString(), arg.GetStringLength());
  }
  return _run(std::string(op->value.GetString(), op->value.GetStringLength()), texts, ops);
}

}  // namespace

std::optional<std::string> answer(std::string_view message, Operations& ops) {
  try {
    rapidjson::Document request;
    request.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(message.data(), message.size());
    if (request.HasParseError()) return std::nullopt;
    const auto id = _request_id(request);
    if (!id) return std::nullopt;
    Reply reply;
    // The bridge's boundary: whatever an operation or a bad request raises
    // becomes a rejected call rather than a Promise that never settles.
    try {
      reply = _dispatch(request, ops);
    } catch (const std::exception& e) {
      reply = {false, std::string(e.what())};
    } catch (...) {
      reply = {false, std::string("unexpected failure")};
    }
    return _reply_literal(*id, reply);
  } catch (...) {
    return std::nullopt;  // not even a reply could be made (out of memory)
  }
}

}  // namespace kartavel::shell
