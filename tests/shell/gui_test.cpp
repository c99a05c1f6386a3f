/*
 * Drives the real `MainFrame` on test pages through the harness. Each test builds an `Operations`
 * implementation, opens a `Window` on it, and runs script that calls `PageAPI`, then checks both
 * what the page got back and what reached the C++ side. The tests cover the `PageAPI` operations
 * against files in a temporary folder, texts passed through `generate` and back, attempts to forge
 * replies or notices, answers from a worker thread with progress notices, window size limits,
 * refused navigations, a popup, and file dialogs with no window open.
 */
#include "gui_harness.h"

#include "layers/import.h"
#include "shell/file_dialog.h"
#include "shell/page_api.h"
#include "shell/webkit_bridge.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <rapidjson/document.h>
#include <unistd.h>
#include <wx/webview.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kartavel::shell {
namespace {

namespace fs = std::filesystem;
using testing::pump_until;
using testing::run_js;
using testing::Window;

// Hands every text straight back, and records what it was asked to open.
class EchoOperations : public Operations {
 public:
  // Returning the payload unchanged makes the resolved value show how a text crossed the bridge in
  // both directions.
  std::string generate(const std::string& payload_json) override { return payload_json; }
  std::string import_geojson() override { return "[]"; }
  void open_file(const std::string& path) override { opened.push_back(path); }
  std::vector<std::string> opened;
};

// `run_js` returns JSON text, and this decodes it, requiring a string. The length is passed along
// so an embedded NUL survives. Anything else fails the test and yields an empty string.
std::string js_text(const std::optional<std::string>& json) {
  rapidjson::Document value;
  if (!json || value.Parse(json->c_str()).HasParseError() || !value.IsString()) {
    ADD_FAILURE() << "not a script string: " << json.value_or("(nothing)");
    return {};
  }
  return {value.GetString(), value.GetStringLength()};
}

using kartavel::testing::TempFolder;

TEST(PageWindow, EachOperationRoundTripsThroughThePage) {
  TempFolder base;
  const fs::path roads = base.path() / "Дороги.geojson";
  const fs::path parcels = base.path() / "parcels.json";
  std::ofstream(roads) << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"a"},"geometry":{"type":"LineString","coordinates":[]}}]})";
  std::ofstream(parcels) << R"({"type":"FeatureCollection","features":[]})";
  const std::vector<std::string> selection{roads.string(), parcels.string()};
  int dialogs_shown = 0;
  const layers::FileChooser chooser = [&]() -> std::optional<std::vector<std::string>> {
    // The first call returns both files. Every later call returns `nullopt`, as a cancelled dialog
    // would.
    return ++dialogs_shown == 1 ? std::optional(selection) : std::nullopt;  // then the user cancels
  };
  std::vector<std::string> opened;
  PageAPI api(base.path(), chooser, [&](const std::string& path, const OpenFailed&) { opened.push_back(path); });
  Window window(api);

  const std::string payload = R"({"meta":{"city":"Київ"},"types":[]})";
  // The payload is pasted inside single quotes in the script, so it must not contain a single
  // quote itself.
  const std::string generated = js_text(run_js(window.frame(), "return await PageAPI.generate('" + payload + "');"));
  ASSERT_EQ(generated.rfind("ok:", 0), 0u) << generated;
  // The text is `ok:` followed by a UTF-8 path; `substr(3)` drops the prefix before the path is
  // built.
  const fs::path document = fs::u8path(generated.substr(3));
  EXPECT_EQ(document.parent_path(), base.path() / "output");
  EXPECT_TRUE(fs::is_regular_file(document)) << document;
  // The catalogue's XML goes beside it, named after the same settlement.
  EXPECT_EQ(js_text(run_js(window.frame(), "return await PageAPI.export_catalogue('" + payload + "');")),
            "ok:" + (base.path() / "output" / "Каталог_Київ.xml").string());

  // The page gets the probe's summaries of the chosen files, in order.
  const std::string imported = js_text(run_js(window.frame(), "return await PageAPI.import_geojson();"));
  // Running the importer directly on the same selection gives the exact text the page should
  // receive.
  EXPECT_EQ(imported, layers::import_geojson([&] { return std::optional(selection); }));
  rapidjson::Document records;
  ASSERT_FALSE(records.Parse(imported.c_str()).HasParseError()) << imported;
  ASSERT_TRUE(records.IsArray() && records.Size() == 2) << imported;
  EXPECT_STREQ(records[0]["filename"].GetString(), "Дороги.geojson");
  EXPECT_STREQ(records[0]["geom_type"].GetString(), "LineString");
  EXPECT_STREQ(records[1]["filename"].GetString(), "parcels.json");
  EXPECT_EQ(dialogs_shown, 1);
  // The second dialog is cancelled, and the page gets an empty array.
  EXPECT_EQ(js_text(run_js(window.frame(), "return await PageAPI.import_geojson();")), "[]");
  EXPECT_EQ(dialogs_shown, 2);

  EXPECT_EQ(run_js(window.frame(), "return await PageAPI.open_file('/tmp/Звіт 1.docx');"),
            std::optional<std::string>("null"));
  EXPECT_EQ(opened, std::vector<std::string>{"/tmp/Звіт 1.docx"});
}

