// The app's one window: "Kartavel Pro", 1200×800, never smaller than
// 900×600, whose only content is the page at page_url with the bridge to
// ops. Requires a running wx app; ops must outlive the frame.
#pragma once

#include "shell/bridge.h"

#include <wx/frame.h>

#include <memory>
#include <string>

class wxWebView;

namespace kartavel::shell {

class WebKitBridge;

class MainFrame final : public wxFrame {
 public:
  MainFrame(Operations& ops, const std::string& page_url);
  ~MainFrame() override;

  // Shows the window over the others, restored if it was minimised.
  void come_forward();

  wxWebView* web_view() const { return web_view_; }
  const WebKitBridge& bridge() const { return *bridge_; }

 private:
  wxWebView* web_view_;
  std::unique_ptr<WebKitBridge> bridge_;
};

}  // namespace kartavel::shell
