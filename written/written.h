// The documents the app wrote, as it wrote them: each file's path, size and
// SHA-256, kept in a small record in the user's data folder. A later look
// tells a document that is still as written from one the planner changed
// since (in a word processor, say), so that regenerating it never replaces
// their edits unasked.
// The record holds the last MAX_KEPT documents, oldest forgotten first; it
// is replaced whole (the documents' safe save) or not at all, and a record
// that is missing or damaged reads as empty. Safe to share between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace kartavel::written {

inline constexpr std::size_t MAX_KEPT = 1000;

// A file's size and SHA-256 (64 lower-case hex digits).
struct Digest {
  std::uint64_t size_bytes = 0;
  std::string sha256;
  bool operator==(const Digest&) const = default;
};

// The digest of a regular file's bytes; nullopt when it is missing, is not a
// regular file (a link included) or cannot be read. Never throws.
std::optional<Digest> digest_of(const std::filesystem::path& file) noexcept;

enum class State { missing, as_written, edited };

class WrittenDocuments {
 public:
  // record_file: where the record lives; its folder is made when first
  // needed. An empty path keeps the record in memory only.
  explicit WrittenDocuments(std::filesystem::path record_file);

  // Notes the file as the app has just written it. Best effort: a record
  // that cannot be written costs only the later question. Never throws.
  void record(const std::filesystem::path& file) noexcept;

  // missing: no regular file there; as_written: the bytes the app last
  // wrote there; edited: anything else, a file with no record included.
  State state(const std::filesystem::path& file) const;

 private:
  const std::filesystem::path record_file_;
  mutable std::mutex lock_;
  std::string memory_;  // the record's text when it has no file
};

}  // namespace kartavel::written
