#include "shell/webkit_bridge.h"

#include "shell/page_api_script.h"
#include "shell/page_url.h"

#include <webkit2/webkit2.h>

#include <random>
#include <utility>

namespace kartavel::shell {

namespace {

const char* const HANDLER_NAME = "kartavel";
const char* const TOKEN_MARK = "@TOKEN@";

// The WebKit transport of the page's PageAPI script: messages go to the
// script message handler; replies come back as __kartavelSettle(token,
// [id, ok, value]) and notices as __kartavelNotify(token, [name, value]).
// The token lives only in this closure and in the native side, so the page
// cannot forge either, and neither function can be replaced or deleted.
const char* const WEBKIT_TRANSPORT = R"JS((settle, notify) => {
  const TOKEN = '@TOKEN@';
  const channel = window.webkit.messageHandlers.kartavel;
  Object.defineProperty(window, '__kartavelSettle', { value: (token, reply) => { if (token === TOKEN) settle(reply); } });
  Object.defineProperty(window, '__kartavelNotify', { value: (token, notice) => { if (token === TOKEN) notify(notice); } });
  return channel.postMessage.bind(channel);
})JS";

// A new window request aborts the web engine; in every frame window.open is
// a function that opens nothing.
const char* const NO_POPUP_SCRIPT =
    "Object.defineProperty(window, 'open', { value: function open() { return null; } });";

std::string _random_token() {
  std::random_device random;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string token;
  for (int i = 0; i < 32; ++i) token += "0123456789abcdef"[digit(random)];
  return token;
}

std::string _with(std::string script, const std::string& mark, const std::string& text) {
  script.replace(script.find(mark), mark.size(), text);
  return script;
}

// Runs job on the default main context (the window's thread), from any thread.
void _on_main_thread(std::function<void()> job) {
  auto* owned = new std::function<void()>(std::move(job));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void _add_user_script(WebKitUserContentManager* manager, const std::string& source,
                      WebKitUserContentInjectedFrames frames) {
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The page is a local form: no media, WebGL or caches to pay for, and no
// file-URL powers beyond loading its own files. (Turning hardware
// acceleration off makes this engine's web process crash on load.)
void _lock_down(WebKitSettings* settings) {
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
}

GtkWidget* _no_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean _no_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

}  // namespace

void WebKitBridge::prepare_engine() {
  webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

WebKitBridge::WebKitBridge(WebKitWebView* view, std::string page_url, Operations& ops, Defer defer)
    : view_(view), page_url_(std::move(page_url)), ops_(ops), defer_(std::move(defer)), token_(_random_token()) {
  _lock_down(webkit_web_view_get_settings(view_));

  // The toolkit answers "create" with the same view, which the engine
  // aborts on; replace every handler with one that opens nothing.
  const guint create = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
  g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_ID, create, 0, nullptr, nullptr, nullptr);
  g_signal_connect(view_, "create", G_CALLBACK(_no_new_view), nullptr);
  g_signal_connect(view_, "context-menu", G_CALLBACK(_no_context_menu), nullptr);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(_on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(_on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(_on_web_process_gone), this);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  _add_user_script(manager, NO_POPUP_SCRIPT, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  _add_user_script(manager, page_api_script(ops_.extra_operations(), _with(WEBKIT_TRANSPORT, TOKEN_MARK, token_)),
                   WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  g_signal_connect(manager, (std::string("script-message-received::") + HANDLER_NAME).c_str(),
                   G_CALLBACK(_on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(manager, HANDLER_NAME);
  ops_.connect([alive = std::weak_ptr<WebKitBridge*>(alive_)](const std::string& name, const std::string& json) {
    auto literal = notice_literal(name, json);
    if (!literal) return;
    _on_main_thread([alive, script = std::move(*literal)] {
      if (const auto self = alive.lock()) (*self)->_evaluate("__kartavelNotify", script);
    });
  });
}

WebKitBridge::~WebKitBridge() {
  ops_.connect(nullptr);
  alive_.reset();
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  webkit_user_content_manager_unregister_script_message_handler(manager, HANDLER_NAME);
  g_signal_handlers_disconnect_by_data(manager, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void WebKitBridge::load_page() { webkit_web_view_load_uri(view_, page_url_.c_str()); }

void WebKitBridge::notify_page(const std::string& name, const std::string& json) {
  if (const auto literal = notice_literal(name, json)) _evaluate("__kartavelNotify", *literal);
}

void WebKitBridge::_on_load_changed(WebKitWebView*, int event, WebKitBridge* self) {
  if (event == WEBKIT_LOAD_STARTED) self->loaded_ = false;
  if (event == WEBKIT_LOAD_FINISHED) self->loaded_ = self->_shows_page();
}

void WebKitBridge::_on_web_process_gone(WebKitWebView*, int, WebKitBridge* self) {
  self->crashed_ = true;
  self->loaded_ = false;
}

bool WebKitBridge::_shows_page() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri && is_page_url(uri, page_url_);
}

int WebKitBridge::_on_decide_policy(WebKitWebView*, void* decision_ptr, int type, WebKitBridge* self) {
  auto* decision = static_cast<WebKitPolicyDecision*>(decision_ptr);
  switch (static_cast<WebKitPolicyDecisionType>(type)) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Every frame's navigation comes here, iframes included.
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (target && is_page_url(target, self->page_url_)) return FALSE;
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      break;
    default:
      return FALSE;
  }
  ++self->refused_;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebKitBridge::_on_script_message(void*, void* result_ptr, WebKitBridge* self) {
  // Bound functions stay callable after a navigation; only the page itself
  // may reach the bridge.
  if (!self->_shows_page()) return;
  JSCValue* value = webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result_ptr));
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string message(text ? text : "");
  g_free(text);
  // The operation may show a modal dialog: run it once the engine's signal
  // handler has returned.
  self->defer_([self, message = std::move(message)] { self->_serve(message); });
}

void WebKitBridge::_serve(const std::string& message) {
  // A reply may come from a worker, after the window is gone: it is handed
  // to the window's thread and dropped there if the bridge no longer lives.
  dispatch(message, ops_, [alive = std::weak_ptr<WebKitBridge*>(alive_)](std::string reply) {
    _on_main_thread([alive, reply = std::move(reply)] {
      if (const auto self = alive.lock()) (*self)->_evaluate("__kartavelSettle", reply);
    });
  });
}

void WebKitBridge::_evaluate(const char* function, const std::string& literal) {
  if (!_shows_page()) return;
  const std::string script = std::string(function) + "('" + token_ + "', " + literal + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace kartavel::shell
