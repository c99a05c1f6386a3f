/*
 * Tests the word helpers. counted writes a number with the Ukrainian form of a noun, form throws
 * std::out_of_range for an unknown key, label gives a code's name in a named list or nothing, and
 * codes lists a list's codes.
 */
#include "common/words.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kartavel {
namespace {

// The forms the planner reads, where Ukrainian picks each of the three.
TEST(Words, CountedWordsTakeTheirUkrainianForm) {
  // The form follows the last digits. A final 1 takes the first form, except after 11; a final 2
  // to 4 takes the second, except 12 to 14; everything else, including 0, takes the third. So 21
  // and 101 take the first form, 364 and 22 the second, and 11, 111 and 114 the third.
  const struct {
    std::int64_t n;
    const char* key;
    const char* expected;
  } cases[] = {
      {0, "value", "0 значень"},     {1, "value", "1 значення"},    {3, "value", "3 значення"},
      {5, "value", "5 значень"},     {11, "value", "11 значень"},   {21, "value", "21 значення"},
      {364, "value", "364 значення"}, {1, "layer", "1 шар"},        {2, "layer", "2 шари"},
      {9, "layer", "9 шарів"},       {12, "layer", "12 шарів"},     {22, "layer", "22 шари"},
      {111, "type", "111 типів"},    {101, "type", "101 тип"},      {114, "finding", "114 зауважень"},
  };
  for (const auto& c : cases) EXPECT_EQ(words::counted(c.n, c.key), c.expected) << c.n << " " << c.key;
}

TEST(Words, AnUnknownWordIsRefusedAndAnUnknownCodeHasNoName) {
  EXPECT_THROW(words::form(1, "no such word"), std::out_of_range);
  EXPECT_EQ(words::label("maintenance_frequency", "asNeeded"), "за потреби");
  EXPECT_EQ(words::label("maintenance_frequency", "sometimes"), std::nullopt);
  EXPECT_EQ(words::label("no such list", "asNeeded"), std::nullopt);
  // The maintenance_frequency list must hold exactly 12 codes.
  EXPECT_EQ(words::codes("maintenance_frequency").size(), 12u);
}

}  // namespace
}  // namespace kartavel
