// The shipped page in the real window with the real bridge and engine, each
// run a separate process with its own home: a document made from what was
// typed, layers imported through the page, the draft kept across restarts.
#include "app_process.h"
#include "common/path_text.h"
#include "tests/support/zip_read.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace kartavel::window_testing {
namespace {

namespace fs = std::filesystem;

const fs::path APP = fs::path(KARTAVEL_BINARY_DIR) / "app" / "kartavel";
const fs::path DRIVER = fs::path(KARTAVEL_BINARY_DIR) / "tests" / "window" / "kartavel_window_driver";

// Helpers put in front of every script: waiting for the page, and typing
// and clicking as a user does, by the labels the user reads.
const std::string PRELUDE =
    "const $ = (q) => document.querySelector(q);"
    "const until = async (f, what) => { const end = Date.now() + 20000;"
    "  for (;;) { const v = f(); if (v) return v;"
    "    if (Date.now() > end) throw new Error('timed out waiting for ' + what);"
    "    await new Promise((r) => setTimeout(r, 20)); } };"
    "const type = (input, text) => { input.focus(); input.value = text;"
    "  input.dispatchEvent(new Event('input', { bubbles: true })); };"
    "const field = (card, label) => { const l = Array.from(card.querySelectorAll('label'))"
    "  .find((x) => x.textContent === label); return document.getElementById(l.htmlFor); };"
    "const idle = () => until(() => !$('#generate').disabled, 'the bridge call to end');"
    "const saved = () => until(() => $('#save-state').textContent === 'Чернетку збережено', 'the draft to be saved');"
    "await until(() => document.body.dataset.state === 'ready', 'the page to be ready');";

// Types a settlement and one feature type with one attribute.
const std::string FILL_PROJECT =
    "type($('#meta-city'), 'Біла Церква');"
    "$('#tab-catalogue').click(); $('#add-type').click();"
    "const card = $('.type-card:last-of-type');"
    "type(field(card, 'Код'), 'BLD'); type(field(card, 'Назва типу'), 'Будівлі');"
    "type(field(card, 'Геометрія'), 'GM_MultiSurface');"
    "card.querySelector('[data-fkey$=\":add-attr\"]').click();"
    "type($('.type-card:last-of-type [aria-label=\"Атрибут, рядок 1\"]'), 'floors');";

const std::string READ_PROJECT =
    "const card = $('.type-card');"
    "return { state: $('#save-state').textContent, city: $('#meta-city').value,"
    "  types: document.querySelectorAll('.type-card').length,"
    "  code: card && field(card, 'Код').value, designation: card && field(card, 'Назва типу').value,"
    "  attribute: card && card.querySelector('[aria-label=\"Атрибут, рядок 1\"]').value };";

const std::string EXPECTED_PROJECT =
    R"({"state":"Чернетку відновлено","city":"Біла Церква","types":1,"code":"BLD","designation":"Будівлі","attribute":"floors"})";

// The driver on a fresh base folder, waited for until its page has loaded.
class Driven {
 public:
  Driven(const TempHome& home, const fs::path& base, const std::vector<std::string>& chosen = {})
      : process_(DRIVER, with_base(base, chosen), home) {
    loaded_ = process_.read_line() == std::optional<std::string>("loaded");
  }
  bool loaded() const { return loaded_; }
  AppProcess& process() { return process_; }

  // Runs script in the page after the prelude; its JSON answer.
  std::string run(const std::string& script) {
    return process_.ask(PRELUDE + script).value_or("(no answer: the window program hung or ended)");
  }

