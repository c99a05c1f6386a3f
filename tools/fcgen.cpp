// fcgen [--date DD.MM.YYYY] BASE_DIR < payload.json: writes the feature
// catalogue's XML beside the specification (in the output folder under
// BASE_DIR) and prints the result text (see payload_tool.h).
#include "catalogue/export.h"
#include "payload_tool.h"

int main(int argc, char** argv) {
  return kartavel::tools::run_payload_tool(argc, argv, "fcgen", kartavel::catalogue::export_catalogue);
}
