/*
 * Serves the page's requests to open and save projects and to save tables. Each answers a JSON
 * text: a result, {"cancelled":true} when a dialog is dismissed, or error_json with a Ukrainian
 * message, since every public method catches all exceptions. Two memories decide which paths may
 * be used without a dialog: chosen_this_run_, the paths picked in a dialog since start, and the
 * known file, a {"paths": [...]} list kept across runs. Opening from the list needs a path in
 * either one; saving without a dialog needs a path chosen this run.
 */
#include "project/project_files.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include "common/json_error.h"
#include "common/native_path.h"
#include "common/read_only_file.h"
#include "common/system_text.h"
#include "docx/atomic_file.h"
#include "project/project_paths.h"

namespace kartavel::project {

namespace fs = std::filesystem;

namespace {

const char* const PROJECT_FORMAT = "kartavel-project";
// Enough for any recent list; the oldest are forgotten first.
constexpr std::size_t KNOWN_PATHS_KEPT = 200;

// A failure the planner reads, already in Ukrainian.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Texts whose bytes are not UTF-8 make the writer fail rather than write
// JSON that the bridge would refuse.
using CheckedWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                        rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

// If a value's bytes are not valid UTF-8, the writer fails and the whole answer becomes a Refusal.
std::string answer(std::initializer_list<std::pair<const char*, const std::string*>> fields) {
  rapidjson::StringBuffer buffer;
  CheckedWriter writer(buffer);
  writer.StartObject();
  for (const auto& [key, value] : fields) {
    writer.Key(key);
    if (!writer.String(value->data(), static_cast<rapidjson::SizeType>(value->size())))
      throw Refusal("файл не є текстом у кодуванні UTF-8, тож це не проєкт Kartavel");
  }
  writer.EndObject();
  return buffer.GetString();
}

const std::string CANCELLED = R"({"cancelled":true})";

[[noreturn]] void refuse_system(const std::string& what, const std::string& path, int err) {
  throw Refusal(what + " " + path + ": " + system_error_text(err));
}

// The whole file, refused when it is not a regular file or exceeds the
// limit (checked while reading too, for a file that grows meanwhile).
std::string read_limited(const std::string& path) {
  // Non-blocking, so a named pipe put where a project was cannot hang the window.
  const ReadOnlyFile file(path_from_utf8(path));
  if (!file.is_open()) refuse_system("не вдалося відкрити файл", path, errno);
  const auto size = file.regular_size();
  // An empty size means either a failed query, with errno set, or a file that is not regular, with
  // errno 0.
  if (!size && errno != 0) refuse_system("не вдалося прочитати файл", path, errno);
  if (!size) throw Refusal(path + " — не файл, а тека чи пристрій");
  const std::string too_big = "файл " + path + " завеликий для проєкту (понад 64 МіБ)";
  if (*size > MAX_PROJECT_BYTES) throw Refusal(too_big);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(*size));
  // One byte past the limit tells a file that grew meanwhile.
  if (!file.read_until(bytes, MAX_PROJECT_BYTES + 1)) refuse_system("не вдалося прочитати файл", path, errno);
  if (bytes.size() > MAX_PROJECT_BYTES) throw Refusal(too_big);
  return bytes;
}

bool is_project_text(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return false;
  const auto format = doc.FindMember("format");
  // Accepted only as valid UTF-8 JSON whose top-level object has "format": "kartavel-project";
  // other members are not checked here.
  return format != doc.MemberEnd() && format->value.IsString() && format->value.GetString() == std::string(PROJECT_FORMAT);
}

// The page's suggestion as a bare file name: no folders, no hidden file.
std::string file_name_from(const std::string& suggested) {
  std::string name;
  // Slashes, NUL and control bytes become '_', and leading dots and spaces are dropped. "../a"
  // gives "_a" plus the extension, and an empty result becomes "Проєкт".
  for (const char c : suggested) name += (c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
  if (name.empty()) name = "Проєкт";
  return name + FILE_EXTENSION;
}

// The remembered paths, oldest first; a missing or damaged file is an empty memory.
std::vector<std::string> read_known(const fs::path& file) {
  std::vector<std::string> paths;
  std::string text;
  try {
    text = read_limited(utf8_of(file));
  } catch (const std::exception&) {
    return paths;
  }
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("paths") || !doc["paths"].IsArray()) return paths;
  // Entries that are not strings are skipped; they do not fail the whole list.
  for (const auto& entry : doc["paths"].GetArray())
    if (entry.IsString()) paths.emplace_back(entry.GetString(), entry.GetStringLength());
  return paths;
}

}  // namespace

ProjectFiles::ProjectFiles(Dialogs dialogs, fs::path known_file, AllowPaths allow, ProjectNoted noted)
    : dialogs_(std::move(dialogs)), known_file_(std::move(known_file)), allow_(std::move(allow)), noted_(std::move(noted)) {}

