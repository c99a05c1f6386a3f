/*
 * Builds the page's two operations about the output folder, and the JSON notice sent when the
 * system cannot open something. output_folder settles at once with the planned folder as text.
 * show_in_folder turns the page's text into a native path and refuses it unless the file's folder
 * is one the app writes documents to. It then hands that folder to the opener and settles with no
 * value; a later failure reaches the page only through report, as open_failed_notice JSON.
 */
#include "shell/document_operations.h"

#include "common/native_path.h"
#include "common/path_text.h"
#include "spec/output_folder.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>
#include <utility>

namespace kartavel::shell {

namespace fs = std::filesystem;

namespace {

// Codes -1, 2 and 3 have their own endings; any other code gets the generic one.
std::string _failure_text(int code) {
  switch (code) {
    case -1: return "не вдалося запустити програму xdg-open, що відкриває файли.";
    case 2: return "його немає на місці: можливо, його перенесли або видалили.";
    case 3: return "у системі немає програми, яка відкриває такі файли. Установіть її або відкрийте файл вручну.";
    default: return "програма, що мала його відкрити, повідомила про помилку.";
  }
}

}  // namespace

bool is_output_folder(const fs::path& folder, const fs::path& base_dir) {
  if (folder == (base_dir / "output").lexically_normal()) return true;
  const fs::path documents = spec::user_documents_folder();
  // The documents folder counts only when it is absolute, so an empty or relative answer never
  // matches.
  return documents.is_absolute() && folder == (documents / spec::DOCUMENTS_SUBFOLDER).lexically_normal();
}

std::string open_failed_notice(const std::string& path, int code) {
  const std::string message = "Не вдалося відкрити «" + path + "»: " + _failure_text(code);
  // The writer escapes quotes and control characters in both texts, so any path yields valid JSON.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("path");
  writer.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
  writer.Key("message");
  writer.String(message.c_str(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndObject();
  return buffer.GetString();
}

void add_document_operations(OperationTable& table, const fs::path& base_dir, FileOpener open,
                             std::function<void(const std::string& json)> report) {
  table.emplace("output_folder", Operation{0, [base_dir](const Args&, Settle settle) {
                  settle(path_text(utf8_of(spec::planned_output_folder(base_dir))));
                }});
  table.emplace("show_in_folder", Operation{1, [base_dir, open, report](const Args& args, Settle settle) {
                  const fs::path file = path_from_utf8(path_from_text(args[0]));
                  // Normalized before taking the parent, because is_output_folder compares
                  // lexically normal paths only.
                  const fs::path folder = file.lexically_normal().parent_path();
                  // A path with an embedded NUL or a relative one is refused before the folder
                  // check. The throw refuses the call.
                  if (args[0].find('\0') != std::string::npos || !file.is_absolute() ||
                      !is_output_folder(folder, base_dir))
                    throw std::invalid_argument("Показати можна лише теку, куди програма записує документи.");
                  const std::string shown = utf8_of(folder);
                  // The failure callback holds its own copy of the folder text, so it stays usable
                  // whenever the opener calls it.
                  open(shown, [report, shown](int code) { report(open_failed_notice(path_text(shown), code)); });
                  settle(std::nullopt);
                }});
}

}  // namespace kartavel::shell
