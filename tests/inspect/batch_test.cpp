// Inspecting several files: records in the files' order whatever thread
// finished first, progress to the end, and a cancel that keeps what was done.
#include "inspect/batch.h"
#include "inspect/inspect.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <string>
#include <vector>

namespace kartavel::inspect {
namespace {

using TempDir = kartavel::testing::TempFolder;

// Each feature carries its own "type" plus its geometry's "type", and the "n" property equals its
// index.
std::string points(int count) {
  std::string text = R"({"type":"FeatureCollection","features":[)";
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    text += R"({"type":"Feature","properties":{"n":)" + std::to_string(i) +
            R"(},"geometry":{"type":"Point","coordinates":[30.)" + std::to_string(i % 1000) + ",50.5]}}";
  }
  return text + "]}";
}

// Collects the filename of each record in array order.
std::vector<std::string> filenames(const std::string& json) {
  rapidjson::Document records;
  records.Parse(json.c_str());
  std::vector<std::string> names;
  for (const auto& record : records.GetArray()) names.emplace_back(record["filename"].GetString());
  return names;
}

TEST(InspectBatch, RecordsFollowThePathsOrderAndProgressReachesTheEnd) {
  const TempDir dir;
  const std::string big = dir.write("big.geojson", points(20000));
  const std::string small = dir.write("small.geojson", points(2));
  const std::atomic<bool> cancel{false};
  std::vector<std::string> reports;
  // The empty path yields no record and is not counted, while the missing file keeps a record in
  // its place.
  const std::string json = inspect_files({big, "", small, dir.path("missing.geojson")}, cancel,
                                         [&](const std::string& report) { reports.push_back(report); });
  EXPECT_EQ(filenames(json), (std::vector<std::string>{"big.geojson", "small.geojson", "missing.geojson"}));
  ASSERT_FALSE(reports.empty());
  rapidjson::Document last;
  last.Parse(reports.back().c_str());
  // The total is 3, not 4, so the empty path is dropped before counting.
  EXPECT_EQ(last["files_done"].GetUint64(), 3u);
  EXPECT_EQ(last["files_total"].GetUint64(), 3u);
  // 20002 = 20000 + 2; the missing file adds no features.
  EXPECT_EQ(last["features"].GetInt64(), 20002);
  // Once everything is done, no file is reported as in progress.
  EXPECT_TRUE(last["current"].GetArray().Empty());
}

TEST(InspectBatch, CancelKeepsTheFinishedFilesAndDropsTheRest) {
  const TempDir dir;
  const std::string small = dir.write("small.geojson", points(2));
  std::vector<std::string> paths{small};
  // Each big file is large enough that cancelling part-way stops it before it finishes.
  for (int i = 0; i < 6; ++i) paths.push_back(dir.write("big" + std::to_string(i) + ".geojson", points(60000)));
  std::atomic<bool> cancel{false};
  // Cancelled as soon as a big file is under way and the small one is done.
  const std::string json = inspect_files(paths, cancel, [&](const std::string& report) {
    rapidjson::Document progress;
    progress.Parse(report.c_str());
    // features > 2 means some big file has begun, because the small one contributes exactly two.
    if (progress["files_done"].GetUint64() >= 1 && progress["features"].GetInt64() > 2) cancel = true;
  });
  const auto names = filenames(json);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "small.geojson");
  // The small file's record survives the cancel, and the unfinished big files are dropped.
  EXPECT_LT(names.size(), paths.size());
}

TEST(InspectBatch, CancelledBeforeTheStartInspectsNothing) {
  const TempDir dir;
  const std::atomic<bool> cancel{true};
  EXPECT_EQ(inspect_files({dir.write("a.geojson", points(3))}, cancel), "[]");
  // The other Watch fields are left empty; the set flag alone makes a single-file inspect return
  // no value.
  EXPECT_FALSE(inspect_file(dir.write("b.geojson", points(3000)), Watch{&cancel, {}, {}, {}}).has_value());
}

}  // namespace
}  // namespace kartavel::inspect
