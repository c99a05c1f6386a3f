// The app as main.cpp starts it (same program name, engine settings, frame
// and shipped page), plus a line protocol on stdin/stdout so a test in
// another process can drive the real window across restarts:
//   kartavel_window_driver BASE_DIR [GEOJSON...]
//   kartavel_window_driver BASE_DIR --real-dialogs
// PageAPI writes under BASE_DIR; the page is the one in BASE_DIR when a copy
// of the app's files is there (as for the app itself), else the build's;
// the file dialog answers the GEOJSON paths, or, with --real-dialogs, every
// dialog is the app's own, starting where the app's would;
// opened paths are recorded instead of started. Once the page has loaded the
// driver prints "loaded", then answers each stdin line with one line:
//   <script body>  ->  the JSON text of what the async body resolves to,
//                      or "throws <message>"
//   !opened        ->  a JSON array of the paths given to the opener
//   !fail-opens    ->  "ok"; from now on each opening fails afterwards, as
//                      xdg-open does when no application handles the file
//   !close         ->  closes the window as its close button does; the
//                      process ends as the app does
//   !force-close   ->  closes it as the system does when it will not wait
//                      for the page's question about unsaved changes
//   !open-answers P... / !save-answers P...  ->  "ok"; the project dialogs'
//                      next answers, in order, each a path or "-" for cancel
//   !dialogs       ->  a JSON array: one "open" or "save <folder>|<name>"
//                      per project dialog shown
//   !knocks        ->  how many later starts asked this window forward
//   !snapshot PNG  ->  "ok" once the visible page is written to PNG (for
//                      looking at it while developing)
//   !dialog        ->  the file dialog on screen as JSON {"title", "folder",
//                      "selected", "buttons": [cancel, accept], "filters"},
//                      or "none"
//   !dialog-select P -> "ok"; selects file P in the dialog on screen
//   !dialog-accept / !dialog-cancel -> "ok"; its accept or cancel button
// As the app does, a start while another holds the user's instance lock
// brings that one forward and ends at once with status 0.
#include "shell/app_paths.h"
#include "shell/dialog_folders.h"
#include "shell/file_dialog.h"
#include "shell/inspection.h"
#include "shell/project_dialogs.h"
#include "shell/main_frame.h"
#include "shell/page_api.h"
#include "shell/page_folder.h"
#include "shell/page_url.h"
#include "shell/single_instance.h"
#include "shell/system_locale.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/webview.h>

#include <deque>
#include <memory>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace shell = kartavel::shell;

const char* const TEST_CHANNEL = "kartavelDriver";

void reply(const std::string& line) { std::cout << line << std::endl; }

std::string json_array(const std::vector<std::string>& texts) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  for (const auto& text : texts) writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
  writer.EndArray();
  return buffer.GetString();
}

// The project dialogs as the test scripts them.
struct ScriptedDialogs {
  std::deque<std::optional<std::string>> opens, saves;
  std::vector<std::string> shown;

  static std::optional<std::string> next(std::deque<std::optional<std::string>>& queue) {
    if (queue.empty()) return std::nullopt;  // an unscripted dialog is cancelled
    auto answer = queue.front();
    queue.pop_front();
    return answer;
  }
  kartavel::project::Dialogs seam() {
    return {[this]() {
              shown.push_back("open");
              return next(opens);
            },
            [this](const std::string& folder, const std::string& name) {
              shown.push_back("save " + folder + "|" + name);
              return next(saves);
            }};
  }
};

void script_answers(const std::string& paths, std::deque<std::optional<std::string>>& queue) {
  std::istringstream words(paths);
  for (std::string path; words >> path;) queue.push_back(path == "-" ? std::nullopt : std::optional(path));
}

class Driver final : public wxApp {
 public:
  Driver(shell::PageAPI& api, std::string page_url, const std::vector<std::string>& opened, bool& fail_opens,
         ScriptedDialogs& dialogs, shell::SingleInstance& instance)
      : api_(api), page_url_(std::move(page_url)), opened_(opened), fail_opens_(fail_opens), dialogs_(dialogs),
        instance_(instance) {}

