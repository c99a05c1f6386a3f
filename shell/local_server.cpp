#include "shell/local_server.h"

#include "common/native_path.h"
#include "shell/app_paths.h"
#include "shell/page_api_script.h"
#include "shell/window_operations.h"

#include <httplib.h>
#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace kartavel::shell {

namespace fs = std::filesystem;

namespace {

const char* const SCRIPT_PATH = "/api/page-api.js";
const char* const CALL_PATH = "/api/call";
const char* const EVENTS_PATH = "/api/events";
// An events request answers after this long even with nothing to tell: the
// server cannot see a closed connection while it waits, so a page that went
// away is noticed at most this much later.
constexpr std::chrono::seconds LONG_POLL{5};
// Notices kept for a page that is between two polls; older ones go first.
constexpr std::size_t MAX_WAITING_NOTICES = 1000;
// Connections wait in a thread each: a long call, the poll and the
// browser's kept-alive connections together stay far below this.
constexpr std::size_t SERVER_THREADS = 32;
// Once the page has asked to close its window (close_window), the program
// ends this soon after the page's last request, instead of PAGE_GONE_AFTER.
constexpr std::chrono::seconds CLOSED_PAGE_GONE_AFTER{2};
// Above the largest project text the page sends (64 MiB, JSON-escaped).
constexpr std::size_t MAX_BODY_BYTES = std::size_t{256} << 20;

// The HTTP transport of the page's PageAPI script. The token comes in the
// URL's fragment (never sent to a server, dropped from the address at once)
// and is kept in the tab's session storage so a reload still has it. One
// events request is always open: the next starts when the last ends, not
// from a timer, which the browser slows down in hidden tabs.
const char* const HTTP_TRANSPORT = R"JS((settle, notify) => {
  const KEY = 'kartavel-token';
  const TOKEN = location.hash.slice(1) || sessionStorage.getItem(KEY) || '';
  sessionStorage.setItem(KEY, TOKEN);
  if (location.hash) history.replaceState(history.state, '', location.pathname + location.search);
  const headers = { '@HEADER@': TOKEN };
  const lost = () => new Error("зв'язку з програмою немає; запустіть Kartavel Pro ще раз");
  const answer = (response) => (response.ok ? response.json() : Promise.reject(lost()));
  const poll = () => fetch('@EVENTS@', { headers, cache: 'no-store' }).then(answer).then((notices) => {
    for (const notice of notices) notify(notice);
    poll();
  }, () => setTimeout(poll, 2000));
  poll();
  return (message) => fetch('@CALL@', { method: 'POST', headers, body: message, cache: 'no-store' })
    .then(answer, () => Promise.reject(lost())).then(settle);
})JS";

const std::pair<const char*, const char*> PAGE_FILE_TYPES[] = {
    {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},   {".svg", "image/svg+xml"},
    {".png", "image/png"},
};

// What the page's policy gets on top, for the server: the page may call
// only its own origin, never be framed, and set no base or form target.
const char* const POLICY_ADDITIONS = "; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
const char* const POLICY_META = "<meta http-equiv=\"Content-Security-Policy\" content=\"";

struct PageFile {
  std::string bytes;
  const char* type;
};

std::string _replace(std::string text, std::string_view mark, std::string_view by) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
  return text;
}

std::string _read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read the page file " + utf8_of(file));
  return bytes.str();
}

std::string _random_token() {
  unsigned char bytes[16];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw std::runtime_error("the system gave no random bytes for the token");
  std::string token;
  for (unsigned char byte : bytes) {
    token += "0123456789abcdef"[byte >> 4];
    token += "0123456789abcdef"[byte & 15];
  }
  return token;
}

