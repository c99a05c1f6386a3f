#include "common/json_error.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace kartavel {

std::string error_json(std::string_view message) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("error");
  writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace kartavel
