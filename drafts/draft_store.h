// The page's drafts kept by the program itself, for a page whose own storage
// does not outlive a run (a browser page whose address changes every start).
// Each key's value is one file in the store's folder, named by a hash of the
// key, so no key the page chooses ever becomes part of a path. The file
// holds the key as well, and a value is only ever given back for its own
// key. Every write is the documents' safe save: a kill leaves the old value
// or the new one, never part of one.
// The folder holds nothing but the store's files; it need not exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kartavel::drafts {

// Longer keys are refused: a key names a draft, it is no place for data.
inline constexpr std::size_t MAX_KEY_BYTES = 4096;
// As for project files; a larger value is refused before anything is written.
inline constexpr std::uintmax_t MAX_VALUE_BYTES = std::uintmax_t{64} << 20;

// A failure the planner reads, already in Ukrainian.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class DraftStore {
 public:
  explicit DraftStore(std::filesystem::path folder);

  // The value last put under key, or nullopt when there is none.
  // Throws StoreError when the key is refused or the file cannot be read or
  // is damaged (a put or drop then sets it aside, see the .cpp).
  std::optional<std::string> get(std::string_view key) const;
  // Keeps value under key, replacing what was there; makes the folder,
  // readable by the user alone, when it is missing. Throws StoreError (or
  // the safe save's error), leaving what was stored untouched.
  void put(std::string_view key, std::string_view value);
  // Nothing is stored under key afterwards; nothing there is no error.
  // Throws StoreError.
  void drop(std::string_view key);

  // The name of the file key's value is kept in: a fixed-length hash, made
  // of hexadecimal digits and an extension only.
  static std::string file_name(std::string_view key);

 private:
  const std::filesystem::path folder_;
};

}  // namespace kartavel::drafts
