/*
 * Keeps the record of written documents as JSON text, in a file or in memory_ when the path is
 * empty, and tells whether a file still matches its entry. record() and state() both parse the
 * whole record through _entries, and record() rewrites it whole through _text. Entries are keyed
 * by _key's absolute, normalised path texts, so two spellings of one path share an entry. Digests
 * come from digest_of, which hashes the file in CHUNK-sized reads with the platform's Sha256.
 */
#include "written/written.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <glib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/native_path.h"
#include "common/path_text.h"
#include "common/read_only_file.h"
#include "docx/atomic_file.h"

namespace kartavel::written {

namespace fs = std::filesystem;

namespace {

// Far above MAX_KEPT entries; a larger record is not ours and reads as empty.
constexpr std::size_t MAX_RECORD_BYTES = std::size_t{8} << 20;
// Read size for hashing; a document of any length is hashed 64 KiB at a time rather than held
// whole in memory.
constexpr std::size_t CHUNK = std::size_t{1} << 16;

#ifdef _WIN32
// SHA-256 through the system's BCrypt provider.
class Sha256 {
 public:
  // Throws when either the SHA-256 provider or its hash object cannot be made; digest_of turns
  // that into nullopt.
  Sha256() {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0)))
      throw std::runtime_error("no SHA-256 provider");
  }
  ~Sha256() {
    if (hash_) BCryptDestroyHash(hash_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  void update(const char* bytes, std::size_t size) {
    if (!BCRYPT_SUCCESS(BCryptHashData(hash_, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes)),
                                       static_cast<ULONG>(size), 0)))
      throw std::runtime_error("SHA-256 failed");
  }
  // Finishes the hash, so it serves once per object; each of the 32 digest bytes becomes two
  // lower-case hex digits, high nibble first, so byte 0xA7 gives "a7" and the text is 64 digits
  // long.
  std::string hex() {
    unsigned char digest[32];
    if (!BCRYPT_SUCCESS(BCryptFinishHash(hash_, digest, sizeof digest, 0))) throw std::runtime_error("SHA-256 failed");
    std::string text;
    for (unsigned char byte : digest) {
      text += "0123456789abcdef"[byte >> 4];
      text += "0123456789abcdef"[byte & 15];
    }
    return text;
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};
#else
// SHA-256 through GLib's GChecksum.
class Sha256 {
 public:
  Sha256() : checksum_(g_checksum_new(G_CHECKSUM_SHA256)) {
    if (!checksum_) throw std::runtime_error("no SHA-256");
  }
  ~Sha256() { g_checksum_free(checksum_); }
  void update(const char* bytes, std::size_t size) {
    g_checksum_update(checksum_, reinterpret_cast<const guchar*>(bytes), static_cast<gssize>(size));
  }
  // GChecksum already gives the digest as lower-case hex, the same form as the Windows branch.
  std::string hex() { return g_checksum_get_string(checksum_); }

 private:
  GChecksum* checksum_;
};
#endif

// The record's text: {"documents": [{"path", "size_bytes", "sha256"}]},
// oldest first. Paths are path texts (common/path_text.h) of absolute,
// normalised paths.
struct Entry {
  std::string path;
  Digest digest;
};

// Parses leniently: text that is not a JSON object with a "documents" array gives no entries, and
// an item lacking a string path, an unsigned 64-bit size_bytes or a string sha256 is skipped, so a
// damaged record loses only its bad items. The empty text _load returns on failure thus reads as
// an empty record.
std::vector<Entry> _entries(const std::string& text) {
  std::vector<Entry> entries;
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return entries;
  const auto list = doc.FindMember("documents");
  if (list == doc.MemberEnd() || !list->value.IsArray()) return entries;
  for (const auto& item : list->value.GetArray()) {
    if (!item.IsObject()) continue;
    const auto path = item.FindMember("path");
    const auto size = item.FindMember("size_bytes");
    const auto sha = item.FindMember("sha256");
    if (path == item.MemberEnd() || !path->value.IsString() || size == item.MemberEnd() || !size->value.IsUint64() ||
        sha == item.MemberEnd() || !sha->value.IsString())
      continue;
    entries.push_back({path->value.GetString(), {size->value.GetUint64(), sha->value.GetString()}});
  }
  return entries;
}

