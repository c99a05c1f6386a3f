#include "inspect/inspect.h"

#include "common/system_text.h"
#include "common/words.h"
#include "inspect/gdal_session.h"
#include "inspect/paths.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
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
// gm_type of a table without a geometry column.
constexpr const char* NO_GEOMETRY = "—";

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

namespace fs = std::filesystem;

struct XmlFreer {
  void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};
using XmlTree = std::unique_ptr<CPLXMLNode, XmlFreer>;

// Why a path is not inspected, found before GDAL sees it.
struct Refused {
  std::string message;
};

// A dataset open for reading, with what its layers share: domains read once
// by name, and a File Geodatabase's layer aliases.
struct Source {
  std::string path;
  bool folder = false;  // a File Geodatabase
  GDALDriverH driver = nullptr;
  std::string driver_name;
  Dataset dataset;
  std::optional<FileStamp> stamp;
  std::map<std::string, std::optional<FieldDomain>> domains;  // by the name fields give
  std::set<std::string> cut_domains;                           // read only in part
  std::map<std::string, std::string> aliases;                  // layer name -> alias
  ErrorTrap* trap = nullptr;                                   // this thread's, while the source lives
};

// An ISO text for a date bound: the day alone at midnight, else with the time.
std::string _iso_date(const OGRField& field) {
  char text[40];
  const auto& d = field.Date;
  int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  if (d.Hour || d.Minute || d.Second > 0) {
    const double whole = std::floor(d.Second);
    if (whole == d.Second)
      length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "T%02d:%02d:%02d", d.Hour,
                              d.Minute, static_cast<int>(whole));
    else
      length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "T%02d:%02d:%06.3f", d.Hour,
                              d.Minute, static_cast<double>(d.Second));
  }
  return {text, static_cast<std::size_t>(std::max(length, 0))};
}

// One end of a range domain; nullopt for an open end (unset, or infinite).
std::optional<RangeBound> _bound(const OGRField* field, OGRFieldType type, bool inclusive) {
  if (!field || OGR_RawField_IsUnset(field)) return std::nullopt;
  RangeBound bound;
  bound.inclusive = inclusive;
  switch (type) {
    case OFTInteger:
      bound.number = field->Integer;
      break;
    case OFTInteger64:
      bound.number = static_cast<double>(field->Integer64);
      break;
    case OFTReal:
      if (!std::isfinite(field->Real)) return std::nullopt;
      bound.number = field->Real;
      break;
    case OFTDate:
    case OFTDateTime:
      bound.text = _iso_date(*field);
      break;
    default:
      return std::nullopt;
  }
  return bound;
}

FieldDomain _read_domain(OGRFieldDomainH handle) {
  FieldDomain domain;
  domain.name = _clean(OGR_FldDomain_GetName(handle));
  if (const char* description = OGR_FldDomain_GetDescription(handle)) domain.description = _clean(description);
  switch (OGR_FldDomain_GetDomainType(handle)) {
    case OFDT_CODED:
      domain.kind = "coded";
      for (const OGRCodedValue* value = OGR_CodedFldDomain_GetEnumeration(handle); value && value->pszCode; ++value)
        domain.values.push_back({_clean(value->pszCode), value->pszValue ? _clean(value->pszValue) : std::string()});
      break;
    case OFDT_RANGE: {
      domain.kind = "range";
      const OGRFieldType type = OGR_FldDomain_GetFieldType(handle);
      bool inclusive = true;
      const OGRField* min = OGR_RangeFldDomain_GetMin(handle, &inclusive);
      domain.min = _bound(min, type, inclusive);
      inclusive = true;
      const OGRField* max = OGR_RangeFldDomain_GetMax(handle, &inclusive);
      domain.max = _bound(max, type, inclusive);
      break;
    }
    case OFDT_GLOB:
      domain.kind = "glob";
      if (const char* glob = OGR_GlobFldDomain_GetGlob(handle)) domain.glob = _clean(glob);
      break;
  }
  return domain;
}

// The dataset's domain of that name, read once; nullopt when it has none.
// GDAL warns when it cuts a long list short (a GeoPackage's codes past
// the first 9 999): such a domain is marked as read in part.
const std::optional<FieldDomain>& _domain(Source& source, const std::string& name) {
  auto [at, fresh] = source.domains.try_emplace(name);
  if (fresh) {
    source.trap->clear_warning();
    if (OGRFieldDomainH handle = GDALDatasetGetFieldDomain(source.dataset.get(), name.c_str()))
      at->second = _read_domain(handle);
    if (source.trap->warning().find("truncated") != std::string::npos) source.cut_domains.insert(name);
  }
  return at->second;
}

