// inspect_layers and cancel_inspection through the bridge, with the dialog
// and the page's notice channel replaced by fakes.
#include "shell/page_api.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace kartavel::shell {
namespace {

using TempDir = kartavel::testing::TempFolder;

// Builds a GeoJSON FeatureCollection with count Point features, all at the same coordinates, whose
// property n runs from 0 to count-1. The ternary puts a comma before every feature except the
// first, so points(0) gives an empty features array and points(3) gives three features.
std::string points(int count) {
  std::string text = R"({"type":"FeatureCollection","features":[)";
  for (int i = 0; i < count; ++i) {
    text += (i ? "," : "") + std::string(R"({"type":"Feature","properties":{"n":)") + std::to_string(i) +
            R"(},"geometry":{"type":"Point","coordinates":[30.5,50.5]}})";
  }
  return text + "]}";
}

// The page's side: notices as they come, and each call's reply.
struct FakePage {
  // Guards notices. The channel lambda may be called from the API's worker threads while the test
  // thread reads through notices_named.
  std::mutex lock;
  // Every notice in arrival order, as (name, json) pairs. It is never cleared, so notices_named
  // sees everything sent since the FakePage was made.
  std::vector<std::pair<std::string, std::string>> notices;

  // The returned Notify captures this, so the FakePage must outlive every use of the channel by
  // the API. Each call appends one pair under the lock.
  Notify channel() {
    return [this](const std::string& name, const std::string& json) {
      const std::lock_guard guard(lock);
      notices.emplace_back(name, json);
    };
  }
  // Copies out the JSON bodies of the notices with the given name, in arrival order. It does this
  // under the lock, so polling from the test thread cannot race with appends from workers.
  std::vector<std::string> notices_named(const std::string& name) {
    const std::lock_guard guard(lock);
    std::vector<std::string> found;
    for (const auto& [n, json] : notices)
      if (n == name) found.push_back(json);
    return found;
  }
};

// Sends one call and hands back its reply's value once it comes.
std::future<std::string> call(Operations& ops, int id, const std::string& op, const std::vector<std::string>& args = {}) {
  // Writes the request object {"id":id,"op":op,"args":[...]} with every argument as a JSON string.
  // With no args it still writes an empty array.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("id");
  writer.Int(id);
  writer.Key("op");
  writer.String(op.c_str());
  writer.Key("args");
  writer.StartArray();
  for (const auto& arg : args) writer.String(arg.c_str());
  writer.EndArray();
  writer.EndObject();
  // The promise is held by shared_ptr because the reply callback may run after this function has
  // returned, from another thread. The future handed back then stays tied to the same shared
  // state.
  auto promise = std::make_shared<std::promise<std::string>>();
  dispatch(buffer.GetString(), ops, [promise](std::string reply) { promise->set_value(std::move(reply)); });
  return promise->get_future();
}

// Waits up to 60 seconds, then parses the reply as the array [id, ok, value]. It expects ok to be
// true and returns the value as a string, or the text "null" when the value is JSON null.
std::string value_of(std::future<std::string>& reply) {
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  rapidjson::Document literal;
  literal.Parse(reply.get().c_str());
  EXPECT_TRUE(literal[1].GetBool());
  return literal[2].IsNull() ? "null" : literal[2].GetString();
}

// Collects each record's "filename" in record order. A record whose filename is not a string, such
// as an error record, gives an empty string, so indexes still line up with the records.
std::vector<std::string> filenames(const std::string& json) {
  rapidjson::Document records;
  records.Parse(json.c_str());
  std::vector<std::string> names;
  for (const auto& record : records.GetArray())
    names.emplace_back(record["filename"].IsString() ? record["filename"].GetString() : "");
  return names;
}

// The dialog fake answers the two files on its first call and cancels with nullopt on every later
// call. dialogs counts the calls, so the test can show that the second inspection opened the
// dialog too.
TEST(InspectLayers, AnswersRecordsInTheDialogsOrderWithProgressOnTheWay) {
  const TempDir dir;
  // The files are handed over in reverse name order (б before а), so the expected answer shows
  // that records keep the dialog's order and are not sorted.
  const std::vector<std::string> chosen{dir.write("б.geojson", points(3)), dir.write("а.geojson", points(5))};
  int dialogs = 0;
  FakePage page;
  PageAPI api("/tmp", {}, {}, {}, {}, [&]() -> std::optional<std::vector<std::string>> {
    return ++dialogs == 1 ? std::optional(chosen) : std::nullopt;
  });
  api.connect(page.channel());

  auto first = call(api, 1, "inspect_layers");
  EXPECT_EQ(filenames(value_of(first)), (std::vector<std::string>{"б.geojson", "а.geojson"}));
  // The last progress notice must cover the whole run: files_done is 2 and features is 3 + 5 = 8.
  const auto progress = page.notices_named("inspect-progress");
  ASSERT_FALSE(progress.empty());
  rapidjson::Document last;
  last.Parse(progress.back().c_str());
  EXPECT_EQ(last["files_done"].GetInt(), 2);
  EXPECT_EQ(last["features"].GetInt(), 8);

  // This time the dialog returns nullopt, and a cancelled dialog answers an empty array.
  auto cancelled = call(api, 2, "inspect_layers");
  EXPECT_EQ(value_of(cancelled), "[]");
  EXPECT_EQ(dialogs, 2);
}

// A dialog that throws becomes a single error record. Its text is a Ukrainian prefix followed by
// the exception's message.
TEST(InspectLayers, ADialogThatFailsIsOneErrorRecord) {
  PageAPI api("/tmp", {}, {}, {}, {}, []() -> std::optional<std::vector<std::string>> { throw std::runtime_error("no window"); });
  auto reply = call(api, 1, "inspect_layers");
  rapidjson::Document records;
  records.Parse(value_of(reply).c_str());
  ASSERT_EQ(records.Size(), 1u);
  EXPECT_EQ(std::string(records[0]["error"].GetString()), "Діалог вибору файлів не відкрився: no window");
}

// Six files of 60000 features each keep the first inspection busy long enough for the second call
// to arrive while it still runs.
TEST(InspectLayers, OneAtATimeAndCancelAnswersWhatIsFinished) {
  const TempDir dir;
  std::vector<std::string> chosen{dir.write("small.geojson", points(2))};
  for (int i = 0; i < 6; ++i) chosen.push_back(dir.write("big" + std::to_string(i) + ".geojson", points(60000)));
  FakePage page;
  PageAPI api("/tmp", {}, {}, {}, {}, [&] { return std::optional(chosen); });
  api.connect(page.channel());

  // While inspection 1 is running, call 2 is refused. It answers an empty array, and exactly one
  // inspect-refused notice carries the reason.
  auto running = call(api, 1, "inspect_layers");
  auto second = call(api, 2, "inspect_layers");
  EXPECT_EQ(value_of(second), "[]");
  const auto refused = page.notices_named("inspect-refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("вже перевіряються"), std::string::npos);

  // Cancel once the small file is done.
  for (int i = 0; i < 600 && page.notices_named("inspect-progress").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // cancel_inspection answers null. The running call then answers only the records finished so
  // far, which must be fewer than the seven files chosen.
  auto cancel = call(api, 3, "cancel_inspection");
  EXPECT_EQ(value_of(cancel), "null");
  const auto names = filenames(value_of(running));
  EXPECT_LT(names.size(), chosen.size());
}

TEST(InspectLayers, TheApiGoingAwayStopsAndJoinsTheWorkers) {
  const TempDir dir;
  std::vector<std::string> chosen;
  for (int i = 0; i < 4; ++i) chosen.push_back(dir.write("big" + std::to_string(i) + ".geojson", points(60000)));
  // The future is declared outside the block so it outlives the PageAPI. The check after the block
  // needs zero wait, so the answer must already be set by the time the API's destruction ends.
  std::future<std::string> reply;
  {
    FakePage page;
    PageAPI api("/tmp", {}, {}, {}, {}, [&] { return std::optional(chosen); });
    api.connect(page.channel());
    reply = call(api, 1, "inspect_layers");
    api.connect(nullptr);  // the window closes
  }
  // Joined: the answer was given before the API was gone.
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

// check_layers reads only paths the dialog has handed out. The base folder is the temp folder, so
// saved reports land in its "output" subfolder.
TEST(CheckLayers, ReadsOnlyFilesPickedInTheDialogAndSavesItsReport) {
  const TempDir dir;
  const std::string poles = dir.write("poles.geojson", points(4));
  const std::string elsewhere = dir.write("elsewhere.geojson", points(1));
  // Declares one type "poles" with attributes n and h. The features carry only n, so exactly one
  // missing_attribute finding is expected.
  const std::string payload = R"({"meta":{"city":"Житомир"},"types":[{"code":"poles","geometry_type":"GM_Point",)"
                              R"("attributes":[{"memberName":"n","type":"Integer","cardinality":"1"},{"memberName":"h","type":"Real"}]}]})";
  PageAPI api(dir.path(""), {}, {}, {}, {}, [&] { return std::optional(std::vector<std::string>{poles}); });

  // Before the planner picked it, no file is read.
  auto refused = call(api, 1, "check_layers", {payload, R"([{"path":")" + poles + R"("}])"});
  // No inspection has run yet, so no path is allowed and the answer carries the not-picked
  // refusal.
  EXPECT_NE(value_of(refused).find("не вибрано в діалозі"), std::string::npos);

  // The inspection's value is not checked. Only its side effect, allowing poles for the check,
  // matters here.
  auto inspected = call(api, 2, "inspect_layers");
  value_of(inspected);
  // One path the dialog never gave (elsewhere.geojson) refuses the whole check, and the answer
  // names that file in «» quotes.
  auto outside = call(api, 3, "check_layers", {payload, R"([{"path":")" + poles + R"("},{"path":")" + elsewhere + R"("}])"});
  EXPECT_NE(value_of(outside).find("«elsewhere.geojson» не вибрано"), std::string::npos);

  auto checked = call(api, 4, "check_layers", {payload, R"([{"path":")" + poles + R"("}])"});
  const std::string report = value_of(checked);
  rapidjson::Document parsed;
  parsed.Parse(report.c_str());
  ASSERT_TRUE(parsed.IsObject()) << report;
  EXPECT_EQ(parsed["types_checked"].GetInt(), 1);
  ASSERT_EQ(parsed["findings"].Size(), 1u) << report;
  EXPECT_STREQ(parsed["findings"][0]["kind"].GetString(), "missing_attribute");

  // save_check_report answers "ok:" followed by the .docx path, or "error:" with text. The file
  // name takes the city from meta, and a .csv of the same name is written beside it.
  auto saved = call(api, 5, "save_check_report", {payload, report});
  const std::string answer = value_of(saved);
  // rfind(prefix, 0) == 0 is a starts-with test; substr(3) then strips "ok:".
  ASSERT_EQ(answer.rfind("ok:", 0), 0u) << answer;
  const std::filesystem::path docx = answer.substr(3);
  EXPECT_EQ(docx.parent_path(), std::filesystem::path(dir.path("output")));
  EXPECT_EQ(docx.filename().string(), "Перевірка_Житомир.docx");
  EXPECT_TRUE(std::filesystem::is_regular_file(docx));
  EXPECT_TRUE(std::filesystem::is_regular_file(docx.parent_path() / "Перевірка_Житомир.csv"));
  auto bad = call(api, 6, "save_check_report", {payload, "not a report"});
  EXPECT_EQ(value_of(bad).rfind("error:", 0), 0u);
}

// Collects each record's "path" in record order.
std::vector<std::string> paths_of(const std::string& json) {
  rapidjson::Document records;
  records.Parse(json.c_str());
  std::vector<std::string> paths;
  for (const auto& record : records.GetArray()) paths.emplace_back(record["path"].GetString());
  return paths;
}

// Sends check_layers with a one-type payload for a single path. It returns the answer only if it
// holds the not-picked-in-dialog text, otherwise an empty string, so "" means the path was allowed
// whatever else the check said.
std::string check_refusal(PageAPI& api, int id, const std::string& path) {
  const std::string payload = R"({"meta":{},"types":[{"code":"x","attributes":[]}]})";
  auto reply = call(api, id, "check_layers", {payload, R"([{"path":")" + path + R"("}])"});
  const std::string answer = value_of(reply);
  return answer.find("не вибрано в діалозі") == std::string::npos ? "" : answer;
}

// Both picks lie inside план.gdb, so they collapse into one record for the folder. Afterwards the
// folder is allowed for checks, but the file picked inside it is not.
TEST(InspectLayers, AFilePickedInsideAGeodatabaseMeansTheGeodatabase) {
  const TempDir dir;
  std::filesystem::create_directory(dir.path("план.gdb"));
  const std::string inside = dir.write("план.gdb/a00000001.gdbtable", "x");
  const std::string other = dir.write("план.gdb/gdb", "x");
  PageAPI api("/tmp", {}, {}, {}, {}, [&] { return std::optional(std::vector<std::string>{inside, other}); });
  auto reply = call(api, 1, "inspect_layers");
  // Both picks stand for one dataset; it is no database, so one error record.
  EXPECT_EQ(paths_of(value_of(reply)), std::vector<std::string>{dir.path("план.gdb")});
  EXPECT_EQ(check_refusal(api, 2, dir.path("план.gdb")), "");
  EXPECT_NE(check_refusal(api, 3, inside), "");
}

// The folder mixes extension cases, a .txt file, a nested layer and a subfolder named like a
// layer. Only top-level files ending .geojson or .json, in any case, are expected, with 9 before
// 10 and а before б.
TEST(InspectFolder, APlainFolderGivesItsGeoJsonFilesInNameOrderAndAllowsThemForTheCheck) {
  const TempDir dir;
  const std::filesystem::path folder = dir.path("доставка");
  std::filesystem::create_directories(folder / "вкладена");
  for (const char* name : {"б.geojson", "а.JSON", "10.geojson", "9.geojson", "примітки.txt", "вкладена/в.geojson"})
    testing::write_bytes(folder / name, points(1));
  std::filesystem::create_directory(folder / "тека.geojson");
  int dialogs = 0;
  // Only the second of the three dialog slots is filled, the one inspect_folder uses. It picks the
  // folder on the first call and cancels on later calls.
  PageAPI api("/tmp", {}, {}, {}, {}, InspectionDialogs{{}, [&]() -> std::optional<std::string> {
                                                           return ++dialogs == 1 ? std::optional(folder.string()) : std::nullopt;
                                                         }, {}});
  // Before inspect_folder the file is refused. Afterwards the folder's top-level layers are
  // allowed, but the nested one is not.
  EXPECT_NE(check_refusal(api, 1, (folder / "б.geojson").string()), "");
  auto reply = call(api, 2, "inspect_folder");
  EXPECT_EQ(filenames(value_of(reply)), (std::vector<std::string>{"9.geojson", "10.geojson", "а.JSON", "б.geojson"}));
  EXPECT_EQ(check_refusal(api, 3, (folder / "б.geojson").string()), "");
  EXPECT_NE(check_refusal(api, 4, (folder / "вкладена/в.geojson").string()), "");
  auto cancelled = call(api, 5, "inspect_folder");
  EXPECT_EQ(value_of(cancelled), "[]");
}

TEST(InspectFolder, WhatAFolderHoldsOrLacksIsToldInOneAnswer) {
  const TempDir dir;
  std::filesystem::create_directory(dir.path("порожня"));
  std::filesystem::create_directory(dir.path("база.GDB"));
  struct Case {
    std::string folder;
    std::string error;  // of the one path-less record; empty: records for the folder
  };
  // An empty folder and a missing folder each give one record with an empty path and an error. A
  // folder named .GDB in upper case counts as one dataset and gives its own record under its path.
  const Case cases[] = {
      {dir.path("порожня"), "немає шарів GeoJSON"},
      {dir.path("немає"), "не вдалося прочитати"},
      {dir.path("база.GDB"), ""},  // one dataset: its own (error) record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Each case builds a fresh API, so paths allowed by one case cannot leak into the next.
    PageAPI api("/tmp", {}, {}, {}, {}, InspectionDialogs{{}, [&] { return std::optional(c.folder); }, {}});
    auto reply = call(api, 1, "inspect_folder");
    rapidjson::Document records;
    records.Parse(value_of(reply).c_str());
    ASSERT_EQ(records.Size(), 1u);
    if (c.error.empty()) {
      EXPECT_EQ(std::string(records[0]["path"].GetString()), c.folder);
    } else {
      EXPECT_STREQ(records[0]["path"].GetString(), "");
      EXPECT_NE(std::string(records[0]["error"].GetString()).find(c.error), std::string::npos);
    }
  }
}

// 10000 one-feature files must all come back as records. The first and last names are checked as
// well as the count.
TEST(InspectFolder, TenThousandFilesAreAllInspected) {
  const TempDir dir;
  const std::filesystem::path folder = dir.path("багато");
  std::filesystem::create_directory(folder);
  const std::string one = points(1);
  for (int i = 0; i < 10000; ++i) testing::write_bytes(folder / ("шар" + std::to_string(i) + ".geojson"), one);
  FakePage page;
  PageAPI api("/tmp", {}, {}, {}, {}, InspectionDialogs{{}, [&] { return std::optional(folder.string()); }, {}});
  api.connect(page.channel());
  auto reply = call(api, 1, "inspect_folder");
  // Generous: a loaded machine under a sanitizer; the answer itself is the event awaited.
  ASSERT_EQ(reply.wait_for(std::chrono::minutes(10)), std::future_status::ready);
  const auto names = filenames(value_of(reply));
  ASSERT_EQ(names.size(), 10000u);
  EXPECT_EQ(names[0], "шар0.geojson");
  EXPECT_EQ(names[9999], "шар9999.geojson");
}

// open_template uses the third dialog slot. pick and fail steer what that slot does on each call.
TEST(OpenTemplate, AnswersTheDeclarationsOfThePickedDatabase) {
  const TempDir dir;
  const std::string layer = dir.write("шаблон.geojson", points(3));
  std::filesystem::create_directory(dir.path("порожня.gdb"));
  const std::string inside = dir.write("порожня.gdb/gdb", "x");
  std::optional<std::string> pick;
  bool fail = false;
  PageAPI api("/tmp", {}, {}, {}, {}, InspectionDialogs{{}, {}, [&]() -> std::optional<std::string> {
                                                           if (fail) throw std::runtime_error("no window");
                                                           return pick;
                                                         }});
  pick = layer;
  auto read = call(api, 1, "open_template");
  rapidjson::Document answer;
  answer.Parse(value_of(read).c_str());
  ASSERT_TRUE(answer.IsObject() && answer.HasMember("records"));
  EXPECT_EQ(std::string(answer["path"].GetString()), layer);
  ASSERT_EQ(answer["records"].Size(), 1u);
  EXPECT_EQ(answer["records"][0]["fields"][0]["nulls"].GetInt(), 0);  // no feature read
  // A file picked for open_template also becomes allowed for check_layers.
  EXPECT_EQ(check_refusal(api, 2, layer), "");

  // A file inside a .gdb stands for the .gdb itself. This folder is no database, so the answer is
  // an error about the geodatabase.
  pick = inside;  // the .gdb it stands for, which is no database
  auto broken = call(api, 3, "open_template");
  answer.Parse(value_of(broken).c_str());
  ASSERT_TRUE(answer.HasMember("error"));
  EXPECT_NE(std::string(answer["error"].GetString()).find("базу геоданих"), std::string::npos);

  pick.reset();
  auto cancelled = call(api, 4, "open_template");
  // A cancelled pick answers {"cancelled":true}, and a throwing dialog answers the error text with
  // the exception's message.
  EXPECT_EQ(value_of(cancelled), R"({"cancelled":true})");
  fail = true;
  auto failed = call(api, 5, "open_template");
  EXPECT_NE(value_of(failed).find("не відкрився: no window"), std::string::npos);
}

}  // namespace
}  // namespace kartavel::shell
