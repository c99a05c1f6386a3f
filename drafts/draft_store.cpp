#include "drafts/draft_store.h"

#include "common/native_path.h"
#include "common/path_text.h"
#include "common/system_text.h"
#include "common/utf8.h"
#include "docx/atomic_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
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
  if (ec.category() == std::system_category()) return system_error_text(errno_from_win32(static_cast<unsigned long>(ec.value())));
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

std::string header(std::string_view key) { return std::to_string(key.size()) + "\n"; }

// What a store file holds, read as far as asked.
struct Stored {
  std::string key;
  std::string value;
};

// nullopt when there is no file; the value is read only when with_value.
std::optional<Stored> read_stored(const fs::path& file, bool with_value) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (ec) throw StoreError("не вдалося прочитати файл " + shown(file) + ": " + reason(ec));
  if (status.type() != fs::file_type::regular) throw StoreError(shown(file) + " — не файл чернетки, а тека чи пристрій");
  const std::string damaged = "файл чернетки " + shown(file) + " пошкоджено";

  std::ifstream in(file, std::ios::binary);
  if (!in) throw StoreError("не вдалося відкрити файл " + shown(file));
  std::string line;
  if (!std::getline(in, line) || line.empty() || line.size() > MAX_HEADER_BYTES) throw StoreError(damaged);
  std::size_t key_size = 0;
  const auto [end, err] = std::from_chars(line.data(), line.data() + line.size(), key_size);
  if (err != std::errc() || end != line.data() + line.size() || key_size > MAX_KEY_BYTES) throw StoreError(damaged);
  Stored stored;
  stored.key.resize(key_size);
  if (!in.read(stored.key.data(), static_cast<std::streamsize>(key_size))) throw StoreError(damaged);
  if (!with_value) return stored;

  std::array<char, 1 << 16> chunk;
  while (in) {
    in.read(chunk.data(), chunk.size());
    stored.value.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (stored.value.size() > MAX_VALUE_BYTES) throw StoreError(damaged + " (понад 64 МіБ)");
  }
  if (in.bad()) throw StoreError("не вдалося прочитати файл " + shown(file));
  // The bridge carries only well-formed text; a value that is not is no draft.
  if (!utf8::is_valid(stored.value)) throw StoreError(damaged);
  return stored;
}

// Makes the folder when missing, readable by the user alone.
void make_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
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
  const auto stored = read_stored(file, false);
  if (stored && stored->key != key) throw StoreError("файл " + shown(file) + " уже зберігає іншу чернетку");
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
  const auto stored = read_stored(file, false);
  if (!stored || stored->key != key) return;
  std::error_code ec;
  fs::remove(file, ec);
  if (ec) throw StoreError("не вдалося видалити файл " + shown(file) + ": " + reason(ec));
}

}  // namespace kartavel::drafts