// Texts that are not UTF-8 in a layer read without recoding: the pass stops
// so that the file can be read again in the guessed code page.
struct NotUtf8 {};

// The layer's fields as it declares them, figures still zero. A domain a
// field names but the dataset lacks leaves the field without one and adds a
// note. `check_utf8` stops at the first name that is not UTF-8.
std::vector<FieldFigures> _declared_fields(Source& source, OGRLayerH layer, bool check_utf8,
                                           std::vector<std::string>& notes) {
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
  const int count = OGR_FD_GetFieldCount(definition);
  std::vector<FieldFigures> fields(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, i);
    const char* name = OGR_Fld_GetNameRef(field);
    if (check_utf8 && !_is_utf8(name)) throw NotUtf8{};
    auto& figures = fields[static_cast<std::size_t>(i)];
    figures.name = _clean(name);
    figures.type = _value_type(OGR_Fld_GetType(field), OGR_Fld_GetSubType(field));
    figures.ogr_type = OGR_GetFieldTypeName(OGR_Fld_GetType(field));
    figures.width = std::max(OGR_Fld_GetWidth(field), 0);
    figures.precision = std::max(OGR_Fld_GetPrecision(field), 0);
    figures.nullable = OGR_Fld_IsNullable(field) != 0;
    // An alias equal to the name says nothing more.
    if (const char* alias = OGR_Fld_GetAlternativeNameRef(field); alias && *alias && std::strcmp(alias, name) != 0)
      figures.alias = _clean(alias);
    if (const char* domain = OGR_Fld_GetDomainName(field); domain && *domain) {
      figures.domain = _domain(source, domain);
      if (!figures.domain)
        notes.push_back("Поле «" + figures.name + "» посилається на домен «" + _clean(domain) +
                        "», якого в наборі немає; його допустимі значення не прочитано.");
      else if (source.cut_domains.contains(domain))
        notes.push_back("Домен «" + figures.domain->name + "» поля «" + figures.name +
                        "» прочитано не повністю, лише перші " +
                        words::counted(static_cast<std::int64_t>(figures.domain->values.size()), "value") + ".");
    }
  }
  return fields;
}

std::optional<std::string> _joined(const std::vector<std::string>& notes) {
  if (notes.empty()) return std::nullopt;
  std::string out;
  for (const auto& note : notes) out += (out.empty() ? "" : " ") + note;
  return out;
}

// The one pass over the features. `check_utf8` stops it at the first name or
// text that is not UTF-8. `index` is the record's place among the file's.
void _read_features(Source& source, OGRLayerH layer, int index, LayerRecord& record, const Watch& watch,
                    bool check_utf8) {
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
  std::vector<std::string> notes;
  std::vector<FieldFigures> fields = _declared_fields(source, layer, check_utf8, notes);
  const int field_count = static_cast<int>(fields.size());
  std::vector<bool> is_text(fields.size());
  std::vector<int> field_types(fields.size());
  for (int i = 0; i < field_count; ++i) {
    field_types[static_cast<std::size_t>(i)] = OGR_Fld_GetType(OGR_FD_GetFieldDefn(definition, i));
    is_text[static_cast<std::size_t>(i)] = field_types[static_cast<std::size_t>(i)] == OFTString;
  }
  const bool spatial = OGR_FD_GetGeomFieldCount(definition) > 0;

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
    if (OGRGeometryH geometry = spatial ? OGR_F_GetGeometryRef(feature.get()) : nullptr) {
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
  if (!spatial) {
    // A table without a geometry column (a classifier, a GeoPackage attribute
    // table, a CSV without coordinates) is told apart from a spatial layer
    // whose features happen to have no geometry.
    record.geometry_type = "None";
    record.gm_type = NO_GEOMETRY;
  } else {
    // Features without a geometry do not make a layer mixed; a layer with no
    // geometry at all is "None".
    record.geometry_type = mixed ? "Mixed" : kind ? _geometry_name(*kind) : "None";
    if (const std::string gm = gm_type_of(*record.geometry_type); !gm.empty()) record.gm_type = gm;
  }
  if (any_extent) record.extent = extent;
  record.fields = std::move(fields);
  record.note = _joined(notes);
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
// A folder is only ever a File Geodatabase: the Shapefile driver would read
// any folder as a set of layers.
const char* const ALLOWED_DRIVERS[] = {"GeoJSON", "ESRI Shapefile", "GPKG", "MapInfo File", "GML", "KML",
                                       "LIBKML", "DXF", "FlatGeobuf", "CSV", nullptr};
const char* const FOLDER_DRIVERS[] = {"OpenFileGDB", nullptr};

// A FIFO or a device inside a geodatabase folder would block GDAL's reads
// as it would the inspector's.
std::string _gdb_refusal(const std::string& path) {
  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    struct stat info{};
    if (::stat(it->path().c_str(), &info) != 0) continue;  // a dangling link: GDAL says what it misses
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
      return "У теці бази геоданих є канал чи пристрій («" + file_name(it->path().string()) +
             "»), тому її не прочитано.";
  }
  if (error) return "Теку бази геоданих не вдалося прочитати: " + system_error_text(error.value());
  return {};
}

// Why the path is not inspected before GDAL sees it; empty when it may be.
std::string _refusal(const std::string& path, bool& folder) {
  folder = false;
  if (path.empty() || path.front() != '/') return "Шлях до файлу має бути повним.";
  if (path.starts_with("/vsi")) return "Шлях не веде до звичайного файлу на диску.";
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return "Файл не знайдено.";
    return "Файл недоступний: " + system_error_text(errno);
  }
  if (S_ISDIR(info.st_mode)) {
    if (!is_gdb_name(path))
      return "Це тека, а не файл шару. З тек читаються лише бази геоданих File Geodatabase (назва на «.gdb»).";
    folder = true;
    return _gdb_refusal(path);
  }
  // A FIFO or a device would block the reader or never end.
  if (!S_ISREG(info.st_mode)) return "Це не звичайний файл (канал чи пристрій), його не прочитано.";
  return {};
}

