#include "shell/inspection.h"

#include "inspect/batch.h"
#include "inspect/inspect.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <exception>
#include <utility>

namespace kartavel::shell {
namespace {

const char* const REFUSAL = "Шари вже перевіряються. Дочекайтеся кінця або натисніть «Скасувати».";

std::string _message_json(const std::string& message) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("message");
  writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

// A failure of the operation itself (the dialog, no memory): one record
// that carries only the error.
std::string _failure_json(const std::string& message) {
  inspect::LayerRecord record;
  record.error = message;
  return inspect::records_json({record});
}

}  // namespace

Inspection::Inspection(layers::FileChooser choose, Notify notify)
    : choose_(std::move(choose)), notify_(std::move(notify)) {}

Inspection::~Inspection() {
  cancel_ = true;
  const std::lock_guard guard(lock_);
  if (coordinator_.joinable()) coordinator_.join();
}

void Inspection::add_operations(OperationTable& table) {
  table.emplace("inspect_layers", Operation{0, [this](const Args&, Settle settle) { _start(settle); }});
  table.emplace("cancel_inspection", Operation{0, [this](const Args&, Settle settle) {
                                                 cancel();
                                                 settle(std::nullopt);
                                               }});
}

void Inspection::_start(const Settle& settle) {
  if (running_.exchange(true)) {
    if (notify_) notify_("inspect-refused", _message_json(REFUSAL));
    settle(std::string("[]"));
    return;
  }
  std::optional<std::vector<std::string>> chosen;
  try {
    if (!choose_) throw std::logic_error("діалог не підключено");
    chosen = choose_();
  } catch (const std::exception& e) {
    running_ = false;
    settle(_failure_json("Діалог вибору файлів не відкрився: " + std::string(e.what())));
    return;
  }
  if (!chosen || chosen->empty()) {
    running_ = false;
    settle(std::string("[]"));
    return;
  }
  const std::lock_guard guard(lock_);
  // The previous inspection has answered; its thread is done or about to be.
  if (coordinator_.joinable()) coordinator_.join();
  cancel_ = false;
  try {
    coordinator_ = std::thread([this, paths = std::move(*chosen), settle] {
      std::string records;
      try {
        records = inspect::inspect_files(paths, cancel_, [this](const std::string& progress) {
          if (notify_) notify_("inspect-progress", progress);
        });
      } catch (const std::exception& e) {
        records = _failure_json("Шари не вдалося перевірити: " + std::string(e.what()));
      }
      running_ = false;
      settle(std::move(records));
    });
  } catch (...) {
    running_ = false;
    throw;  // no thread: the bridge rejects the call
  }
}

}  // namespace kartavel::shell
