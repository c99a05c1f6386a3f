#include "inspect/inspect.h"

#include "common/system_text.h"
#include "inspect/gdal_session.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>

namespace kartavel::inspect {
namespace {

// Features between two looks at the cancel flag and two progress reports.
constexpr std::int64_t CANCEL_STRIDE = 1024;
constexpr std::int64_t PROGRESS_STRIDE = 8192;
// Points per box edge when an extent is carried into WGS 84.
constexpr int DENSIFY_POINTS = 21;
// EPSG identification of a CRS without an authority: GDAL's best match, if
// GDAL is at least this sure of it.
constexpr int MIN_MATCH_CONFIDENCE = 90;

struct Cancelled {};

struct DatasetCloser {
  void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct SrsReleaser {
  void operator()(OGRSpatialReferenceH srs) const { OSRRelease(srs); }
};
using Srs = std::unique_ptr<void, SrsReleaser>;

struct TransformDestroyer {
  void operator()(OGRCoordinateTransformationH ct) const { OCTDestroyCoordinateTransformation(ct); }
};
using Transform = std::unique_ptr<void, TransformDestroyer>;

struct FeatureDestroyer {
  void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
using Feature = std::unique_ptr<void, FeatureDestroyer>;

// Code points in `text`; `valid` turns false on a byte sequence that is not UTF-8
// (each such byte then counts as one character).
std::int64_t _characters(const char* text, bool& valid) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  std::int64_t count = 0;
  for (int32_t at = 0; at < length;) {
    if (bytes[at] < 0x80) {
      ++at;
    } else {
      UChar32 c;
      U8_NEXT(bytes, at, length, c);
      if (c < 0) valid = false;
    }
    ++count;
  }
  return count;
}

bool _is_utf8(const char* text) {
  bool valid = true;
  _characters(text, valid);
  return valid;
}

std::string _clean(std::string_view bytes) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
  return out;
}

// "Line String" -> "LineString": GDAL's names without the spaces are the
// simple-features names planners know.
std::string _geometry_name(OGRwkbGeometryType type) {
  std::string name = OGRGeometryTypeToName(OGR_GT_Flatten(type));
  std::erase(name, ' ');
  return name;
}

std::string _value_type(OGRFieldType type, OGRFieldSubType subtype) {
  switch (type) {
    case OFTInteger:
      return subtype == OFSTBoolean ? "Boolean" : "Integer";
    case OFTInteger64:
    case OFTIntegerList:
    case OFTInteger64List:
      return "Integer";
    case OFTReal:
    case OFTRealList:
      return "Real";
    case OFTDate:
      return "Date";
    case OFTDateTime:
      return "DateTime";
    case OFTTime:
      return "Time";
    case OFTBinary:
      return "Binary";
    default:
      return "CharacterString";
  }
}

std::optional<int> _epsg(OGRSpatialReferenceH srs) {
  const char* authority = OSRGetAuthorityName(srs, nullptr);
  const char* code = OSRGetAuthorityCode(srs, nullptr);
  if (authority && code && std::strcmp(authority, "EPSG") == 0) return std::atoi(code);
  int count = 0;
  int* confidence = nullptr;
  OGRSpatialReferenceH* matches = OSRFindMatches(srs, nullptr, &count, &confidence);
  std::optional<int> found;
  // Candidates come best first; a tie at the top is no identification.
  if (matches && count > 0 && confidence[0] >= MIN_MATCH_CONFIDENCE &&
      (count == 1 || confidence[1] < confidence[0])) {
    const char* match_authority = OSRGetAuthorityName(matches[0], nullptr);
    const char* match_code = OSRGetAuthorityCode(matches[0], nullptr);
    if (match_authority && match_code && std::strcmp(match_authority, "EPSG") == 0) found = std::atoi(match_code);
  }
  OSRFreeSRSArray(matches);
  CPLFree(confidence);
  return found;
}

std::optional<Box> _wgs84(OGRSpatialReferenceH layer_srs, const Box& extent) {
  const Srs source(OSRClone(layer_srs));
  const Srs target(OSRNewSpatialReference(nullptr));
  if (!source || !target || OSRImportFromEPSG(target.get(), 4326) != OGRERR_NONE) return std::nullopt;
  OSRSetAxisMappingStrategy(source.get(), OAMS_TRADITIONAL_GIS_ORDER);
  OSRSetAxisMappingStrategy(target.get(), OAMS_TRADITIONAL_GIS_ORDER);
  const Transform transform(OCTNewCoordinateTransformation(source.get(), target.get()));
  if (!transform) return std::nullopt;
  Box out{};
  if (!OCTTransformBounds(transform.get(), extent[0], extent[1], extent[2], extent[3], &out[0], &out[1], &out[2],
                          &out[3], DENSIFY_POINTS))
    return std::nullopt;
  return out;
}

void _read_crs(OGRLayerH layer, LayerRecord& record) {
  OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer);
  if (!srs) return;
  if (const char* name = OSRGetName(srs)) record.crs_name = _clean(name);
  record.epsg = _epsg(srs);
  if (record.extent) record.extent_wgs84 = _wgs84(srs, *record.extent);
}

// Texts that are not UTF-8 in a layer read without recoding: the pass stops
// so that the file can be read again in the guessed code page.
struct NotUtf8 {};

// The one pass over the features. `check_utf8` stops it at the first name or
// text that is not UTF-8.
void _read_features(OGRLayerH layer, int index, LayerRecord& record, const Watch& watch, bool check_utf8) {
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
  const int field_count = OGR_FD_GetFieldCount(definition);
  std::vector<FieldFigures> fields(static_cast<std::size_t>(field_count));
  std::vector<bool> is_text(fields.size());
  std::vector<int> field_types(fields.size());
  for (int i = 0; i < field_count; ++i) {
    OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, i);
    const char* name = OGR_Fld_GetNameRef(field);
    if (check_utf8 && !_is_utf8(name)) throw NotUtf8{};
    auto& figures = fields[static_cast<std::size_t>(i)];
    figures.name = _clean(name);
    figures.type = _value_type(OGR_Fld_GetType(field), OGR_Fld_GetSubType(field));
    figures.ogr_type = OGR_GetFieldTypeName(OGR_Fld_GetType(field));
    is_text[static_cast<std::size_t>(i)] = OGR_Fld_GetType(field) == OFTString;
    field_types[static_cast<std::size_t>(i)] = OGR_Fld_GetType(field);
  }

