#include "shell/main_frame.h"

#include "shell/webkit_bridge.h"
#include "shell/window_operations.h"

#include <glib-unix.h>
#include <wx/app.h>
#include <wx/webview.h>

#include <csignal>
#include <utility>

namespace kartavel::shell {

namespace {
const char* const TITLE = "Kartavel Pro";
const wxSize INITIAL_SIZE(1200, 800);
const wxSize MINIMUM_SIZE(900, 600);
// A draft is written in well under this; a hung page does not hold the
// system's close longer.
constexpr int FORCED_CLOSE_GRACE_MS = 3000;
}  // namespace

MainFrame::MainFrame(Operations& ops, const std::string& page_url)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(TITLE), wxDefaultPosition, INITIAL_SIZE) {
  SetMinSize(MINIMUM_SIZE);
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::_on_close, this);
  forced_close_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { _close_now(); });
  // The window's actions wait for their call's answer to be on its way.
  window_ops_ = std::make_unique<WindowOperations>(
      ops, WindowActions{[this] { CallAfter([this] { _close_now(); }); },
                         [this] { close_pending_ = false; }});
  WebKitBridge::prepare_engine();
  // Created blank: the page loads only once the bridge's scripts and the
  // navigation lock are in place.
  web_view_ = wxWebView::New(this, wxID_ANY, wxString());
  web_view_->EnableContextMenu(false);
  web_view_->EnableAccessToDevTools(false);
  bridge_ = std::make_unique<WebKitBridge>(
      static_cast<WebKitWebView*>(web_view_->GetNativeBackend()), page_url, *window_ops_,
      [this](std::function<void()> job) { CallAfter(std::move(job)); });
  bridge_->load_page();
}

MainFrame::~MainFrame() {
  for (const unsigned source : signal_sources_) g_source_remove(source);
}

void MainFrame::_on_close(wxCloseEvent& event) {
  if (event.CanVeto() && !close_pending_ && bridge_ && bridge_->page_ready()) {
    event.Veto();
    close_pending_ = true;
    bridge_->notify_page(CLOSE_REQUESTED, "{}");
    return;
  }
  // Forced: the page writes its draft and closes, or the grace runs out.
  if (!event.CanVeto() && !forced_close_.IsRunning() && bridge_ && bridge_->page_ready()) {
    forced_close_.StartOnce(FORCED_CLOSE_GRACE_MS);
    bridge_->notify_page(CLOSE_FORCED, "{}");
    return;
  }
  _close_now();
}

void MainFrame::_close_now() {
  if (IsBeingDeleted()) return;
  forced_close_.Stop();
  Destroy();
  // The app ends once the frame is deleted, which waits for an idle moment.
  wxWakeUpIdle();
}

void MainFrame::close_on_termination_signals() {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    signal_sources_.push_back(g_unix_signal_add(
        signal,
        [](gpointer frame) -> gboolean {
          static_cast<MainFrame*>(frame)->Close(true);
          return G_SOURCE_CONTINUE;
        },
        this));
  }
}

void MainFrame::come_forward() {
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
}

}  // namespace kartavel::shell
