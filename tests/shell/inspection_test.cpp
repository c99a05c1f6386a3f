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
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> notices;

  Notify channel() {
    return [this](const std::string& name, const std::string& json) {
      const std::lock_guard guard(lock);
      notices.emplace_back(name, json);
    };
  }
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
  auto promise = std::make_shared<std::promise<std::string>>();
  dispatch(buffer.GetString(), ops, [promise](std::string reply) { promise->set_value(std::move(reply)); });
  return promise->get_future();
}

std::string value_of(std::future<std::string>& reply) {
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  rapidjson::Document literal;
  literal.Parse(reply.get().c_str());
  EXPECT_TRUE(literal[1].GetBool());
  return literal[2].IsNull() ? "null" : literal[2].GetString();
}

std::vector<std::string> filenames(const std::string& json) {
  rapidjson::Document records;
  records.Parse(json.c_str());
  std::vector<std::string> names;
  for (const auto& record : records.GetArray())
    names.emplace_back(record["filename"].IsString() ? record["filename"].GetString() : "");
  return names;
}

TEST(InspectLayers, AnswersRecordsInTheDialogsOrderWithProgressOnTheWay) {
  const TempDir dir;
  const std::vector<std::string> chosen{dir.write("б.geojson", points(3)), dir.write("а.geojson", points(5))};
  int dialogs = 0;
  FakePage page;
  PageAPI api("/tmp", {}, {}, {}, {}, [&]() -> std::optional<std::vector<std::string>> {
    return ++dialogs == 1 ? std::optional(chosen) : std::nullopt;
  });
  api.connect(page.channel());

  auto first = call(api, 1, "inspect_layers");
  EXPECT_EQ(filenames(value_of(first)), (std::vector<std::string>{"б.geojson", "а.geojson"}));
  const auto progress = page.notices_named("inspect-progress");
  ASSERT_FALSE(progress.empty());
  rapidjson::Document last;
  last.Parse(progress.back().c_str());
  EXPECT_EQ(last["files_done"].GetInt(), 2);
  EXPECT_EQ(last["features"].GetInt(), 8);

  auto cancelled = call(api, 2, "inspect_layers");
  EXPECT_EQ(value_of(cancelled), "[]");
  EXPECT_EQ(dialogs, 2);
}

TEST(InspectLayers, ADialogThatFailsIsOneErrorRecord) {
  PageAPI api("/tmp", {}, {}, {}, {}, []() -> std::optional<std::vector<std::string>> { throw std::runtime_error("no window"); });
  auto reply = call(api, 1, "inspect_layers");
  rapidjson::Document records;
  records.Parse(value_of(reply).c_str());
  ASSERT_EQ(records.Size(), 1u);
  EXPECT_EQ(std::string(records[0]["error"].GetString()), "Діалог вибору файлів не відкрився: no window");
}

