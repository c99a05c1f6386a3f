// Inspecting the files a planner picked: several files at once on worker
// threads, records still in the files' order, progress while it runs and a
// cancel that keeps what is finished. The calling thread waits and reports.
#pragma once

#include "inspect/inspect.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kartavel::inspect {

// Progress as a JSON text: {"files_done", "files_total", "features" (read so
// far in every file), "current": [{"filename", "features"}] for the files
// being read}.
using ProgressSink = std::function<void(const std::string& progress_json)>;

// Every layer of every non-empty path, as the JSON array of records_json(),
// in the paths' order. At most one worker per core reads files; `progress`
// is called on this thread at least every `interval` and when a file is
// finished. Once `cancel` is set the workers stop within a few thousand
// features and the array holds the files finished by then.
std::string inspect_files(const std::vector<std::string>& paths, const std::atomic<bool>& cancel,
                          const ProgressSink& progress = {},
                          std::chrono::milliseconds interval = std::chrono::milliseconds(100));

// The same work for a caller that follows the features too: `extend` may add
// a file's feature hooks to its watch (called on the worker that reads the
// file, with the file's index among `paths`). The records per path, in order;
// nullopt for an empty path or a file not finished when cancelled.
std::vector<std::optional<std::vector<LayerRecord>>> inspect_each(
    const std::vector<std::string>& paths, const std::atomic<bool>& cancel, const ProgressSink& progress,
    std::chrono::milliseconds interval, const std::function<void(std::size_t file, Watch& watch)>& extend);

}  // namespace kartavel::inspect
