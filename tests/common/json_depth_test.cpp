#include "common/json_depth.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kartavel {
namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Whether RapidJSON's reader, as the payload and probe readers run it, takes the text.
bool reader_accepts(std::string_view text) {
  constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                             rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  rapidjson::BaseReaderHandler<> ignore;
  return !reader.Parse<FLAGS>(stream, ignore).IsError() && stream.Tell() == text.size();
}

// Containers that open more than two levels deep.
TEST(DeepValues, OutermostContainersPastTheDepthOfValidTexts) {
  const struct {
    std::string text;
    Ranges expected;
  } cases[] = {
      {"[[1],[2]]", {}},
      {"[[[1]],[[]]]", {{2, 5}, {8, 10}}},
      {R"({"a":{"b":[1,{"c":[]}]}, "d" : [ [ [ ] ] ] })", {{10, 22}, {33, 40}}},
      {R"([{"[":"]]]]{{{{"},["\"",["\u00e9\ud83d\ude00 ж"]]])", {{24, 49}}},
      {"[[[-0.5e+3, true, false, null]]]\r\n\t", {{2, 30}}},
      {"[[[[[[[[[[]]]]]]]]]]", {{2, 18}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(reader_accepts(c.text));
    EXPECT_EQ(deep_values(c.text, 2), c.expected);
  }
}

// A text the reader refuses is left to the reader, so that its message
// stays what it always was; so is one the check cannot vouch for.
TEST(DeepValues, NothingForATextTheReaderMightRefuse) {
  const std::string deep = "[[[[0]]]]";
  const std::string cases[] = {
      "[[[[0]]]",      "[[[[0]]]]]",   "[[[[0}]]]",       "[[[[0,]]]]",    "[[[[,0]]]]",
      "[[[[01]]]]",    "[[[[1.]]]]",   "[[[[1e]]]]",      "[[[[-]]]]",     "[[[[tru]]]]",
      "[[[[nul]]]]",   "[[[[\"a]]]]",  "[[[[\"\x01\"]]]]", "[[[[\"\\x\"]]]]", "[[[[\"\\u12G4\"]]]]",
      "[[[[\"\\ud800\"]]]]", "[[[[\"\\udc00\"]]]]", "[[[[\"\xC3\"]]]]", "[[[[\"\xED\xA0\x80\"]]]]",
      "[[[[\"\xC0\xAF\"]]]]", "[[[[{1:2}]]]]", "[[[[{\"a\" 1}]]]]", "[[[[{\"a\":}]]]]", "[[[[{\"a\":1,}]]]]",
      deep + " x",    deep + deep,    std::string(deep + '\0', deep.size() + 1), "\xEF\xBB\xBF" + deep,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(deep_values(text, 2), Ranges{});
  }
  EXPECT_NE(deep_values(deep, 2), Ranges{});
}

// Random edits of a deep text: whenever the check finds deep values, the
// reader takes the text, and takes it with those values blanked as well.
TEST(DeepValues, FoundOnlyInTextsTheReaderTakes) {
  const std::string base = R"({"a":[[[{"b":[[1,-2.5e3,"x\"y\\u0041\u00e9"],{"c":[true,false,null]}]}]]],"d":[[[[]]]]})";
  const std::string alphabet = "[]{},:\"\\ 0123456789.eE+-tfnulrsaxu\xC3\xA9";
  std::mt19937 random(14);
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = base;
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        default: text.erase(at, 1); break;
      }
    }
    const Ranges deep = deep_values(text, 3);
    if (deep.empty()) continue;
    ++found;
    SCOPED_TRACE(text);
    ASSERT_TRUE(reader_accepts(text));
    std::string blanked = text;
    for (const auto& [begin, end] : deep) blank_value(blanked, begin, end);
    ASSERT_TRUE(reader_accepts(blanked));
  }
  EXPECT_GT(found, 1000);  // the edits left enough texts valid to mean something
}

}  // namespace
}  // namespace kartavel