TEST(InspectLayers, OneAtATimeAndCancelAnswersWhatIsFinished) {
  const TempDir dir;
  std::vector<std::string> chosen{dir.write("small.geojson", points(2))};
  for (int i = 0; i < 6; ++i) chosen.push_back(dir.write("big" + std::to_string(i) + ".geojson", points(60000)));
  FakePage page;
  PageAPI api("/tmp", {}, {}, {}, {}, [&] { return std::optional(chosen); });
  api.connect(page.channel());

  auto running = call(api, 1, "inspect_layers");
  auto second = call(api, 2, "inspect_layers");
  EXPECT_EQ(value_of(second), "[]");
  const auto refused = page.notices_named("inspect-refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("вже перевіряються"), std::string::npos);

  // Cancel once the small file is done.
  for (int i = 0; i < 600 && page.notices_named("inspect-progress").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto cancel = call(api, 3, "cancel_inspection");
  EXPECT_EQ(value_of(cancel), "null");
  const auto names = filenames(value_of(running));
  EXPECT_LT(names.size(), chosen.size());
}

TEST(InspectLayers, TheApiGoingAwayStopsAndJoinsTheWorkers) {
  const TempDir dir;
  std::vector<std::string> chosen;
  for (int i = 0; i < 4; ++i) chosen.push_back(dir.write("big" + std::to_string(i) + ".geojson", points(60000)));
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

// A project opened through its dialog lets the layers it names be read
// again without a dialog, by inspect_paths and by the check; a path it does
// not name stays refused, as an error record in its place.
TEST(InspectPaths, ReadsOnlyPathsPickedOrStoredInAnOpenedProject) {
  const TempDir dir;
  const std::string stored = dir.write("стовпи.geojson", points(2));
  const std::string other = dir.write("other.geojson", points(1));
  const std::string project = dir.write(
      "П.kartavel", R"({"format":"kartavel-project","version":2,"inspections":[{"path":"стовпи.geojson","records":[]}]})");
  int dialogs = 0;
  PageAPI api(dir.path(""), {}, {},
              project::Dialogs{[&]() -> std::optional<std::string> { return project; },
                               [](const std::string&, const std::string&) { return std::optional<std::string>(); }},
              dir.path("known.json"), [&]() -> std::optional<std::vector<std::string>> {
                ++dialogs;
                return std::nullopt;
              });
  const std::string both = R"([")" + stored + R"(",")" + other + R"("])";
  const auto errors = [](const std::string& json) {
    rapidjson::Document records;
    records.Parse(json.c_str());
    std::vector<std::string> found;
    for (const auto& record : records.GetArray())
      found.push_back(record["error"].IsString() ? record["filename"].GetString() : "");
    return found;
  };

  auto before = call(api, 1, "inspect_paths", {both});
  EXPECT_EQ(errors(value_of(before)), (std::vector<std::string>{"стовпи.geojson", "other.geojson"}));
  auto opened = call(api, 2, "open_project");
  value_of(opened);
  auto after = call(api, 3, "inspect_paths", {both});
  EXPECT_EQ(errors(value_of(after)), (std::vector<std::string>{"", "other.geojson"}));
  auto checked = call(api, 4, "check_layers", {R"({"meta":{"city":"Житомир"},"types":[]})", R"([{"path":")" + stored + R"("}])"});
  EXPECT_EQ(value_of(checked).find("error"), std::string::npos);
  auto malformed = call(api, 5, "inspect_paths", {"{"});
  EXPECT_EQ(errors(value_of(malformed)).size(), 1u);
  EXPECT_EQ(dialogs, 0);
}

TEST(CheckLayers, ReadsOnlyFilesPickedInTheDialogAndSavesItsReport) {
  const TempDir dir;
  const std::string poles = dir.write("poles.geojson", points(4));
  const std::string elsewhere = dir.write("elsewhere.geojson", points(1));
  const std::string payload = R"({"meta":{"city":"Житомир"},"types":[{"code":"poles","geometry_type":"GM_Point",)"
                              R"("attributes":[{"memberName":"n","type":"Integer","cardinality":"1"},{"memberName":"h","type":"Real"}]}]})";
  PageAPI api(dir.path(""), {}, {}, {}, {}, [&] { return std::optional(std::vector<std::string>{poles}); });

  // Before the planner picked it, no file is read.
  auto refused = call(api, 1, "check_layers", {payload, R"([{"path":")" + poles + R"("}])"});
  EXPECT_NE(value_of(refused).find("не вибрано в діалозі"), std::string::npos);

  auto inspected = call(api, 2, "inspect_layers");
  value_of(inspected);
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

  auto saved = call(api, 5, "save_check_report", {payload, report});
  const std::string answer = value_of(saved);
  ASSERT_EQ(answer.rfind("ok:", 0), 0u) << answer;
  const std::filesystem::path docx = answer.substr(3);
  EXPECT_EQ(docx.parent_path(), std::filesystem::path(dir.path("output")));
  EXPECT_EQ(docx.filename().string(), "Перевірка_Житомир.docx");
  EXPECT_TRUE(std::filesystem::is_regular_file(docx));
  EXPECT_TRUE(std::filesystem::is_regular_file(docx.parent_path() / "Перевірка_Житомир.csv"));
  auto bad = call(api, 6, "save_check_report", {payload, "not a report"});
  EXPECT_EQ(value_of(bad).rfind("error:", 0), 0u);
}

}  // namespace
}  // namespace kartavel::shell
