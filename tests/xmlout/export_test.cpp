// The boundary every XML export for geoportals shares (xmlout::export_xml),
// held through each export the page calls.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "catalogue/export.h"
#include "metadata/export.h"
#include "tests/support/temp_folder.h"

namespace kartavel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempFolder;

// Each export gets this clock unless a case passes its own, so the "ok:" path and the file's bytes
// stay the same from run to run; the bytes test expects it written as 2026-08-24.
const spec::DateSource FIXED_DATE = [] { return std::string("24.08.2026"); };

struct Exporter {
  std::string_view name;
  std::function<std::string(std::string_view, const fs::path&, const spec::DateSource&)> run;
  std::string_view prefix;       // of the file's name
  std::string_view could_not;    // how a failure without a message of its own reads
  // A payload this export alone refuses, and a part of its message.
  std::string_view own_refusal, own_message;
};

// Lets googletest show the exporter's name, rather than its bytes, in failure messages.
void PrintTo(const Exporter& e, std::ostream* os) { *os << e.name; }

// Metadata has an empty own_refusal, so the failure test adds no export-specific case for it.
const Exporter EXPORTERS[] = {
    {"catalogue", catalogue::export_catalogue, "Каталог_", "не вдалося створити каталог: ",
     // The document never shows a code beside a designation and a typeName; the catalogue does.
     R"({"types":[{"designation":"d","typeName":"t","code":"a\u0001"}]})", "types[0].code"},
    {"metadata", metadata::export_metadata, "Метадані_", "не вдалося створити метадані: ", "", ""},
};

class XmlExport : public ::testing::TestWithParam<Exporter> {
 protected:
  // The export is given the temporary base folder and writes into its "output" subfolder.
  std::string run(std::string_view payload, const spec::DateSource& date = FIXED_DATE) const {
    return GetParam().run(payload, base_.path(), date);
  }
  fs::path output() const { return base_.path() / "output"; }
  // Builds the expected path as prefix + name part + ".xml", e.g. "Каталог_Одеса.xml".
  fs::path file(std::string_view name_part) const {
    return output() / (std::string(GetParam().prefix) + std::string(name_part) + ".xml");
  }

  // Each test gets a fresh fixture, so every test starts without an output folder.
  TempFolder base_{"xml-export-test"};
};

// An empty payload falls back to "населений_пункт". In "../м. Кам'янське «Південь»" each character
// that is neither letter nor digit becomes one underscore: "../" gives "___", ". " gives "__", and
// so on.
TEST_P(XmlExport, WritesBesideTheSpecificationUnderTheSettlementsName) {
  const struct {
    std::string_view payload, name_part;
  } cases[] = {
      {"{}", "населений_пункт"},
      {R"({"meta":{"city":"../м. Кам'янське «Південь»"}})", "___м__Кам_янське__Південь_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.payload), "ok:" + file(c.name_part).string());
    EXPECT_TRUE(fs::is_regular_file(file(c.name_part)));
  }
  // Exactly the two expected files, so no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(output()), {}), 2);  // no temporaries
}

// The second run overwrites the first file, and the bytes must match exactly.
TEST_P(XmlExport, SamePayloadAndDateGiveTheSameBytes) {
  const std::string payload =
      R"({"meta":{"city":"Одеса","bbox":"30.6, 46.3, 30.8, 46.6"},"types":[{"code":"B","geometry_type":"GM_Point",)"
      R"("attributes":[{"memberName":"h","cardinality":"0..*"}]}]})";
  ASSERT_TRUE(run(payload).starts_with("ok:"));
  const std::string first = read_bytes(file("Одеса"));
  ASSERT_TRUE(run(payload).starts_with("ok:"));
  EXPECT_EQ(read_bytes(file("Одеса")), first);
  EXPECT_NE(first.find("<gco:Date>2026-08-24</gco:Date>"), std::string::npos);
}

TEST_P(XmlExport, FailuresAnswerInUkrainianAndLeaveTheOldFile) {
  ASSERT_TRUE(run("{}").starts_with("ok:"));
  const std::string old = read_bytes(file("населений_пункт"));
  const std::string clock_failure = std::string(GetParam().could_not) + "clock";
  struct Case {
    std::string_view payload;
    spec::DateSource date;
    std::string_view message_part;
  };
  // The date checks reject ISO order and a non-digit year. A clock that throws yields could_not
  // followed by the exception's message.
  std::vector<Case> cases = {
      {"not json", FIXED_DATE, ""},
      {"[]", FIXED_DATE, "JSON-об'єктом"},
      {R"({"types":[1]})", FIXED_DATE, "types[0]"},
      {R"({"meta":{"title":"a\u0001"}})", FIXED_DATE, "meta.title"},
      {"{}", [] { return std::string("2026-08-24"); }, "ДД.ММ.РРРР"},
      {"{}", [] { return std::string("24.08.20x6"); }, "ДД.ММ.РРРР"},
      {"{}", []() -> std::string { throw std::runtime_error("clock"); }, clock_failure},
  };
  // Only exporters that refuse a payload of their own get this extra case.
  if (!GetParam().own_refusal.empty()) cases.push_back({GetParam().own_refusal, FIXED_DATE, GetParam().own_message});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::string result = run(c.payload, c.date);
    EXPECT_TRUE(result.starts_with("error:")) << result;
    EXPECT_NE(result.find(c.message_part), std::string::npos) << result;
  }
  // A failed export must leave the previous file byte-for-byte intact and add no new file.
  EXPECT_EQ(read_bytes(file("населений_пункт")), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(output()), {}), 1);
}

TEST_P(XmlExport, BadPayloadCreatesNoFolder) {
  // A payload rejected up front must fail before the output folder is created.
  EXPECT_TRUE(run(R"({"meta":null})").starts_with("error:"));
  EXPECT_FALSE(fs::exists(output()));
}

// The instances are named after each exporter's name field.
INSTANTIATE_TEST_SUITE_P(, XmlExport, ::testing::ValuesIn(EXPORTERS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kartavel
