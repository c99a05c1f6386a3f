#include "common/json_depth.h"

#include <string>

#include "common/json_numbers.h"
#include "common/utf8.h"

namespace kartavel {

namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks JSON values token by token. The containers still open are one bit
// each (object or array) and nothing else.
class Checker {
 public:
  Checker(std::string_view text, std::size_t depth) : t_(text), depth_(depth) {}

  bool run(Ranges& deep) {
    bool opened = false;  // just after '[' or '{'
    for (;;) {
      skip_blanks();
      if (opened && i_ < t_.size() && t_[i_] == (open_.back() ? '}' : ']')) {
        opened = false;
        // an empty container: closed by the loop below
      } else {
        if (opened && open_.back()) {
          if (!key()) return false;
          skip_blanks();
        }
        opened = false;
        if (i_ == t_.size()) return false;
        const char c = t_[i_];
        if (c == '[' || c == '{') {
          if (open_.size() == depth_) begin_ = i_;
          open_.push_back(c == '{');
          ++i_;
          opened = true;
          continue;
        }
        if (!scalar()) return false;
      }
      // After a value: close containers until a comma asks for the next value.
      for (;;) {
        skip_blanks();
        if (open_.empty()) return i_ == t_.size();
        if (i_ == t_.size()) return false;
        if (t_[i_] == ',') {
          ++i_;
          skip_blanks();
          if (open_.back() && !key()) return false;
          break;
        }
        if (t_[i_] != (open_.back() ? '}' : ']')) return false;
        ++i_;
        open_.pop_back();
        if (open_.size() == depth_) deep.emplace_back(begin_, i_);
      }
    }
  }

 private:
  void skip_blanks() {
    while (i_ < t_.size() && is_blank(t_[i_])) ++i_;
  }

  // A member's name and its colon, blanks after them skipped.
  bool key() {
    if (i_ == t_.size() || t_[i_] != '"' || !string()) return false;
    skip_blanks();
    if (i_ == t_.size() || t_[i_] != ':') return false;
    ++i_;
    return true;
  }

  bool scalar() {
    const char c = t_[i_];
    if (c == '"') return string();
    for (const std::string_view word : {"true", "false", "null"}) {
      if (t_.substr(i_, word.size()) == word) {
        i_ += word.size();
        return true;
      }
    }
    const std::size_t length = json_number_length(t_, i_);
    i_ += length;
    return length > 0;
  }

  // Four hex digits after "\u", as a number; -1 when they are not.
  long escape_at(std::size_t at) const {
    if (at + 6 > t_.size() || t_[at] != '\\' || t_[at + 1] != 'u') return -1;
    long value = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
      const int d = hex_digit(t_[k]);
      if (d < 0) return -1;
      value = value * 16 + d;
    }
    return value;
  }

  bool string() {
    ++i_;  // the opening quote
    while (i_ < t_.size()) {
      const unsigned char c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c < 0x80 && c != '\\') {
        ++i_;
      } else if (c >= 0x80) {
        const char32_t cp = utf8::next(t_, i_);
        if (cp == utf8::INVALID || utf8::is_surrogate(cp)) return false;
      } else if (i_ + 1 < t_.size() && std::string_view("\"\\/bfnrt").find(t_[i_ + 1]) != std::string_view::npos) {
        i_ += 2;
      } else {
        const long unit = escape_at(i_);
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        i_ += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          const long low = escape_at(i_);
          if (low < 0xDC00 || low > 0xDFFF) return false;
          i_ += 6;
        }
      }
    }
    return false;
  }

  std::string_view t_;
  std::size_t depth_;
  std::size_t i_ = 0;
  std::size_t begin_ = 0;  // where the current outermost deep container opened
  std::vector<bool> open_;  // true: an object
};

}  // namespace

// Whether any bracket outside strings opens more than `depth` levels deep, by
// a quick count that checks nothing else.
bool nests_deeper(std::string_view text, std::size_t depth) {
  std::size_t open = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '"':  // to the closing quote: one not preceded by an odd run of backslashes
        for (;;) {
          const std::size_t quote = text.find('"', i + 1);
          if (quote == std::string_view::npos) return false;
          std::size_t slashes = 0;
          while (text[quote - 1 - slashes] == '\\') ++slashes;
          i = quote;
          if (slashes % 2 == 0) break;
        }
        break;
      case '[':
      case '{':
        if (++open > depth) return true;
        break;
      case ']':
      case '}':
        if (open > 0) --open;
        break;
      default: break;
    }
  }
  return false;
}

Ranges deep_values(std::string_view text, std::size_t depth) {
  if (!nests_deeper(text, depth)) return {};
  Ranges deep;
  if (!Checker(text, depth).run(deep)) return {};
  return deep;
}

void blank_value(std::string& text, std::size_t begin, std::size_t end) {
  text.replace(begin, end - begin, end - begin, ' ');
  text[begin] = '0';
}

}  // namespace kartavel