// The inverse of _entries: entries in their given order, oldest first, as compact JSON without
// whitespace.
std::string _text(const std::vector<Entry>& entries) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("documents");
  writer.StartArray();
  for (const auto& entry : entries) {
    writer.StartObject();
    writer.Key("path");
    writer.String(entry.path.c_str(), static_cast<rapidjson::SizeType>(entry.path.size()));
    writer.Key("size_bytes");
    writer.Uint64(entry.digest.size_bytes);
    writer.Key("sha256");
    writer.String(entry.digest.sha256.c_str(), static_cast<rapidjson::SizeType>(entry.digest.sha256.size()));
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

// The record's text from its file; "" when there is none we can read.
std::string _load(const fs::path& record_file) {
  std::string text;
  const ReadOnlyFile in(record_file);
  const auto size = in.is_open() ? in.regular_size() : std::nullopt;
  // A size with no value, one over MAX_RECORD_BYTES or a failed read all leave text empty.
  if (size && *size <= MAX_RECORD_BYTES && !in.read_until(text, MAX_RECORD_BYTES)) text.clear();
  return text;
}

// fs::absolute resolves a relative path against the current working directory; lexically_normal
// folds "a/./b" and "a/x/../b" into "a/b" without touching the disk.
std::string _key(const fs::path& file) { return path_text(utf8_of(fs::absolute(file).lexically_normal())); }

}  // namespace

std::optional<Digest> digest_of(const fs::path& file) noexcept {
  try {
    std::error_code error;
    // symlink_status does not follow links, so a link, even to a regular file, gives nullopt.
    if (!fs::is_regular_file(fs::symlink_status(file, error)) || error) return std::nullopt;
    const ReadOnlyFile in(file);
    if (!in.is_open() || !in.regular_size()) return std::nullopt;
    Sha256 sha;
    Digest digest;
    std::vector<char> buffer(CHUNK);
    for (;;) {
      // Reads until a zero return; a negative one is a read error. size_bytes counts exactly the
      // bytes hashed, so size and hash always describe the same bytes.
      const long got = in.read(buffer.data(), buffer.size());
      if (got < 0) return std::nullopt;
      if (got == 0) break;
      sha.update(buffer.data(), static_cast<std::size_t>(got));
      digest.size_bytes += static_cast<std::uint64_t>(got);
    }
    digest.sha256 = sha.hex();
    return digest;
  } catch (...) {
    return std::nullopt;
  }
}

WrittenDocuments::WrittenDocuments(fs::path record_file) : record_file_(std::move(record_file)) {}

void WrittenDocuments::record(const fs::path& file) noexcept {
  try {
    // Hashing happens before taking the lock, so a slow read does not hold up other callers; a
    // file that cannot be digested leaves the record unchanged.
    const auto digest = digest_of(file);
    if (!digest) return;
    const std::string key = _key(file);
    const std::lock_guard guard(lock_);
    // Load, change and write all happen under one lock, so two record() calls in this process
    // cannot lose each other's entry.
    std::vector<Entry> entries = _entries(record_file_.empty() ? memory_ : _load(record_file_));
    // Dropping the old entry and appending the new one moves the path to the newest end and keeps
    // one entry per key; with MAX_KEPT at 1000, a 1001st entry erases the first, the oldest.
    std::erase_if(entries, [&key](const Entry& entry) { return entry.path == key; });
    entries.push_back({key, *digest});
    if (entries.size() > MAX_KEPT) entries.erase(entries.begin(), entries.end() - MAX_KEPT);
    if (record_file_.empty()) {
      memory_ = _text(entries);
      return;
    }
    fs::create_directories(record_file_.parent_path());
    // A failure here or in create_directories is caught below, and the document still counts as
    // written.
    docx::write_file_atomically(record_file_, _text(entries));
  } catch (...) {
    // the record is a courtesy; the document itself is written
  }
}

// Reads the record under the lock but checks the file outside it.
State WrittenDocuments::state(const fs::path& file) const {
  std::error_code error;
  const auto status = fs::symlink_status(file, error);
  // A status error counts as missing, like no file at all; anything present but not regular, a
  // link included, counts as edited.
  if (error || status.type() == fs::file_type::not_found) return State::missing;
  if (!fs::is_regular_file(status)) return State::edited;
  const std::string key = _key(file);
  std::vector<Entry> entries;
  {
    const std::lock_guard guard(lock_);
    entries = _entries(record_file_.empty() ? memory_ : _load(record_file_));
  }
  // Searches from the newest end; record() keeps a single entry per key.
  const auto found = std::find_if(entries.rbegin(), entries.rend(), [&key](const Entry& e) { return e.path == key; });
  if (found == entries.rend()) return State::edited;
  // The size first: most edits change it, and it costs no reading.
  if (fs::file_size(file, error) != found->digest.size_bytes || error) return State::edited;
  // The full hash runs only after the size matched; a file that cannot be digested counts as
  // edited.
  const auto now = digest_of(file);
  return now && *now == found->digest ? State::as_written : State::edited;
}

}  // namespace kartavel::written
