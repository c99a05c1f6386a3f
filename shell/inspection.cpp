/*
 * Runs the page's layer inspection, template reading and layer checks, one job at a time on a
 * background thread. Each entry operation first claims running_; while a job runs, further calls
 * are refused with either an empty record list or an error text. A dialog may then be shown on the
 * calling thread. Chosen paths are recorded in picked_ so that later inspect_paths and
 * check_layers calls only read files the planner picked. _run_in_background joins the previous
 * thread, clears cancel_ and starts a thread that computes the answer, releases running_ and
 * settles. Progress goes out through notify_, and the destructor cancels and joins.
 */
#include "shell/inspection.h"

#include "check/check.h"
#include "common/json_error.h"
#include "check/report.h"
#include "inspect/batch.h"
#include "inspect/inspect.h"
#include "inspect/paths.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace kartavel::shell {
namespace {

const char* const REFUSAL = "Шари вже перевіряються. Дочекайтеся кінця або натисніть «Скасувати».";

// A failure of the operation itself (the dialog, no memory): one record
// that carries only the error.
std::string _failure_json(const std::string& message) {
  // A record holding only the error, so failures keep the same list shape as successful answers.
  inspect::LayerRecord record;
  record.error = message;
  return inspect::records_json({record});
}

// open_template's answer: the database's path and its layers' declarations,
// or the error when not one layer could be read.
std::string _template_json(const std::string& path, const std::vector<inspect::LayerRecord>& records) {
  // Succeeds if at least one record is readable. Otherwise the answer is the first record's error,
  // or a generic text when there are no records.
  const auto readable = std::find_if(records.begin(), records.end(), [](const auto& r) { return !r.error; });
  if (readable == records.end())
    return error_json(records.empty() || !records.front().error ? "Шаблон не прочитано." : *records.front().error);
  const std::string list = inspect::records_json(records);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("path");
  writer.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
  writer.Key("records");
  // RawValue splices the already serialized list in unchanged, so records_json must yield a JSON
  // array.
  writer.RawValue(list.data(), list.size(), rapidjson::kArrayType);
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

// The layers to check: [{"path", "layer"?, "type"?}], "type" linking the
// layer to a type's code by hand. A refusal text when it is not that.
std::string _layers(const std::string& layers_json, std::vector<std::string>& paths, std::vector<check::Link>& links) {
  const char* const BAD = "Список шарів для перевірки не прочитано.";
  rapidjson::Document list;
  list.Parse(layers_json.c_str(), layers_json.size());
  // Anything but a JSON array refuses the whole list.
  if (list.HasParseError() || !list.IsArray()) return BAD;
  for (const auto& entry : list.GetArray()) {
    // One entry without a string path refuses the whole list, even after earlier entries were
    // accepted.
    if (!entry.IsObject() || !entry.HasMember("path") || !entry["path"].IsString()) return BAD;
    const std::string path = entry["path"].GetString();
    // Each path is kept once, in first-seen order. Two entries for the same file with different
    // layers give one path but two links.
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    const auto type = entry.FindMember("type");
    // A link is made only when "type" is a string; a missing or non-string "layer" becomes "".
    if (type != entry.MemberEnd() && type->value.IsString()) {
      const auto layer = entry.FindMember("layer");
      links.push_back(check::Link{type->value.GetString(), path,
                                  layer != entry.MemberEnd() && layer->value.IsString() ? layer->value.GetString() : ""});
    }
  }
  // An empty text means the list was accepted.
  return {};
}

}  // namespace

Inspection::Inspection(std::filesystem::path base_dir, InspectionDialogs dialogs, Notify notify)
    : base_dir_(std::move(base_dir)), dialogs_(std::move(dialogs)), notify_(std::move(notify)) {}

// cancel_ is set first so a running worker can stop early. lock_ is the one _run_in_background
// holds while starting a thread, so no new job starts during the join.
Inspection::~Inspection() {
  cancel_ = true;
  const std::lock_guard guard(lock_);
  if (coordinator_.joinable()) coordinator_.join();
}

void Inspection::add_operations(OperationTable& table) {
  // Every operation captures this, so the Inspection must outlive the table's use.
  table.emplace("inspect_layers", Operation{0, [this](const Args&, Settle settle) { _start(settle); }});
  table.emplace("inspect_paths", Operation{1, [this](const Args& args, Settle settle) { _start_paths(args[0], settle); }});
  table.emplace("inspect_folder", Operation{0, [this](const Args&, Settle settle) { _start_folder(settle); }});
  table.emplace("open_template", Operation{0, [this](const Args&, Settle settle) { _open_template(settle); }});
  table.emplace("check_layers", Operation{2, [this](const Args& args, Settle settle) {
                                            _start_check(args[0], args[1], settle);
                                          }});
  table.emplace("save_check_report", Operation{2, [this](const Args& args, Settle settle) {
                                                 try {
                                                   // Runs on the calling thread without claiming
                                                   // running_. A failure becomes an "error:" answer
                                                   // instead of a throw.
                                                   settle("ok:" + check::save_report(args[0], args[1], base_dir_).string());
                                                 } catch (const std::exception& e) {
                                                   settle("error:" + std::string(e.what()));
                                                 }
                                               }});
  // Only raises cancel_ and settles at once; the running job still settles its own call.
  table.emplace("cancel_inspection", Operation{0, [this](const Args&, Settle settle) {
                                                 cancel();
                                                 settle(std::nullopt);
                                               }});
}

bool Inspection::_claim(const Settle& settle, bool as_records) {
  // exchange checks and sets in one step, so of two racing calls only one claims.
  if (!running_.exchange(true)) return true;
  // Record-list operations get "[]" plus an inspect-refused notice; the rest get error_json.
  if (as_records) {
    if (notify_) notify_("inspect-refused", text_json("message", REFUSAL));
    settle(std::string("[]"));
  } else {
    settle(error_json(REFUSAL));
  }
  return false;
}

void Inspection::allow(const std::vector<std::string>& paths) {
  const std::lock_guard guard(picked_lock_);
  picked_.insert(paths.begin(), paths.end());
}

void Inspection::_start(const Settle& settle) {
  // Claimed before the dialog opens, so a second call while the dialog is up is refused.
  if (!_claim(settle, true)) return;
  std::optional<std::vector<std::string>> chosen;
  try {
    if (!dialogs_.files) throw std::logic_error("діалог не підключено");
    chosen = dialogs_.files();
  } catch (const std::exception& e) {
    // Every exit before _run_in_background must release running_ itself, since no thread will.
    running_ = false;
    settle(_failure_json("Діалог вибору файлів не відкрився: " + std::string(e.what())));
    return;
  }
  // A cancelled or empty choice answers with an empty list.
  if (!chosen || chosen->empty()) {
    running_ = false;
    settle(std::string("[]"));
    return;
  }
  // A geodatabase is a folder the file dialog cannot pick: any file in it
  // stands for it.
  std::vector<std::string> paths = inspect::datasets_of(*chosen);
  // Allowed before the job starts, so later inspect_paths and check_layers calls accept these
  // datasets.
  allow(paths);
  _run_in_background(settle, [this, paths = std::move(paths)] {
    try {
      return inspect::inspect_files(paths, cancel_, [this](const std::string& progress) {
        if (notify_) notify_("inspect-progress", progress);
      });
    } catch (const std::exception& e) {
      return _failure_json("Шари не вдалося перевірити: " + std::string(e.what()));
    }
  });
}

void Inspection::_start_paths(const std::string& paths_json, const Settle& settle) {
  rapidjson::Document list;
  list.Parse(paths_json.c_str(), paths_json.size());
  // Parsed before claiming, so a malformed list is answered without touching running_.
  if (list.HasParseError() || !list.IsArray()) {
    settle(_failure_json("Список файлів для перевірки не прочитано."));
    return;
  }
  if (!_claim(settle, true)) return;
  // Paths not allowed stay in their places as "" (not read) and become
  // error records there.
  std::vector<std::string> given, allowed;
  {
    const std::lock_guard guard(picked_lock_);
    for (const auto& entry : list.GetArray()) {
      given.push_back(entry.IsString() ? std::string(entry.GetString(), entry.GetStringLength()) : std::string());
      // With ["a.geojson", "b.shp"] and only a.geojson picked, allowed becomes ["a.geojson", ""],
      // keeping positions aligned with given.
      allowed.push_back(picked_.contains(given.back()) ? given.back() : std::string());
    }
  }
  _run_in_background(settle, [this, given = std::move(given), allowed = std::move(allowed)] {
    try {
      // Results are indexed like allowed, which lets each slot be matched back to given.
      const auto each = inspect::inspect_each(
          allowed, cancel_, [this](const std::string& progress) { if (notify_) notify_("inspect-progress", progress); },
          std::chrono::milliseconds(100), {});
      std::vector<inspect::LayerRecord> records;
      for (std::size_t i = 0; i < given.size(); ++i) {
        if (allowed[i].empty()) {
          inspect::LayerRecord refused;
          refused.path = given[i];
          refused.filename = inspect::file_name(given[i]);
          refused.error = "Файл «" + refused.filename +
                          "» не вибрано в діалозі й не збережено у відкритому проєкті. Виберіть його в діалозі.";
          records.push_back(std::move(refused));
        } else if (each[i]) {
          records.insert(records.end(), each[i]->begin(), each[i]->end());
        }
      }
      return inspect::records_json(records);
    } catch (const std::exception& e) {
      return _failure_json("Шари не вдалося перевірити: " + std::string(e.what()));
    }
  });
}

void Inspection::_start_folder(const Settle& settle) {
  if (!_claim(settle, true)) return;
  std::optional<std::string> chosen;
  try {
    if (!dialogs_.folder) throw std::logic_error("діалог не підключено");
    chosen = dialogs_.folder();
  } catch (const std::exception& e) {
    running_ = false;
    settle(_failure_json("Діалог вибору теки не відкрився: " + std::string(e.what())));
    return;
  }
  if (!chosen || chosen->empty()) {
    running_ = false;
    settle(std::string("[]"));
    return;
  }
  // Listed on the job's thread: a folder on a slow disk keeps the window live.
  _run_in_background(settle, [this, folder = *chosen] {
    try {
      const std::vector<std::string> paths = inspect::layers_in_folder(folder);
      // An empty listing answers with one failure record and allows nothing.
      if (paths.empty())
        return _failure_json("У теці «" + inspect::file_name(folder) +
                             "» немає шарів GeoJSON (.geojson, .json), і вона не є базою геоданих (.gdb).");
      // Runs on the job thread; picked_lock_ inside allow orders it against the other callers.
      allow(paths);
      return inspect::inspect_files(paths, cancel_, [this](const std::string& progress) {
        if (notify_) notify_("inspect-progress", progress);
      });
    } catch (const std::exception& e) {
      return _failure_json("Шари теки не вдалося перевірити: " + std::string(e.what()));
    }
  });
}

void Inspection::_open_template(const Settle& settle) {
  // Claimed with as_records false, so a refusal comes back as error_json.
  if (!_claim(settle, false)) return;
  std::optional<std::string> chosen;
  try {
    if (!dialogs_.template_database) throw std::logic_error("діалог не підключено");
    chosen = dialogs_.template_database();
  } catch (const std::exception& e) {
    running_ = false;
    settle(error_json("Діалог вибору бази геоданих не відкрився: " + std::string(e.what())));
    return;
  }
  if (!chosen || chosen->empty()) {
    running_ = false;
    // A cancel is answered with a distinct object, not an error.
    settle(std::string(R"({"cancelled":true})"));
    return;
  }
  const std::string path = inspect::dataset_of(*chosen);
  // The dataset path, not the picked file, is allowed, since that is what a later check names.
  allow({path});
  // Captures only path, because the work touches no member.
  _run_in_background(settle, [path] {
    try {
      return _template_json(path, inspect::read_schema(path));
    } catch (const std::exception& e) {
      return error_json("Шаблон не вдалося прочитати: " + std::string(e.what()));
    }
  });
}

void Inspection::_start_check(const std::string& payload_json, const std::string& layers_json, const Settle& settle) {
  // Claimed before the list is checked, so each refusal below must release running_.
  if (!_claim(settle, false)) return;
  std::vector<std::string> paths;
  std::vector<check::Link> links;
  std::string refusal = _layers(layers_json, paths, links);
  // Every path must already be in picked_; the first missing one names the refusal, and no layer
  // is read.
  if (refusal.empty()) {
    const std::lock_guard guard(picked_lock_);
    for (const auto& path : paths)
      if (!picked_.contains(path)) {
        refusal = "Файл «" + inspect::file_name(path) +
                  "» не вибрано в діалозі в цьому сеансі. Перевірте шари ще раз кнопкою «Перевірити шари точно…».";
        break;
      }
  }
  if (!refusal.empty()) {
    running_ = false;
    settle(error_json(refusal));
    return;
  }
  // Everything is captured by value, because the referenced arguments may end before the thread
  // does.
  _run_in_background(settle, [this, payload_json, paths = std::move(paths), links = std::move(links)] {
    try {
      return check::check_layers(payload_json, paths, links, cancel_, [this](const std::string& progress) {
        if (notify_) notify_("check-progress", progress);
      });
    } catch (const std::exception& e) {
      return error_json(e.what());
    }
  });
}

void Inspection::_run_in_background(const Settle& settle, std::function<std::string()> work) {
  // lock_ serializes job starts with each other and with the destructor's join.
  const std::lock_guard guard(lock_);
  // The previous job has answered; its thread is done or about to be.
  if (coordinator_.joinable()) coordinator_.join();
  // Reset after the join, so a cancel aimed at the finished job does not stop the new one.
  cancel_ = false;
  try {
    coordinator_ = std::thread([this, settle, work = std::move(work)] {
      std::string answer = work();
      // Released before settling, so the page may start the next job as soon as it has the answer;
      // that start joins this thread.
      running_ = false;
      settle(std::move(answer));
    });
  } catch (...) {
    // If no thread could be made, the claim is released before rethrowing, or every later call
    // would be refused.
    running_ = false;
    throw;  // no thread: the bridge rejects the call
  }
}

}  // namespace kartavel::shell
