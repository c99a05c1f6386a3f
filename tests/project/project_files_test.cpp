// Project files through fake dialogs: what is read and written, where, and
// that the page can name no path the user did not choose. Failed saves keep
// the old file whole, as the documents' saves do.
#include "project/project_files.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "common/file_stamp.h"
#include "tests/hardening/save_fixture.h"
#include "tests/support/disk_full.h"

namespace kartavel::testing {
namespace {

// A version 1 project; tests compare written and read bytes against this exact text.
const std::string PROJECT = R"({"format":"kartavel-project","version":1,"saved":"2026-12-15T10:00:00+02:00","payload":{"meta":{"city":"Ірпінь"}},"layers":[]})";

// The dialogs answer from queues and record what they were shown.
struct FakeDialogs {
  // One queue per dialog, each entry being the path one showing answers, or nullopt for a cancel.
  // A test queues exactly the showings it expects.
  std::vector<std::optional<std::string>> opens, saves, table_saves;
  std::vector<std::pair<std::string, std::string>> save_shown;  // folder, file name
  std::vector<std::string> table_shown;                         // file name

  // The callbacks are, in order, the open dialog, the save dialog given a start folder and file
  // name, and the table save dialog given a file name. They capture this, so the FakeDialogs must
  // outlive every ProjectFiles built from them.
  project::Dialogs seam() {
    return {[this]() { return next(opens); },
            [this](const std::string& folder, const std::string& name) {
              save_shown.emplace_back(folder, name);
              return next(saves);
            },
            [this](const std::string& name) {
              table_shown.push_back(name);
              return next(table_saves);
            }};
  }
  // Pops the front answer. An empty queue throws, so a dialog the test did not plan for fails it
  // instead of yielding a path.
  static std::optional<std::string> next(std::vector<std::optional<std::string>>& queue) {
    if (queue.empty()) throw std::runtime_error("the dialog was not expected");
    auto value = queue.front();
    queue.erase(queue.begin());
    return value;
  }
};

// A parse error is recorded as a test failure, but the document is still returned so the caller's
// own checks run.
rapidjson::Document parsed(const std::string& json) {
  rapidjson::Document doc;
  doc.Parse(json.c_str());
  EXPECT_FALSE(doc.HasParseError()) << json;
  return doc;
}

::testing::AssertionResult is_error(const std::string& json) {
  // Accepts only an object with a string "error" member, then hands the message, prefixed as in a
  // page reply, to is_ukrainian_error.
  const auto doc = parsed(json);
  if (!doc.IsObject() || !doc.HasMember("error") || !doc["error"].IsString())
    return ::testing::AssertionFailure() << "not the error form: " << json;
  return is_ukrainian_error(std::string("error:") + doc["error"].GetString());
}

class ProjectFilesTest : public SaveTest {
 protected:
  // The memory of chosen project paths, under the fixture's base folder, which every ProjectFiles
  // from files() shares; a new instance thus stands for a restarted app.
  fs::path known() const { return base_ / "data" / "known-projects.json"; }
  // A fresh ProjectFiles on each call, so whatever it keeps only in itself, such as paths chosen
  // in this run, goes with it.
  project::ProjectFiles files() { return project::ProjectFiles(dialogs_.seam(), known()); }
  std::string at(const std::string& name) const { return (base_ / name).string(); }
  FakeDialogs dialogs_;
};

TEST_F(ProjectFilesTest, OpenAnswersPathAndTextOrCancelled) {
  write_bytes(at("Ірпінь.kartavel"), PROJECT);
  dialogs_.opens = {at("Ірпінь.kartavel"), std::nullopt};
  auto projects = files();
  const auto opened = parsed(projects.open_project());
  ASSERT_TRUE(opened.IsObject() && opened.HasMember("text"));
  EXPECT_EQ(opened["path"].GetString(), at("Ірпінь.kartavel"));
  EXPECT_EQ(opened["text"].GetString(), PROJECT);
  // The second showing takes the queued nullopt and answers the cancelled form.
  EXPECT_EQ(projects.open_project(), R"({"cancelled":true})");
}

TEST_F(ProjectFilesTest, OpenRefusesWhatIsNoProjectText) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
  };
  // Each case leaves something other than a project at the chosen path. The FIFO case also needs
  // the open to give up rather than wait for a writer, and "gone" creates nothing.
  const Case cases[] = {
      {"larger than the limit", [](const fs::path& p) {
         write_bytes(p, "{}");
         // The file is grown one byte past MAX_PROJECT_BYTES, so the size limit rather than the
         // content decides the refusal.
         fs::resize_file(p, project::MAX_PROJECT_BYTES + 1);
       }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a named pipe nobody writes", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"gone", [](const fs::path&) {}},
      {"bytes that are not UTF-8", [](const fs::path& p) { write_bytes(p, "{\"format\":\"\xff\xfe\"}"); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path path = base_ / std::string(test.name);
    test.make(path);
    dialogs_.opens = {path.string()};
    EXPECT_TRUE(is_error(files().open_project()));
  }
}

TEST_F(ProjectFilesTest, SaveAsksForAPathOnlyWhenNoneWasChosenThisRun) {
  dialogs_.saves = {at("Ірпінь.kartavel")};
  auto projects = files();
  // With no path, the save dialog opens with an empty start folder and a name made from the title
  // with '/' turned into '_', so "Ірпінь/Буча" becomes "Ірпінь_Буча.kartavel".
  EXPECT_EQ(parsed(projects.save_project(PROJECT, "", "Ірпінь/Буча"))["path"].GetString(), at("Ірпінь.kartavel"));
  ASSERT_EQ(dialogs_.save_shown.size(), 1u);
  EXPECT_EQ(dialogs_.save_shown[0], std::make_pair(std::string(), std::string("Ірпінь_Буча.kartavel")));
  EXPECT_EQ(read_bytes(at("Ірпінь.kartavel")), PROJECT);

  // Chosen in this run: written again without a question.
  const std::string second = PROJECT + " ";
  // The path was chosen in this run, so the text is written there without a second dialog,
  // whatever the title says.
  EXPECT_EQ(parsed(projects.save_project(second, at("Ірпінь.kartavel"), "x"))["path"].GetString(), at("Ірпінь.kartavel"));
  EXPECT_EQ(dialogs_.save_shown.size(), 1u);
  EXPECT_EQ(read_bytes(at("Ірпінь.kartavel")), second);
}

// A path the page names but the user did not choose in this run is only
// where the dialog starts; cancelling writes nothing anywhere.
TEST_F(ProjectFilesTest, PageCannotNameWhereToWrite) {
  write_bytes(at("victim.txt"), "keep");
  {
    // Opening the file in an earlier instance puts it in the shared memory of chosen paths, which
    // still must not let a later run write there without asking.
    auto earlier = files();  // an earlier run chose this file
    dialogs_.opens = {at("victim.txt")};
    earlier.open_project();
  }
  for (const std::string& forged : {at("victim.txt"), at("new.kartavel"), std::string("/etc/passwd"), std::string("relative.kartavel")}) {
    SCOPED_TRACE(forged);
    dialogs_.saves = {std::nullopt};
    dialogs_.save_shown.clear();
    // Each forged path, known or unknown, absolute or relative, leads to exactly one save dialog,
    // and the queued cancel writes nothing.
    EXPECT_EQ(files().save_project(PROJECT, forged, "Ірпінь"), R"({"cancelled":true})");
    ASSERT_EQ(dialogs_.save_shown.size(), 1u) << "no dialog before writing";
    if (forged == at("victim.txt")) {
      // For a path known from an earlier run, the dialog starts in that file's folder with its
      // name filled in.
      EXPECT_EQ(dialogs_.save_shown[0], std::make_pair(base_.string(), std::string("victim.txt")));
    }
  }
  EXPECT_EQ(read_bytes(at("victim.txt")), "keep");
  EXPECT_FALSE(fs::exists(at("new.kartavel")));
  // The relative name would resolve against the process's working folder, so that is checked too.
  EXPECT_FALSE(fs::exists("relative.kartavel"));
}

TEST_F(ProjectFilesTest, SaveRefusesTextThatIsNoProject) {
  auto projects = files();
  for (const std::string& text : {std::string("not json"), std::string("[]"), std::string(R"({"format":"other"})")}) {
    SCOPED_TRACE(text);
    // Text that is not JSON, not an object, or of another format is refused before any dialog is
    // shown.
    EXPECT_TRUE(is_error(projects.save_project(text, "", "x")));
  }
  EXPECT_TRUE(dialogs_.save_shown.empty());
}

// Reopening reads only paths chosen in a dialog, in this run or an earlier
// one; a damaged memory forgets, it does not fail.
TEST_F(ProjectFilesTest, TableGoesWhereTheDialogPointsEveryTime) {
  // A UTF-8 BOM, a semicolon-separated header and quoted cells with an embedded ';' and a doubled
  // quote; the file must hold these bytes exactly.
  const std::string table = "\xEF\xBB\xBFКод типу;Атрибут\r\n\"a;b\";\"x\"\"y\"\r\n";
  auto projects = files();
  // Three table saves show three dialogs: a chosen path, a cancel, and a path whose folder does
  // not exist, which must fail.
  dialogs_.table_saves = {at("каталог.csv"), std::nullopt, at("немає/каталог.csv")};
  EXPECT_EQ(parsed(projects.save_table(table, "Каталог_Ірпінь.csv"))["path"].GetString(), at("каталог.csv"));
  EXPECT_EQ(read_bytes(at("каталог.csv")), table);
  EXPECT_TRUE(parsed(projects.save_table("other", "x.csv"))["cancelled"].GetBool());
  EXPECT_TRUE(is_error(projects.save_table("other", "x.csv")));
  // The failed save leaves the first table as it was written.
  EXPECT_EQ(read_bytes(at("каталог.csv")), table);
  EXPECT_EQ(dialogs_.table_shown, (std::vector<std::string>{"Каталог_Ірпінь.csv", "x.csv", "x.csv"}));
}

TEST_F(ProjectFilesTest, OpenAtReadsOnlyChosenPaths) {
  write_bytes(at("a.kartavel"), PROJECT);
  write_bytes(at("b.kartavel"), PROJECT);
  write_bytes(at("secret.txt"), "secret");
  {
    auto first = files();
    // Before any dialog has chosen it, even an existing project is refused when the page names it.
    EXPECT_TRUE(is_error(first.open_project_at(at("a.kartavel"))));
    dialogs_.opens = {at("a.kartavel")};
    first.open_project();
    dialogs_.saves = {at("b.kartavel")};
    first.save_project(PROJECT, "", "b");
    EXPECT_EQ(parsed(first.open_project_at(at("b.kartavel")))["text"].GetString(), PROJECT);
  }
  // A new instance sharing known() reads both paths chosen by the first, one through open and one
  // through save.
  auto restarted = files();
  for (const char* name : {"a.kartavel", "b.kartavel"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(parsed(restarted.open_project_at(at(name)))["text"].GetString(), PROJECT);
  }
  // "./a.kartavel" names an allowed file but is still refused, and an empty path is refused too.
  // No reply may carry the secret file's contents.
  for (const std::string& forged : {at("secret.txt"), at("./a.kartavel"), std::string("/etc/passwd"), std::string()}) {
    SCOPED_TRACE(forged);
    const std::string reply = restarted.open_project_at(forged);
    EXPECT_TRUE(is_error(reply));
    EXPECT_EQ(reply.find("secret"), std::string::npos);
  }
  // A known-paths file that is not JSON makes reopening answer an error rather than fail hard, so
  // earlier choices are forgotten.
  write_bytes(known(), "{not json");
  EXPECT_TRUE(is_error(files().open_project_at(at("a.kartavel"))));
}

// A version 2 project: layer paths inside the project's folder, below it
// and elsewhere, stamps, links, and keys and numbers the app must keep.
std::string project_v2(const std::string& inside, const std::string& below, const std::string& elsewhere,
                       const std::string& stamp) {
  // Each layer path recurs as inspection, record and link path so each rewrite can be checked. The
  // numbers 30.10, 50.250 and 1e2 and the "future" member must be kept as written.
  return R"({"format":"kartavel-project","version":2,"saved":"x","payload":{"meta":{"city":"Ірпінь"}},"layers":[],)"
         R"("inspections":[{"path":")" + inside + R"(","stamp":)" + stamp + R"(,"records":[{"path":")" + inside +
         R"(","feature_count":3,"extent":[30.10,50.250,1e2]}]},)"
         R"({"path":")" + below + R"(","stamp":{"size_bytes":1,"modified_ms":2},"records":[]},)"
         R"({"path":")" + elsewhere + R"(","records":[{"path":")" + elsewhere + R"("}]}],)"
         R"("links":[{"path":")" + below + R"(","layer":"roads","code":"R"}],"future":{"path":"/kept/as/is"}})";
}

