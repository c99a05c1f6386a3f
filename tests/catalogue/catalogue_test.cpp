#include "catalogue/export.h"

#include <gtest/gtest.h>

#include "catalogue/multiplicity.h"
#include "tests/support/temp_folder.h"

namespace kartavel::catalogue {
namespace {

namespace fs = std::filesystem;
using kartavel::testing::read_bytes;
using kartavel::testing::TempFolder;

const spec::DateSource FIXED_DATE = [] { return std::string("24.08.2026"); };

TEST(Multiplicity, ReadsBoundsAndRefusesWhatIsNone) {
  constexpr auto ANY = std::nullopt;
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
    if (parsed) {
      EXPECT_EQ(parsed->text(), c.canonical);
    }
  }
}

class Export : public ::testing::Test {
 protected:
  std::string run(std::string_view payload, const spec::DateSource& date = FIXED_DATE) const {
    return export_catalogue(payload, base_.path(), date);
  }
  fs::path output() const { return base_.path() / "output"; }

  TempFolder base_{"fcgen-test"};
};

TEST_F(Export, WritesBesideTheSpecificationUnderTheSettlementsName) {
  const struct {
    std::string_view payload, file;
  } cases[] = {
      {"{}", "Каталог_населений_пункт.xml"},
      {R"({"meta":{"city":"../м. Кам'янське «Південь»"}})", "Каталог____м__Кам_янське__Південь_.xml"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.payload), "ok:" + (output() / c.file).string());
    EXPECT_TRUE(fs::is_regular_file(output() / c.file));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(output()), {}), 2);  // no temporaries
}

TEST_F(Export, SamePayloadAndDateGiveTheSameBytes) {
  const std::string payload =
      R"({"meta":{"city":"Одеса"},"types":[{"code":"B","geometry_type":"GM_Point",)"
      R"("attributes":[{"memberName":"h","cardinality":"0..*"}]}]})";
  const fs::path file = output() / "Каталог_Одеса.xml";
  ASSERT_TRUE(run(payload).starts_with("ok:"));
  const std::string first = read_bytes(file);
  ASSERT_TRUE(run(payload).starts_with("ok:"));
  EXPECT_EQ(read_bytes(file), first);
  EXPECT_NE(first.find("<gco:Date>2026-08-24</gco:Date>"), std::string::npos);
}

TEST_F(Export, FailuresAnswerInUkrainianAndLeaveTheOldCatalogue) {
  ASSERT_TRUE(run("{}").starts_with("ok:"));
  const fs::path file = output() / "Каталог_населений_пункт.xml";
  const std::string old = read_bytes(file);
  const struct {
    std::string_view payload;
    spec::DateSource date;
    std::string_view message_part;
  } cases[] = {
      {"not json", FIXED_DATE, ""},
      {"[]", FIXED_DATE, "JSON-об'єктом"},
      {R"({"types":[1]})", FIXED_DATE, "types[0]"},
      // The document never shows a code beside a designation and a typeName; the catalogue does.
      {R"({"types":[{"designation":"d","typeName":"t","code":"a\u0001"}]})", FIXED_DATE, "types[0].code"},
      {"{}", [] { return std::string("2026-08-24"); }, "ДД.ММ.РРРР"},
      {"{}", [] { return std::string("24.08.20x6"); }, "ДД.ММ.РРРР"},
      {"{}", []() -> std::string { throw std::runtime_error("clock"); }, "clock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::string result = run(c.payload, c.date);
    EXPECT_TRUE(result.starts_with("error:")) << result;
    EXPECT_NE(result.find(c.message_part), std::string::npos) << result;
  }
  EXPECT_EQ(read_bytes(file), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(output()), {}), 1);
}

TEST_F(Export, BadPayloadCreatesNoFolder) {
  EXPECT_TRUE(run(R"({"meta":null})").starts_with("error:"));
  EXPECT_FALSE(fs::exists(output()));
}

}  // namespace
}  // namespace kartavel::catalogue