// GDAL's words on a damaged geodatabase name its own source lines; the
// planner is told what they mean, GDAL's other words kept beside.
std::string _gdb_damage(const std::string& gdal_message) {
  const char* const DAMAGED = "файли бази геоданих пошкоджені або неповні";
  if (gdal_message.empty() || gdal_message.find("Error occurred in") != std::string::npos) return DAMAGED;
  return std::string(DAMAGED) + " (GDAL: " + _clean(gdal_message) + ")";
}

std::string _gdal_failure(const std::string& gdal_message, bool folder = false) {
  if (folder) {
    if (gdal_message.find("not recognized as a supported file format") != std::string::npos)
      return "Теку не розпізнано як базу геоданих File Geodatabase: у ній немає файлів бази.";
    return "Базу геоданих не вдалося прочитати: " + _gdb_damage(gdal_message) + ".";
  }
  if (gdal_message.empty()) return "Файл не вдалося відкрити як векторний шар.";
  if (gdal_message.find("not recognized as a supported file format") != std::string::npos)
    return "Формат файлу не розпізнано як векторний шар.";
  return "Файл не вдалося прочитати як векторний шар (GDAL: " + _clean(gdal_message) + ").";
}

// What a layer that failed part-way or at its start tells.
std::string _layer_failure(const Source& source, const std::string& gdal_message) {
  if (source.folder) return "Таблицю шару не вдалося прочитати: " + _gdb_damage(gdal_message) + ".";
  return _gdal_failure(gdal_message);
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

bool _is_gdb(const Source& source) { return source.driver_name == "OpenFileGDB"; }

// A geodatabase's own tables (GDB_Items, GDB_SystemCatalog, …) hold no
// planner's data; GDAL hides them, and a name of that form never counts.
bool _hidden(const Source& source, OGRLayerH layer) {
  const char* name = OGR_L_GetName(layer);
  return _is_gdb(source) && EQUALN(name, "GDB_", 4);
}

// A File Geodatabase keeps a table's alias only in the table's definition,
// an XML text in the GDB_Items system table, which GDAL 3.6 does not
// interpret: the root element's AliasName child.
std::map<std::string, std::string> _gdb_aliases(GDALDatasetH dataset) {
  std::map<std::string, std::string> aliases;
  std::map<std::string, bool> layers;
  for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i)
    if (OGRLayerH layer = GDALDatasetGetLayer(dataset, i)) layers.emplace(OGR_L_GetName(layer), true);
  OGRLayerH items = GDALDatasetGetLayerByName(dataset, "GDB_Items");
  if (!items) return aliases;
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(items);
  const int name_at = OGR_FD_GetFieldIndex(definition, "Name");
  const int xml_at = OGR_FD_GetFieldIndex(definition, "Definition");
  if (name_at < 0 || xml_at < 0) return aliases;
  OGR_L_ResetReading(items);
  while (Feature item{OGR_L_GetNextFeature(items)}) {
    if (!OGR_F_IsFieldSetAndNotNull(item.get(), name_at) || !OGR_F_IsFieldSetAndNotNull(item.get(), xml_at)) continue;
    const std::string name = OGR_F_GetFieldAsString(item.get(), name_at);
    if (!layers.contains(name)) continue;
    const XmlTree tree(CPLParseXMLString(OGR_F_GetFieldAsString(item.get(), xml_at)));
    if (!tree) continue;
    CPLStripXMLNamespace(tree.get(), nullptr, TRUE);
    for (const CPLXMLNode* node = tree.get(); node; node = node->psNext) {
      // The XML declaration is an element named "?xml" to CPL's reader.
      if (node->eType != CXT_Element || node->pszValue[0] == '?') continue;
      if (const char* alias = CPLGetXMLValue(node, "AliasName", nullptr); alias && *alias) aliases[name] = alias;
      break;
    }
  }
  return aliases;
}

