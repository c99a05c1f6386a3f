// PageAPI's own part of import_geojson: the notice that tells the page how
// many files were chosen when more were chosen than are read.
#include "shell/page_api.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kartavel::shell::PageAPI;
using Paths = std::optional<std::vector<std::string>>;

// One notice as the page would get it: its name and its JSON body.
struct Notice {
  std::string name;
  std::string json;
};

// n paths of files that do not exist: each is read as an error record.
std::vector<std::string> missing_files(int n) {
  // Paths under a folder that does not exist, numbered 0..n-1.
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) paths.push_back("/nonexistent/шар-" + std::to_string(i) + ".geojson");
  return paths;
}

// Parses the answer and returns its element count. Anything that is not an array records a failure
// and counts as 0.
std::size_t records_in(const std::string& answer) {
  rapidjson::Document document;
  document.Parse(answer.c_str(), answer.size());
  EXPECT_TRUE(document.IsArray()) << answer;
  return document.IsArray() ? document.Size() : 0;
}

// choose fakes the file dialog, records is the expected number of answer records, and notices
// lists the expected import-limit bodies in order.
struct Case {
  const char* name;
  std::function<Paths()> choose;
  std::size_t records;
  std::vector<std::string> notices;
};

TEST(PageApiImport, TellsThePageHowManyFilesWereChosenOnlyWhenSomeWereLeftOut) {
  // 29 missing files plus two empty paths, one inserted at index 3 and one at the end. The empty
  // paths are not read, so 29 records come back and no notice.
  std::vector<std::string> with_empties = missing_files(29);
  with_empties.insert(with_empties.begin() + 3, "");
  with_empties.push_back("");
  // At most 30 files are read. Choosing 38 or 31 reads 30 and sends {"chosen":n,"imported":30},
  // exactly 30 sends nothing, and a throwing dialog gives one record.
  const std::vector<Case> cases = {
      {"38 chosen", [] { return Paths(missing_files(38)); }, 30, {R"({"chosen":38,"imported":30})"}},
      {"31 chosen", [] { return Paths(missing_files(31)); }, 30, {R"({"chosen":31,"imported":30})"}},
      {"exactly 30", [] { return Paths(missing_files(30)); }, 30, {}},
      {"29 files and two empty paths", [&] { return Paths(with_empties); }, 29, {}},
      {"cancelled", [] { return Paths(std::nullopt); }, 0, {}},
      {"the dialog failed", []() -> Paths { throw std::runtime_error("немає вікна"); }, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh API per case keeps earlier notices out of this case's vector.
    PageAPI api("/nonexistent-base", c.choose, [](const std::string&, const kartavel::shell::OpenFailed&) {});
    std::vector<Notice> notices;
    api.connect([&](const std::string& name, const std::string& json) { notices.push_back({name, json}); });
    EXPECT_EQ(records_in(api.import_geojson()), c.records);
    ASSERT_EQ(notices.size(), c.notices.size());
    for (std::size_t i = 0; i < notices.size(); ++i) {
      EXPECT_EQ(notices[i].name, "import-limit");
      EXPECT_EQ(notices[i].json, c.notices[i]);
    }
  }
}

TEST(PageApiImport, NoPageConnectedNoNoticeAndTheSameAnswer) {
  // With no page connected, 45 chosen files still answer 30 records.
  PageAPI api("/nonexistent-base", [] { return Paths(missing_files(45)); }, [](const std::string&, const kartavel::shell::OpenFailed&) {});
  EXPECT_EQ(records_in(api.import_geojson()), 30u);
}

}  // namespace