// Equal texts in a time that does not tell how much of a guess was right.
bool _same_secret(const std::string& given, const std::string& secret) {
  if (given.size() != secret.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < secret.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
  return difference == 0;
}

// The operations' one thread, a COM single-threaded apartment: calls run
// there one after another, as on the window's thread elsewhere.
class OperationsThread {
 public:
  OperationsThread() : thread_([this] { _run(); }) {}
  ~OperationsThread() {
    {
      const std::lock_guard guard(lock_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void post(std::function<void()> job) {
    {
      const std::lock_guard guard(lock_);
      if (done_) return;
      jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
  }

 private:
  void _run() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return done_ || !jobs_.empty(); });
        if (done_) break;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      try {
        job();
      } catch (...) {
        // dispatch() answers every failure itself; nothing gets here
      }
      job = nullptr;  // its reply channel closes now if nobody holds it
    }
    jobs_.clear();
    if (SUCCEEDED(com)) CoUninitialize();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool done_ = false;
  std::thread thread_;
};

// One call's reply on its way to the waiting request: the reply literal, or
// closed without one when the dispatcher dropped the message or an
// operation let go of its settle without calling it.
class ReplySlot {
 public:
  void put(std::optional<std::string> reply) {
    {
      const std::lock_guard guard(lock_);
      if (ready_) return;
      ready_ = true;
      reply_ = std::move(reply);
    }
    changed_.notify_all();
  }
  // The reply once there; nullopt for a closed slot or when stopping.
  std::optional<std::string> wait(const std::atomic<bool>& stopping) {
    std::unique_lock guard(lock_);
    while (!ready_ && !stopping) changed_.wait_for(guard, std::chrono::seconds(1));
    return ready_ ? reply_ : std::nullopt;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::optional<std::string> reply_;
};

// Held by every copy of a call's send function; the last copy going away
// closes the slot, so a request never waits for a reply that cannot come.
struct Responder {
  std::shared_ptr<ReplySlot> slot;
  ~Responder() { slot->put(std::nullopt); }
};

}  // namespace

struct LocalServer::State {
  // The browser's close button never reaches the program: the page asks
  // its own question (beforeunload) and calls close_window() only when it
  // closes itself, after which the program need not wait for a return.
  explicit State(Operations& app)
      : ops(app, WindowActions{[this] {
                                 {
                                   const std::lock_guard guard(lock);
                                   closing = true;
                                 }
                                 changed.notify_all();
                               },
                               {}}) {}

  WindowOperations ops;
  bool closing = false;  // guarded by lock
  httplib::Server server;
  int port = 0;
  std::string token;
  std::string host;
  std::string origin;
  std::string policy;
  std::string html_path;
  std::map<std::string, PageFile, std::less<>> files;  // by URL path
  std::string script;

  std::atomic<bool> stopping{false};
  std::mutex lock;  // guards the rest
  std::condition_variable changed;
  std::deque<std::string> notices;
  int open_requests = 0;
  std::chrono::steady_clock::time_point last_seen = std::chrono::steady_clock::now();

  std::thread listener;
  std::unique_ptr<OperationsThread> operations;

  // Counts an open request as the page being there, and its end as the
  // last moment it was.
  struct Presence {
    explicit Presence(State& state) : state(state) {
      const std::lock_guard guard(state.lock);
      ++state.open_requests;
    }
    ~Presence() {
      {
        const std::lock_guard guard(state.lock);
        --state.open_requests;
        state.last_seen = std::chrono::steady_clock::now();
      }
      state.changed.notify_all();
    }
    State& state;
  };

  bool admits(const httplib::Request& request) const;
  void read_page(const fs::path& folder);
  void route();
};

namespace {

void _refuse(httplib::Response& response) {
  response.status = 403;
  response.set_content("refused", "text/plain; charset=utf-8");
}

void _no_store(httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Content-Type-Options", "nosniff");
}

}  // namespace

bool LocalServer::State::admits(const httplib::Request& request) const {
  // Another name for this address (a rebinding attack) or a request made by
  // another site's page: refused before anything runs.
  if (request.get_header_value_count("Host") != 1 || request.get_header_value("Host") != host) return false;
  if (request.method == "OPTIONS") return false;  // no other origin is ever let in
  if (request.has_header("Origin") && request.get_header_value("Origin") != origin) return false;
  if (request.has_header("Sec-Fetch-Site")) {
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    if (site == "cross-site" || site == "same-site") return false;
  }
  if (request.path.starts_with("/api/") && request.path != SCRIPT_PATH)
    return request.get_header_value_count(TOKEN_HEADER) == 1 &&
           _same_secret(request.get_header_value(TOKEN_HEADER), token);
  return true;
}

void LocalServer::State::read_page(const fs::path& folder) {
  const fs::path html = html_file(folder);
  html_path = "/" + utf8_of(html.filename());
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::error_code unreadable;  // such an entry is not a page file
    if (!entry.is_regular_file(unreadable)) continue;
    const std::string extension = utf8_of(entry.path().extension());
    for (const auto& [known, type] : PAGE_FILE_TYPES)
      if (extension == known) files["/" + utf8_of(entry.path().filename())] = PageFile{_read(entry.path()), type};
  }
  if (error) throw std::runtime_error("cannot list the page's folder " + utf8_of(folder) + ": " + error.message());
  const auto page = files.find(html_path);
  if (page == files.end()) throw std::runtime_error("no page at " + utf8_of(html));
  // The page's own policy travels as the response's, with the server's
  // additions; its meta copy would forbid the calls, so it goes. The
  // transport script is the first script the page loads.
  std::string& text = page->second.bytes;
  const auto meta = text.find(POLICY_META);
  const auto head = text.find("<head>");
  if (meta == std::string::npos || head == std::string::npos || head > meta)
    throw std::runtime_error("the page has no head with a content security policy");
  const auto policy_start = meta + std::string_view(POLICY_META).size();
  const auto policy_end = text.find('"', policy_start);
  const auto meta_end = text.find('>', policy_end);
  if (policy_end == std::string::npos || meta_end == std::string::npos)
    throw std::runtime_error("the page's content security policy is cut short");
  policy = text.substr(policy_start, policy_end - policy_start) + POLICY_ADDITIONS;
  text.erase(meta, meta_end + 1 - meta);
  text.insert(head + 6, std::string("\n<script src=\"") + SCRIPT_PATH + "\"></script>");
}

void LocalServer::State::route() {
  server.new_task_queue = [] { return new httplib::ThreadPool(SERVER_THREADS); };
  server.set_payload_max_length(MAX_BODY_BYTES);
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (admits(request)) return httplib::Server::HandlerResponse::Unhandled;
    _refuse(response);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get(R"(/[^/]*)", [this](const httplib::Request& request, httplib::Response& response) {
    const auto file = files.find(request.path);
    if (file == files.end()) {
      response.status = 404;
      return;
    }
    _no_store(response);
    response.set_header("Content-Security-Policy", policy);
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_content(file->second.bytes, file->second.type);
  });
  server.Get(SCRIPT_PATH, [this](const httplib::Request&, httplib::Response& response) {
    _no_store(response);
    response.set_content(script, "text/javascript; charset=utf-8");
  });
  server.Post(CALL_PATH, [this](const httplib::Request& request, httplib::Response& response) {
    const Presence presence(*this);
    auto slot = std::make_shared<ReplySlot>();
    {
      auto responder = std::make_shared<Responder>(slot);
      operations->post([this, message = request.body, responder]() {
        dispatch(message, ops, [responder](std::string reply) { responder->slot->put(std::move(reply)); });
      });
    }
    _no_store(response);
    if (const auto reply = slot->wait(stopping)) {
      response.set_content(*reply, "application/json; charset=utf-8");
    } else {
      response.status = 400;
    }
  });
  server.Get(EVENTS_PATH, [this](const httplib::Request&, httplib::Response& response) {
    const Presence presence(*this);
    std::string body = "[";
    {
      std::unique_lock guard(lock);
      changed.wait_for(guard, LONG_POLL, [this] { return stopping || !notices.empty(); });
      for (const auto& notice : notices) body += (body.size() > 1 ? "," : "") + notice;
      notices.clear();
    }
    _no_store(response);
    response.set_content(body + "]", "application/json; charset=utf-8");
  });
}

LocalServer::LocalServer(const fs::path& page_folder, Operations& ops) : state_(std::make_unique<State>(ops)) {
  State& s = *state_;
  s.read_page(page_folder);
  s.token = _random_token();
  s.route();
  s.port = s.server.bind_to_any_port("127.0.0.1");
  if (s.port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  s.host = "127.0.0.1:" + std::to_string(s.port);
  s.origin = "http://" + s.host;
  s.script = page_api_script(
      s.ops.extra_operations(),
      _replace(_replace(_replace(HTTP_TRANSPORT, "@HEADER@", TOKEN_HEADER), "@EVENTS@", EVENTS_PATH), "@CALL@", CALL_PATH));
  s.operations = std::make_unique<OperationsThread>();
  s.listener = std::thread([&s] { s.server.listen_after_bind(); });
  // stop() ends only a server that runs.
  while (!s.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  s.ops.connect([&s](const std::string& name, const std::string& json) {
    auto literal = notice_literal(name, json);
    if (!literal) return;
    {
      const std::lock_guard guard(s.lock);
      if (s.notices.size() >= MAX_WAITING_NOTICES) s.notices.pop_front();
      s.notices.push_back(std::move(*literal));
    }
    s.changed.notify_all();
  });
}

LocalServer::~LocalServer() {
  stop();
  state_->ops.connect(nullptr);
  if (state_->listener.joinable()) state_->listener.join();
  state_->operations.reset();
}

std::string LocalServer::page_url() const { return state_->origin + state_->html_path + "#" + state_->token; }

void LocalServer::run() {
  State& s = *state_;
  std::unique_lock guard(s.lock);
  while (!s.stopping) {
    s.changed.wait_for(guard, std::chrono::seconds(1));
    const auto gone_after = s.closing ? std::chrono::seconds(CLOSED_PAGE_GONE_AFTER) : std::chrono::seconds(PAGE_GONE_AFTER);
    if (s.open_requests == 0 && std::chrono::steady_clock::now() - s.last_seen >= gone_after) break;
  }
  guard.unlock();
  stop();
}

void LocalServer::stop() {
  {
    const std::lock_guard guard(state_->lock);
    if (state_->stopping.exchange(true)) return;
  }
  state_->changed.notify_all();
  state_->server.stop();
}

}  // namespace kartavel::shell
