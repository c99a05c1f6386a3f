// The window's native dialogs for project files: "Відкрити проєкт" and
// "Зберегти проєкт" (with a question before replacing a file), filtered to
// *.kartavel first, then all files; and the one that places the catalogue's
// CSV table (*.csv first). Throws std::runtime_error when there is
// no window to show them in.
#pragma once

#include "project/project_files.h"

namespace kartavel::shell {

project::Dialogs project_dialogs();

}  // namespace kartavel::shell
