// mdgen [--date DD.MM.YYYY] BASE_DIR < payload.json: writes the dataset's
// ISO 19115-3 metadata record beside the specification (in the output folder
// under BASE_DIR) and prints the result text (see payload_tool.h).
#include "metadata/export.h"
#include "payload_tool.h"

int main(int argc, char** argv) {
  return kartavel::tools::run_payload_tool(argc, argv, "mdgen", kartavel::metadata::export_metadata);
}