TEST(PageWindow, TextsRoundTripUnchangedOrMadeWellFormed) {
  struct Case {
    const char* name;
    const char* script_text;  // a script expression
    std::string expected;     // UTF-8
  };
  // A lone surrogate arrives as U+FFFD (bytes EF BF BD), NUL is kept, and the number 12.5 comes
  // back as the text `12.5`.
  const Case cases[] = {
      {"empty", "''", ""},
      {"cyrillic", "'Київ — «Генеральний план», ґ є ї ʼ'", "Київ — «Генеральний план», ґ є ї ʼ"},
      {"emoji", "'\\u{1F5FA}\\u{1F600}'", "🗺😀"},
      {"quotes", R"('"double" \'single\' `back`')", R"("double" 'single' `back`)"},
      {"backslashes", R"('C:\\dir\\file \\u0041 \\')", R"(C:\dir\file \u0041 \)"},
      {"newlines", R"('a\nb\r\nc\td')", "a\nb\r\nc\td"},
      {"line separators", R"('x\u2028y\u2029z')", "x\xE2\x80\xA8y\xE2\x80\xA9z"},
      {"script end", "'</script><script>alert(1)</script><!--'", "</script><script>alert(1)</script><!--"},
      {"nul", R"('a\u0000b')", std::string("a\0b", 3)},
      {"lone high surrogate", R"('a\uD800b')", "a\xEF\xBF\xBD" "b"},
      {"lone low surrogate", R"('\uDC00')", "\xEF\xBF\xBD"},
      {"not a text", "12.5", "12.5"},
  };
  EchoOperations echo;
  Window window(echo);
  for (const auto& c : cases) {
    // Each case supplies a whole script expression, so it controls its own quoting and escapes.
    const std::string body = "return await PageAPI.generate(" + std::string(c.script_text) + ");";
    EXPECT_EQ(js_text(run_js(window.frame(), body)), c.expected) << c.name;
  }
}

TEST(PageWindow, PageApiIsFixedAndItsRepliesCannotBeForged) {
  EchoOperations echo;
  Window window(echo);
  // Before the real reply arrives, the script sends forged replies for ids 0 to 63, then tries to
  // replace the settle function, `PageAPI` and its `generate`. Getting back `real`, `again` and
  // `true` shows that none of this took effect.
  const auto outcome = run_js(window.frame(), R"(
    const call = PageAPI.generate('real');
    for (let id = 0; id < 64; ++id) __kartavelSettle('guess', [id, true, 'forged']);
    try { window.__kartavelSettle = () => {}; } catch (e) {}
    try { window.PageAPI = {}; } catch (e) {}
    try { PageAPI.generate = () => Promise.resolve('forged'); } catch (e) {}
    return [await call, await PageAPI.generate('again'), Object.isFrozen(PageAPI)];)");
  EXPECT_EQ(outcome, std::optional<std::string>(R"(["real","again",true])"));
}

// An operation beyond the three that answers from a worker thread after
// sending a notice, the way a long task reports progress.
class WorkerOperations : public EchoOperations {
 public:
  WorkerOperations() {
    // The arity of 1 is declared in the table. The handler returns at once, and a thread sends the
    // notice and settles through its own copy of `settle`.
    table_.emplace("later", Operation{1, [this](const Args& args, Settle settle) {
                     worker_ = std::thread([this, text = args[0], settle] {
                       notify_("progress", R"({"done":1,"of":2,"name":"шар </script>"})");
                       settle("later:" + text);
                     });
                   }});
  }
  ~WorkerOperations() override {
    // The worker uses `notify_` through `this`, so it is joined before the members it reads are
    // destroyed.
    if (worker_.joinable()) worker_.join();
  }
  const OperationTable& extra_operations() const override { return table_; }
  // The worker sends its progress notice through the `Notify` stored here.
  void connect(Notify notify) override { notify_ = std::move(notify); }

 private:
  OperationTable table_;
  Notify notify_;
  std::thread worker_;
};

TEST(PageWindow, AnOperationMayAnswerFromAWorkerAfterSendingANotice) {
  WorkerOperations ops;
  Window window(ops);
  // The extra `ignored` argument does not make the call fail, and only the first argument reaches
  // the operation.
  const auto outcome = run_js(window.frame(), R"(
    const notices = [];
    window.addEventListener('pageapi-progress', (e) => notices.push(e.detail));
    const value = await PageAPI.later('Київ', 'ignored');
    return [value, notices];)");
  // The notice reaches the page as a `pageapi-progress` event whose detail is the parsed object,
  // before the call resolves, with `</script>` intact.
  EXPECT_EQ(outcome, std::optional<std::string>(R"(["later:Київ",[{"done":1,"of":2,"name":"шар </script>"}]])"));
  // The page cannot raise a notice of its own.
  EXPECT_EQ(run_js(window.frame(), R"(
    let heard = false;
    window.addEventListener('pageapi-forged', () => { heard = true; });
    __kartavelNotify('guess', ['forged', 1]);
    return heard;)"),
            std::optional<std::string>("false"));
}

