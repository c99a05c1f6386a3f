#include "check/check.h"

#include "check/rules.h"
#include "common/words.h"
#include "spec/json_tree.h"
#include "spec/payload.h"
#include "spec/spec_error.h"

#include <rapidjson/writer.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

namespace kartavel::check {
namespace {

// Feature ids listed with a finding where the planner reads it (the CSV
// lists them all), and offending values named with it.
constexpr std::size_t LISTED_IDS = 10;
constexpr std::size_t LISTED_VALUES = 5;
// Characters of one offending value shown in a message.
constexpr std::size_t SHOWN_VALUE_CHARACTERS = 50;

struct Attribute {
  std::string name, type, cardinality;
  std::optional<std::int64_t> length;  // where the catalogue states one
  std::optional<ListedCodes> codes;    // where the catalogue lists values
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

std::string _quote(const std::string& name) { return "«" + name + "»"; }

// "CharacterString(50)" states a length of 50; so does a "length" key,
// which wins.
Attribute _attribute(spec::Attribute&& entry) {
  Attribute attribute{std::move(entry.member_name), std::move(entry.type), std::move(entry.cardinality), {}, {}};
  if (const auto open = attribute.type.find('('); open != std::string::npos && attribute.type.back() == ')') {
    const std::string digits = attribute.type.substr(open + 1, attribute.type.size() - open - 2);
    if (!digits.empty() && digits.size() < 10 && std::all_of(digits.begin(), digits.end(), ::isdigit))
      attribute.length = std::stoll(digits);
    attribute.type.erase(open);
  }
  if (!entry.length.empty()) attribute.length = std::stoll(entry.length);  // at most MAX_TEXT_LENGTH
  // An entry's empty code lists nothing.
  std::vector<std::string> codes;
  for (spec::ListedValue& value : entry.values)
    if (!value.code.empty()) codes.push_back(std::move(value.code));
  if (!codes.empty()) attribute.codes.emplace(codes);
  return attribute;
}

// The payload read by its own rules, all but the submission: the check
// reads the catalogue, and a document's details for submission have no say
// in it.
const spec::JsonShape& _catalogue_shape() {
  static const spec::JsonShape shape = [] {
    spec::JsonShape catalogue = spec::payload_shape();
    std::erase_if(catalogue.fields, [](const auto& field) { return field.first == "submission"; });
    return catalogue;
  }();
  return shape;
}

Catalogue _catalogue(const std::string& payload_json) {
  spec::Payload payload;
  try {
    payload = spec::read_payload(spec::parse_json(payload_json, _catalogue_shape()));
  } catch (const spec::SpecError& e) {
    throw std::invalid_argument("Каталог не прочитано: " + std::string(e.what()) + ".");
  }
  Catalogue catalogue;
  catalogue.epsg = _epsg_in(payload.crs);  // the reader's fallback names a range, no code
  catalogue.types.reserve(payload.types.size());
  for (spec::FeatureType& entry : payload.types) {
    Type type{entry.code.value_or(""), std::move(entry.type_name), std::move(entry.geometry), {}};
    type.attributes.reserve(entry.attributes.size());
    for (spec::Attribute& attribute : entry.attributes) type.attributes.push_back(_attribute(std::move(attribute)));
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
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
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

// The features that break one rule: all their ids, in reading order, at the
// cost of the numbers alone (a deque grows without copying or spare room),
// and the first few distinct values that broke it.
struct Tally {
  std::int64_t count = 0;
  std::deque<std::int64_t> ids;
  std::vector<std::string> values;
  bool more_values = false;  // distinct values beyond those kept

  void add(std::int64_t id) {
    ++count;
    ids.push_back(id);
  }
  void add(std::int64_t id, std::string_view value) {
    add(id);
    if (more_values || std::find(values.begin(), values.end(), value) != values.end()) return;
    if (values.size() < LISTED_VALUES) values.emplace_back(value);
    else more_values = true;
  }
};

// What one pass learns of a field of a matched layer.
struct FieldWatch {
  int attribute = -1;  // in the matched type; -1 for a field it does not describe
  bool mandatory = false;
  std::optional<std::int64_t> length;
  int date_kind = 0;  // 1: Date, 2: DateTime
  const ListedCodes* codes = nullptr;
  bool number = false;  // codes and ranges compare by value
  std::optional<RangeRule> range;
  std::string domain_name;
  Tally nulls, too_long, not_dates, unlisted, outside;

  bool reads_values() const { return length || date_kind || codes || range; }
};

// A field with something to watch, as compact as the per-feature loop
// wants it; its tallies stay in its FieldWatch.
struct Rule {
  int field = 0;
  bool mandatory = false;
  bool number = false;  // codes and ranges compare by value
  int date_kind = 0;
  std::int64_t length = 0;  // 0: none
  const ListedCodes* codes = nullptr;
  const RangeRule* range = nullptr;
  FieldWatch* watch = nullptr;
};

struct LayerWatch {
  int type = -1;
  std::vector<FieldWatch> fields;
  std::vector<Rule> rules;  // of the fields with anything to watch
};

using FileWatch = std::map<int, LayerWatch>;  // by layer index in the file

struct Finding {
  std::string type, path, layer, kind, attribute, message;
  const Tally* tally = nullptr;
  std::optional<std::int64_t> count;  // of the tally, unless the record knows better
};

const char* const KINDS[] = {"geometry",    "missing_attribute", "extra_field", "value_type", "cardinality",
                             "text_length", "listed_value",      "range",       "crs"};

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

// A value as a message shows it: quoted, cut short when long.
std::string _shown(const std::string& value) {
  std::size_t at = 0, characters = 0;
  while (at < value.size() && characters < SHOWN_VALUE_CHARACTERS) {
    ++at;
    while (at < value.size() && (static_cast<unsigned char>(value[at]) & 0xC0) == 0x80) ++at;
    ++characters;
  }
  return _quote(at < value.size() ? value.substr(0, at) + "…" : value);
}

// ": 3 значення: «1», «2» та інші" — the count and the values kept.
std::string _values_part(const Tally& tally) {
  std::string out = ": " + words::counted(tally.count, "value");
  for (std::size_t i = 0; i < tally.values.size(); ++i) out += (i == 0 ? " (" : ", ") + _shown(tally.values[i]);
  if (!tally.values.empty()) out += tally.more_values ? " та інші)" : ")";
  return out;
}

void _check_pair(const Catalogue& catalogue, const Type& type, const inspect::LayerRecord& record,
                 const LayerWatch* watch, std::vector<Finding>& findings) {
  const std::string layer = record.layer.value_or("");
  auto add = [&](const char* kind, const std::string& attribute, std::string message, const Tally* tally = nullptr,
                 std::optional<std::int64_t> count = std::nullopt) {
    if (tally && !count) count = tally->count;
    findings.push_back({type.code, record.path, layer, kind, attribute, std::move(message), tally, count});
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
  const auto seen_of = [&](std::size_t at) -> const FieldWatch* {
    return watch && at < watch->fields.size() ? &watch->fields[at] : nullptr;
  };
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
    const FieldWatch* seen = seen_of(at);
    const auto holds = _holds(attribute.type, field);
    if (holds && !*holds) {
      add("value_type", attribute.name,
          "Поле " + _quote(field.name) + " має тип " + field.ogr_type + " (" + field.type + "), який не вміщує " +
              attribute.type + " з каталогу. Змініть тип поля або тип атрибута.");
    } else if (!holds && seen && seen->not_dates.count > 0) {
      add("value_type", attribute.name,
          "Текстове поле " + _quote(field.name) + " має значення, що не є " +
              (attribute.type == "Date" ? "датами (РРРР-ММ-ДД)" : "датою з часом") + _values_part(seen->not_dates) +
              ". Виправте значення або тип атрибута.",
          &seen->not_dates);
    }
    if (_mandatory(attribute.cardinality) && field.nulls > 0) {
      add("cardinality", attribute.name,
          "Атрибут " + _quote(attribute.name) + " обов'язковий (" + attribute.cardinality + "), але порожній у " +
              words::counted(field.nulls, "feature_locative") + ". Заповніть значення або змініть кратність на «0..1».",
          seen ? &seen->nulls : nullptr, field.nulls);
    }
    if (attribute.length && seen && seen->too_long.count > 0) {
      add("text_length", attribute.name,
          "Поле " + _quote(field.name) + " має значення, довші за " + words::counted(*attribute.length, "character") +
              ": " + words::counted(seen->too_long.count, "value") +
              ". Скоротіть їх або збільште довжину в каталозі.",
          &seen->too_long);
    }
    if (attribute.codes && seen && seen->unlisted.count > 0) {
      add("listed_value", attribute.name,
          "Поле " + _quote(field.name) + " має значення, яких немає в переліку значень атрибута" +
              _values_part(seen->unlisted) + ". Виправте значення або доповніть перелік у каталозі.",
          &seen->unlisted);
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldWatch* seen = seen_of(i);
    if (!seen || !seen->range || seen->outside.count == 0) continue;
    add("range", fields[i].name,
        "Поле " + _quote(fields[i].name) + " має значення поза діапазоном " +
            (seen->domain_name.empty() ? std::string() : "домену " + _quote(seen->domain_name) + " ") +
            seen->range->text() + _values_part(seen->outside) + ". Виправте значення або межі домену в базі даних.",
        &seen->outside);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (described[i]) continue;
    add("extra_field", fields[i].name,
        "Поле " + _quote(fields[i].name) + " є в шарі, але не описане в каталозі. Опишіть його в каталозі або приберіть із шару.");
  }
  // A table without geometry (a classifier) has no coordinate system to differ.
  if (catalogue.epsg && record.geometry_type != "None" && record.epsg != catalogue.epsg) {
    add("crs", "",
        "Система координат шару — " + (record.epsg ? "EPSG:" + std::to_string(*record.epsg) : std::string("не визначена")) +
            ", а в проєкті — EPSG:" + std::to_string(*catalogue.epsg) +
            ". Перепроєктуйте шар або виправте систему координат проєкту.");
  }
}

// Sets up the watch of a field of a layer matched to `type`.
FieldWatch _field_watch(const Type& type, const inspect::FieldFigures& field) {
  FieldWatch w;
  w.number = is_number_field(field.ogr_type);
  if (field.domain) {
    w.range = RangeRule::of(*field.domain, field);
    if (w.range) w.domain_name = field.domain->name;
  }
  for (std::size_t a = 0; a < type.attributes.size(); ++a) {
    const Attribute& attribute = type.attributes[a];
    if (_fold(attribute.name) != _fold(field.name)) continue;
    w.attribute = static_cast<int>(a);
    w.mandatory = _mandatory(attribute.cardinality);
    w.length = attribute.length;
    w.date_kind = attribute.type == "Date" ? 1 : attribute.type == "DateTime" ? 2 : 0;
    if (attribute.codes) w.codes = &*attribute.codes;
    break;
  }
  return w;
}

// The compact rules of a layer's fields, once its watches are complete.
std::vector<Rule> _rules(std::vector<FieldWatch>& fields) {
  std::vector<Rule> rules;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    FieldWatch& w = fields[f];
    if (!w.mandatory && !w.reads_values()) continue;
    rules.push_back(Rule{static_cast<int>(f), w.mandatory, w.number, w.date_kind, w.length.value_or(0), w.codes,
                         w.range ? &*w.range : nullptr, &w});
  }
  return rules;
}

// The per-feature work: no allocation unless a value breaks a rule, and
// each field asked once for its value (a null reads as no number, or as an
// empty text that is then asked whether it is null).
void _watch_feature(const LayerWatch& layer, const inspect::FeatureView& feature) {
  for (const Rule& r : layer.rules) {
    FieldWatch& w = *r.watch;
    if (!r.length && !r.date_kind && !r.codes && !r.range) {  // mandatory alone
      if (feature.is_null(r.field)) w.nulls.add(feature.id());
      continue;
    }
    if (r.number) {
      const auto value = feature.number(r.field);
      if (!value) {
        if (r.mandatory) w.nulls.add(feature.id());
        continue;
      }
      if (r.codes && !r.codes->has_number(*value)) w.unlisted.add(feature.id(), feature.text(r.field));
      if (r.range && !r.range->dates() && r.range->outside(*value)) w.outside.add(feature.id(), feature.text(r.field));
      if (!r.length && !r.date_kind) continue;
    }
    const char* text = feature.text(r.field);
    if (!*text && feature.is_null(r.field)) {
      if (r.mandatory && !r.number) w.nulls.add(feature.id());
      continue;
    }
    if (r.length && _characters(text) > r.length) w.too_long.add(feature.id());
    if (r.date_kind == 1 && !_is_date_only(text) && !_is_datetime(text)) w.not_dates.add(feature.id(), text);
    if (r.date_kind == 2 && !_is_datetime(text)) w.not_dates.add(feature.id(), text);
    if (r.number) continue;
    if (r.codes && !r.codes->has_text(text)) w.unlisted.add(feature.id(), text);
    if (r.range && r.range->dates() && r.range->outside(std::string_view(text))) w.outside.add(feature.id(), text);
  }
}

// The report written straight into the text returned, so that a long list
// of ids is not held twice.
struct TextOut {
  using Ch = char;
  std::string& text;
  void Put(char c) { text.push_back(c); }
  void Flush() {}
};

template <typename Writer>
void _string(Writer& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

template <typename Writer>
void _finding(Writer& writer, const Finding& f) {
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
  if (f.count) writer.Int64(*f.count);
  else writer.Null();
  writer.Key("feature_ids");
  writer.StartArray();
  if (f.tally)
    for (std::size_t i = 0; i < std::min(LISTED_IDS, f.tally->ids.size()); ++i) writer.Int64(f.tally->ids[i]);
  writer.EndArray();
  if (f.tally && f.count && *f.count > static_cast<std::int64_t>(LISTED_IDS)) {
    writer.Key("all_feature_ids");
    writer.StartArray();
    for (const auto id : f.tally->ids) writer.Int64(id);
    writer.EndArray();
  }
  if (f.tally && !f.tally->values.empty()) {
    writer.Key("values");
    writer.StartArray();
    for (const auto& value : f.tally->values) _string(writer, value);
    writer.EndArray();
  }
  writer.EndObject();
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
          layer.fields.reserve(fields.size());
          for (const auto& field : fields) layer.fields.push_back(_field_watch(type, field));
          layer.rules = _rules(layer.fields);
        };
        watch.feature = [current](const inspect::FeatureView& feature) {
          LayerWatch* layer = *current;
          if (layer && layer->type >= 0) _watch_feature(*layer, feature);
        };
      });

  std::vector<Finding> findings;
  std::vector<bool> matched(catalogue.types.size(), false);
  std::vector<std::pair<std::string, std::string>> unmatched_layers;
  struct Unreadable {
    std::string path, layer, error;
  };
  std::vector<Unreadable> unreadable;
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (!files[file]) continue;
    int index = 0;
    for (const auto& record : *files[file]) {
      const int layer_index = index++;
      // A layer read only in part is checked on what was read, and named
      // as unreadable too: the report cannot vouch for the rest.
      if (record.error) unreadable.push_back({record.path, record.layer.value_or(""), *record.error});
      if (!record.fields) continue;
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

  std::string report;
  TextOut out{report};
  rapidjson::Writer<TextOut> writer(out);
  writer.StartObject();
  writer.Key("types_checked");
  writer.Uint64(static_cast<std::uint64_t>(std::count(matched.begin(), matched.end(), true)));
  writer.Key("conforms");
  writer.Bool(findings.empty() && unmatched_layers.empty() && unreadable.empty() &&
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
  for (const auto& f : findings) _finding(writer, f);
  writer.EndArray();
  writer.Key("unmatched_type_entries");
  writer.StartArray();
  for (std::size_t i = 0; i < matched.size(); ++i) {
    if (matched[i]) continue;
    writer.StartObject();
    writer.Key("code");
    _string(writer, catalogue.types[i].code);
    writer.Key("typeName");
    _string(writer, catalogue.types[i].type_name);
    writer.EndObject();
  }
  writer.EndArray();
  writer.Key("unreadable_layers");
  writer.StartArray();
  for (const auto& u : unreadable) {
    writer.StartObject();
    writer.Key("path");
    _string(writer, u.path);
    writer.Key("layer");
    _string(writer, u.layer);
    writer.Key("error");
    _string(writer, u.error);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  return report;
}

}  // namespace kartavel::check