  bool OnInit() override {
    frame_ = new shell::MainFrame(api_, page_url_);
    frame_->close_on_termination_signals();
    // No command reaches a frame that is gone.
    frame_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
      if (event.GetEventObject() == frame_) {
        if (watch_ != 0) g_source_remove(watch_);
        watch_ = 0;
      }
      event.Skip();
    });
    instance_.listen([this]() {
      ++knocks_;
      frame_->come_forward();
    });
    frame_->web_view()->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& event) {
      if (shell::is_page_url(event.GetURL().utf8_string(), page_url_) && !loaded_) {
        loaded_ = true;
        _listen();
        reply("loaded");
      }
      event.Skip();
    });
    frame_->Show();
    return true;
  }

 private:
  WebKitWebView* _view() const { return static_cast<WebKitWebView*>(frame_->web_view()->GetNativeBackend()); }

  void _listen() {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(_view());
    webkit_user_content_manager_register_script_message_handler(manager, TEST_CHANNEL);
    g_signal_connect(manager, (std::string("script-message-received::") + TEST_CHANNEL).c_str(),
                     G_CALLBACK(_script_reported), nullptr);
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_channel_set_encoding(input, nullptr, nullptr);
    watch_ = g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), _command_arrived, this);
    g_io_channel_unref(input);
  }

  static void _script_reported(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    reply(text ? text : "");
    g_free(text);
  }

  static void _script_started(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (error) {
      reply(std::string("throws the script did not run: ") + error->message);
      g_error_free(error);
    }
    if (value) g_object_unref(value);
  }

  static GtkWidget* _file_dialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
  }

  // The texts a button shows, as the planner reads them.
  static std::string _shown_text(GtkWidget* widget) {
    if (!widget) return {};
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    std::string text;
    if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* c = children; c; c = c->next) text += _shown_text(GTK_WIDGET(c->data));
      g_list_free(children);
    }
    return text;
  }

  static std::string _owned(gchar* text) {
    std::string value = text ? text : "";
    g_free(text);
    return value;
  }

  static std::string _dialog_json(GtkWidget* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("title");
    writer.String(gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : "");
    writer.Key("folder");
    writer.String(_owned(gtk_file_chooser_get_current_folder(chooser)).c_str());
    writer.Key("selected");
    writer.String(_owned(gtk_file_chooser_get_filename(chooser)).c_str());
    writer.Key("buttons");
    writer.StartArray();
    for (const int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT})
      writer.String(_shown_text(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response)).c_str());
    writer.EndArray();
    writer.Key("filters");
    writer.StartArray();
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = filters; f; f = f->next) writer.String(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(filters);
    writer.EndArray();
    writer.EndObject();
    return buffer.GetString();
  }

  static void _snapshot_taken(GObject* view, GAsyncResult* result, gpointer path) {
    std::unique_ptr<std::string> file(static_cast<std::string*>(path));
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    const bool written = surface && cairo_surface_write_to_png(surface, file->c_str()) == CAIRO_STATUS_SUCCESS;
    if (surface) cairo_surface_destroy(surface);
    reply(written ? "ok" : "throws no snapshot");
  }

  static gboolean _command_arrived(GIOChannel* input, GIOCondition, gpointer self) {
    gchar* line = nullptr;
    gsize length = 0;
    if (g_io_channel_read_line(input, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
      // The test is gone: leave the way a forced close does.
      static_cast<Driver*>(self)->watch_ = 0;
      static_cast<Driver*>(self)->frame_->Close(true);
      return G_SOURCE_REMOVE;
    }
    std::string command(line, length);
    g_free(line);
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
    static_cast<Driver*>(self)->_run(command);
    return G_SOURCE_CONTINUE;
  }

  // As the window manager's close button does: a delete event to the window.
  void _close() { gtk_window_close(GTK_WINDOW(frame_->GetHandle())); }

  void _run(const std::string& command) {
    if (command == "!opened") {
      reply(json_array(opened_));
    } else if (command == "!fail-opens") {
      fail_opens_ = true;
      reply("ok");
    } else if (command.starts_with("!open-answers")) {
      script_answers(command.substr(13), dialogs_.opens);
      reply("ok");
    } else if (command.starts_with("!save-answers")) {
      script_answers(command.substr(13), dialogs_.saves);
      reply("ok");
    } else if (command == "!dialogs") {
      reply(json_array(dialogs_.shown));
    } else if (command.starts_with("!snapshot ")) {
      webkit_web_view_get_snapshot(_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                   _snapshot_taken, new std::string(command.substr(10)));
    } else if (command == "!dialog") {
      GtkWidget* dialog = _file_dialog();
      reply(dialog ? _dialog_json(dialog) : "none");
    } else if (command.starts_with("!dialog-select ")) {
      if (GtkWidget* dialog = _file_dialog()) gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), command.substr(15).c_str());
      reply("ok");
    } else if (command == "!dialog-accept" || command == "!dialog-cancel") {
      if (GtkWidget* dialog = _file_dialog())
        gtk_dialog_response(GTK_DIALOG(dialog), command == "!dialog-accept" ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
      reply("ok");
    } else if (command == "!knocks") {
      reply(std::to_string(knocks_));
    } else if (command == "!close") {
      _close();
    } else if (command == "!force-close") {
      frame_->Close(true);
    } else {
      // Script reports back through its own channel: the page's policy
      // forbids eval, and the body may await for as long as it needs.
      const std::string report = "(r) => window.webkit.messageHandlers." + std::string(TEST_CHANNEL) +
                                 ".postMessage(r)";
      const std::string script = "(async () => {\n" + command + "\n})().then((v) => (" + report +
                                 ")(v === undefined ? 'undefined' : JSON.stringify(v)), (e) => (" + report +
                                 ")('throws ' + e)); void 0;";
      webkit_web_view_evaluate_javascript(_view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, _script_started, nullptr);
    }
  }

  shell::PageAPI& api_;
  const std::string page_url_;
  const std::vector<std::string>& opened_;
  bool& fail_opens_;
  ScriptedDialogs& dialogs_;
  shell::SingleInstance& instance_;
  int knocks_ = 0;
  shell::MainFrame* frame_ = nullptr;
  bool loaded_ = false;
  guint watch_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: kartavel_window_driver BASE_DIR [GEOJSON...]\n";
    return 2;
  }
  const std::filesystem::path base_dir = std::filesystem::absolute(argv[1]);
  const bool real_dialogs = argc > 2 && std::string(argv[2]) == "--real-dialogs";
  const std::vector<std::string> chosen(argv + (real_dialogs ? 3 : 2), argv + argc);
  std::vector<std::string> opened;
  bool fail_opens = false;
  ScriptedDialogs dialogs;
  const auto user_data = shell::user_data_dir();
  const auto instance = shell::SingleInstance::acquire(user_data);
  if (!instance) return 0;
  if (real_dialogs) shell::set_dialog_folders(shell::dialog_folders_file(user_data));
  const kartavel::layers::FileChooser scripted = [&]() -> std::optional<std::vector<std::string>> { return chosen; };
  shell::PageAPI api(
      base_dir, real_dialogs ? kartavel::layers::FileChooser(shell::choose_layer_files) : scripted,
      [&](const std::string& path, shell::OpenFailed failed) {
        opened.push_back(path);
        if (!fail_opens || !failed) return;
        // Later, from the main loop, as the real opener's reaping reports.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer report) {
              (*static_cast<shell::OpenFailed*>(report))(3);
              return G_SOURCE_REMOVE;
            },
            new shell::OpenFailed(std::move(failed)), [](gpointer report) { delete static_cast<shell::OpenFailed*>(report); });
      },
      real_dialogs ? shell::project_dialogs() : dialogs.seam(), shell::known_projects_file(user_data),
      real_dialogs ? shell::inspection_dialogs() : shell::InspectionDialogs(),
      {}, shell::written_documents_file(user_data));
  const bool page_in_base = std::filesystem::exists(shell::html_file(base_dir));
  const shell::PageFolder page_folder(page_in_base ? base_dir : std::filesystem::path(KARTAVEL_APP_DIR));
  const std::string page_url = shell::file_url(shell::html_file(page_folder.path()));

  // As the app does: the planner's language, and the page's storage in the
  // app's own folder.
  shell::use_system_locale();
  g_set_prgname("kartavel");
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  wxApp::SetInstance(new Driver(api, page_url, opened, fail_opens, dialogs, *instance));
  char program[] = "kartavel";
  char* toolkit_argv[] = {program, nullptr};
  int toolkit_argc = 1;
  return wxEntry(toolkit_argc, toolkit_argv);
}