  if (watch.layer_started) watch.layer_started(index, record.layer.value_or(""), fields);

  std::int64_t count = 0;
  std::optional<OGRwkbGeometryType> kind;
  bool mixed = false;
  Box extent{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  bool any_extent = false;

  OGR_L_ResetReading(layer);
  while (Feature feature{OGR_L_GetNextFeature(layer)}) {
    ++count;
    for (int i = 0; i < field_count; ++i) {
      auto& figures = fields[static_cast<std::size_t>(i)];
      if (!OGR_F_IsFieldSetAndNotNull(feature.get(), i)) {
        ++figures.nulls;
      } else if (is_text[static_cast<std::size_t>(i)]) {
        bool valid = true;
        const std::int64_t length = _characters(OGR_F_GetFieldAsString(feature.get(), i), valid);
        if (check_utf8 && !valid) throw NotUtf8{};
        if (!figures.max_length || length > *figures.max_length) figures.max_length = length;
      }
    }
    if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get())) {
      const OGRwkbGeometryType type = OGR_GT_Flatten(OGR_G_GetGeometryType(geometry));
      if (!kind) kind = type;
      else if (*kind != type) mixed = true;
      if (!OGR_G_IsEmpty(geometry)) {
        OGREnvelope box;
        OGR_G_GetEnvelope(geometry, &box);
        extent = {std::min(extent[0], box.MinX), std::min(extent[1], box.MinY), std::max(extent[2], box.MaxX),
                  std::max(extent[3], box.MaxY)};
        any_extent = true;
      }
    }
    if (watch.feature) watch.feature(FeatureView(feature.get(), field_types.data()));
    if (count % CANCEL_STRIDE == 0 && watch.cancel && watch.cancel->load(std::memory_order_relaxed))
      throw Cancelled{};
    if (count % PROGRESS_STRIDE == 0 && watch.features_read) watch.features_read(count);
  }
  if (watch.features_read) watch.features_read(count);

  record.feature_count = count;
  // Features without a geometry do not make a layer mixed; a layer with no
  // geometry at all is "None".
  record.geometry_type = mixed ? "Mixed" : kind ? _geometry_name(*kind) : "None";
  if (const std::string gm = gm_type_of(*record.geometry_type); !gm.empty()) record.gm_type = gm;
  if (any_extent) record.extent = extent;
  record.fields = std::move(fields);
}

