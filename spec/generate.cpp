#include "spec/generate.h"

namespace kartavel::spec {

std::string local_date_text() { return "01.01.1970"; }

std::string generate(std::string_view, const std::filesystem::path&, const DateSource&) {
  return "error:генератор документа ще не зібрано";
}

}  // namespace kartavel::spec