// Opens the dataset at `path` with only the drivers its kind allows; throws
// Refused with the planner's message when it cannot.
Source _open_source(const std::string& path, ErrorTrap& trap) {
  Source source;
  source.path = path;
  source.trap = &trap;
  if (std::string refusal = _refusal(path, source.folder); !refusal.empty()) throw Refused{std::move(refusal)};
  ensure_gdal();
  trap.clear();
  source.driver = GDALIdentifyDriverEx(path.c_str(), GDAL_OF_VECTOR, source.folder ? FOLDER_DRIVERS : ALLOWED_DRIVERS,
                                       nullptr);
  if (!source.driver)
    throw Refused{source.folder ? "Теку не розпізнано як базу геоданих File Geodatabase."
                                : "Файл не є шаром жодного з підтримуваних форматів."};
  source.driver_name = GDALGetDriverShortName(source.driver);
  // Stamped before reading: a change while it is read shows as a change.
  source.stamp = file_stamp(path);
  source.dataset = _open(path, source.driver, _open_options(source.driver_name));
  if (!source.dataset) throw Refused{_gdal_failure(trap.message(), source.folder)};
  if (_is_gdb(source)) source.aliases = _gdb_aliases(source.dataset.get());
  trap.clear();
  return source;
}

// What every record of a layer starts with, before its fields are read.
LayerRecord _layer_record(const Source& source, OGRLayerH layer) {
  LayerRecord record = _base(source.path);
  record.driver = source.driver_name;
  const char* name = OGR_L_GetName(layer);
  record.layer = _clean(name);
  record.stamp = source.stamp;
  record.encoding = "UTF-8";
  if (source.driver_name == "MapInfo File") record.encoding = _mapinfo_encoding(source.path);
  std::string alias;
  if (_is_gdb(source)) {
    if (const auto found = source.aliases.find(name); found != source.aliases.end()) alias = found->second;
  } else if (source.driver_name == "GPKG") {
    // gpkg_contents.identifier, the layer's human-readable name
    if (const char* identifier = GDALGetMetadataItem(layer, "IDENTIFIER", nullptr)) alias = identifier;
  }
  if (!alias.empty() && alias != name) record.alias = _clean(alias);
  return record;
}

LayerRecord _failed_layer(const Source& source, OGRLayerH layer, const std::string& message) {
  LayerRecord record = _base(source.path);
  record.driver = source.driver_name;
  record.layer = _clean(OGR_L_GetName(layer));
  record.stamp = source.stamp;
  record.error = _layer_failure(source, message);
  return record;
}

// A geodatabase opens a layer's table when the layer is first asked what it
// can do (its declared fields and geometry come from the catalogue before
// that); a table that cannot be opened leaves the layer without figures.
void _require_definition(OGRLayerH layer, ErrorTrap& trap) {
  trap.clear();
  OGR_L_TestCapability(layer, OLCFastFeatureCount);
  if (!trap.message().empty()) throw std::runtime_error(trap.message());
}