LayerRecord _base(const std::string& path) {
  LayerRecord record;
  record.path = _clean(path);
  record.filename = file_name(path);
  return record;
}

LayerRecord _failed(const std::string& path, std::string message) {
  LayerRecord record = _base(path);
  record.error = std::move(message);
  return record;
}

// The drivers of the formats planners hold; no virtual or remote ones, so
// opening a file never reads another file or anything over the network.
const char* const ALLOWED_DRIVERS[] = {"GeoJSON", "ESRI Shapefile", "GPKG", "MapInfo File", "GML", "KML",
                                       "LIBKML", "DXF", "FlatGeobuf", "CSV", nullptr};

// Why the file is not inspected before GDAL sees it; empty when it may be.
std::string _refusal(const std::string& path) {
  if (path.empty() || path.front() != '/') return "Шлях до файлу має бути повним.";
  if (path.starts_with("/vsi")) return "Шлях не веде до звичайного файлу на диску.";
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return "Файл не знайдено.";
    return "Файл недоступний: " + system_error_text(errno);
  }
  // A FIFO or a device would block the reader or never end.
  if (!S_ISREG(info.st_mode)) return "Це не звичайний файл (тека, канал чи пристрій), його не прочитано.";
  return {};
}

std::string _gdal_failure(const std::string& gdal_message) {
  if (gdal_message.empty()) return "Файл не вдалося відкрити як векторний шар.";
  if (gdal_message.find("not recognized as a supported file format") != std::string::npos)
    return "Формат файлу не розпізнано як векторний шар.";
  return "Файл не вдалося прочитати як векторний шар (GDAL: " + _clean(gdal_message) + ").";
}

const char* _shapefile_item(OGRLayerH layer, const char* key) {
  return GDALGetMetadataItem(layer, key, "SHAPEFILE");
}

// Shapefiles whose .dbf names no code page: no .cpg, and no language driver
// byte or only 87 ("the writer's system code page", which GDAL would take
// for Latin-1). Their texts are UTF-8 if every name and value is valid
// UTF-8, and otherwise CP1251, the code page of older Ukrainian tools.
bool _code_page_unnamed(OGRLayerH layer) {
  if (_shapefile_item(layer, "CPG_VALUE")) return false;
  const char* ldid = _shapefile_item(layer, "LDID_VALUE");
  return !ldid || std::atoi(ldid) == 0 || std::atoi(ldid) == 87;
}

// MapInfo names its code page in the .tab or .mif header ("Charset
// "WindowsCyrillic""), which GDAL recodes from; the record says which.
std::optional<std::string> _mapinfo_encoding(const std::string& path) {
  static const std::pair<const char*, const char*> CHARSETS[] = {
      {"windowscyrillic", "CP1251"}, {"windowslatin1", "CP1252"}, {"windowslatin2", "CP1250"},
      {"iso8859_5", "ISO-8859-5"},   {"iso8859_1", "ISO-8859-1"}, {"utf-8", "UTF-8"},
      {"utf8", "UTF-8"},             {"neutral", "UTF-8"}};
  std::ifstream in(path, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto at = head.find("charset \"");
  if (at == std::string::npos) return std::nullopt;
  const auto start = at + 9;
  const auto name = head.substr(start, head.find('"', start) - start);
  for (const auto& [charset, encoding] : CHARSETS)
    if (name == charset) return encoding;
  return std::nullopt;
}

Dataset _open(const std::string& path, GDALDriverH driver, const std::vector<std::string>& options) {
  const char* only[] = {GDALGetDriverShortName(driver), nullptr};
  std::vector<const char*> open_options;
  for (const auto& option : options) open_options.push_back(option.c_str());
  open_options.push_back(nullptr);
  return Dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, only,
                            open_options.data(), nullptr));
}

