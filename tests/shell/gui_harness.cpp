/*
 * Starts one wx application with an active GUI event loop for the whole test binary, and lets
 * tests pump that loop, load a page and run script inside it. `run_js` wraps a body in an async
 * function whose outcome is posted back through a dedicated WebKit script message channel. The
 * handler stores each outcome in a shared map keyed by a per-call id, and `run_js` pumps the loop
 * until that id appears. `Window` builds a `MainFrame` on a test page and waits for that page to
 * load before a test uses it.
 */
#include "gui_harness.h"

#include "shell/page_url.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/webview.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace kartavel::shell::testing {

namespace {

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("GSETTINGS_BACKEND", "memory", 1);
    wxApp::SetInstance(new wxApp);
    // Static storage keeps `argv` valid for the life of the binary rather than only during this
    // call.
    static char program[] = "kartavel-tests";
    static char* argv[] = {program, nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, argv));
    loop_ = std::make_unique<wxGUIEventLoop>();
    // `pump_until` finds this loop through `GetActive`, so it must be active before any test runs.
    wxEventLoopBase::SetActive(loop_.get());
  }
  void TearDown() override {
    // Teardown runs in reverse order: the loop is deactivated, then destroyed, then wx is cleaned
    // up.
    wxEventLoopBase::SetActive(nullptr);
    loop_.reset();
    wxEntryCleanup();
  }

 private:
  std::unique_ptr<wxGUIEventLoop> loop_;
};

// Registering at namespace scope makes gtest run `SetUp` once before all tests and `TearDown` once
// after them.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Script run by a test reports back through its own message channel: a
// function body made from text would need eval, which the page's policy
// forbids.
const char* const TEST_CHANNEL = "kartavelTest";

struct ScriptOutcomes {
  // `next` hands out report ids. `json` holds reports that have arrived but have not been
  // collected yet.
  int next = 0;
  std::map<int, std::string> json;
};

ScriptOutcomes& outcomes() {
  static ScriptOutcomes all;
  return all;
}

void _script_reported(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string report = text ? text : "";
  g_free(text);
  // A report reads `<id> <json>`, so `3 "object"` stores the JSON text `"object"` under id 3. A
  // report without a space is ignored.
  const auto split = report.find(' ');
  if (split == std::string::npos) return;
  outcomes().json[std::stoi(report.substr(0, split))] = report.substr(split + 1);
}

// The script always evaluates to `undefined`, since it ends in `void 0`, so this callback only
// reports failures to run. The outcome itself arrives through the channel.
void _script_started(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error) {
    ADD_FAILURE() << "script did not run: " << error->message;
    g_error_free(error);
  }
  if (value) g_object_unref(value);
}

void _listen(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Registration returns false when the name is already registered on this manager, so the signal
  // is connected once per view even though each `run_js` call comes through here.
  if (webkit_user_content_manager_register_script_message_handler(manager, TEST_CHANNEL)) {
    g_signal_connect(manager, (std::string("script-message-received::") + TEST_CHANNEL).c_str(),
                     G_CALLBACK(_script_reported), nullptr);
  }
}

}  // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  while (!done()) {
    // The deadline is checked only while `done()` is false, so a condition that already holds
    // returns true at once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Each pass waits at most 10 ms for an event, then runs pending and idle wx events, so queued
    // wx handlers also get their turn.
    loop->DispatchTimeout(10);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
  return true;
}

std::string test_page_url(const char* name) {
  return file_url(std::filesystem::path(KARTAVEL_SOURCE_DIR) / "tests" / "shell" / "pages" / name);
}

std::optional<std::string> run_js(MainFrame& frame, const std::string& body, std::chrono::milliseconds timeout) {
  auto* view = static_cast<WebKitWebView*>(frame.web_view()->GetNativeBackend());
  _listen(view);
  // The counter is shared by all windows, so ids keep rising across tests and never repeat within
  // the binary.
  const int id = ++outcomes().next;
  const std::string report = "(r) => window.webkit.messageHandlers." + std::string(TEST_CHANNEL) +
                             ".postMessage('" + std::to_string(id) + " ' + r)";
  // A resolved value is sent as `JSON.stringify` text, or as `undefined` when there is none. A
  // rejection is sent as `throws ` plus the error. Both are prefixed with the id.
  const std::string script = "(async () => {\n" + body + "\n})().then((v) => (" + report +
                             ")(v === undefined ? 'undefined' : JSON.stringify(v)), (e) => (" + report +
                             ")('throws ' + e)); void 0;";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, _script_started, nullptr);
  if (!pump_until([&] { return outcomes().json.count(id) > 0; }, timeout)) return std::nullopt;
  std::string json = outcomes().json[id];
  outcomes().json.erase(id);
  // A thrown error fails the test and also yields `nullopt`, so callers see the same result as for
  // a timeout.
  if (json.rfind("throws ", 0) == 0) {
    ADD_FAILURE() << "script failed: " << json;
    return std::nullopt;
  }
  return json;
}

Window::Window(Operations& ops, const char* page) : frame_(new MainFrame(ops, test_page_url(page))) {
  // The flag is shared because the bound lambda holds a copy and runs later from the event loop.
  // Only a load of this test page's own URL sets it.
  auto loaded = std::make_shared<bool>(false);
  frame_->web_view()->Bind(wxEVT_WEBVIEW_LOADED, [loaded, url = test_page_url(page)](wxWebViewEvent& event) {
    if (event.GetURL().utf8_string() == url) *loaded = true;
    event.Skip();
  });
  frame_->Show();
  EXPECT_TRUE(pump_until([&] { return *loaded; })) << "the test page did not load";
  EXPECT_EQ(frame_->web_view()->GetCurrentURL().utf8_string(), test_page_url(page));
  EXPECT_EQ(run_js(*frame_, "return typeof PageAPI;"), std::optional<std::string>("\"object\""));
}

Window::~Window() {
  // wx destroys top-level windows later, from the event loop, so pumping until none remain lets
  // the frame really go before the next test begins.
  frame_->Destroy();
  pump_until([] { return wxTopLevelWindows.empty(); }, std::chrono::seconds(10));
}

}  // namespace kartavel::shell::testing
