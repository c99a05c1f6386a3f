#include "shell/bridge.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utf8.h"

namespace kartavel::shell {

namespace {

// Ids are counters made by the injected script; anything beyond what a
// script number holds exactly is not one of ours.
constexpr std::int64_t MAX_ID = (std::int64_t{1} << 53) - 1;

struct Reply {
  bool ok;
  std::optional<std::string> value;
};

// The three fixed operations answer at once; an extra one may answer later.
std::optional<Reply> _run(const std::string& op, const Args& args, Operations& ops, const Settle& settle) {
  if (op == "generate" && args.size() == 1) return Reply{true, ops.generate(args[0])};
  if (op == "import_geojson" && args.empty()) return Reply{true, ops.import_geojson()};
  if (op == "open_file" && args.size() == 1) {
    ops.open_file(args[0]);
    return Reply{true, std::nullopt};
  }
  const auto& extra = ops.extra_operations();
  const auto found = extra.find(op);
  if (found == extra.end() || found->second.arity != args.size())
    throw std::invalid_argument("unknown operation or wrong arguments: " + op);
  found->second.run(args, settle);
  return std::nullopt;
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

// An escaped lone surrogate ("\udc00") passes the parser as bytes that are not UTF-8.
bool _well_formed(const rapidjson::Value& text) {
  return utf8::is_valid(std::string_view(text.GetString(), text.GetStringLength()));
}

Args _texts(const rapidjson::Document& request, std::string& op_name) {
  const auto op = request.FindMember("op");
  const auto args = request.FindMember("args");
  if (op == request.MemberEnd() || !op->value.IsString() || args == request.MemberEnd() ||
      !args->value.IsArray() || !_well_formed(op->value)) {
    throw std::invalid_argument("malformed request");
  }
  Args texts;
  for (const auto& arg : args->value.GetArray()) {
    if (!arg.IsString() || !_well_formed(arg)) throw std::invalid_argument("arguments must be well-formed texts");
    texts.emplace_back(arg.GetString(), arg.GetStringLength());
  }
  op_name.assign(op->value.GetString(), op->value.GetStringLength());
  return texts;
}

}  // namespace

const OperationTable& Operations::extra_operations() const {
  static const OperationTable none;
  return none;
}

void Operations::connect(Notify) {}

void dispatch(std::string_view message, Operations& ops, std::function<void(std::string reply)> send) {
  try {
    rapidjson::Document request;
    request.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(message.data(), message.size());
    if (request.HasParseError()) return;
    const auto id = _request_id(request);
    if (!id) return;
    // One reply per call, whichever of the operation, its worker or the
    // boundary below gets there first.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto reply_once = [id = *id, answered, send](const Reply& reply) {
      if (answered->exchange(true)) return;
      try {
        send(_reply_literal(id, reply));
      } catch (...) {
        // no reply could be made (out of memory) or delivered
      }
    };
    const Settle settle = [reply_once](std::optional<std::string> value) { reply_once({true, std::move(value)}); };
    // The bridge's boundary: whatever an operation or a bad request raises
    // becomes a rejected call rather than a Promise that never settles.
    try {
      std::string op;
      const Args args = _texts(request, op);
      if (const auto reply = _run(op, args, ops, settle)) reply_once(*reply);
    } catch (const std::exception& e) {
      reply_once({false, std::string(e.what())});
    } catch (...) {
      reply_once({false, std::string("unexpected failure")});
    }
  } catch (...) {
    // not even a reply could be made (out of memory)
  }
}

std::optional<std::string> answer(std::string_view message, Operations& ops) {
  // A late answer may still arrive from a worker after this returns.
  struct Slot {
    std::mutex lock;
    std::optional<std::string> reply;
  };
  auto slot = std::make_shared<Slot>();
  dispatch(message, ops, [slot](std::string literal) {
    const std::lock_guard guard(slot->lock);
    slot->reply = std::move(literal);
  });
  const std::lock_guard guard(slot->lock);
  return slot->reply;
}

std::optional<std::string> notice_literal(const std::string& name, const std::string& json) {
  try {
    rapidjson::Document value;
    value.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
    if (value.HasParseError()) return std::nullopt;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    value.Accept(writer);
    writer.EndArray();
    return _script_safe(std::string(buffer.GetString(), buffer.GetSize()));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace kartavel::shell