std::vector<std::string> _open_options(const std::string& driver) {
  // The GML reader would otherwise leave a schema file beside the data and
  // may fetch a schema over the network.
  if (driver == "GML") return {"WRITE_GFS=NO", "DOWNLOAD_SCHEMA=NO"};
  return {};
}

LayerRecord _inspect_layer(const std::string& path, GDALDriverH driver, int index, const Dataset& dataset,
                           const Watch& watch, ErrorTrap& trap) {
  const std::string driver_name = GDALGetDriverShortName(driver);
  OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), index);
  LayerRecord record = _base(path);
  record.driver = driver_name;
  record.layer = _clean(OGR_L_GetName(layer));
  record.encoding = "UTF-8";
  trap.clear();
  if (driver_name == "MapInfo File") record.encoding = _mapinfo_encoding(path);
  Dataset reread;  // the same file opened again in the code page the texts need
  bool read = false;
  if (driver_name == "ESRI Shapefile") {
    if (const char* source = _shapefile_item(layer, "SOURCE_ENCODING"); source && *source) record.encoding = source;
    if (_code_page_unnamed(layer)) {
      auto options = _open_options(driver_name);
      options.emplace_back("ENCODING=");
      reread = _open(path, driver, options);
      if (!reread) throw std::runtime_error(trap.message());
      layer = GDALDatasetGetLayer(reread.get(), index);
      try {
        _read_features(layer, index, record, watch, true);
        read = true;
      } catch (const NotUtf8&) {
        options.back() = "ENCODING=CP1251";
        reread = _open(path, driver, options);
        if (!reread) throw std::runtime_error(trap.message());
        layer = GDALDatasetGetLayer(reread.get(), index);
        record.encoding = "CP1251";
      }
    }
  }
  if (!read) _read_features(layer, index, record, watch, false);
  if (!trap.message().empty()) record.error = "Шар прочитано не до кінця: " + _gdal_failure(trap.message());
  // A CRS that cannot be carried into WGS 84 leaves that extent null and is
  // no failure of the layer.
  _read_crs(layer, record);
  return record;
}

}  // namespace

std::int64_t FeatureView::id() const { return OGR_F_GetFID(static_cast<OGRFeatureH>(feature_)); }

namespace {

// The field as the feature holds it, or null when it is null or unset.
const OGRField* _set_field(void* feature, int field) {
  const OGRField* raw = OGR_F_GetRawFieldRef(static_cast<OGRFeatureH>(feature), field);
  return OGR_RawField_IsUnset(raw) || OGR_RawField_IsNull(raw) ? nullptr : raw;
}

}  // namespace

bool FeatureView::is_null(int field) const { return _set_field(feature_, field) == nullptr; }

const char* FeatureView::text(int field) const {
  const OGRField* raw = _set_field(feature_, field);
  if (!raw) return "";
  if (field_types_ && field_types_[field] == OFTString) return raw->String;
  return OGR_F_GetFieldAsString(static_cast<OGRFeatureH>(feature_), field);
}

std::optional<double> FeatureView::number(int field) const {
  const OGRField* raw = _set_field(feature_, field);
  if (!raw) return std::nullopt;
  if (field_types_) {
    switch (field_types_[field]) {
      case OFTInteger: return raw->Integer;
      case OFTInteger64: return static_cast<double>(raw->Integer64);
      case OFTReal: return raw->Real;
      default: break;
    }
  }
  return OGR_F_GetFieldAsDouble(static_cast<OGRFeatureH>(feature_), field);
}

std::string file_name(const std::string& path) { return _clean(std::filesystem::path(path).filename().string()); }

std::string gm_type_of(const std::string& geometry_type) {
  if (geometry_type == "None") return {};
  if (geometry_type == "Point") return "GM_Point";
  if (geometry_type == "MultiPoint") return "GM_MultiPoint";
  if (geometry_type == "LineString") return "GM_Curve";
  if (geometry_type == "MultiLineString") return "GM_MultiCurve";
  if (geometry_type == "Polygon") return "GM_Surface";
  if (geometry_type == "MultiPolygon") return "GM_MultiSurface";
  return "GM_Object";
}

