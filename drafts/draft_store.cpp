#include "drafts/draft_store.h"

#include "common/native_path.h"
#include "common/path_text.h"
#include "common/read_only_file.h"
#include "common/system_text.h"
#include "common/utf8.h"
#include "docx/atomic_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <utility>

namespace kartavel::drafts {

namespace fs = std::filesystem;

namespace {

const char* const EXTENSION = ".draft";

// The file starts with the key's length in decimal and a line feed, then
// the key, then the value: the key is checked before any value is given out.
constexpr std::size_t MAX_HEADER_BYTES = 8;

std::string shown(const fs::path& path) { return path_text(utf8_of(path)); }

std::string reason(const std::error_code& ec) {
#ifdef _WIN32
  if (ec.category() == std::system_category())
    return system_error_text(errno_from_win32(static_cast<unsigned long>(ec.value())));
#endif
  return system_error_text(ec.value());
}

void check_key(std::string_view key) {
  if (key.size() > MAX_KEY_BYTES)
    throw StoreError("ключ сховища чернеток довший за " + std::to_string(MAX_KEY_BYTES) + " байтів");
}

// FNV-1a, 64 bits: stable across builds and systems, unlike std::hash. Two
// keys meeting in one name are told apart by the key kept in the file.
std::uint64_t key_hash(std::string_view key) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// A file under a key's name that is no store file (a disk fault, an edit by
// hand): refused when read, set aside rather than lost when written over.
struct Damaged : StoreError {
  using StoreError::StoreError;
};

std::string header(std::string_view key) { return std::to_string(key.size()) + "\n"; }

// What a store file holds, read as far as asked.
struct Stored {
  std::string key;
  std::string value;
};

// nullopt when there is no file; the value is read only when with_value.
std::optional<Stored> read_stored(const fs::path& file, bool with_value) {
  const ReadOnlyFile fd(file);
  if (!fd.is_open() && errno == ENOENT) return std::nullopt;
  if (!fd.is_open()) throw StoreError("не вдалося відкрити файл " + shown(file) + ": " + system_error_text(errno));
  const auto size = fd.regular_size();
  if (!size) throw StoreError(shown(file) + " — не файл чернетки, а тека чи пристрій");
  const auto unreadable = [&] {
    throw StoreError("не вдалося прочитати файл " + shown(file) + ": " + system_error_text(errno));
  };
  const auto damaged = [&](const char* detail) {
    throw Damaged("файл чернетки " + shown(file) + " пошкоджено" + detail);
  };

  std::string bytes;
  if (!fd.read_until(bytes, MAX_HEADER_BYTES + 1 + MAX_KEY_BYTES)) unreadable();
  const std::size_t line_end = bytes.find('\n');
  if (line_end == 0 || line_end > MAX_HEADER_BYTES) damaged("");  // npos included
  std::size_t key_size = 0;
  const auto [end, err] = std::from_chars(bytes.data(), bytes.data() + line_end, key_size);
  if (err != std::errc() || end != bytes.data() + line_end || key_size > MAX_KEY_BYTES ||
      bytes.size() < line_end + 1 + key_size)
    damaged("");
  Stored stored;
  stored.key = bytes.substr(line_end + 1, key_size);
  if (!with_value) return stored;

  bytes.erase(0, line_end + 1 + key_size);
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*size, MAX_VALUE_BYTES + 1)));
  if (!fd.read_until(bytes, MAX_VALUE_BYTES + 1)) unreadable();
  if (bytes.size() > MAX_VALUE_BYTES) damaged(" (понад 64 МіБ)");
  // The bridge carries only well-formed text; a value that is not is no draft.
  if (!utf8::is_valid(bytes)) damaged("");
  stored.value = std::move(bytes);
  return stored;
}

// The key kept in the file, or nullopt when there is no file. A file whose
// key cannot be read is renamed to "<name>.damaged" (replacing an older
// one), so that a put or a drop goes on without destroying what might be
// another key's value and may still be recovered by hand.
std::optional<std::string> key_in(const fs::path& file) {
  try {
    auto stored = read_stored(file, false);
    return stored ? std::optional(std::move(stored->key)) : std::nullopt;
  } catch (const Damaged&) {
    fs::path aside = file;
    aside += ".damaged";
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) throw;
    return std::nullopt;
  }
}

// Makes the folder when missing, readable by the user alone.
void make_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  ec.clear();
  const auto refuse = [&](const std::error_code& why) {
    throw StoreError("не вдалося створити теку чернеток " + shown(folder) + ": " + reason(why));
  };
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (ec) refuse(ec);
#ifdef _WIN32
  // The user's application-data folder is private already; the folder inherits that.
  fs::create_directory(folder, ec);
  if (ec) refuse(ec);
#else
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) refuse(std::error_code(errno, std::generic_category()));
  if (!fs::is_directory(folder, ec)) refuse(ec ? ec : std::make_error_code(std::errc::not_a_directory));
#endif
}

}  // namespace

DraftStore::DraftStore(fs::path folder) : folder_(std::move(folder)) {}

std::string DraftStore::file_name(std::string_view key) {
  static const char* const DIGITS = "0123456789abcdef";
  std::uint64_t hash = key_hash(key);
  std::string name(16, '0');
  for (auto it = name.rbegin(); it != name.rend(); ++it, hash >>= 4) *it = DIGITS[hash & 0xF];
  return name + EXTENSION;
}

std::optional<std::string> DraftStore::get(std::string_view key) const {
  check_key(key);
  auto stored = read_stored(folder_ / file_name(key), true);
  if (!stored || stored->key != key) return std::nullopt;
  return std::move(stored->value);
}

void DraftStore::put(std::string_view key, std::string_view value) {
  check_key(key);
  if (value.size() > MAX_VALUE_BYTES) throw StoreError("чернетка завелика для сховища (понад 64 МіБ)");
  const fs::path file = folder_ / file_name(key);
  make_folder(folder_);
  // Another key's draft is never replaced, however unlikely the meeting.
  const auto held = key_in(file);
  if (held && *held != key) throw StoreError("файл " + shown(file) + " уже зберігає іншу чернетку");
  const std::string head = header(key);
  docx::write_file_atomically(file, [&](int fd) {
    docx::write_all(fd, head);
    docx::write_all(fd, key);
    docx::write_all(fd, value);
  });
}

void DraftStore::drop(std::string_view key) {
  check_key(key);
  const fs::path file = folder_ / file_name(key);
  const auto held = key_in(file);
  if (!held || *held != key) return;
  std::error_code ec;
  fs::remove(file, ec);
  if (ec) throw StoreError("не вдалося видалити файл " + shown(file) + ": " + reason(ec));
}

}  // namespace kartavel::drafts
