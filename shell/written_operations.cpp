/*
 * Adds two page operations over the documents the app writes: document_state reports whether a
 * document exists and was edited, and keep_edited_copy saves a byte copy of it under a fresh name
 * beside it. Both turn the page's path text into a checked path through _document. Both answer
 * through _answer, so any exception, a Refusal included, reaches the page as an error JSON text
 * carrying its message.
 */
#include "shell/written_operations.h"

#include "common/json_error.h"
#include "common/local_time.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "common/read_only_file.h"
#include "docx/atomic_file.h"
#include "shell/document_operations.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace kartavel::shell {

namespace fs = std::filesystem;

namespace {

// Copies of one document in one minute; far more than anyone makes.
constexpr int MAX_COPIES_A_MINUTE = 999;

// Thrown for inputs the app declines; its message is written for the planner and becomes the error
// answer.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The page's path text as a document of ours, or a refusal.
fs::path _document(const std::string& text, const fs::path& base_dir) {
  // A text with a NUL, a relative path, or one with no file name is refused; the parent is
  // compared after lexical normalisation, so segments such as .. cannot step outside base_dir.
  const fs::path file = path_from_utf8(path_from_text(text));
  if (text.find('\0') != std::string::npos || !file.is_absolute() || !file.has_filename() ||
      !is_output_folder(file.lexically_normal().parent_path(), base_dir))
    throw Refusal("Програма працює лише з документами в теці, куди вона їх записує.");
  return file.lexically_normal();
}

// Number 1 adds no counter: with minute M, Plan.docx gives Plan (змінено M).docx, and number 2
// gives Plan (змінено M 2).docx.
std::string _copy_name(const fs::path& file, const std::string& minute, int number) {
  const std::string stem = utf8_of(file.stem());
  const std::string extension = utf8_of(file.extension());
  std::string name = stem + " (змінено " + minute;
  if (number > 1) name += ' ' + std::to_string(number);
  return name + ")" + extension;
}

// The copy goes through the documents' safe save, under a name no file has.
fs::path _keep_copy(const fs::path& file, const std::string& minute) {
  const ReadOnlyFile source(file);
  std::error_code error;
  // symlink_status looks at the path itself, so a link in the document's place is refused even
  // when it points to a regular file.
  if (!source.is_open() || !fs::is_regular_file(fs::symlink_status(file, error)))
    throw Refusal("Документа «" + utf8_of(file.filename()) + "» немає на місці, тож копію не збережено.");
  // Names are tried from 1 upwards; any existing entry, a dangling link included, makes a name
  // taken, and if all 999 are taken the call is refused.
  for (int number = 1; number <= MAX_COPIES_A_MINUTE; ++number) {
    const fs::path copy = file.parent_path() / path_from_utf8(_copy_name(file, minute, number));
    if (fs::exists(fs::symlink_status(copy, error))) continue;
    docx::write_file_atomically(copy, [&source](int fd) {
      std::vector<char> buffer(std::size_t{1} << 16);
      for (;;) {
        // Copies in 64 KiB chunks until read returns 0; a negative result throws with errno.
        const long got = source.read(buffer.data(), buffer.size());
        if (got < 0) throw std::system_error(errno, std::generic_category());
        if (got == 0) return;
        docx::write_all(fd, std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      }
    });
    return copy;
  }
  throw Refusal("Забагато копій документа за цю хвилину; спробуйте за хвилину.");
}

std::string _object(std::initializer_list<std::pair<const char*, bool>> flags) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  for (const auto& [key, value] : flags) {
    writer.Key(key);
    writer.Bool(value);
  }
  writer.EndObject();
  return buffer.GetString();
}

// Each operation's one boundary: failures become {"error"}.
template <class Work>
std::string _answer(Work work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return error_json(e.what());
  } catch (...) {
    return error_json("Невідома помилка.");
  }
}

}  // namespace

// Hyphens separate hour and minute because this text goes into copy file names.
std::string local_minute_text() { return local_time_text("%Y-%m-%d %H-%M"); }

void add_written_operations(OperationTable& table, const fs::path& base_dir,
                            std::shared_ptr<const written::WrittenDocuments> written, MinuteSource now) {
  table.emplace("document_state", Operation{1, [base_dir, written](const Args& args, Settle settle) {
                  settle(_answer([&] {
                    const auto state = written->state(_document(args[0], base_dir));
                    return _object({{"exists", state != written::State::missing},
                                    {"edited", state == written::State::edited}});
                  }));
                }});
  table.emplace("keep_edited_copy", Operation{1, [base_dir, now](const Args& args, Settle settle) {
                  settle(_answer([&] {
                    const fs::path copy = _keep_copy(_document(args[0], base_dir), now());
                    return text_json("path", path_text(utf8_of(copy)));
                  }));
                }});
}

}  // namespace kartavel::shell
