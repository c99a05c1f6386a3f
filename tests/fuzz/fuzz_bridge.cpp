// Fuzz target: a page message -> the bridge dispatcher, with operations that
// only record their calls. Invariants: answer() never throws; a message with
// a usable id (a whole number from 0 to 2^53-1 under "id" in a JSON object)
// always gets a reply and any other message none; the reply is strict UTF-8
// JSON [id, ok, value] that is safe inside a script (no raw U+2028/U+2029,
// no "</"); ok is true exactly when one operation ran, and then value is what
// that operation returned (null for open_file).
#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Results carry what a script parser must not see raw.
const std::string TRICKY = "\xE2\x80\xA8\xE2\x80\xA9</script><!--";

class RecordingOperations : public kartavel::shell::Operations {
 public:
  std::string generate(const std::string& payload_json) override {
    ++calls;
    result = "ok:" + payload_json + TRICKY;
    return *result;
  }
  std::string import_geojson() override {
    ++calls;
    result = "[{\"code\":\"шар" + TRICKY + "\"}]";
    return *result;
  }
  void open_file(const std::string&) override {
    ++calls;
    result.reset();
  }
  int calls = 0;
  std::optional<std::string> result;
};

std::optional<std::int64_t> usable_id(std::string_view message) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(message.data(), message.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  const rapidjson::Value& request = doc;
  const auto id = request.FindMember("id");
  if (id == request.MemberEnd() || !id->value.IsInt64()) return std::nullopt;
  const std::int64_t v = id->value.GetInt64();
  if (v < 0 || v > (std::int64_t{1} << 53) - 1) return std::nullopt;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  RecordingOperations ops;
  std::optional<std::string> reply;
  try {
    reply = kartavel::shell::answer(message, ops);
  } catch (...) {
    FUZZ_CHECK(false, "answer() threw");
  }
  const auto id = usable_id(message);
  FUZZ_CHECK(reply.has_value() == id.has_value(), reply ? "a reply without a usable id: " + *reply : "no reply to a usable id");
  if (!reply) {
    FUZZ_CHECK(ops.calls == 0, "an operation ran for a dropped message");
    return 0;
  }
  FUZZ_CHECK(reply->find("\xE2\x80\xA8") == std::string::npos && reply->find("\xE2\x80\xA9") == std::string::npos,
             "raw line or paragraph separator: " + *reply);
  FUZZ_CHECK(reply->find("</") == std::string::npos, "raw \"</\": " + *reply);

  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(reply->data(), reply->size());
  FUZZ_CHECK(!doc.HasParseError() && doc.IsArray() && doc.Size() == 3, "reply is not [id, ok, value]: " + *reply);
  FUZZ_CHECK(doc[0].IsInt64() && doc[0].GetInt64() == *id, "reply names another id: " + *reply);
  FUZZ_CHECK(doc[1].IsBool(), *reply);
  if (doc[1].GetBool()) {
    FUZZ_CHECK(ops.calls == 1, "ok without exactly one operation: " + *reply);
    if (ops.result) {
      FUZZ_CHECK(doc[2].IsString() && std::string_view(doc[2].GetString(), doc[2].GetStringLength()) == *ops.result,
                 "value differs from the operation's result: " + *reply);
    } else {
      FUZZ_CHECK(doc[2].IsNull(), "open_file answered a value: " + *reply);
    }
  } else {
    FUZZ_CHECK(ops.calls == 0, "a rejected call ran an operation: " + *reply);
    FUZZ_CHECK(doc[2].IsString(), "a rejection without a message: " + *reply);
  }
  return 0;
}
