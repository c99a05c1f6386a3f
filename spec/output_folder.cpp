#include "spec/output_folder.h"

#include <system_error>

#include "common/system_text.h"
#include "spec/spec_error.h"

namespace kartavel::spec {

namespace fs = std::filesystem;

fs::path create_output_folder(const fs::path& base_dir) {
  const fs::path folder = fs::absolute(base_dir) / "output";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder))
    throw SpecError("не вдалося створити теку " + folder.string() + ": " +
                    (ec ? system_error_text(ec.value()) : "на її місці є файл"));
  return folder;
}

}  // namespace kartavel::spec
