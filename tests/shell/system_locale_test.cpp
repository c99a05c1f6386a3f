// The planner's language for the toolkit's texts, numbers in the "C" form:
// under uk_UA the documents are the same bytes as without it.
#include "shell/system_locale.h"
#include "catalogue/export.h"
#include "spec/generate.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kartavel::shell {
namespace {

using kartavel::testing::read_bytes;
using kartavel::testing::TempFolder;

std::string fixed_date() { return "15.12.2026"; }

// The specification and the catalogue of a payload with fractions, counts
// and dates, as bytes.
std::string documents(const TempFolder& base) {
  const std::string payload =
      R"({"meta":{"city":"Житомир","scale":"1:2000","bbox":"28.55, 50.20, 28.78, 50.31"},"types":[{"code":"B",)"
      R"("designation":"Будівлі","geometry_type":"GM_MultiSurface","attributes":[{"memberName":"h","type":"Real",)"
      R"("designation":"Висота 12.5 м"}]}]})";
  const std::string document = spec::generate(payload, base.path(), fixed_date, [] { return std::filesystem::path(); });
  const std::string catalogue = catalogue::export_catalogue(payload, base.path(), fixed_date);
  EXPECT_TRUE(document.starts_with("ok:") && catalogue.starts_with("ok:")) << document << catalogue;
  return read_bytes(document.substr(3)) + read_bytes(catalogue.substr(3));
}

TEST(SystemLocale, UkrainianLanguageWithNumbersAsBefore) {
  const TempFolder before, after;
  const std::string expected = documents(before);
  ::setenv("LANG", "uk_UA.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LC_NUMERIC");
  use_system_locale();
  const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
  EXPECT_EQ(messages.rfind("uk_UA", 0), 0u) << "uk_UA.UTF-8 is not installed (scripts/deps.sh test makes it): " << messages;
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  char number[16];
  std::snprintf(number, sizeof number, "%.1f", 12.5);
  EXPECT_STREQ(number, "12.5");
  EXPECT_EQ(documents(after), expected);
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace kartavel::shell
