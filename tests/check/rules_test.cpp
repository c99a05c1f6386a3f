/*
 * Tests the check's value rules. ListedCodes answers whether a text or a number is among a list of
 * codes. RangeRule::of reads a field's domain and the field's figures and either gives a rule or
 * nothing; a rule tells whether a number or a date text lies outside the domain's bounds, and how
 * those bounds read. Each list case runs twice, once with a long code added and once without, and
 * once with the whole codes close together and once far apart, so every storage path must meet the
 * same expectations. The underscore helpers build the inspect records that RangeRule::of reads.
 */
#include "check/rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kartavel::check {
namespace {

// Codes of at most 8 bytes are packed into numbers, longer ones hashed:
// both must answer alike, the empty text included.
TEST(ListedCodes, NumbersMatchByValueTextsByExactText) {
  // The short list stays at or under eight bytes per code. "ЖБ-1" is six bytes in UTF-8 and
  // "12345678" is exactly eight, so the packing limit is met exactly, and "123456789" at nine
  // bytes must miss.
  const std::vector<std::string> short_codes = {"101", "A1", "2.50", " x", "0", "abc1e", "ЖБ-1", "12345678"};
  std::vector<std::string> with_long = short_codes;
  // The second run adds a code longer than eight bytes, so the same expectations must hold for a
  // list that also holds an unpackable code.
  with_long.push_back("житлова забудова");
  for (const auto& list : {short_codes, with_long}) {
    const ListedCodes codes(list);
    const struct {
      const char* text;
      bool listed;
    } texts[] = {{"101", true},    {"101.0", false},    {"A1", true},      {"a1", false},    {" x", true},
                 {"x", false},     {"", false},         {"ЖБ-1", true},    {"ЖБ-11", false},  {"ЖБ-", false},
                 {"12345678", true}, {"123456789", false},
                 {"житлова забудова", list.size() > short_codes.size()}, {"житлова забудов", false}};
    // Text lookups are exact. Case, a leading space, a shorter prefix and a longer extension all
    // miss. "101.0" also misses, although as a number it equals the listed "101".
    for (const auto& c : texts) {
      EXPECT_EQ(codes.has_text(c.text), c.listed) << c.text << " of " << list.size();
      // The same text is passed again as a string_view, so lookups by const char* and by
      // string_view must agree.
      EXPECT_EQ(codes.has_text(std::string_view(c.text)), c.listed) << c.text << " of " << list.size();
    }
    // Numbers match by value, not by spelling. "2.50" answers for 2.5, and "0" answers for -0.0,
    // which compares equal to 0. NaN matches nothing, and 3 is not listed even though "abc1e" and
    // others contain digits.
    const struct {
      double number;
      bool listed;
    } numbers[] = {{101, true}, {101.0, true}, {2.5, true}, {-0.0, true}, {3, false}, {NAN, false}};
    for (const auto& c : numbers) EXPECT_EQ(codes.has_number(c.number), c.listed) << c.number;
  }
  // The empty text is found only because these lists name it. It is checked beside both a short
  // and a long companion code.
  EXPECT_TRUE(ListedCodes({"", "A"}).has_text(""));
  EXPECT_TRUE(ListedCodes({"", "довгий код понад вісім байтів"}).has_text(""));
}

// Whole codes close together take a bitmap, others a sorted search: both
// must answer alike.
TEST(ListedCodes, WholeNumberCodesNearOrFarApart) {
  // The second list adds 1e12, far from the others. "3.0" must still match 3, and "-4" must match
  // a negative value.
  for (const auto& codes : {std::vector<std::string>{"1", "2", "3.0", "-4"}, std::vector<std::string>{"1", "2", "3.0", "-4", "1e12"}}) {
    const ListedCodes listed(codes);
    // The misses are 2.5 between listed values, 0 and 5 just past them, and NaN and ±1e300 far
    // outside any range.
    const std::pair<double, bool> cases[] = {{3, true}, {-4, true}, {2.5, false}, {0, false}, {5, false},
                                             {-5, false}, {NAN, false}, {1e300, false}, {-1e300, false}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(listed.has_number(value), expected) << value << " of " << codes.size();
  }
}

// The test builds 100001 codes, one of them a duplicate. It probes every 997th index, which is 101
// probes from 0 to 99691.
TEST(ListedCodes, ALongListFindsEachCodeOnce) {
  std::vector<std::string> many;
  for (int i = 0; i < 100000; ++i) many.push_back("К-" + std::to_string(i));
  many.push_back("К-7");  // listed twice
  const ListedCodes codes(many);
  for (int i = 0; i < 100000; i += 997) EXPECT_TRUE(codes.has_text(("К-" + std::to_string(i)).c_str())) << i;
  // A number just past the list and the bare prefix with no digits must both miss.
  EXPECT_FALSE(codes.has_text("К-100000"));
  EXPECT_FALSE(codes.has_text("К-"));
}

// Builds field figures with a fixed name. Only the type and the OGR type vary, and these are what
// RangeRule::of checks against the bounds.
inspect::FieldFigures _field(const char* type, const char* ogr_type) {
  inspect::FieldFigures field;
  field.name = "f";
  field.type = type;
  field.ogr_type = ogr_type;
  return field;
}

// A nullopt end stays open. A range with both ends open, or with a bound holding neither value,
// yields no rule in the last test.
inspect::FieldDomain _range(std::optional<inspect::RangeBound> min, std::optional<inspect::RangeBound> max) {
  inspect::FieldDomain domain;
  domain.name = "d";
  domain.kind = "range";
  domain.min = std::move(min);
  domain.max = std::move(max);
  return domain;
}

// A RangeBound is {number, date text, inclusive}. _number fills only the first value and _date
// only the second, and both are inclusive by default.
inspect::RangeBound _number(double n, bool inclusive = true) { return {n, std::nullopt, inclusive}; }
inspect::RangeBound _date(const char* text, bool inclusive = true) { return {std::nullopt, text, inclusive}; }

// In the expected texts, square brackets mark inclusive ends and parentheses mark exclusive or
// open ones. The open lower end is written with the minus sign "−∞", while the -2.5 bound keeps
// its ASCII hyphen. NaN always counts as outside.
TEST(RangeRule, NumbersKeepToTheirBoundsAsDeclared) {
  const auto integer = _field("Integer", "Integer64");
  const struct {
    inspect::FieldDomain domain;
    const char* text;
    std::vector<std::pair<double, bool>> outside;
  } cases[] = {
      {_range(_number(1), _number(25)), "[1; 25]", {{0, true}, {1, false}, {25, false}, {25.5, true}, {NAN, true}}},
      {_range(_number(0, false), _number(100, false)), "(0; 100)", {{0, true}, {0.001, false}, {100, true}}},
      {_range(std::nullopt, _number(10)), "(−∞; 10]", {{-1e9, false}, {10, false}, {11, true}}},
      {_range(_number(-2.5), std::nullopt), "[-2.5; +∞)", {{-3, true}, {1e300, false}}},
  };
  for (const auto& c : cases) {
    const auto rule = RangeRule::of(c.domain, integer);
    ASSERT_TRUE(rule) << c.text;
    EXPECT_EQ(rule->text(), c.text);
    EXPECT_FALSE(rule->dates());
    for (const auto& [value, outside] : c.outside) EXPECT_EQ(rule->outside(value), outside) << c.text << " " << value;
  }
}

// Dates are shown as day.month.year, with a time only when it is not midnight. Slashes and dashes
// both read. A zone suffix does not shift the time: 12:00:00+02 sits on the 12:00:00Z bound and is
// inside, while 12:00:01 is one second past. An unreadable or empty text counts as outside.
TEST(RangeRule, DatesCompareAsLocalTimeWhateverTheirSpelling) {
  const auto rule = RangeRule::of(_range(_date("2020-01-01"), _date("2020-12-31T12:00:00Z")),
                                  _field("DateTime", "DateTime"));
  ASSERT_TRUE(rule);
  EXPECT_TRUE(rule->dates());
  EXPECT_EQ(rule->text(), "[01.01.2020; 31.12.2020 12:00]");
  const std::pair<const char*, bool> cases[] = {
      {"2020/01/01", false},          {"2020/01/01 00:00:00", false}, {"2019/12/31 23:59:59", true},
      {"2020-12-31T12:00:00+02", false}, {"2020/12/31 12:00:01", true}, {"2020-06-15T08:30", false},
      {"давно", true},                {"", true},
  };
  for (const auto& [text, outside] : cases) EXPECT_EQ(rule->outside(std::string_view(text)), outside) << text;

  // With an exclusive lower bound on a Date field, the bound day itself is outside and the next
  // day is inside.
  const auto exclusive = RangeRule::of(_range(_date("2020-01-01", false), std::nullopt), _field("Date", "Date"));
  ASSERT_TRUE(exclusive);
  EXPECT_TRUE(exclusive->outside(std::string_view("2020/01/01")));
  EXPECT_FALSE(exclusive->outside(std::string_view("2020/01/02")));
}

// RangeRule::of gives nothing instead of a rule that could never hold. Number bounds need a number
// field and date bounds a date field, and a date bound that cannot be read also gives no rule.
TEST(RangeRule, NoRuleWhereTheDomainCannotHoldTheField) {
  inspect::FieldDomain coded;
  coded.kind = "coded";
  const struct {
    const char* why;
    inspect::FieldDomain domain;
    inspect::FieldFigures field;
  } cases[] = {
      {"a coded domain", coded, _field("Integer", "Integer")},
      {"both ends open", _range(std::nullopt, std::nullopt), _field("Integer", "Integer")},
      {"a bound with no value is an open end", _range(inspect::RangeBound{}, std::nullopt), _field("Real", "Real")},
      {"numbers on a text field", _range(_number(1), _number(2)), _field("CharacterString", "String")},
      {"dates on a number field", _range(_date("2020-01-01"), std::nullopt), _field("Real", "Real")},
      {"numbers on a date field", _range(_number(1), std::nullopt), _field("Date", "Date")},
      {"an unreadable date", _range(_date("1 січня"), std::nullopt), _field("Date", "Date")},
  };
  for (const auto& c : cases) EXPECT_FALSE(RangeRule::of(c.domain, c.field)) << c.why;
}

}  // namespace
}  // namespace kartavel::check