 private:
  static std::vector<std::string> with_base(const fs::path& base, std::vector<std::string> chosen) {
    chosen.insert(chosen.begin(), base.string());
    return chosen;
  }
  AppProcess process_;
  bool loaded_ = false;
};

// Closes the window as the planner does who answers the page's question:
// the close button, then the page's close_window() once it is asked.
void close_as_planner(Driven& app) {
  app.run("window.addEventListener('pageapi-close-requested', () => PageAPI.close_window()); return true;");
  app.process().send("!close");
}

rapidjson::Document parsed(const std::string& json) {
  rapidjson::Document value;
  value.Parse(json.c_str());
  EXPECT_FALSE(value.HasParseError()) << json;
  return value;
}

using kartavel::testing::zip_entry;

TEST(RealWindow, PageGeneratesOpensAndImportsThroughTheRealBridge) {
  TempHome home;
  const fs::path base = home.path() / "base";
  fs::create_directories(base);
  const fs::path roads = home.path() / "Дороги.geojson";
  const fs::path gone = home.path() / "gone.geojson";  // deleted after it was chosen
  std::ofstream(roads) << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Шевченка","lanes":2},"geometry":{"type":"LineString","coordinates":[[30.1,49.8],[30.2,49.8]]}}]})";
  Driven app(home, base, {roads.string(), gone.string()});
  ASSERT_TRUE(app.loaded()) << "the page did not load";

  ASSERT_EQ(app.run("return $('#save-state').textContent;"), "\"Нова чернетка\"");
  const auto shown = parsed(app.run(FILL_PROJECT +
                                    "$('#generate').click();"
                                    "await until(() => $('.result-ok, .result-error'), 'the answer');"
                                    "return { path: $('#result-path') && $('#result-path').textContent,"
                                    "  error: $('#result-message') && $('#result-message').textContent };"));
  ASSERT_TRUE(shown.IsObject() && shown["path"].IsString()) << "no document; error: "
                                                            << (shown.IsObject() && shown["error"].IsString() ? shown["error"].GetString() : "?");
  const fs::path document = fs::u8path(shown["path"].GetString());
  EXPECT_EQ(document.parent_path(), base / "output");
  ASSERT_TRUE(fs::is_regular_file(document)) << document;
  const std::string body = zip_entry(document, "word/document.xml");
  EXPECT_NE(body.find("Біла Церква"), std::string::npos) << body.substr(0, 400);
  EXPECT_NE(body.find("BLD"), std::string::npos);
  EXPECT_NE(body.find("floors"), std::string::npos);

  EXPECT_EQ(app.run("return $('#summary-folder').textContent;"), "\"" + (base / "output").string() + "\"");
  EXPECT_EQ(app.run("$('#open-document').click(); await idle();"
                    "$('#show-in-folder').click(); await idle(); return $('.result-error') === null;"),
            "true");
  const auto opened = parsed(app.process().ask("!opened").value_or(""));
  ASSERT_TRUE(opened.IsArray() && opened.Size() == 2);
  EXPECT_EQ(fs::u8path(opened[0].GetString()), document);
  EXPECT_EQ(fs::u8path(opened[1].GetString()), base / "output");

  // No application for the document: the page says so instead of nothing.
  ASSERT_EQ(app.process().ask("!fail-opens"), std::optional<std::string>("ok"));
  EXPECT_EQ(app.run("$('#open-document').click();"
                    "return (await until(() => $('#open-failed'), 'the failure to be told')).textContent;"),
            "\"Не вдалося відкрити «" + document.string() +
                "»: у системі немає програми, яка відкриває такі файли. Установіть її або відкрийте файл вручну.\"");

  // The same project's catalogue as XML, beside the document; its button opens it as the document's does.
  const auto exported = parsed(app.run(
      "$('#export-catalogue').click();"
      "await until(() => $('.result-error') || ($('#result-path') && $('#result-path').textContent.endsWith('.xml')), 'the export');"
      "return $('#result-path') ? $('#result-path').textContent : $('#result-message').textContent;"));
  ASSERT_TRUE(exported.IsString());
  const fs::path catalogue = fs::u8path(exported.GetString());
  EXPECT_EQ(catalogue, base / "output" / "Каталог_Біла_Церква.xml");
  std::ifstream xml_file(catalogue);
  const std::string xml((std::istreambuf_iterator<char>(xml_file)), {});
  EXPECT_NE(xml.find("<gfc:FC_FeatureCatalogue"), std::string::npos) << xml.substr(0, 400);
  EXPECT_NE(xml.find(">BLD<"), std::string::npos);
  EXPECT_NE(xml.find(">floors<"), std::string::npos);
  // Openings still fail here: the message names the catalogue, so the opener was handed it.
  EXPECT_EQ(app.run("$('#open-document').click();"
                    "return (await until(() => $('#open-failed'), 'the failure to be told')).textContent;"),
            "\"Не вдалося відкрити «" + catalogue.string() +
                "»: у системі немає програми, яка відкриває такі файли. Установіть її або відкрийте файл вручну.\"");

  // The dialog's two files: a readable layer as a row, the missing one as an error.
  const auto rows = parsed(app.run(
      "$('#tab-layers').click(); $('#import-layers').click(); await idle();"
      "return Array.from(document.querySelectorAll('#layers-body tr')).map((tr) =>"
      "  ({ error: tr.classList.contains('row-error'), cells: Array.from(tr.cells).map((td) => td.textContent) }));"));
  ASSERT_TRUE(rows.IsArray() && rows.Size() == 2) << app.run("return $('#layers-body').textContent;");
  EXPECT_FALSE(rows[0]["error"].GetBool());
  EXPECT_STREQ(rows[0]["cells"][0].GetString(), "Дороги.geojson");
  EXPECT_NE(std::string(rows[0]["cells"][3].GetString()).find("LineString"), std::string::npos);
  EXPECT_NE(std::string(rows[0]["cells"][5].GetString()).find("lanes"), std::string::npos);
  EXPECT_TRUE(rows[1]["error"].GetBool());
  EXPECT_STREQ(rows[1]["cells"][0].GetString(), "gone.geojson");

  close_as_planner(app);
  EXPECT_EQ(app.process().wait(), std::optional<int>(0));
}

// A program folder whose name is not UTF-8 (CP1251 bytes, as copied from an
// old archive): the page loads from it, generate's answer settles and
// carries the path as text, and that text opens the very file.
TEST(RealWindow, ProgramFolderNamedInCp1251) {
  TempHome home;
  const fs::path base = home.path() / "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xE0";  // "Програма" in CP1251
  fs::create_directories(base);
  for (const auto& file : fs::directory_iterator(APP.parent_path()))
    if (file.path().extension() == ".html" || file.path().extension() == ".js" || file.path().extension() == ".css")
      fs::copy_file(file.path(), base / file.path().filename());
  Driven app(home, base);
  ASSERT_TRUE(app.loaded()) << "the page did not load";

  const auto shown = parsed(app.run(FILL_PROJECT +
                                    "$('#generate').click();"
                                    "await until(() => $('.result-ok, .result-error'), 'the answer');"
                                    "return { path: $('#result-path') && $('#result-path').textContent,"
                                    "  error: $('#result-message') && $('#result-message').textContent };"));
  ASSERT_TRUE(shown.IsObject() && shown["path"].IsString()) << "no document; error: "
                                                            << (shown.IsObject() && shown["error"].IsString() ? shown["error"].GetString() : "?");
  const fs::path document = path_from_text(shown["path"].GetString());
  EXPECT_EQ(document.parent_path(), base / "output");
  EXPECT_TRUE(fs::is_regular_file(document)) << document;

  EXPECT_EQ(app.run("$('#open-document').click(); await idle(); return true;"), "true");
  const auto opened = parsed(app.process().ask("!opened").value_or(""));
  ASSERT_TRUE(opened.IsArray() && opened.Size() == 1);
  EXPECT_EQ(fs::path(std::string(opened[0].GetString(), opened[0].GetStringLength())), document);

  close_as_planner(app);
  EXPECT_EQ(app.process().wait(), std::optional<int>(0));
}

// The draft comes back in a second run, whether the first was closed as a
// user does or killed, engine helpers and all, as soon as the page said
// "saved".
TEST(RealWindow, DraftSurvivesRestart) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "closed");
    TempHome home;
    {
      Driven first(home, home.path());
      ASSERT_TRUE(first.loaded()) << "the page did not load";
      ASSERT_EQ(first.run(FILL_PROJECT + "await saved(); return true;"), "true");
      if (killed) {
        first.process().kill_all();
      } else {
        close_as_planner(first);
        EXPECT_EQ(first.process().wait(), std::optional<int>(0));
      }
    }
    Driven second(home, home.path());
    ASSERT_TRUE(second.loaded()) << "the page did not load again";
    EXPECT_EQ(second.run(READ_PROJECT), EXPECTED_PROJECT);
    close_as_planner(second);
    EXPECT_EQ(second.process().wait(), std::optional<int>(0));
  }
}

