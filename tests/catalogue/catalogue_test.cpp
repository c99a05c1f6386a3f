/*
 * Checks parse_multiplicity against a table of texts. Each accepted text must give its bounds and
 * its canonical text() form, and each refused text must give nullopt. The cases cover a lone "*",
 * spaces around the parts, equal bounds, leading zeros, and the uint64 maximum and one past it.
 */
#include "catalogue/multiplicity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace kartavel::catalogue {
namespace {

TEST(Multiplicity, ReadsBoundsAndRefusesWhatIsNone) {
  // An unbounded upper bound is written as nullopt.
  constexpr auto ANY = std::nullopt;
  // Equal bounds print as one number and leading zeros are dropped, so "7..7" and "007" both give
  // "7". A lone "*" reads as "0..*".
  const struct {
    std::string_view text;
    std::optional<Multiplicity> parsed;
    std::string_view canonical;
  } cases[] = {
      {"1", Multiplicity{1, 1}, "1"},
      {"0..1", Multiplicity{0, 1}, "0..1"},
      {"0..*", Multiplicity{0, ANY}, "0..*"},
      {"1..*", Multiplicity{1, ANY}, "1..*"},
      {"2..5", Multiplicity{2, 5}, "2..5"},
      {"*", Multiplicity{0, ANY}, "0..*"},
      {" 3 .. * ", Multiplicity{3, ANY}, "3..*"},
      {"7..7", Multiplicity{7, 7}, "7"},
      {"007", Multiplicity{7, 7}, "7"},
      {"18446744073709551615", Multiplicity{UINT64_MAX, UINT64_MAX}, "18446744073709551615"},
      {"", std::nullopt, ""},
      {"5..2", std::nullopt, ""},
      {"1.0", std::nullopt, ""},
      {"-1", std::nullopt, ""},
      {"+1", std::nullopt, ""},
      {"1..", std::nullopt, ""},
      {"..1", std::nullopt, ""},
      {"1...3", std::nullopt, ""},
      {"1..2..3", std::nullopt, ""},
      {"*..1", std::nullopt, ""},
      {"\t1", std::nullopt, ""},
      {"18446744073709551616", std::nullopt, ""},
      {"один", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_multiplicity(c.text);
    EXPECT_EQ(parsed, c.parsed);
    // canonical is compared only for accepted texts; refused rows leave it "" and unused.
    if (parsed) {
      EXPECT_EQ(parsed->text(), c.canonical);
    }
  }
}

}  // namespace
}  // namespace kartavel::catalogue
