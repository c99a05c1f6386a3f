#include "shell/main_frame.h"

#include "shell/webkit_bridge.h"

#include <wx/webview.h>

#include <utility>

namespace kartavel::shell {

namespace {
const char* const TITLE = "Kartavel Pro";
const wxSize INITIAL_SIZE(1200, 800);
const wxSize MINIMUM_SIZE(900, 600);
}  // namespace

MainFrame::MainFrame(Operations& ops, const std::string& page_url)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(TITLE), wxDefaultPosition, INITIAL_SIZE) {
  SetMinSize(MINIMUM_SIZE);
  WebKitBridge::prepare_engine();
  // Created blank: the page loads only once the bridge's scripts and the
  // navigation lock are in place.
  web_view_ = wxWebView::New(this, wxID_ANY, wxString());
  web_view_->EnableContextMenu(false);
  web_view_->EnableAccessToDevTools(false);
  bridge_ = std::make_unique<WebKitBridge>(
      static_cast<WebKitWebView*>(web_view_->GetNativeBackend()), page_url, ops,
      [this](std::function<void()> job) { CallAfter(std::move(job)); });
  bridge_->load_page();
}

MainFrame::~MainFrame() = default;

void MainFrame::come_forward() {
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
}

}  // namespace kartavel::shell
