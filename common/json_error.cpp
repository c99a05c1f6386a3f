/*
 * Builds one-key JSON objects with RapidJSON's writer, which escapes quotes, backslashes and
 * control characters in both the key and the text.
 */
#include "common/json_error.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace kartavel {

std::string text_json(std::string_view key, std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  // Lengths are passed explicitly because a string_view need not end in a NUL.
  writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

std::string error_json(std::string_view message) { return text_json("error", message); }

}  // namespace kartavel