// The close button only asks the page while it can answer; the page may
// stay (cancel_close, and the next close asks again), and a second close
// while it is asking closes at once.
TEST(RealWindow, ClosingAsksThePageFirst) {
  TempHome home;
  Driven app(home, home.path());
  ASSERT_TRUE(app.loaded()) << "the page did not load";
  const std::string asked = "await until(() => window.asked === N, 'close request N'); return window.asked;";
  ASSERT_EQ(app.run("window.asked = 0; window.addEventListener('pageapi-close-requested', (e) => {"
                    "  window.asked += 1; window.detail = e.detail; }); return true;"),
            "true");
  // A change not saved to a file: the page asks before it lets the window go.
  ASSERT_EQ(app.run("type($('#meta-city'), 'Ірпінь'); return true;"), "true");
  app.process().send("!close");
  EXPECT_EQ(app.run(std::regex_replace(asked, std::regex("N"), "1")), "1");
  EXPECT_EQ(app.run("return window.detail;"), "{}");
  EXPECT_EQ(app.run("await until(() => $('#confirm-dialog').open, 'the question'); return true;"), "true");
  // The planner stays: the page lets the next close ask again. It sends its
  // cancel_close while the dialog's close event is handled, before this
  // script's own listener runs; the script's call below goes after it and
  // is answered after it, so no late cancel can undo the next close request.
  EXPECT_EQ(app.run("const dialog = $('#confirm-dialog');"
                    "const closed = new Promise((resolve) => dialog.addEventListener('close', resolve, {once: true}));"
                    "$('#confirm-cancel').click(); await closed; return true;"),
            "true");
  EXPECT_EQ(app.run("return await PageAPI.cancel_close();"), "null");
  app.process().send("!close");
  EXPECT_EQ(app.run(std::regex_replace(asked, std::regex("N"), "2")), "2") << "asked again after the page stayed";
  app.process().send("!close");
  EXPECT_EQ(app.process().wait(), std::optional<int>(0)) << "a second close while asking did not close";
}