LayerRecord _inspect_layer(Source& source, OGRLayerH layer, int gdal_index, int index, const Watch& watch,
                           ErrorTrap& trap) {
  _require_definition(layer, trap);
  LayerRecord record = _layer_record(source, layer);
  Dataset reread;  // the same file opened again in the code page the texts need
  bool read = false;
  if (source.driver_name == "ESRI Shapefile") {
    if (const char* encoding = _shapefile_item(layer, "SOURCE_ENCODING"); encoding && *encoding)
      record.encoding = encoding;
    if (_code_page_unnamed(layer)) {
      auto options = _open_options(source.driver_name);
      options.emplace_back("ENCODING=");
      reread = _open(source.path, source.driver, options);
      if (!reread) throw std::runtime_error(trap.message());
      layer = GDALDatasetGetLayer(reread.get(), gdal_index);
      try {
        _read_features(source, layer, index, record, watch, true);
        read = true;
      } catch (const NotUtf8&) {
        options.back() = "ENCODING=CP1251";
        reread = _open(source.path, source.driver, options);
        if (!reread) throw std::runtime_error(trap.message());
        layer = GDALDatasetGetLayer(reread.get(), gdal_index);
        record.encoding = "CP1251";
      }
    }
  }
  if (!read) _read_features(source, layer, index, record, watch, false);
  if (!trap.message().empty())
    record.error = "Шар прочитано не до кінця: " + (source.folder ? _gdb_damage(trap.message()) + "." : _gdal_failure(trap.message()));
  // A CRS that cannot be carried into WGS 84 leaves that extent null and is
  // no failure of the layer.
  _read_crs(layer, record);
  return record;
}

// The layer as it declares itself, without its features.
LayerRecord _schema_layer(Source& source, OGRLayerH layer, ErrorTrap& trap) {
  _require_definition(layer, trap);
  LayerRecord record = _layer_record(source, layer);
  if (source.driver_name == "ESRI Shapefile") {
    // Without reading the texts the code page is known only when named.
    const char* encoding = _shapefile_item(layer, "SOURCE_ENCODING");
    record.encoding = encoding && *encoding && !_code_page_unnamed(layer) ? std::optional<std::string>(encoding)
                                                                            : std::nullopt;
  }
  std::vector<std::string> notes;
  record.fields = _declared_fields(source, layer, false, notes);
  record.note = _joined(notes);
  if (OGR_L_TestCapability(layer, OLCFastFeatureCount)) {
    const GIntBig count = OGR_L_GetFeatureCount(layer, FALSE);
    if (count >= 0) record.feature_count = count;
  }
  if (OGR_FD_GetGeomFieldCount(OGR_L_GetLayerDefn(layer)) == 0) {
    record.geometry_type = "None";
    record.gm_type = NO_GEOMETRY;
  } else {
    const OGRwkbGeometryType type = OGR_GT_Flatten(OGR_L_GetGeomType(layer));
    // "Geometry": the layer allows any kind.
    record.geometry_type = type == wkbUnknown ? "Geometry" : _geometry_name(type);
    if (const std::string gm = gm_type_of(*record.geometry_type); !gm.empty()) record.gm_type = gm;
    OGREnvelope box;
    if (record.feature_count.value_or(1) > 0 && OGR_L_TestCapability(layer, OLCFastGetExtent) &&
        OGR_L_GetExtent(layer, &box, FALSE) == OGRERR_NONE && box.MinX <= box.MaxX && box.MinY <= box.MaxY)
      record.extent = Box{box.MinX, box.MinY, box.MaxX, box.MaxY};
  }
  if (!trap.message().empty())
    record.error = "Опис шару прочитано не до кінця: " + (source.folder ? _gdb_damage(trap.message()) + "." : _gdal_failure(trap.message()));
  _read_crs(layer, record);
  return record;
}