std::string stamp_json(const fs::path& file) {
  // The file must exist, since the stamp is dereferenced without a check.
  const auto stamp = file_stamp(file);
  return R"({"size_bytes":)" + std::to_string(stamp->size_bytes) + R"(,"modified_ms":)" +
         std::to_string(stamp->modified_ms) + "}";
}

// Saved relative where the project's folder holds the layer, absolute
// elsewhere; opened from a copy of the whole folder, the paths follow the
// copy, each inspection's file is told as it stands, and the paths are
// handed over as ones the user chose.
TEST_F(ProjectFilesTest, LayerPathsTravelWithTheProjectFolder) {
  const fs::path folder = base_ / "Ірпінь";
  fs::create_directories(folder / "шари");
  write_bytes(folder / "межі.geojson", "{}");
  write_bytes(folder / "шари" / "дороги.geojson", "{}");
  const std::string elsewhere = (base_ / "інше" / "b.geojson").string();
  const std::string text = project_v2((folder / "межі.geojson").string(), (folder / "шари" / "дороги.geojson").string(),
                                      elsewhere, stamp_json(folder / "межі.geojson"));
  dialogs_.saves = {(folder / "П.kartavel").string()};
  ASSERT_TRUE(parsed(files().save_project(text, "", "П")).HasMember("path"));

  const auto saved = parsed(read_bytes(folder / "П.kartavel"));
  // Paths to files inside the project's folder are stored relative to it, using '/' below it. The
  // path elsewhere stays absolute, and the unknown "future" member is kept.
  EXPECT_STREQ(saved["inspections"][0]["path"].GetString(), "межі.geojson");
  EXPECT_STREQ(saved["inspections"][0]["records"][0]["path"].GetString(), "межі.geojson");
  EXPECT_STREQ(saved["inspections"][1]["path"].GetString(), "шари/дороги.geojson");
  EXPECT_STREQ(saved["links"][0]["path"].GetString(), "шари/дороги.geojson");
  EXPECT_EQ(saved["inspections"][2]["path"].GetString(), elsewhere);
  EXPECT_EQ(saved["inspections"][2]["records"][0]["path"].GetString(), elsewhere);
  EXPECT_STREQ(saved["future"]["path"].GetString(), "/kept/as/is");
  // The saved text is re-indented, here with array items twelve spaces deep, yet each number keeps
  // its written digits.
  EXPECT_NE(read_bytes(folder / "П.kartavel").find("[\n            30.10,\n            50.250,\n            1e2\n"),
            std::string::npos)
      << "numbers keep their digits: " << read_bytes(folder / "П.kartavel");

  const fs::path copy = base_ / "копія";
  fs::copy(folder, copy, fs::copy_options::recursive);
  // Copying gives the copy a new modification time; setting it back to the original's lets the
  // first inspection's stamp match, so it is told as "same".
  fs::last_write_time(copy / "межі.geojson", fs::last_write_time(folder / "межі.geojson"));
  std::vector<std::string> allowed;
  // The third argument receives the layer paths handed over when a project is opened.
  project::ProjectFiles opener(dialogs_.seam(), known(), [&](const std::vector<std::string>& paths) { allowed = paths; });
  dialogs_.opens = {(copy / "П.kartavel").string()};
  const auto opened = parsed(opener.open_project());
  ASSERT_TRUE(opened.HasMember("text")) << opener.open_project();
  const auto project = parsed(opened["text"].GetString());
  // Relative paths resolve against the folder the project was opened from, so they point into the
  // copy, not the original.
  EXPECT_EQ(project["inspections"][0]["path"].GetString(), (copy / "межі.geojson").string());
  EXPECT_EQ(project["inspections"][1]["path"].GetString(), (copy / "шари" / "дороги.geojson").string());
  EXPECT_EQ(project["links"][0]["path"].GetString(), (copy / "шари" / "дороги.geojson").string());
  EXPECT_EQ(project["inspections"][2]["path"].GetString(), elsewhere);

  ASSERT_TRUE(opened["files"].IsArray() && opened["files"].Size() == 3);
  // The second inspection carries the made-up stamp of size 1 and time 2, so its real file is
  // "changed". The third has no stamp and its file was never written, so it is "missing".
  const std::pair<std::string, std::string> expected[] = {{(copy / "межі.geojson").string(), "same"},
                                                          {(copy / "шари" / "дороги.geojson").string(), "changed"},
                                                          {elsewhere, "missing"}};
  for (rapidjson::SizeType i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(opened["files"][i]["path"].GetString(), expected[i].first);
    EXPECT_EQ(opened["files"][i]["state"].GetString(), expected[i].second);
  }
  EXPECT_EQ(allowed, (std::vector<std::string>{(copy / "межі.geojson").string(),
                                               (copy / "шари" / "дороги.geojson").string(), elsewhere}));
}