// A close the system forces does not wait for the page, and the draft typed
// just before it is there at the next start.
TEST(RealWindow, ForcedCloseKeepsTheDraft) {
  TempHome home;
  {
    Driven first(home, home.path());
    ASSERT_TRUE(first.loaded()) << "the page did not load";
    ASSERT_EQ(first.run("type($('#meta-city'), 'Біла Церква'); return true;"), "true");
    first.process().send("!force-close");
    EXPECT_EQ(first.process().wait(), std::optional<int>(0));
  }
  Driven second(home, home.path());
  ASSERT_TRUE(second.loaded()) << "the page did not load again";
  EXPECT_EQ(second.run("return $('#meta-city').value;"), "\"Біла Церква\"");
  close_as_planner(second);
  EXPECT_EQ(second.process().wait(), std::optional<int>(0));
}

// The environment variable set for the runs started in this scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The file dialog the driver finds on screen once it shows a folder (and,
// when given, has `selected` selected); an empty object when none came.
rapidjson::Document shown_dialog(Driven& app, const std::string& selected = {}) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    const std::string line = app.process().ask("!dialog").value_or("none");
    if (line != "none") {
      auto dialog = parsed(line);
      if (dialog.IsObject() && *dialog["folder"].GetString() &&
          (selected.empty() || dialog["selected"].GetString() == selected))
        return dialog;
    }
    if (std::chrono::steady_clock::now() > deadline) return parsed("{}");
    std::this_thread::sleep_for(50ms);  // polling for the dialog, not timing it
  }
}

