// The page's layer inspection: inspect_layers() lets the planner pick layer
// files, inspects them on worker threads while the window stays live, and
// answers the records' JSON array ("[]" when the dialog is cancelled);
// cancel_inspection() stops a running one, which then answers the records
// finished so far. Progress goes to the page as "inspect-progress" notices.
// One inspection at a time: a second inspect_layers() meanwhile answers "[]"
// at once and sends an "inspect-refused" notice {"message"} in Ukrainian.
// The destructor stops the workers and waits for them.
#pragma once

#include "layers/import.h"
#include "shell/bridge.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kartavel::shell {

class Inspection {
 public:
  // `choose` runs on the window's thread; `notify` from the workers' side.
  Inspection(layers::FileChooser choose, Notify notify);
  ~Inspection();
  Inspection(const Inspection&) = delete;
  Inspection& operator=(const Inspection&) = delete;

  // Adds inspect_layers and cancel_inspection to the page's operations.
  void add_operations(OperationTable& table);

  // Stops a running inspection, if any; it answers what it finished.
  void cancel() { cancel_ = true; }

 private:
  void _start(const Settle& settle);

  const layers::FileChooser choose_;
  const Notify notify_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  std::mutex lock_;  // guards coordinator_
  std::thread coordinator_;
};

}  // namespace kartavel::shell
