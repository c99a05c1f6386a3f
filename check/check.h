// The delivered dataset checked against its feature catalogue: each type of
// the specification payload is matched to a layer, and every way the layer
// departs from the type becomes a finding in a JSON report. Each layer is
// read once (through the exact inspection); nothing is written.
#pragma once

#include "inspect/batch.h"

#include <atomic>
#include <string>
#include <vector>

namespace kartavel::check {

// A type linked by hand to a layer: the type's code, and the layer's file
// path and name (the name may be empty for a file of one layer).
struct Link {
  std::string code, path, layer;
};

// The report, as JSON text:
// {"types_checked", "conforms", "by_kind": {kind: count},
//  "unmatched_types": [code], "unmatched_layers": [{"path", "layer"}],
//  "findings": [{"type", "path", "layer", "kind", "attribute", "message",
//                "count", "feature_ids" (the first 10),
//                "all_feature_ids" (every one, when count > 10),
//                "values" (the first 5 distinct values at fault, where kept)}],
//  "unmatched_type_entries": [{"code", "typeName"}],
//  "unreadable_layers": [{"path", "layer", "error"}]}
// Kinds: geometry, missing_attribute, extra_field, value_type, cardinality,
// text_length, listed_value, range, crs. conforms is true only when there
// are no findings and nothing is unmatched or unreadable. Throws
// std::invalid_argument (Ukrainian) when the payload is not a catalogue.
std::string check_layers(const std::string& payload_json, const std::vector<std::string>& paths,
                         const std::vector<Link>& links, const std::atomic<bool>& cancel,
                         const inspect::ProgressSink& progress = {});

}  // namespace kartavel::check
