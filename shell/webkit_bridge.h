// The WebKitGTK side of the window: locks a web view to the one page, gives
// the page window.PageAPI, carries page messages to the bridge dispatcher
// and evaluates the replies in the page. The one platform-specific file.
// Requires prepare_engine() before the first view exists; the object must
// not outlive the view, and `defer` must run its job after the current
// signal handler returns (and never once the owner is gone).
#pragma once

#include "shell/bridge.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace kartavel::shell {

class WebKitBridge {
 public:
  using Defer = std::function<void(std::function<void()>)>;

  // Web-process wide settings that must be in place before any view loads.
  static void prepare_engine();

  WebKitBridge(WebKitWebView* view, std::string page_url, Operations& ops, Defer defer);
  ~WebKitBridge();
  WebKitBridge(const WebKitBridge&) = delete;
  WebKitBridge& operator=(const WebKitBridge&) = delete;

  // Loads the page; the view's engine settings and scripts are in place.
  void load_page();

  // Navigations and new windows vetoed so far.
  int refused_navigations() const { return refused_; }

  // The page has loaded and its web process runs, so it can answer a notice.
  bool page_ready() const { return loaded_ && !crashed_; }

  // Sends the page a notice now (window's thread); dropped when json is not
  // a JSON text or another page is shown.
  void notify_page(const std::string& name, const std::string& json);

 private:
  static int _on_decide_policy(WebKitWebView*, void* decision, int type, WebKitBridge* self);
  static void _on_script_message(void* manager, void* result, WebKitBridge* self);
  static void _on_load_changed(WebKitWebView*, int event, WebKitBridge* self);
  static void _on_web_process_gone(WebKitWebView*, int reason, WebKitBridge* self);
  bool _shows_page() const;
  void _serve(const std::string& message);
  void _evaluate(const char* function, const std::string& literal);

  WebKitWebView* const view_;
  const std::string page_url_;
  Operations& ops_;
  const Defer defer_;
  const std::string token_;
  int refused_ = 0;
  bool loaded_ = false;
  bool crashed_ = false;
  // Work handed back from other threads runs only while this lives.
  std::shared_ptr<WebKitBridge*> alive_ = std::make_shared<WebKitBridge*>(this);
};

}  // namespace kartavel::shell