// A version 1 project has no layer paths: saved and opened byte for byte,
// with no files to tell of and nothing allowed.
TEST_F(ProjectFilesTest, VersionOneTextPassesUnchanged) {
  // The absolute inspection path, the hand-made spacing and 1.50 would show any rewriting, so
  // equal bytes prove that version 1 text passes through untouched.
  const std::string text = "{\n  \"format\": \"kartavel-project\", \"version\": 1, \"n\": 1.50,\n"
                           "  \"inspections\": [{\"path\": \"" + at("a.geojson") + "\"}]\n}\n";
  dialogs_.saves = {at("v1.kartavel")};
  bool allowed = false;
  project::ProjectFiles projects(dialogs_.seam(), known(), [&](const std::vector<std::string>&) { allowed = true; });
  projects.save_project(text, "", "v1");
  EXPECT_EQ(read_bytes(at("v1.kartavel")), text);
  const auto opened = parsed(projects.open_project_at(at("v1.kartavel")));
  EXPECT_EQ(opened["text"].GetString(), text);
  // No layer paths means an empty files array, and the allowed-paths callback never runs.
  EXPECT_EQ(opened["files"].Size(), 0u);
  EXPECT_FALSE(allowed);
}

// The documents' save failures, met by a project save: an old project keeps
// its bytes and no temporary stays beside it.
class FailedProjectSave : public ProjectFilesTest {
 protected:
  // Each failure case starts from an existing project holding OLD in a folder of its own.
  void SetUp() override {
    ProjectFilesTest::SetUp();
    fs::create_directories(folder());
    write_bytes(target(), OLD);
  }
  fs::path folder() const { return base_ / "projects"; }
  fs::path target() const { return folder() / "Ірпінь.kartavel"; }
  // Checks both the bytes and that the folder lists only the target, so no temporary file remains.
  void expect_untouched() {
    EXPECT_EQ(read_bytes(target()), OLD);
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{target().filename().string()});
  }
  const std::string OLD = PROJECT;
};