std::string _without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string _no_layers(const Source& source) {
  return source.folder ? "У базі геоданих немає жодного шару чи таблиці." : "У файлі немає жодного векторного шару.";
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

std::optional<std::vector<LayerRecord>> inspect_file(const std::string& given, const Watch& watch) {
  const std::string path = _without_trailing_slash(given);
  try {
    ErrorTrap trap;
    Source source = _open_source(path, trap);
    std::vector<LayerRecord> records;
    const int layers = GDALDatasetGetLayerCount(source.dataset.get());
    for (int i = 0; i < layers; ++i) {
      OGRLayerH layer = GDALDatasetGetLayer(source.dataset.get(), i);
      if (!layer || _hidden(source, layer)) continue;
      // Hooks know a layer by its record's place among the file's records.
      const int index = static_cast<int>(records.size());
      try {
        records.push_back(_inspect_layer(source, layer, i, index, watch, trap));
      } catch (const Cancelled&) {
        throw;
      } catch (const std::exception& e) {
        records.push_back(_failed_layer(source, layer, e.what()));
      }
    }
    if (records.empty()) return std::vector{_failed(path, _no_layers(source))};
    return records;
  } catch (const Refused& refused) {
    return std::vector{_failed(path, refused.message)};
  } catch (const Cancelled&) {
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::vector{_failed(path, "Файл не вдалося прочитати: " + _clean(e.what()))};
  } catch (...) {
    return std::vector{_failed(path, "Файл не вдалося прочитати.")};
  }
}

std::vector<LayerRecord> read_schema(const std::string& given) {
  const std::string path = _without_trailing_slash(given);
  try {
    ErrorTrap trap;
    Source source = _open_source(path, trap);
    std::vector<LayerRecord> records;
    const int layers = GDALDatasetGetLayerCount(source.dataset.get());
    for (int i = 0; i < layers; ++i) {
      OGRLayerH layer = GDALDatasetGetLayer(source.dataset.get(), i);
      if (!layer || _hidden(source, layer)) continue;
      try {
        records.push_back(_schema_layer(source, layer, trap));
      } catch (const std::exception& e) {
        records.push_back(_failed_layer(source, layer, e.what()));
      }
    }
    if (records.empty()) return {_failed(path, _no_layers(source))};
    return records;
  } catch (const Refused& refused) {
    return {_failed(path, refused.message)};
  } catch (const std::exception& e) {
    return {_failed(path, "Файл не вдалося прочитати: " + _clean(e.what()))};
  } catch (...) {
    return {_failed(path, "Файл не вдалося прочитати.")};
  }
}

namespace {

template <typename Writer>
void _text(Writer& writer, const std::string& value) {
  writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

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

template <typename Writer>
void _write_bound(Writer& writer, const std::optional<RangeBound>& bound) {
  if (bound && bound->number) writer.Double(*bound->number);
  else if (bound && bound->text) _text(writer, bound->text);
  else writer.Null();
}

// Keys of the domain's own kind only.
template <typename Writer>
void _write_domain(Writer& writer, const std::optional<FieldDomain>& domain) {
  if (!domain) {
    writer.Null();
    return;
  }
  writer.StartObject();
  writer.Key("name");
  _text(writer, domain->name);
  writer.Key("description");
  _text(writer, domain->description);
  writer.Key("kind");
  _text(writer, domain->kind);
  if (domain->kind == "coded") {
    writer.Key("values");
    writer.StartArray();
    for (const auto& value : domain->values) {
      writer.StartObject();
      writer.Key("code");
      _text(writer, value.code);
      writer.Key("label");
      _text(writer, value.label);
      writer.EndObject();
    }
    writer.EndArray();
  } else if (domain->kind == "range") {
    writer.Key("min");
    _write_bound(writer, domain->min);
    writer.Key("max");
    _write_bound(writer, domain->max);
    // An open end includes no value of its own.
    writer.Key("min_inclusive");
    writer.Bool(domain->min && domain->min->inclusive);
    writer.Key("max_inclusive");
    writer.Bool(domain->max && domain->max->inclusive);
  } else if (domain->kind == "glob") {
    writer.Key("glob");
    _text(writer, domain->glob);
  }
  writer.EndObject();
}

template <typename Writer>
void _write_stamp(Writer& writer, const std::optional<FileStamp>& stamp) {
  if (!stamp) {
    writer.Null();
    return;
  }
  writer.StartObject();
  writer.Key("size_bytes");
  writer.Uint64(stamp->size_bytes);
  writer.Key("modified_ms");
  writer.Int64(stamp->modified_ms);
  writer.EndObject();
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
        writer.Key("alias");
        _text(writer, f.alias);
        writer.Key("width");
        writer.Int(f.width);
        writer.Key("precision");
        writer.Int(f.precision);
        writer.Key("nullable");
        writer.Bool(f.nullable);
        writer.Key("domain");
        _write_domain(writer, f.domain);
        writer.EndObject();
      }
      writer.EndArray();
    } else {
      writer.Null();
    }
    writer.Key("alias");
    _text(writer, r.alias);
    writer.Key("stamp");
    _write_stamp(writer, r.stamp);
    writer.Key("note");
    _text(writer, r.note);
    writer.Key("error");
    _text(writer, r.error);
    writer.EndObject();
  }
  writer.EndArray();
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace kartavel::inspect
