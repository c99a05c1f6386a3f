// The planner's language for the toolkit's own texts: the file dialogs'
// buttons ("Скасувати", "Відкрити"), places and columns. Used through
// wxWidgets the toolkit leaves the C library's locale alone, so it is taken
// from the environment here, once, before any window exists. Numbers keep
// the "C" form (LC_NUMERIC), so documents, and every number the app or a
// library it uses reads or writes, stay the same in every language.
#pragma once

namespace kartavel::shell {

void use_system_locale();

}  // namespace kartavel::shell
