// The app's one window: "Kartavel Pro", 1200×800, never smaller than
// 900×600, whose only content is the page at page_url with the bridge to
// ops and to the window's own operations (shell/window_operations.h).
// Closing it while the page can answer only asks the page ("close-requested"
// notice); the page closes it with close_window() once it has asked about
// unsaved changes. A second close while the page is asking, or one while
// the page cannot answer, closes at once. A close the system forces gives
// the page a moment to write its draft ("close-forced"), then closes.
// Requires a running wx app; ops must outlive the frame.
#pragma once

#include "shell/bridge.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

class wxCloseEvent;
class wxWebView;

namespace kartavel::shell {

class WebKitBridge;
class WindowOperations;

class MainFrame final : public wxFrame {
 public:
  MainFrame(Operations& ops, const std::string& page_url);
  ~MainFrame() override;

  // Shows the window over the others, restored if it was minimised.
  void come_forward();

  // Termination signals (SIGTERM, SIGHUP, SIGINT: a session's end) close
  // the window as a forced close, so the page goes away as it does then.
  void close_on_termination_signals();

  wxWebView* web_view() const { return web_view_; }
  const WebKitBridge& bridge() const { return *bridge_; }

 private:
  void _on_close(wxCloseEvent& event);
  void _close_now();

  std::unique_ptr<WindowOperations> window_ops_;  // outlives the bridge
  wxWebView* web_view_;
  std::unique_ptr<WebKitBridge> bridge_;
  bool close_pending_ = false;
  wxTimer forced_close_;  // the page's moment to write its draft
  std::vector<unsigned> signal_sources_;
};

}  // namespace kartavel::shell
