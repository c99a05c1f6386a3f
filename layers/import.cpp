#include "layers/import.h"

namespace kartavel::layers {

std::string import_geojson(const FileChooser&) { return "[]"; }

}  // namespace kartavel::layers
