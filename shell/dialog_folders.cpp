/*
 * Remembers, for each kind of file dialog, the folder last used, so the next dialog of that kind
 * can start there. Each remembered folder carries an order number from a counter that only grows.
 * start() uses that number to choose between the kind's own folder and the folder of the project
 * last opened. Every change rewrites the whole memory file, which the constructor reads back on
 * the next run. dialog_folders() lazily makes one process-wide instance with no memory file, which
 * reads and saves nothing; set_dialog_folders() replaces it with one backed by a file.
 */
#include "shell/dialog_folders.h"

#include "common/native_path.h"
#include "common/read_only_file.h"
#include "docx/atomic_file.h"
#include "spec/output_folder.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

namespace kartavel::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_MEMORY_BYTES = 1 << 20;
const char* const PROJECT_KEY = "project";

const char* _name(DialogKind kind) {
  switch (kind) {
    case DialogKind::projects: return "projects";
    case DialogKind::import_layers: return "import_layers";
    case DialogKind::inspect_layers: return "inspect_layers";
    case DialogKind::tables: return "tables";
    case DialogKind::templates: return "templates";
  }
  return "other";
}

bool _is_folder(const std::string& folder) {
  std::error_code error;
  return !folder.empty() && fs::is_directory(path_from_utf8(folder), error);
}

}  // namespace

DialogFolders::DialogFolders(fs::path memory_file, fs::path fallback)
    : memory_file_(std::move(memory_file)), fallback_(std::move(fallback)) {
  if (memory_file_.empty()) return;
  std::string text;
  const ReadOnlyFile in(memory_file_);
  const auto size = in.is_open() ? in.regular_size() : std::nullopt;
  // A file that is not a regular file, is larger than 1 MiB or cannot be read leaves the memory
  // empty, as does text that is not a JSON object.
  if (!size || *size > MAX_MEMORY_BYTES || !in.read_until(text, MAX_MEMORY_BYTES)) return;
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return;
  for (const auto& [key, value] : doc.GetObject()) {
    // Entries without a string folder and an unsigned order are skipped. last_order_ ends as the
    // highest order read, so the next note gets a higher one.
    if (!value.IsObject() || !value.HasMember("folder") || !value["folder"].IsString() || !value.HasMember("order") ||
        !value["order"].IsUint64())
      continue;
    const std::uint64_t order = value["order"].GetUint64();
    memory_[key.GetString()] = {value["folder"].GetString(), order};
    last_order_ = std::max(last_order_, order);
  }
}

fs::path DialogFolders::start(DialogKind kind) const {
  const Memory* best = nullptr;
  // The newer of the kind's own folder and the last project's folder wins, as long as it is still
  // a folder. With projects at order 5 in A and project at order 7 in B, the start is B; if B is
  // gone, it is A; if neither exists, it is the fallback.
  for (const char* key : {_name(kind), PROJECT_KEY}) {
    const auto found = memory_.find(key);
    if (found != memory_.end() && _is_folder(found->second.folder) && (!best || found->second.order > best->order))
      best = &found->second;
  }
  return best ? path_from_utf8(best->folder) : fallback_;
}

void DialogFolders::used(DialogKind kind, const fs::path& chosen, bool is_folder) {
  // A chosen file stands for its parent folder.
  _note(_name(kind), is_folder ? chosen : chosen.parent_path());
}

void DialogFolders::project_opened(const fs::path& project_file) { _note(PROJECT_KEY, project_file.parent_path()); }

void DialogFolders::_note(const std::string& key, const fs::path& folder) {
  // Relative folders are not remembered.
  if (!folder.is_absolute()) return;
  memory_[key] = {utf8_of(folder.lexically_normal()), ++last_order_};
  _save();
}

// Best effort: a memory that cannot be written costs only the start folder.
void DialogFolders::_save() const {
  if (memory_file_.empty()) return;
  try {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, memory] : memory_) {
      writer.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
      writer.StartObject();
      writer.Key("folder");
      writer.String(memory.folder.c_str(), static_cast<rapidjson::SizeType>(memory.folder.size()));
      writer.Key("order");
      writer.Uint64(memory.order);
      writer.EndObject();
    }
    writer.EndObject();
    // The memory file's folder is made when first needed, and any failure while writing is
    // dropped.
    fs::create_directories(memory_file_.parent_path());
    docx::write_file_atomically(memory_file_, std::string_view(buffer.GetString(), buffer.GetSize()));
  } catch (...) {
  }
}

namespace {
std::unique_ptr<DialogFolders>& _the_memory() {
  static std::unique_ptr<DialogFolders> memory;
  return memory;
}
}  // namespace

DialogFolders& dialog_folders() {
  auto& memory = _the_memory();
  if (!memory) memory = std::make_unique<DialogFolders>(fs::path(), spec::user_documents_folder());
  return *memory;
}

void set_dialog_folders(fs::path memory_file) {
  _the_memory() = std::make_unique<DialogFolders>(std::move(memory_file), spec::user_documents_folder());
}

}  // namespace kartavel::shell