std::vector<std::string> texts(const rapidjson::Value& list) {
  std::vector<std::string> out;
  for (const auto& text : list.GetArray()) out.emplace_back(text.GetString());
  return out;
}

// Under uk_UA the toolkit's own buttons read in Ukrainian, the filters are
// Ukrainian but for the quick import's fixed ones, and each dialog starts
// in the documents folder, then in the folder of the project last opened,
// also after a restart.
TEST(RealWindow, DialogsSpeakUkrainianAndStartInTheProjectsFolder) {
  const ScopedEnv language("LANG", "uk_UA.UTF-8");
  TempHome home;
  const fs::path base = home.path() / "base", folder = home.path() / "Проєкти" / "Житомир";
  fs::create_directories(base);
  fs::create_directories(folder);
  const fs::path project = folder / "Житомир.kartavel";
  std::ofstream(project) << R"({"format":"kartavel-project","version":1,"saved":"x","payload":{"meta":{"city":"Житомир"}},"layers":[]})";
  const std::vector<std::string> buttons{"Скасувати", "Відкрити"};
  {
    Driven app(home, base, {"--real-dialogs"});
    ASSERT_TRUE(app.loaded()) << "the page did not load";
    ASSERT_EQ(app.run("PageAPI.open_project(); return 1;"), "1");
    auto opening = shown_dialog(app);
    ASSERT_TRUE(opening.IsObject() && opening.HasMember("title")) << "no dialog";
    EXPECT_STREQ(opening["title"].GetString(), "Відкрити проєкт");
    EXPECT_EQ(texts(opening["buttons"]), buttons);
    EXPECT_EQ(texts(opening["filters"]), (std::vector<std::string>{"Проєкт Kartavel (*.kartavel)", "Усі файли (*)"}));
    EXPECT_EQ(fs::path(opening["folder"].GetString()), home.home()) << "not the documents folder";
    app.process().ask("!dialog-select " + project.string());
    ASSERT_TRUE(shown_dialog(app, project.string()).HasMember("title")) << "the project was not selected";
    app.process().ask("!dialog-accept");

    ASSERT_EQ(app.run("PageAPI.import_geojson(); return 1;"), "1");
    auto importing = shown_dialog(app);
    ASSERT_TRUE(importing.HasMember("title")) << "no dialog";
    EXPECT_EQ(fs::path(importing["folder"].GetString()), folder);
    EXPECT_EQ(texts(importing["buttons"]), buttons);
    EXPECT_EQ(texts(importing["filters"]),
              (std::vector<std::string>{"GeoJSON Files (*.geojson)", "JSON Files (*.json)", "All Files (*.*)"}));
    app.process().ask("!dialog-cancel");
    close_as_planner(app);
    EXPECT_EQ(app.process().wait(), std::optional<int>(0));
  }
  Driven again(home, base, {"--real-dialogs"});
  ASSERT_TRUE(again.loaded()) << "the page did not load again";
  ASSERT_EQ(again.run("PageAPI.inspect_layers(); return 1;"), "1");
  auto inspecting = shown_dialog(again);
  ASSERT_TRUE(inspecting.HasMember("title")) << "no dialog";
  EXPECT_EQ(fs::path(inspecting["folder"].GetString()), folder) << "the project's folder was forgotten";
  EXPECT_EQ(texts(inspecting["buttons"]), buttons);
  for (const auto& filter : texts(inspecting["filters"])) {
    SCOPED_TRACE(filter);
    EXPECT_TRUE(filter.starts_with("Файли ") || filter.starts_with("Усі ") || filter.starts_with("Таблиці "));
  }
  again.process().ask("!dialog-cancel");
  close_as_planner(again);
  EXPECT_EQ(again.process().wait(), std::optional<int>(0));
}

// Runs SQL on a page database through SQLite, which first takes in a
// write-ahead log the engine left (it does not always fold it in at exit)
// and removes it on close; the SQLite error text, empty when all went well.
std::string run_sql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  const bool done = sqlite3_open(file.c_str(), &db) == SQLITE_OK && sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  const std::string error = done ? "" : sqlite3_errmsg(db);
  sqlite3_close(db);
  return error;
}

