#include "spec/text_rules.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "spec/payload.h"

namespace kartavel::spec {
namespace {

struct Case {
  std::string_view in, out;
};

TEST(NumberText, IntegersExactDoublesShortestWithAPoint) {
  const Case cases[] = {
      {"1", "1"},
      {"-42", "-42"},
      {"0", "0"},
      {"-0", "0"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-18446744073709551617", "-18446744073709551617"},
      {"1.0", "1.0"},
      {"0.0", "0.0"},
      {"-0.0", "-0.0"},
      {"0.1", "0.1"},
      {"1e2", "100.0"},
      {"1.5E1", "15.0"},
      {"2.50", "2.5"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"0.0001", "0.0001"},
      {"9999999999999998.0", "9999999999999998.0"},
      {"123456.789e3", "123456789.0"},
      // outside the positional range: shortest digits in scientific form
      {"0.00009", "9e-05"},
      {"1e16", "1e+16"},
      {"-2.5e20", "-2.5e+20"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"5e-324", "5e-324"},
      {"1e-400", "1e-400"},  // below every double: the source text stands
      {"1e309", "1e309"},    // above every double: likewise
      {"-2.5E+400", "-2.5E+400"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.in), c.out) << c.in;
}

TEST(UpperCase, FullMappingsWithoutLocale) {
  const Case cases[] = {
      {"населений пункт", "НАСЕЛЕНИЙ ПУНКТ"},
      {"Біла Церква-ґїє'ʼ", "БІЛА ЦЕРКВА-ҐЇЄ'ʼ"},
      {"straße", "STRASSE"},
      {"ﬁnal", "FINAL"},
      {"ŉ", "ʼN"},
      {"istanbul i", "ISTANBUL I"},  // no Turkish dotted I
      {"ΐ", "\xCE\x99\xCC\x88\xCC\x81"},  // U+0390 → three code points
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(upper_case(c.in), c.out) << c.in;
}

TEST(FileNamePart, KeepsLettersNumbersUnderscoreHyphenOneForOne) {
  const Case cases[] = {
      {"населений пункт", "населений_пункт"},
      {"Івано-Франківськ", "Івано-Франківськ"},
      {"a/b\\c d.e\"f", "a_b_c_d_e_f"},
      {"  ", "__"},  // runs are not merged
      {"Кам'янське", "Кам_янське"},
      {"Кам’янське", "Кам_янське"},
      {"Камʼянське", "Камʼянське"},  // U+02BC is a letter
      {"«Б»", "_Б_"},
      {"a–b‿c", "a_b_c"},  // en dash, connector punctuation
      {"e\xCC\x81", "e_"},  // e + combining acute (Mn)
      {"٣²Ⅻ", "٣²Ⅻ"},  // numbers of every kind
      {"𝔸𝔹", "𝔸𝔹"},    // astral letters count once
      {"", ""},
      {"абвгдеєжзиіїйклмнопрстуфхцчшщьюяАБВГ", "абвгдеєжзиіїйклмнопрстуфхцчшщь"},
      {"𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸", "𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸𝔸"},
      {"..........................................", "______________________________"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_name_part(c.in), c.out) << c.in;
}

TEST(RemoveGm, OnePassLeftToRight) {
  const Case cases[] = {
      {"GM_Point", "Point"},
      {"GM_MultiSurface / GM_Curve", "MultiSurface / Curve"},
      {"GMGM__", "GM_"},   // the joined "GM_" stays
      {"GGM_M_", "GM_"},
      {"GM_GM_", ""},
      {"gm_Point", "gm_Point"},
      {"GM", "GM"},
      {"—", "—"},
  };
  for (const Case& c : cases) EXPECT_EQ(remove_gm(c.in), c.out) << c.in;
}

TEST(TextExtent, LongestLineAndWordInCodePointsOverAllTextsTaken) {
  const struct {
    std::vector<std::string_view> texts;
    std::size_t line, word;
  } cases[] = {
      {{}, 0, 0},
      {{""}, 0, 0},
      {{"Житлова зона"}, 12, 7},
      {{"ab\ncdef gh\r\nx"}, 7, 4},
      {{"a\tbb  ", "  ccc"}, 5, 3},  // a tab is a space; trailing blanks add nothing
      {{"𝔸𝔸 e\xCC\x81"}, 5, 2},  // e + combining accent: two code points
      {{"коротко", "довгий текст тут"}, 16, 7},
  };
  for (const auto& c : cases) {
    TextExtent extent;
    for (std::string_view text : c.texts) extent.take(text);
    EXPECT_EQ(extent.line, c.line) << (c.texts.empty() ? "" : c.texts[0]);
    EXPECT_EQ(extent.word, c.word) << (c.texts.empty() ? "" : c.texts[0]);
  }
}

}  // namespace
}  // namespace kartavel::spec
