#include "shell/system_locale.h"

#include <clocale>

namespace kartavel::shell {

void use_system_locale() {
  // A locale the system lacks leaves the "C" one, as before.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace kartavel::shell
