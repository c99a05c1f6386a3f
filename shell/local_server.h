// The Windows shell's server: shows the page to the browser from 127.0.0.1
// on a port the system picks, and carries the page's PageAPI calls over
// HTTP to the bridge dispatcher. It serves the page folder's own files
// (read once at start) and, under /api/, the transport:
//   GET  /api/page-api.js  the PageAPI script (loaded first by the page)
//   POST /api/call         one bridge message; the reply literal comes back
//                          when the operation settles
//   GET  /api/events       waits for notices; their literals as an array
// Every request must name Host 127.0.0.1:<port>, come from no other origin
// and, for calls and events, carry the session's token in a header; the
// page learns the token from its URL's fragment. Operations run one at a
// time on one thread of their own (a COM single-threaded apartment, so the
// system's file dialogs work there).
// The server ends once no events request has been open for PAGE_GONE_AFTER:
// the page polls again as soon as a poll ends, so an open one means the page
// is there, hidden tab or not. Once the page has called close_window() (it
// closes its own window after asking about unsaved changes), a couple of
// seconds without a request are enough. The page also gets cancel_close(),
// which has nothing to undo here (shell/window_operations.h).
#pragma once

#include "shell/bridge.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace kartavel::shell {

inline constexpr std::chrono::seconds PAGE_GONE_AFTER{30};

// The name of the header that carries the token with every call.
inline constexpr const char* TOKEN_HEADER = "X-Kartavel-Token";

class LocalServer {
 public:
  // Reads page_folder's page files and listens on 127.0.0.1. Throws
  // std::runtime_error when the page cannot be read or no port bound.
  // REQUIRES: ops outlives the server.
  LocalServer(const std::filesystem::path& page_folder, Operations& ops);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // http://127.0.0.1:<port>/Kartavel.html#<token>
  std::string page_url() const;

  // Serves until the page is gone (see above) or stop(); then returns.
  void run();
  // Ends run(); any thread.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kartavel::shell
