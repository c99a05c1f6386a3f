/*
 * Turns picked paths into the datasets to inspect. A path inside a `.gdb` folder stands for that
 * folder, repeats are dropped in first-seen order, and a plain folder gives its regular `.geojson`
 * and `.json` files in a file manager's order. Suffixes are matched with ASCII case folded only.
 */
#include "inspect/paths.h"

#include "common/system_text.h"
#include "inspect/inspect.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace kartavel::inspect {
namespace {

namespace fs = std::filesystem;

std::string _lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool _ends_with_folded(const std::string& name, const std::string& suffix) {
  // The strict size test means a name that is just ".gdb" does not match, while "Roads.GDB" does.
  return name.size() > suffix.size() && _lower_ascii(name.substr(name.size() - suffix.size())) == suffix;
}

// A folder's layers in the order a file manager lists them: Ukrainian
// alphabetical order, "шар2" before "шар10"; bytes break ties.
void _sort_by_name(std::vector<fs::path>& files) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("uk"), status));
  if (U_SUCCESS(status) && collator) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  // If ICU cannot make the Ukrainian collator, plain path order is used instead.
  if (U_FAILURE(status) || !collator) {
    std::sort(files.begin(), files.end());
    return;
  }
  std::vector<std::pair<std::string, fs::path>> keyed;
  for (auto& file : files) {
    const std::string name = file.filename().string();
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    // The first call, with no buffer, only measures the key, so the second call can fill a string
    // of exactly that size.
    const int32_t size = collator->getSortKey(text, nullptr, 0);
    std::string key(static_cast<std::size_t>(size), '\0');
    collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), size);
    // The name after a zero byte breaks ties between names the collator ranks equal, by their
    // bytes.
    keyed.emplace_back(key + '\0' + name, std::move(file));
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  files.clear();
  for (auto& [key, file] : keyed) files.push_back(std::move(file));
}

}  // namespace

bool is_gdb_name(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return _ends_with_folded(fs::path(trimmed).filename().string(), ".gdb");
}

std::string dataset_of(const std::string& picked) {
  const fs::path path(picked);
  // The walk starts at the parent, so the nearest enclosing `.gdb` wins: "x.gdb/a1.gdbtable" gives
  // "x.gdb".
  for (fs::path folder = path.parent_path(); !folder.empty() && folder != folder.root_path();
       folder = folder.parent_path()) {
    if (is_gdb_name(folder.string())) return folder.string();
  }
  return picked;
}

std::vector<std::string> datasets_of(const std::vector<std::string>& picked) {
  std::vector<std::string> out;
  for (const auto& path : picked) {
    std::string dataset = dataset_of(path);
    if (std::find(out.begin(), out.end(), dataset) == out.end()) out.push_back(std::move(dataset));
  }
  return out;
}

std::vector<std::string> layers_in_folder(const std::string& folder) {
  // A geodatabase folder is one dataset, so its contents are not listed.
  if (is_gdb_name(folder)) return {folder};
  std::vector<fs::path> files;
  std::error_code error;
  // Listing stops at the first read error, which is thrown after the loop.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!_ends_with_folded(name, ".geojson") && !_ends_with_folded(name, ".json")) continue;
    std::error_code entry_error;
    // Symbolic links count by what they point at; a FIFO or a folder named
    // like a layer is no layer file.
    if (it->is_regular_file(entry_error) && !entry_error) files.push_back(it->path());
  }
  if (error)
    throw std::runtime_error("Теку «" + file_name(folder) + "» не вдалося прочитати: " + system_error_text(error.value()));
  _sort_by_name(files);
  std::vector<std::string> out;
  out.reserve(files.size());
  for (const auto& file : files) out.push_back(file.string());
  return out;
}

}  // namespace kartavel::inspect
