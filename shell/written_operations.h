// The page's operations about documents the planner may have edited since
// the app wrote them (written/written.h):
//   document_state(path)   -> {"exists": bool, "edited": bool}: edited when
//                             the file differs from what the app last wrote
//                             there (a file with no record counts as edited)
//   keep_edited_copy(path) -> {"path": copy}: the file copied, byte for
//                             byte, beside itself as
//                             "<stem> (змінено YYYY-MM-DD HH-MM).<ext>"
//                             (" 2", " 3"… before ")" for more in a minute)
// Both take only a file directly in a folder documents go to (beside the
// program or in the user's documents folder) and answer {"error": M} for
// any other path or a failure; a failed copy leaves nothing behind.
#pragma once

#include "shell/bridge.h"
#include "written/written.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kartavel::shell {

// The local time to the minute as "YYYY-MM-DD HH-MM"; a seam for tests.
using MinuteSource = std::function<std::string()>;
std::string local_minute_text();

void add_written_operations(OperationTable& table, const std::filesystem::path& base_dir,
                            std::shared_ptr<const written::WrittenDocuments> written,
                            MinuteSource now = local_minute_text);

}  // namespace kartavel::shell
