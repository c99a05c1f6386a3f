// specgen [--date DD.MM.YYYY] BASE_DIR < payload.json: writes the
// specification document under BASE_DIR/output and prints the result text
// (see payload_tool.h), so that builds for different systems can be
// compared byte for byte.
#include "payload_tool.h"

int main(int argc, char** argv) {
  return kartavel::tools::run_payload_tool(
      argc, argv, "specgen",
      [](std::string_view payload, const std::filesystem::path& base_dir, const kartavel::spec::DateSource& today) {
        return kartavel::spec::generate(payload, base_dir, today);
      });
}
