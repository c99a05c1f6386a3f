// Making text safe to hand to a JSON writer: every invalid UTF-8 sequence is
// replaced by U+FFFD, so the written JSON is always valid UTF-8 whatever bytes
// a path or a failure message brought in.
#pragma once

#include <string>
#include <string_view>

namespace kartavel::layers {

std::string valid_utf8(std::string_view bytes);

}  // namespace kartavel::layers