std::string ProjectFiles::_read_answer(const std::string& path) {
  const OpenedPaths opened = absolute_paths(read_limited(path), path_from_utf8(path).parent_path());
  rapidjson::StringBuffer buffer;
  CheckedWriter writer(buffer);
  const auto text = [&writer](const std::string& value) {
    if (!writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size())))
      throw Refusal("файл не є текстом у кодуванні UTF-8, тож це не проєкт Kartavel");
  };
  writer.StartObject();
  writer.Key("path");
  text(path);
  writer.Key("text");
  text(opened.text);
  writer.Key("files");
  writer.StartArray();
  for (const auto& file : opened.files) {
    writer.StartObject();
    writer.Key("path");
    text(file.path);
    writer.Key("state");
    text(file.state);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  // allow_ and noted_ run only after the whole reply has been written, so a file the writer
  // refuses reaches neither one. allow_ is also skipped when the project names no paths.
  if (allow_ && !opened.paths.empty()) allow_(opened.paths);
  if (noted_) noted_(path);
  return buffer.GetString();
}

std::string ProjectFiles::open_project() {
  try {
    const auto chosen = dialogs_.open();
    if (!chosen) return CANCELLED;
    // The path counts as chosen before it is read, so it stays usable this run even when reading
    // fails. It is remembered only after a successful read.
    chosen_this_run_.insert(*chosen);
    std::string reply = _read_answer(*chosen);
    _remember(*chosen);
    return reply;
  } catch (const std::exception& e) {
    return error_json(std::string("Проєкт не відкрито: ") + e.what());
  } catch (...) {
    return error_json("Проєкт не відкрито: невідома помилка");
  }
}

std::string ProjectFiles::open_project_at(const std::string& path) {
  try {
    // _known reads the file from disk afresh on each call; the in-memory set covers only this
    // run's dialogs.
    if (!chosen_this_run_.contains(path) && !_known().contains(path))
      throw Refusal("програма відкриває зі списку лише файли, вибрані раніше у вікні «Відкрити…» чи «Зберегти як…»."
                    " Виберіть файл через «Відкрити…»");
    return _read_answer(path);
  } catch (const std::exception& e) {
    return error_json(std::string("Проєкт не відкрито: ") + e.what());
  } catch (...) {
    return error_json("Проєкт не відкрито: невідома помилка");
  }
}

std::string ProjectFiles::save_project(const std::string& text, const std::string& path,
                                       const std::string& suggested_name) {
  try {
    if (!is_project_text(text)) throw Refusal("сторінка передала не проєкт Kartavel");
    std::string target = path;
    // A path that was not picked in a dialog this run is never written until the user confirms a
    // target in the save dialog.
    if (path.empty() || !chosen_this_run_.contains(path)) {
      // A path from an earlier run or from the page is only where the dialog starts.
      const fs::path known = path_from_utf8(path);
      // The dialog starts at that path only when the path is absolute and names a file. Otherwise
      // it starts with a bare name built from suggested_name.
      const bool start_there = !path.empty() && known.is_absolute() && known.has_filename();
      const auto chosen = start_there ? dialogs_.save(utf8_of(known.parent_path()), utf8_of(known.filename()))
                                      : dialogs_.save(std::string(), file_name_from(suggested_name));
      if (!chosen) return CANCELLED;
      target = *chosen;
      chosen_this_run_.insert(target);
    }
    const fs::path file = path_from_utf8(target);
    // The text goes through relative_paths against the target's folder and is then written with
    // write_file_atomically.
    docx::write_file_atomically(file, relative_paths(text, file.parent_path()));
    _remember(target);
    if (noted_) noted_(target);
    return answer({{"path", &target}});
  } catch (const std::exception& e) {
    return error_json(std::string("Проєкт не збережено: ") + e.what());
  } catch (...) {
    return error_json("Проєкт не збережено: невідома помилка");
  }
}

std::string ProjectFiles::save_table(const std::string& text, const std::string& suggested_name) {
  try {
    // The table text is written as given, with no project check and no entry in the known list.
    if (!dialogs_.save_table) throw Refusal("немає діалогу збереження");
    const auto chosen = dialogs_.save_table(suggested_name);
    if (!chosen) return CANCELLED;
    docx::write_file_atomically(path_from_utf8(*chosen), text);
    return answer({{"path", &*chosen}});
  } catch (const std::exception& e) {
    return error_json(std::string("Таблицю не збережено: ") + e.what());
  } catch (...) {
    return error_json("Таблицю не збережено: невідома помилка");
  }
}

std::set<std::string> ProjectFiles::_known() const {
  const auto paths = read_known(known_file_);
  return {paths.begin(), paths.end()};
}

// Best effort: a memory that cannot be written costs only the recent list.
void ProjectFiles::_remember(const std::string& path) {
  try {
    std::vector<std::string> paths = read_known(known_file_);
    // An existing entry is removed before appending, so the list holds each path once, with the
    // newest last.
    std::erase(paths, path);
    paths.push_back(path);
    // Only the newest 200 are kept: with 201 entries, the first and oldest one is erased.
    if (paths.size() > KNOWN_PATHS_KEPT) paths.erase(paths.begin(), paths.end() - KNOWN_PATHS_KEPT);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("paths");
    writer.StartArray();
    for (const auto& p : paths) writer.String(p.c_str(), static_cast<rapidjson::SizeType>(p.size()));
    writer.EndArray();
    writer.EndObject();
    // The folder may not exist yet. Any error here, as anywhere in this method, is swallowed
    // below.
    fs::create_directories(known_file_.parent_path());
    docx::write_file_atomically(known_file_, buffer.GetString());
  } catch (...) {
  }
}

}  // namespace kartavel::project
