// How the shell shows the page: one call, one backend per system, the way
// the rest of the app sees it. On Linux the app's own window (WebKitGTK);
// on Windows a server on 127.0.0.1 that the browser shows. Both give the
// page the same PageAPI object made from ops.
// REQUIRES: ops and instance outlive the call; called once, on the main
// thread.
#pragma once

#include "shell/bridge.h"
#include "shell/single_instance.h"

#include <filesystem>

namespace kartavel::shell {

// Operations only this backend's page needs, for PageAPI: on Windows the
// drafts' store in user_data_dir, since the browser keeps the page's own
// storage per origin and the port, hence the origin, changes with every
// start; none on Linux, where the page's storage stays the window's.
OperationTable platform_operations(const std::filesystem::path& user_data_dir);

// Shows the page from base_dir and returns, with the process's exit code,
// when the planner is done with it. A later start (instance's knock) shows
// the page again. Start failures are told on stderr and give a non-zero code.
int run_page(const std::filesystem::path& base_dir, Operations& ops, SingleInstance& instance);

}  // namespace kartavel::shell