// The page's databases under a data folder, relative to it; none while the
// folder is not there yet.
std::vector<fs::path> page_databases_or_none(const fs::path& data) {
  std::error_code error;
  if (!fs::exists(data / "kartavel", error)) return {};
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(data, error), end; !error && it != end; it.increment(error))
    if (it->path().filename() == "IndexedDB.sqlite3") found.push_back(it->path());
  return found;
}

// The page's databases under a data folder, relative to it.
std::vector<fs::path> page_databases(const fs::path& data) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(data))
    if (entry.path().filename() == "IndexedDB.sqlite3") found.push_back(fs::relative(entry.path(), data));
  std::sort(found.begin(), found.end());
  return found;
}

// The driver stands in for the app, so both must keep the page's draft in
// one database. The driver makes it and closes, and any write-ahead log it
// left is folded into the file; the app's page then opens that very file,
// and the engine puts its log beside it again. (The app is stopped only once its store is
// open: a kill while the engine first creates the database can leave a file
// that no later run can open.)
TEST(RealWindow, AppOpensThePageDatabaseTheDriverWrote) {
  TempHome home;
  {
    Driven driver(home, home.path());
    ASSERT_TRUE(driver.loaded()) << "the page did not load";
    ASSERT_EQ(driver.run("return $('#save-state').textContent;"), "\"Нова чернетка\"");
    ASSERT_EQ(driver.run(FILL_PROJECT + "await saved(); return true;"), "true");
    close_as_planner(driver);
    ASSERT_EQ(driver.process().wait(), std::optional<int>(0));
  }
  const auto written = page_databases(home.data());
  ASSERT_EQ(written.size(), 1u) << "no page database under " << home.data();
  EXPECT_EQ(*written[0].begin(), "kartavel") << written[0];
  const fs::path log = home.data() / fs::path(written[0]).concat("-wal");
  ASSERT_EQ(run_sql(home.data() / written[0], "PRAGMA wal_checkpoint(TRUNCATE)"), "");
  ASSERT_FALSE(fs::exists(log));

  AppProcess app(APP, {}, home);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline) {
    if (app.wait(100ms)) break;  // ended early: no window
  }
  EXPECT_TRUE(fs::exists(log)) << "the app did not open " << written[0];
  app.kill_all();
  EXPECT_EQ(page_databases(home.data()), written);
}