TEST_F(FailedProjectSave, FolderChosenInsteadOfAFile) {
  // The dialog answers with the folder itself, which cannot be replaced by a file.
  dialogs_.saves = {folder().string()};
  EXPECT_TRUE(is_error(files().save_project(PROJECT, "", "x")));
  expect_untouched();
}

// The disk fills up half-way: a file-size limit cuts the temporary short.
// Runs in a child so the limit stays there.
TEST_F(FailedProjectSave, WriteCutShort) {
  std::string big = PROJECT;
  // A 1 MiB padding member goes before the final '}', so the text stays a valid project yet far
  // exceeds the 8192-byte limit.
  big.insert(big.size() - 1, ",\"pad\":\"" + std::string(1 << 20, 'x') + "\"");
  // Queuing the answer and saving both happen in the child; an empty result is reported below as a
  // crash of that child.
  const auto answer = testing::answer_with_file_size_limit(8192, [&] {
    dialogs_.saves = {target().string()};
    return files().save_project(big, "", "x");
  });
  ASSERT_TRUE(answer) << "the saving child crashed";
  EXPECT_TRUE(is_error(*answer));
  expect_untouched();
}

TEST_F(FailedProjectSave, FolderGoneSinceTheDialog) {
  dialogs_.saves = {(base_ / "gone" / "x.kartavel").string()};
  EXPECT_TRUE(is_error(files().save_project(PROJECT, "", "x")));
  // The save must not create the missing folder to make the chosen path work.
  EXPECT_FALSE(fs::exists(base_ / "gone"));
  expect_untouched();
}

}  // namespace
}  // namespace kartavel::testing
