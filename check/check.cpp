#include "check/check.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

namespace kartavel::check {
namespace {

// Feature ids listed with a finding; the count says how many there are.
constexpr std::size_t LISTED_IDS = 10;

struct Attribute {
  std::string name, type, cardinality;
  std::optional<std::int64_t> length;  // where the catalogue states one
};

struct Type {
  std::string code, type_name, geometry;
  std::vector<Attribute> attributes;
};

struct Catalogue {
  std::vector<Type> types;
  std::optional<int> epsg;  // when the project's crs names one code
};

std::string _fold(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(out);
  return out;
}

std::string _text(const rapidjson::Value& object, const char* key) {
  const auto found = object.FindMember(key);
  if (found == object.MemberEnd()) return {};
  if (found->value.IsString()) return {found->value.GetString(), found->value.GetStringLength()};
  if (found->value.IsInt64()) return std::to_string(found->value.GetInt64());
  return {};
}

// "EPSG:5562" or "… (EPSG:5562)" names one code; a range such as
// "EPSG:9821–9865" names none.
std::optional<int> _epsg_in(const std::string& crs) {
  const auto at = crs.find("EPSG:");
  if (at == std::string::npos) return std::nullopt;
  std::size_t end = at + 5;
  while (end < crs.size() && std::isdigit(static_cast<unsigned char>(crs[end]))) ++end;
  if (end == at + 5 || end - at - 5 > 6) return std::nullopt;
  if (end < crs.size() && (crs[end] == '-' || crs.compare(end, 3, "\xE2\x80\x93") == 0)) return std::nullopt;
  return std::stoi(crs.substr(at + 5, end - at - 5));
}

// "CharacterString(50)" states a length of 50; so does a "length" key.
Attribute _attribute(const rapidjson::Value& entry) {
  Attribute attribute;
  attribute.name = _text(entry, "memberName");
  attribute.type = entry.HasMember("type") ? _text(entry, "type") : _text(entry, "valueType");
  attribute.cardinality = _text(entry, "cardinality");
  if (const auto open = attribute.type.find('('); open != std::string::npos && attribute.type.back() == ')') {
    const std::string digits = attribute.type.substr(open + 1, attribute.type.size() - open - 2);
    if (!digits.empty() && digits.size() < 10 && std::all_of(digits.begin(), digits.end(), ::isdigit))
      attribute.length = std::stoll(digits);
    attribute.type.erase(open);
  }
  if (const auto length = entry.FindMember("length"); length != entry.MemberEnd() && length->value.IsInt64())
    attribute.length = length->value.GetInt64();
  return attribute;
}

Catalogue _catalogue(const std::string& payload_json) {
  rapidjson::Document payload;
  payload.Parse(payload_json.c_str(), payload_json.size());
  if (payload.HasParseError() || !payload.IsObject())
    throw std::invalid_argument("Каталог не прочитано: опис проєкту не є об'єктом JSON.");
  Catalogue catalogue;
  if (const auto meta = payload.FindMember("meta"); meta != payload.MemberEnd() && meta->value.IsObject())
    catalogue.epsg = _epsg_in(_text(meta->value, "crs"));
  const auto types = payload.FindMember("types");
  if (types == payload.MemberEnd()) return catalogue;
  if (!types->value.IsArray()) throw std::invalid_argument("Каталог не прочитано: «types» не є списком.");
  for (const auto& entry : types->value.GetArray()) {
    if (!entry.IsObject()) throw std::invalid_argument("Каталог не прочитано: тип об'єктів не є об'єктом.");
    Type type;
    type.code = _text(entry, "code");
    type.type_name = entry.HasMember("typeName") ? _text(entry, "typeName") : type.code;
    type.geometry = _text(entry, "geometry_type");
    if (const auto attrs = entry.FindMember("attributes"); attrs != entry.MemberEnd() && attrs->value.IsArray())
      for (const auto& attr : attrs->value.GetArray())
        if (attr.IsObject()) type.attributes.push_back(_attribute(attr));
    catalogue.types.push_back(std::move(type));
  }
  return catalogue;
}

std::string _stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The type a layer is checked against: the link made by hand, else the type
// whose typeName, else whose code, equals the layer's name or its file's
// name without extension (letter case aside); -1 when none.
int _match(const Catalogue& catalogue, const std::vector<Link>& links, const std::string& path,
           const std::string& layer) {
  for (const auto& link : links) {
    if (link.path != path || (!link.layer.empty() && link.layer != layer)) continue;
    for (std::size_t i = 0; i < catalogue.types.size(); ++i)
      if (catalogue.types[i].code == link.code) return static_cast<int>(i);
  }
  const std::string names[] = {_fold(layer), _fold(_stem(path))};
  for (const auto pick : {&Type::type_name, &Type::code})
    for (const auto& name : names)
      for (std::size_t i = 0; i < catalogue.types.size(); ++i) {
        const std::string& candidate = catalogue.types[i].*pick;
        if (!candidate.empty() && _fold(candidate) == name) return static_cast<int>(i);
      }
  return -1;
}

bool _mandatory(const std::string& cardinality) { return cardinality == "1" || cardinality == "1..*"; }

bool _digits(const char* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// YYYY-MM-DD (or with "/", as GDAL writes its own dates).
bool _is_date(const char* text) {
  if (std::strlen(text) < 10 || !_digits(text, 4) || !_digits(text + 5, 2) || !_digits(text + 8, 2)) return false;
  if ((text[4] != '-' && text[4] != '/') || text[7] != text[4]) return false;
  const int month = std::atoi(std::string(text + 5, 2).c_str());
  const int day = std::atoi(std::string(text + 8, 2).c_str());
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool _is_date_only(const char* text) { return std::strlen(text) == 10 && _is_date(text); }

// A date, then "T" or a space and HH:MM, then anything (seconds, zone).
bool _is_datetime(const char* text) {
  if (!_is_date(text)) return false;
  if (text[10] == '\0') return true;
  return (text[10] == 'T' || text[10] == ' ') && std::strlen(text) >= 16 && _digits(text + 11, 2) &&
         text[13] == ':' && _digits(text + 14, 2);
}

std::int64_t _characters(const char* text) {
  std::int64_t count = 0;
  for (const char* c = text; *c; ++c)
    if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++count;
  return count;
}

struct Tally {
  std::int64_t count = 0;
  std::vector<std::int64_t> ids;
  void add(std::int64_t id) {
    ++count;
    if (ids.size() < LISTED_IDS) ids.push_back(id);
  }
};

// What one pass learns of a field that the catalogue describes.
struct FieldWatch {
  int attribute = -1;  // in the matched type
  bool mandatory = false;
  std::optional<std::int64_t> length;
  int date_kind = 0;  // 1: Date, 2: DateTime
  Tally nulls, too_long, not_dates;
};

struct LayerWatch {
  int type = -1;
  std::vector<FieldWatch> fields;
};

using FileWatch = std::map<int, LayerWatch>;  // by layer index in the file

struct Finding {
  std::string type, path, layer, kind, attribute, message;
  std::optional<Tally> tally;
};

const char* const KINDS[] = {"geometry", "missing_attribute", "extra_field", "value_type", "cardinality",
                             "text_length", "crs"};

std::string _geometry_kind(std::string gm) {
  if (gm.starts_with("GM_")) gm.erase(0, 3);
  if (gm == "Point" || gm == "MultiPoint") return "point";
  if (gm == "Curve" || gm == "MultiCurve" || gm == "LineString" || gm == "MultiLineString") return "curve";
  if (gm == "Surface" || gm == "MultiSurface" || gm == "Polygon" || gm == "MultiPolygon") return "surface";
  if (gm == "Object") return "object";
  return {};
}

// Whether a field of this kind holds the catalogue's values; nullopt when
// only its values can tell (a text field for dates) or the type is not one
// this check knows.
std::optional<bool> _holds(const std::string& catalogue_type, const inspect::FieldFigures& field) {
  const std::string& t = catalogue_type;
  const std::string& f = field.type;
  if (t == "CharacterString") return f == "CharacterString";
  if (t == "Integer") return f == "Integer";
  if (t == "Real" || t == "Measure" || t == "Area" || t == "Length" || t == "Decimal")
    return f == "Real" || f == "Integer";
  if (t == "Boolean") return f == "Boolean" || f == "Integer";
  if (t == "Date") return f == "Date" || f == "DateTime" ? std::optional(true) : f == "CharacterString" ? std::nullopt : std::optional(false);
  if (t == "DateTime") return f == "DateTime" ? std::optional(true) : f == "CharacterString" ? std::nullopt : std::optional(false);
  if (t == "Time") return f == "Time" || f == "CharacterString";
  return true;
}

std::string _quote(const std::string& name) { return "«" + name + "»"; }

void _check_pair(const Catalogue& catalogue, const Type& type, const inspect::LayerRecord& record,
                 const LayerWatch* watch, std::vector<Finding>& findings) {
  const std::string layer = record.layer.value_or("");
  auto add = [&](const char* kind, const std::string& attribute, std::string message,
                 std::optional<Tally> tally = std::nullopt) {
    findings.push_back({type.code, record.path, layer, kind, attribute, std::move(message), std::move(tally)});
  };

  const std::string wanted = _geometry_kind(type.geometry);
  if (!wanted.empty()) {
    const std::string has = record.gm_type ? _geometry_kind(*record.gm_type) : "none";
    if (has != wanted) {
      add("geometry", "",
          "Геометрія шару — " + record.geometry_type.value_or("немає") + ", а в каталозі — " + type.geometry +
              ". Перетворіть геометрію шару або виправте тип геометрії в каталозі.");
    }
  }

  const auto& fields = *record.fields;
  std::vector<bool> described(fields.size(), false);
  for (std::size_t a = 0; a < type.attributes.size(); ++a) {
    const Attribute& attribute = type.attributes[a];
    if (attribute.name.empty()) continue;
    std::size_t at = 0;
    while (at < fields.size() && _fold(fields[at].name) != _fold(attribute.name)) ++at;
    if (at == fields.size()) {
      add("missing_attribute", attribute.name,
          "Атрибута " + _quote(attribute.name) + " з каталогу немає в шарі. Додайте поле " + _quote(attribute.name) +
              " або приберіть атрибут із каталогу.");
      continue;
    }
    described[at] = true;
    const auto& field = fields[at];
    const FieldWatch* seen = watch && at < watch->fields.size() ? &watch->fields[at] : nullptr;
    const auto holds = _holds(attribute.type, field);
    if (holds && !*holds) {
      add("value_type", attribute.name,
          "Поле " + _quote(field.name) + " має тип " + field.ogr_type + " (" + field.type + "), який не вміщує " +
              attribute.type + " з каталогу. Змініть тип поля або тип атрибута.");
    } else if (!holds && seen && seen->not_dates.count > 0) {
      add("value_type", attribute.name,
          "У текстовому полі " + _quote(field.name) + " " + std::to_string(seen->not_dates.count) +
              " значень не є " + (attribute.type == "Date" ? "датами (РРРР-ММ-ДД)" : "датою з часом") +
              ". Виправте значення або тип атрибута.",
          seen->not_dates);
    }
    if (_mandatory(attribute.cardinality) && field.nulls > 0) {
      add("cardinality", attribute.name,
          "Атрибут " + _quote(attribute.name) + " обов'язковий (" + attribute.cardinality + "), але порожній у " +
              std::to_string(field.nulls) + " об'єктах. Заповніть значення або змініть кратність на «0..1».",
          seen ? std::optional(seen->nulls) : std::nullopt);
    }
    if (attribute.length && seen && seen->too_long.count > 0) {
      add("text_length", attribute.name,
          "У полі " + _quote(field.name) + " " + std::to_string(seen->too_long.count) + " значень довші за " +
              std::to_string(*attribute.length) + " символів. Скоротіть їх або збільште довжину в каталозі.",
          seen->too_long);
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (described[i]) continue;
    add("extra_field", fields[i].name,
        "Поле " + _quote(fields[i].name) + " є в шарі, але не описане в каталозі. Опишіть його в каталозі або приберіть із шару.");
  }
  if (catalogue.epsg && record.epsg != catalogue.epsg) {
    add("crs", "",
        "Система координат шару — " + (record.epsg ? "EPSG:" + std::to_string(*record.epsg) : std::string("не визначена")) +
            ", а в проєкті — EPSG:" + std::to_string(*catalogue.epsg) +
            ". Перепроєктуйте шар або виправте систему координат проєкту.");
  }
}

template <typename Writer>
void _string(Writer& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

}  // namespace

std::string check_layers(const std::string& payload_json, const std::vector<std::string>& paths,
                         const std::vector<Link>& links, const std::atomic<bool>& cancel,
                         const inspect::ProgressSink& progress) {
  const Catalogue catalogue = _catalogue(payload_json);
  std::vector<FileWatch> watches(paths.size());

  const auto files = inspect::inspect_each(
      paths, cancel, progress, std::chrono::milliseconds(100), [&](std::size_t file, inspect::Watch& watch) {
        FileWatch& layers = watches[file];
        auto current = std::make_shared<LayerWatch*>(nullptr);
        watch.layer_started = [&, file, current](int index, const std::string& name,
                                                 const std::vector<inspect::FieldFigures>& fields) {
          LayerWatch& layer = layers[index] = LayerWatch{};
          *current = &layer;
          layer.type = _match(catalogue, links, paths[file], name);
          if (layer.type < 0) return;
          const Type& type = catalogue.types[static_cast<std::size_t>(layer.type)];
          layer.fields.resize(fields.size());
          for (std::size_t f = 0; f < fields.size(); ++f)
            for (std::size_t a = 0; a < type.attributes.size(); ++a) {
              const Attribute& attribute = type.attributes[a];
              if (_fold(attribute.name) != _fold(fields[f].name)) continue;
              FieldWatch& w = layer.fields[f];
              w.attribute = static_cast<int>(a);
              w.mandatory = _mandatory(attribute.cardinality);
              w.length = attribute.length;
              w.date_kind = attribute.type == "Date" ? 1 : attribute.type == "DateTime" ? 2 : 0;
              break;
            }
        };
        watch.feature = [current](const inspect::FeatureView& feature) {
          LayerWatch* layer = *current;
          if (!layer || layer->type < 0) return;
          for (std::size_t f = 0; f < layer->fields.size(); ++f) {
            FieldWatch& w = layer->fields[f];
            if (w.attribute < 0) continue;
            const int index = static_cast<int>(f);
            if (feature.is_null(index)) {
              if (w.mandatory) w.nulls.add(feature.id());
              continue;
            }
            if (!w.length && !w.date_kind) continue;
            const char* text = feature.text(index);
            if (w.length && _characters(text) > *w.length) w.too_long.add(feature.id());
            if (w.date_kind == 1 && !_is_date_only(text) && !_is_datetime(text)) w.not_dates.add(feature.id());
            if (w.date_kind == 2 && !_is_datetime(text)) w.not_dates.add(feature.id());
          }
        };
      });

  std::vector<Finding> findings;
  std::vector<bool> matched(catalogue.types.size(), false);
  std::vector<std::pair<std::string, std::string>> unmatched_layers;
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (!files[file]) continue;
    int index = 0;
    for (const auto& record : *files[file]) {
      const int layer_index = index++;
      if (record.error || !record.fields) continue;
      const int type = _match(catalogue, links, paths[file], record.layer.value_or(""));
      if (type < 0) {
        unmatched_layers.emplace_back(record.path, record.layer.value_or(""));
        continue;
      }
      matched[static_cast<std::size_t>(type)] = true;
      const auto seen = watches[file].find(layer_index);
      _check_pair(catalogue, catalogue.types[static_cast<std::size_t>(type)], record,
                  seen == watches[file].end() ? nullptr : &seen->second, findings);
    }
  }

  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("types_checked");
  writer.Uint64(static_cast<std::uint64_t>(std::count(matched.begin(), matched.end(), true)));
  writer.Key("conforms");
  writer.Bool(findings.empty() && unmatched_layers.empty() &&
              std::all_of(matched.begin(), matched.end(), [](bool m) { return m; }));
  writer.Key("by_kind");
  writer.StartObject();
  for (const char* kind : KINDS) {
    writer.Key(kind);
    writer.Uint64(static_cast<std::uint64_t>(
        std::count_if(findings.begin(), findings.end(), [&](const Finding& f) { return f.kind == kind; })));
  }
  writer.EndObject();
  writer.Key("unmatched_types");
  writer.StartArray();
  for (std::size_t i = 0; i < matched.size(); ++i)
    if (!matched[i]) _string(writer, catalogue.types[i].code.empty() ? catalogue.types[i].type_name : catalogue.types[i].code);
  writer.EndArray();
  writer.Key("unmatched_layers");
  writer.StartArray();
  for (const auto& [path, layer] : unmatched_layers) {
    writer.StartObject();
    writer.Key("path");
    _string(writer, path);
    writer.Key("layer");
    _string(writer, layer);
    writer.EndObject();
  }
  writer.EndArray();
  writer.Key("findings");
  writer.StartArray();
  for (const auto& f : findings) {
    writer.StartObject();
    writer.Key("type");
    _string(writer, f.type);
    writer.Key("path");
    _string(writer, f.path);
    writer.Key("layer");
    _string(writer, f.layer);
    writer.Key("kind");
    _string(writer, f.kind);
    writer.Key("attribute");
    if (f.attribute.empty()) writer.Null();
    else _string(writer, f.attribute);
    writer.Key("message");
    _string(writer, f.message);
    writer.Key("count");
    if (f.tally) writer.Int64(f.tally->count);
    else writer.Null();
    writer.Key("feature_ids");
    writer.StartArray();
    if (f.tally)
      for (const auto id : f.tally->ids) writer.Int64(id);
    writer.EndArray();
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace kartavel::check