// The app itself, told to end by the system (SIGTERM, as at a session's
// end), closes its window and ends normally rather than being cut off.
TEST(RealWindow, AppEndsNormallyOnATerminationSignal) {
  TempHome home;
  AppProcess app(APP, {}, home);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (page_databases_or_none(home.data()).empty() && std::chrono::steady_clock::now() < deadline)
    if (app.wait(100ms)) break;  // ended early: no window
  ASSERT_FALSE(page_databases_or_none(home.data()).empty()) << "the app's page never opened its store";
  app.signal(SIGTERM);
  const auto status = app.wait(60s);
  ASSERT_TRUE(status) << "the app did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A primary draft database that no run can open: the start says the draft
// could not be read, what is typed then is kept in a reserve database and
// comes back, and the broken file is left exactly as it was.
TEST(RealWindow, DraftIsKeptWhenThePrimaryDatabaseCannotBeOpened) {
  struct Case {
    const char* fixture;
    const char* shown;  // the engine's own words at the next start
    void (*breaks)(const fs::path&);
  };
  const Case cases[] = {
      // What a kill while the engine first creates the database leaves: its
      // tables made, the row naming the database not yet written.
      {"tables without the database's description", "Unable to establish IDB database file",
       [](const fs::path& file) { ASSERT_EQ(run_sql(file, "DELETE FROM IDBDatabaseInfo"), "") << file; }},
      {"garbage bytes", "Unable to open database file on disk",
       [](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(8192, 'Z'); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.fixture);
    TempHome home;
    {
      Driven first(home, home.path());
      ASSERT_TRUE(first.loaded()) << "the page did not load";
      ASSERT_EQ(first.run("return $('#save-state').textContent;"), "\"Нова чернетка\"");
      close_as_planner(first);
      ASSERT_EQ(first.process().wait(), std::optional<int>(0));
    }
    const auto made = page_databases(home.data());
    ASSERT_EQ(made.size(), 1u) << "no page database under " << home.data();
    const fs::path broken = home.data() / made[0];
    test.breaks(broken);
    for (const char* beside : {"-wal", "-shm", "-journal"}) fs::remove(fs::path(broken).concat(beside));
    const std::string fixture = contents(broken);

    for (const bool typed : {true, false}) {
      SCOPED_TRACE(typed ? "typed" : "restarted");
      Driven app(home, home.path());
      ASSERT_TRUE(app.loaded()) << "the page did not load";
      if (typed) {
        ASSERT_EQ(app.run("return $('#save-state').textContent;"), "\"Чернетку не збережено: " + std::string(test.shown) + "\"")
            << "the fixture does not reproduce the fault";
        ASSERT_EQ(app.run(FILL_PROJECT + "await saved(); return true;"), "true");
      } else {
        EXPECT_EQ(app.run(READ_PROJECT), EXPECTED_PROJECT);
      }
      close_as_planner(app);
      EXPECT_EQ(app.process().wait(), std::optional<int>(0));
    }
    EXPECT_EQ(contents(broken), fixture) << "the broken database was touched";
  }
}

// A project saved through the dialog comes back after a restart from the
// recent list, read by the native side from the path the user chose, and
// makes the same document.
TEST(RealWindow, ProjectSavedThenReopenedFromTheRecentListAfterARestart) {
  TempHome home;
  const fs::path base = home.path() / "base";
  const fs::path project = home.path() / "projects" / "Біла.kartavel";
  fs::create_directories(base);
  fs::create_directories(project.parent_path());
  {
    Driven first(home, base);
    ASSERT_TRUE(first.loaded()) << "the page did not load";
    ASSERT_EQ(first.process().ask("!save-answers " + project.string()), "ok");
    ASSERT_EQ(first.run(FILL_PROJECT + "$('#save-project').click();"
                                       "await until(() => $('#project-dirty').hidden, 'the project to be saved'); await saved();"
                                       "return $('#project-name').textContent;"),
              "\"Біла\"");
    EXPECT_EQ(first.process().ask("!dialogs"), "[\"save |Біла Церква.kartavel\"]");
    close_as_planner(first);
    EXPECT_EQ(first.process().wait(), std::optional<int>(0));
  }
  const auto saved = parsed(contents(project));
  ASSERT_TRUE(saved.IsObject() && saved.HasMember("payload")) << contents(project);
  EXPECT_STREQ(saved["format"].GetString(), "kartavel-project");
  EXPECT_STREQ(saved["payload"]["meta"]["city"].GetString(), "Біла Церква");

  Driven second(home, base);
  ASSERT_TRUE(second.loaded()) << "the page did not load again";
  // Start afresh, then reopen from the list.
  ASSERT_EQ(second.run("$('#new-project').click(); await until(() => $('#confirm-dialog').open, 'the question');"
                       "$('#confirm-ok').click(); await until(() => $('#meta-city').value === '', 'a new project'); await idle();"
                       "return true;"),
            "true");
  const auto document = parsed(second.run(
      "$('#recent-projects').click(); await until(() => $('#recent-dialog').open, 'the recent list');"
      "Array.from(document.querySelectorAll('.recent-open')).find((b) => b.dataset.key.endsWith('Біла.kartavel')).click();"
      "await until(() => $('#meta-city').value === 'Біла Церква', 'the project to open'); await idle();"
      "$('#generate').click(); await until(() => $('.result-ok, .result-error'), 'the answer');"
      "return { path: $('#result-path') && $('#result-path').textContent, name: $('#project-name').textContent };"));
  ASSERT_TRUE(document.IsObject() && document["path"].IsString()) << "no document";
  EXPECT_STREQ(document["name"].GetString(), "Біла");
  const std::string body = zip_entry(fs::u8path(document["path"].GetString()), "word/document.xml");
  EXPECT_NE(body.find("Біла Церква"), std::string::npos);
  EXPECT_NE(body.find("floors"), std::string::npos);
  EXPECT_EQ(second.process().ask("!dialogs"), "[]") << "reopening from the list needs no dialog";
  close_as_planner(second);
  EXPECT_EQ(second.process().wait(), std::optional<int>(0));
}

// The page names paths the user never chose: a save over one asks first
// (and a cancel writes nothing), a read of one is refused, even through a
// recent-list entry forged in the page's storage.
TEST(RealWindow, APathNotChosenInADialogIsNeverWrittenOrRead) {
  TempHome home;
  const fs::path victim = home.path() / "victim.txt";
  const fs::path fresh = home.path() / "new.kartavel";
  std::ofstream(victim) << "секрет";
  Driven app(home, home.path());
  ASSERT_TRUE(app.loaded()) << "the page did not load";
  ASSERT_EQ(app.process().ask("!save-answers - -"), "ok");
  const std::string project = R"({\"format\":\"kartavel-project\",\"version\":1,\"saved\":\"x\",\"payload\":{},\"layers\":[]})";
  for (const fs::path& target : {victim, fresh}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(app.run("return await PageAPI.save_project(\"" + project + "\", '" + target.string() + "', 'x');"),
              "\"{\\\"cancelled\\\":true}\"");
  }
  EXPECT_EQ(app.process().ask("!dialogs"), "[\"save " + home.path().string() + "|victim.txt\",\"save " +
                                                home.path().string() + "|new.kartavel\"]");
  EXPECT_EQ(contents(victim), "секрет");
  EXPECT_FALSE(fs::exists(fresh));

  const std::string read = app.run("return await PageAPI.open_project_at('" + victim.string() + "');");
  EXPECT_NE(read.find("error"), std::string::npos) << read;
  EXPECT_EQ(read.find("секрет"), std::string::npos) << read;
  const std::string shown = app.run(
      "await Kartavel.store.put('recent', { list: [{ key: 'file:" + victim.string() + "', path: '" + victim.string() +
      "', name: 'підроблений', time: new Date().toISOString() }] });"
      "$('#recent-projects').click(); await until(() => $('#recent-dialog').open, 'the recent list');"
      "$('.recent-open').click(); await until(() => $('.result-error'), 'the refusal');"
      "return $('#result').textContent + ' / ' + $('#meta-city').value;");
  EXPECT_NE(shown.find("Проєкт не відкрито"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("секрет"), std::string::npos) << shown;
  close_as_planner(app);
  EXPECT_EQ(app.process().wait(), std::optional<int>(0));
}

// A second start, of the app itself, brings the running window forward and
// ends at once; the first window and what was typed in it carry on.
TEST(RealWindow, SecondStartBringsTheRunningWindowForward) {
  TempHome home;
  Driven first(home, home.path());
  ASSERT_TRUE(first.loaded()) << "the page did not load";
  ASSERT_EQ(first.run(FILL_PROJECT + "await saved(); return true;"), "true");
  {
    AppProcess second(APP, {}, home);
    EXPECT_EQ(second.wait(), std::optional<int>(0)) << "the second start did not end";
  }
  EXPECT_EQ(first.process().ask("!knocks"), "1");
  EXPECT_EQ(first.run("type($('#meta-customer'), 'Замовник'); await saved(); return $('#meta-city').value;"),
            "\"Біла Церква\"");
  close_as_planner(first);
  EXPECT_EQ(first.process().wait(), std::optional<int>(0));
  // Once the first has gone, a start opens its window again.
  Driven again(home, home.path());
  ASSERT_TRUE(again.loaded()) << "the lock outlived its window";
  EXPECT_EQ(again.run("return $('#meta-customer').value;"), "\"Замовник\"");
  close_as_planner(again);
  EXPECT_EQ(again.process().wait(), std::optional<int>(0));
}

}  // namespace
}  // namespace kartavel::window_testing
