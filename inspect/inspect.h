// Exact inspection of a vector layer file, or of a File Geodatabase folder
// (`*.gdb`), with GDAL: every feature is read once to give the layer's count,
// geometry mix, CRS, extents and, per field, its nulls and longest text,
// beside what the format declares (widths, nullability, aliases, domains).
// A path GDAL cannot read becomes an error record; nothing here throws
// towards its caller or writes beside the data. Safe to call from several
// threads at once, one path per call.
#pragma once

#include "common/file_stamp.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kartavel::inspect {

// A field's domain as the format declares it (File Geodatabase domains,
// GeoPackage data column constraints), read through GDAL's field domains.
struct CodedValue {
  std::string code, label;
};

// One end of a range domain: a number, or an ISO text for dates.
struct RangeBound {
  std::optional<double> number;
  std::optional<std::string> text;
  bool inclusive = true;
};

struct FieldDomain {
  std::string name, description;
  std::string kind;                 // "coded", "range" or "glob"
  std::vector<CodedValue> values;   // coded: in the domain's order
  std::optional<RangeBound> min, max;  // range: nullopt for an open end
  std::string glob;                 // glob
};

struct FieldFigures {
  std::string name;
  std::string type;      // the ISO 19103 value type: CharacterString, Integer, …
  std::string ogr_type;  // GDAL's own name: String, Integer64, …
  std::int64_t nulls = 0;                 // features where it is null or unset
  std::optional<std::int64_t> max_length;  // longest text in characters (text fields that hold any)
  std::optional<std::string> alias;       // the format's alternative name
  int width = 0, precision = 0;           // as declared; 0 when the format has none
  bool nullable = true;                   // as declared
  std::optional<FieldDomain> domain;
};

using Box = std::array<double, 4>;  // minx, miny, maxx, maxy

// One layer of a file. In an error record only path, filename, error and
// what was known before the failure are set.
struct LayerRecord {
  std::string path;
  std::string filename;
  std::optional<std::string> layer;
  std::optional<std::string> driver;
  std::optional<std::int64_t> feature_count;
  std::optional<std::string> geometry_type;  // "Point", …, "Mixed", "None"
  std::optional<std::string> gm_type;        // GM_Point, …, GM_Object; none for "None"
  std::optional<std::string> crs_name;
  std::optional<int> epsg;
  std::optional<Box> extent;
  std::optional<Box> extent_wgs84;  // longitude first
  std::optional<std::string> encoding;
  std::optional<std::string> alias;      // the layer's alias name, where the format has one
  std::optional<FileStamp> stamp;        // of the inspected path (common/file_stamp.h)
  std::optional<std::vector<FieldFigures>> fields;
  // Ukrainian, for the planner: something the layer declares that could not
  // be followed (a field's domain the dataset lacks); the figures stand.
  std::optional<std::string> note;
  std::optional<std::string> error;  // Ukrainian, for the planner
};

// One feature as the pass reads it, for a caller that checks more than the
// record holds. Valid only during the call it is handed to.
class FeatureView {
 public:
  // `field_types`, when given, holds each field's GDAL type (OGRFieldType)
  // in field order: texts and numbers are then read where the feature
  // holds them, not through GDAL's conversions.
  explicit FeatureView(void* feature, const int* field_types = nullptr)
      : feature_(feature), field_types_(field_types) {}
  std::int64_t id() const;
  // Field i (in the layer's field order) is null or unset.
  bool is_null(int field) const;
  // Field i as text (UTF-8 once recoded); "" when null.
  const char* text(int field) const;
  // Field i as a number (GDAL's reading of its value); nullopt when null.
  std::optional<double> number(int field) const;

 private:
  void* feature_;
  const int* field_types_;
};

// How a caller follows and stops an inspection. `cancel` is read between
// features; `features_read` is called from the inspecting thread every few
// thousand features with the file's running total. `layer_started` is called
// with the layer's index in its file (its record's place among the file's
// records: a geodatabase's hidden tables are not counted), its name and its fields as declared (in
// field order; names, types, widths, domains set, figures still zero) before
// each pass over its features
// (a file read again in another code page starts the pass again), then
// `feature` for every feature of that pass.
struct Watch {
  const std::atomic<bool>* cancel = nullptr;
  std::function<void(std::int64_t features_read)> features_read;
  std::function<void(int layer_index, const std::string& layer_name, const std::vector<FieldFigures>& fields)>
      layer_started;
  std::function<void(const FeatureView& feature)> feature;
};

// Every layer of the file at `path`, in the file's order; one error record
// when the file is missing, not a regular file nor a `.gdb` folder, not a
// vector layer, or has no layer. nullopt when the watch's cancel was set
// before the end.
std::optional<std::vector<LayerRecord>> inspect_file(const std::string& path, const Watch& watch);

// The layers' declarations without reading their features: what inspect_file
// gives, but `geometry_type` is the declared one, `feature_count` the
// driver's fast count (null where counting means reading), `extent` only
// where the driver keeps one, and every field's `nulls` 0 and `max_length`
// null. For a template database of empty layers.
std::vector<LayerRecord> read_schema(const std::string& path);

// Records as the JSON array the page receives: keys in the record's order,
// non-ASCII written as itself.
std::string records_json(const std::vector<LayerRecord>& records);

// The last component of a path, as valid UTF-8.
std::string file_name(const std::string& path);

// The ISO 19107 geometry name for an OGR geometry name; empty for "None".
std::string gm_type_of(const std::string& geometry_type);

}  // namespace kartavel::inspect
