/*
 * Runs inspect_file over many paths on up to one thread per core; each worker takes the next slot
 * from a shared atomic counter. The calling thread waits on a condition variable and builds
 * progress JSON from the slots. features and running are atomics read without the lock, while
 * records and done are written under it. Results go back to each path's own index, so empty paths
 * and cancelled files stay nullopt.
 */
#include "inspect/batch.h"

#include "inspect/inspect.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kartavel::inspect {
namespace {

struct Slot {
  std::size_t index = 0;  // among the caller's paths
  std::string path;
  std::string filename;
  std::atomic<std::int64_t> features{0};
  std::atomic<bool> running{false};
  std::optional<std::vector<LayerRecord>> records;  // set once, under the batch's lock
  // Written under the batch's lock and read by _progress_json, which the waiting thread calls
  // while holding that lock.
  bool done = false;
};

// Example: three slots, one done with 500 features and one running at 200, give files_done 1,
// files_total 3, features 700 and one entry in current.
std::string _progress_json(const std::vector<std::unique_ptr<Slot>>& slots) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  std::size_t done = 0;
  std::int64_t features = 0;
  for (const auto& slot : slots) {
    done += slot->done ? 1 : 0;
    features += slot->features.load();
  }
  writer.StartObject();
  writer.Key("files_done");
  writer.Uint64(done);
  writer.Key("files_total");
  writer.Uint64(slots.size());
  writer.Key("features");
  writer.Int64(features);
  writer.Key("current");
  writer.StartArray();
  for (const auto& slot : slots) {
    if (slot->done || !slot->running.load()) continue;
    writer.StartObject();
    writer.Key("filename");
    writer.String(slot->filename.data(), static_cast<rapidjson::SizeType>(slot->filename.size()));
    writer.Key("features");
    writer.Int64(slot->features.load());
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace

std::vector<std::optional<std::vector<LayerRecord>>> inspect_each(
    const std::vector<std::string>& paths, const std::atomic<bool>& cancel, const ProgressSink& progress,
    std::chrono::milliseconds interval, const std::function<void(std::size_t file, Watch& watch)>& extend) {
  std::vector<std::unique_ptr<Slot>> slots;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    // An empty path gets no slot, so its entry in the result stays nullopt.
    if (path.empty()) continue;
    auto slot = std::make_unique<Slot>();
    slot->index = i;
    slot->path = path;
    slot->filename = file_name(path);
    slots.push_back(std::move(slot));
  }

  std::mutex lock;
  std::condition_variable changed;
  std::atomic<std::size_t> next{0};
  std::size_t working = 0;
  // hardware_concurrency may return 0, hence at least 1; count is capped at the number of slots
  // and is 0 when there are none.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t count = std::min(cores, slots.size());
  std::vector<std::thread> workers;
  workers.reserve(count);

  auto work = [&] {
    // Each next++ hands a slot to exactly one worker; cancel is checked only before a new file is
    // taken, and a file already being read stops through watch.cancel.
    for (std::size_t i = next++; i < slots.size() && !cancel.load(); i = next++) {
      Slot& slot = *slots[i];
      slot.running = true;
      Watch watch;
      watch.cancel = &cancel;
      watch.features_read = [&slot](std::int64_t read) { slot.features = read; };
      if (extend) extend(slot.index, watch);
      auto records = inspect_file(slot.path, watch);
      const std::lock_guard guard(lock);
      slot.records = std::move(records);
      slot.done = true;
      changed.notify_all();
    }
    const std::lock_guard guard(lock);
    --working;
    changed.notify_all();
  };

  {
    const std::lock_guard guard(lock);
    // Set before any thread starts, so each worker's final decrement is already counted.
    working = count;
  }
  try {
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back(work);
  } catch (...) {
    // Threads that could not be started: those that did carry the work, or
    // this one when none did.
    const std::lock_guard guard(lock);
    // Only threads that actually started will decrement working.
    working -= count - workers.size();
  }
  // With no thread started, the caller does the work itself; working is 1, so work's own decrement
  // brings it to 0.
  if (workers.empty() && !slots.empty()) {
    {
      const std::lock_guard guard(lock);
      working = 1;
    }
    work();
  }

  {
    std::unique_lock guard(lock);
    // Wakes when a file finishes or after interval; the lock is released around progress so a slow
    // sink does not hold up workers storing results.
    while (working > 0) {
      changed.wait_for(guard, interval);
      if (progress) {
        const std::string report = _progress_json(slots);
        guard.unlock();
        progress(report);
        guard.lock();
      }
    }
  }
  for (auto& worker : workers) worker.join();

  // The final report, with every file that finished counted.
  if (progress) progress(_progress_json(slots));
  std::vector<std::optional<std::vector<LayerRecord>>> out(paths.size());
  for (auto& slot : slots) out[slot->index] = std::move(slot->records);
  return out;
}

std::string inspect_files(const std::vector<std::string>& paths, const std::atomic<bool>& cancel,
                          const ProgressSink& progress, std::chrono::milliseconds interval) {
  std::vector<LayerRecord> records;
  // Files unfinished at cancel are nullopt and add no records.
  for (auto& file : inspect_each(paths, cancel, progress, interval, {})) {
    if (!file) continue;
    for (auto& record : *file) records.push_back(std::move(record));
  }
  return records_json(records);
}

}  // namespace kartavel::inspect
