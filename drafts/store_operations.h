// The draft store as page operations, for a shell whose page cannot keep
// its own drafts:
//   store_get(key)         -> the text stored under key, or null for none;
//                             a failure rejects the call with its message
//   store_put(key, value)  -> null, or {"error": M}
//   store_drop(key)        -> null, or {"error": M}
// M is Ukrainian and says why; what failed is the page's to say. The page
// chooses only keys: where the files go is fixed by the shell (see
// drafts/draft_store.h).
#pragma once

#include "shell/bridge.h"

#include <filesystem>

namespace kartavel::drafts {

shell::OperationTable store_operations(std::filesystem::path folder);

}  // namespace kartavel::drafts