TEST(PageWindow, StartsAt1200By800AndCannotBeMadeSmallerThan900By600) {
  EchoOperations echo;
  Window window(echo);
  auto* gtk_window = GTK_WINDOW(window.frame().GetHandle());
  int width = 0, height = 0;
  // The size is read before any resize, so the wait below can tell whether it has changed.
  gtk_window_get_size(gtk_window, &width, &height);
  EXPECT_EQ(window.frame().GetTitle().utf8_string(), "Kartavel Pro");
  EXPECT_EQ(window.frame().GetSize(), wxSize(1200, 800));

  window.frame().SetSize(400, 300);
  EXPECT_GE(window.frame().GetSize().x, 900);
  EXPECT_GE(window.frame().GetSize().y, 600);
  // Past the toolkit wrapper, straight to the window system's request.
  gtk_window_resize(gtk_window, 300, 200);
  // A request that is clamped may leave the size unchanged, so the wait can end on its 3-second
  // limit. Only the bounds below are checked.
  pump_until([&] {
    int w = 0, h = 0;
    gtk_window_get_size(gtk_window, &w, &h);
    return w != width || h != height;
  }, std::chrono::seconds(3));
  gtk_window_get_size(gtk_window, &width, &height);
  EXPECT_GE(width, 900);
  EXPECT_GE(height, 600);
}

TEST(PageWindow, OtherAddressesAreRefusedAndNeverReachTheBridge) {
  EchoOperations echo;
  Window window(echo);
  const std::string page = testing::test_page_url("bridge.html");
  const std::string other = testing::test_page_url("other.html");
  // Each attempt must raise the bridge's count of refused navigations.
  const auto refused = [&] { return window.frame().bridge().refused_navigations(); };
  const struct {
    const char* name;
    std::string script;
  } attempts[] = {
      {"top-level navigation", "location.href = '" + other + "'; return true;"},
      {"look-alike name", "location.href = '" + page + ".evil'; return true;"},
      {"iframe", "const f = document.createElement('iframe'); f.src = '" + other +
                     "'; document.body.appendChild(f); return true;"},
  };
  for (const auto& attempt : attempts) {
    const int before = refused();
    // The script returns before the navigation is decided, so the refusal is awaited separately.
    ASSERT_TRUE(run_js(window.frame(), attempt.script)) << attempt.name;
    EXPECT_TRUE(pump_until([&] { return refused() > before; })) << attempt.name << " was not refused";
  }
  // The page is still there and still served, and nothing else got through.
  EXPECT_EQ(run_js(window.frame(), "return await PageAPI.open_file('after');"), std::optional<std::string>("null"));
  EXPECT_EQ(window.frame().web_view()->GetCurrentURL().utf8_string(), page);
  EXPECT_EQ(echo.opened, std::vector<std::string>{"after"});
}

TEST(PageWindow, AControlCallingWindowOpenDoesNotEndTheApp) {
  EchoOperations echo;
  Window window(echo);
  EXPECT_EQ(run_js(window.frame(), R"(
    document.getElementById('popup').click();
    return window.popupResult;)"),
            std::optional<std::string>("null"));
  // The bridge still answers after the popup attempt, so the window and the app are still running.
  EXPECT_EQ(js_text(run_js(window.frame(), "return await PageAPI.generate('alive');")), "alive");
}

TEST(PageWindow, InspectionAnswersFromItsWorkersWithProgressOnTheWay) {
  TempFolder base;
  const fs::path zones = base.path() / "зони.geojson";
  std::ofstream(zones) << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"n":1},"geometry":{"type":"Point","coordinates":[30.5,50.4]}}]})";
  // Every callback is left empty except the last, which chooses one real file and one path that
  // does not exist.
  PageAPI api(base.path(), {}, {}, {}, {}, [&] { return std::optional(std::vector<std::string>{zones.string(), "/немає.shp"}); });
  Window window(api);
  const auto outcome = run_js(window.frame(), R"(
    let last = null;
    window.addEventListener('pageapi-inspect-progress', (e) => { last = e.detail; });
    const records = JSON.parse(await PageAPI.inspect_layers());
    return [records.map((r) => [r.filename, r.feature_count, r.error === null]), last.files_done, last.files_total];)");
  // The missing file yields a null count and an error. The last progress event reports 2 of 2
  // files done.
  EXPECT_EQ(outcome, std::optional<std::string>(R"([[["зони.geojson",1,true],["немає.shp",null,false]],2,2])"));
}

TEST(FileDialog, FailsClearlyWithoutAWindow) {
  // No window may exist here; each `Window` destructor drains the loop until `wxTopLevelWindows`
  // is empty.
  ASSERT_TRUE(wxTopLevelWindows.empty());
  EXPECT_THROW(choose_layer_files(), std::runtime_error);
  EXPECT_THROW(choose_files_to_inspect(), std::runtime_error);
  EXPECT_THROW(choose_folder_to_inspect(), std::runtime_error);
  EXPECT_THROW(choose_template_database(), std::runtime_error);
}

}  // namespace
}  // namespace kartavel::shell