std::optional<std::vector<LayerRecord>> inspect_file(const std::string& path, const Watch& watch) {
  try {
    if (const std::string refusal = _refusal(path); !refusal.empty()) return std::vector{_failed(path, refusal)};
    ensure_gdal();
    ErrorTrap trap;
    GDALDriverH driver = GDALIdentifyDriverEx(path.c_str(), GDAL_OF_VECTOR, ALLOWED_DRIVERS, nullptr);
    if (!driver) return std::vector{_failed(path, "Файл не є шаром жодного з підтримуваних форматів.")};
    Dataset dataset = _open(path, driver, _open_options(GDALGetDriverShortName(driver)));
    if (!dataset) return std::vector{_failed(path, _gdal_failure(trap.message()))};
    const int layers = GDALDatasetGetLayerCount(dataset.get());
    if (layers == 0) return std::vector{_failed(path, "У файлі немає жодного векторного шару.")};
    std::vector<LayerRecord> records;
    for (int i = 0; i < layers; ++i) {
      try {
        records.push_back(_inspect_layer(path, driver, i, dataset, watch, trap));
      } catch (const Cancelled&) {
        throw;
      } catch (const std::exception& e) {
        records.push_back(_failed(path, _gdal_failure(e.what())));
      }
    }
    return records;
  } catch (const Cancelled&) {
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::vector{_failed(path, "Файл не вдалося прочитати: " + _clean(e.what()))};
  } catch (...) {
    return std::vector{_failed(path, "Файл не вдалося прочитати.")};
  }
}

namespace {

template <typename Writer>
void _text(Writer& writer, const std::optional<std::string>& value) {
  if (value) writer.String(value->data(), static_cast<rapidjson::SizeType>(value->size()));
  else writer.Null();
}

template <typename Writer>
void _box(Writer& writer, const std::optional<Box>& box) {
  if (!box) {
    writer.Null();
    return;
  }
  writer.StartArray();
  for (const double v : *box) writer.Double(v);
  writer.EndArray();
}

template <typename Writer>
void _integer(Writer& writer, const std::optional<std::int64_t>& value) {
  if (value) writer.Int64(*value);
  else writer.Null();
}

}  // namespace

std::string records_json(const std::vector<LayerRecord>& records) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  for (const auto& r : records) {
    writer.StartObject();
    writer.Key("path");
    _text(writer, r.path);
    writer.Key("filename");
    _text(writer, r.filename);
    writer.Key("layer");
    _text(writer, r.layer);
    writer.Key("driver");
    _text(writer, r.driver);
    writer.Key("feature_count");
    _integer(writer, r.feature_count);
    writer.Key("geometry_type");
    _text(writer, r.geometry_type);
    writer.Key("gm_type");
    _text(writer, r.gm_type);
    writer.Key("crs_name");
    _text(writer, r.crs_name);
    writer.Key("epsg");
    _integer(writer, r.epsg ? std::optional<std::int64_t>(*r.epsg) : std::nullopt);
    writer.Key("extent");
    _box(writer, r.extent);
    writer.Key("extent_wgs84");
    _box(writer, r.extent_wgs84);
    writer.Key("encoding");
    _text(writer, r.encoding);
    writer.Key("fields");
    if (r.fields) {
      writer.StartArray();
      for (const auto& f : *r.fields) {
        writer.StartObject();
        writer.Key("name");
        _text(writer, f.name);
        writer.Key("type");
        _text(writer, f.type);
        writer.Key("ogr_type");
        _text(writer, f.ogr_type);
        writer.Key("nulls");
        writer.Int64(f.nulls);
        writer.Key("max_length");
        _integer(writer, f.max_length);
        writer.EndObject();
      }
      writer.EndArray();
    } else {
      writer.Null();
    }
    writer.Key("error");
    _text(writer, r.error);
    writer.EndObject();
  }
  writer.EndArray();
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace kartavel::inspect
