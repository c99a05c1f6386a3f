/*
 * Turns the check's JSON report and the catalogue payload into a DOCX summary and a CSV, both
 * saved in a new output folder. save_report parses the two texts, maps each type code to its
 * typeName, and reads the report into a Report. That Report keeps a pointer into the parsed
 * rapidjson Document, so the document must outlive it. _document then builds the DOCX from the
 * Report, and _write_csv streams the CSV in chunks. Both outputs read the same Report, so they
 * list the same types, layers and findings.
 */
#include "check/report.h"

#include "common/words.h"
#include "docx/atomic_file.h"
#include "docx/document.h"
#include "inspect/inspect.h"
#include "spec/json_tree.h"
#include "spec/output_folder.h"
#include "spec/payload.h"
#include "spec/text_rules.h"

#include <rapidjson/document.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace kartavel::check {
namespace {

// Feature ids a finding shows in the DOCX; the CSV lists every one.
constexpr std::size_t SHOWN_IDS = 10;
// Bytes of CSV gathered before each write.
constexpr std::size_t CSV_CHUNK = 64 * 1024;

using Value = rapidjson::Value;

// A missing key or a non-string value gives an empty string, so a report without a key shows an
// empty cell rather than failing. The length is passed explicitly, so text after an embedded NUL
// is kept.
std::string _text(const Value& object, const char* key) {
  const auto found = object.FindMember(key);
  return found != object.MemberEnd() && found->value.IsString()
             ? std::string(found->value.GetString(), found->value.GetStringLength())
             : std::string();
}

// Returns nullptr when the key is absent or its value is not an array; callers test the pointer
// before iterating.
const Value* _array(const Value& object, const char* key) {
  const auto found = object.FindMember(key);
  return found != object.MemberEnd() && found->value.IsArray() ? &found->value : nullptr;
}

// Returns nullopt for a null count as well as for a missing one; the check writes null for a
// finding without a count.
std::optional<std::int64_t> _count(const Value& finding) {
  const auto count = finding.FindMember("count");
  if (count == finding.MemberEnd() || !count->value.IsInt64()) return std::nullopt;
  return count->value.GetInt64();
}

// The first letter upper-cased, as a table cell starts.
std::string _capitalized(const std::string& text) {
  // moveIndex32(0, 1) finds the end of the first code point, so a letter stored as a surrogate
  // pair is upper-cased whole, using Ukrainian rules. For example, "кратність" becomes
  // "Кратність"; an empty text is returned unchanged.
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  if (unicode.isEmpty()) return text;
  const int32_t first = unicode.moveIndex32(0, 1);
  icu::UnicodeString head = unicode.tempSubString(0, first);
  head.toUpper(icu::Locale("uk"));
  std::string out;
  unicode.replace(0, first, head).toUTF8String(out);
  return out;
}

// A kind's name from the list the page reads too: "кратність".
std::string _kind_name(const std::string& kind) { return words::label("check_kind", kind).value_or(kind); }

// Every failing id of a finding: all_feature_ids where the check gave them,
// else the first ones.
const Value* _all_ids(const Value& finding) {
  // The check writes all_feature_ids only when the count exceeds 10; below that, feature_ids
  // already holds every id.
  if (const Value* all = _array(finding, "all_feature_ids")) return all;
  return _array(finding, "feature_ids");
}

// "1, 2, 3 … (усього 364 об'єкти)": the first ids and, when there are more, the count.
std::string _ids_cell(const Value& finding) {
  std::string out;
  std::size_t shown = 0;
  // Non-integer entries are skipped, and at most SHOWN_IDS ids are taken.
  if (const Value* ids = _array(finding, "feature_ids"))
    for (const auto& id : ids->GetArray()) {
      if (!id.IsInt64() || shown == SHOWN_IDS) continue;
      out += (out.empty() ? "" : ", ") + std::to_string(id.GetInt64());
      ++shown;
    }
  const auto count = _count(finding);
  // With 10 ids shown and a count of 364, this returns "1, …, 10 … (усього 364 …)". When the count
  // is missing or is no more than the ids shown, the list stands alone.
  if (!count || *count <= static_cast<std::int64_t>(shown)) return out;
  // A finding with a count but no ids, such as a cardinality finding without a tally, shows only
  // the counted number.
  if (out.empty()) return words::counted(*count, "feature");
  return out + " … (усього " + words::counted(*count, "feature") + ")";
}

// A CSV field: quoted, quotes doubled, so semicolons and line breaks stay inside.
void _csv_field(std::string& out, std::string_view text) {
  // Every field is quoted and each inner quote doubled, so a"b is written as "a""b".
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

struct UnmatchedType {
  std::string code, type_name;
};

// One shape serves both unmatched layers, whose error stays empty, and unreadable layers.
struct Layer {
  std::string path, layer, error;
};

// What the saved report lists, read from the check's report (one saved by
// an older version lacks the newer keys and lists what it has).
struct Report {
  std::uint64_t types_checked = 0;
  bool conforms = false;
  std::vector<UnmatchedType> unmatched_types;
  std::vector<Layer> unmatched_layers, unreadable_layers;
  // Points into the parsed report. save_report refuses a report without this array, so _verdict
  // and _document dereference it without a check.
  const Value* findings = nullptr;
};

Report _read(const rapidjson::Document& report, const std::map<std::string, std::string>& type_names) {
  Report r;
  r.findings = _array(report, "findings");
  if (const auto checked = report.FindMember("types_checked");
      checked != report.MemberEnd() && checked->value.IsUint64())
    r.types_checked = checked->value.GetUint64();
  if (const auto conforms = report.FindMember("conforms"); conforms != report.MemberEnd() && conforms->value.IsBool())
    r.conforms = conforms->value.GetBool();
  // The newer entries carry their own typeName. An older report lists only codes, and each name is
  // then looked up in the payload, falling back to the code itself.
  if (const Value* entries = _array(report, "unmatched_type_entries")) {
    for (const auto& e : entries->GetArray())
      if (e.IsObject()) r.unmatched_types.push_back({_text(e, "code"), _text(e, "typeName")});
  } else if (const Value* codes = _array(report, "unmatched_types")) {
    for (const auto& code : codes->GetArray()) {
      if (!code.IsString()) continue;
      const auto name = type_names.find(code.GetString());
      r.unmatched_types.push_back({code.GetString(), name == type_names.end() ? code.GetString() : name->second});
    }
  }
  const auto layers = [&](const char* key, std::vector<Layer>& out) {
    if (const Value* list = _array(report, key))
      for (const auto& l : list->GetArray())
        if (l.IsObject()) out.push_back({_text(l, "path"), _text(l, "layer"), _text(l, "error")});
  };
  layers("unmatched_layers", r.unmatched_layers);
  layers("unreadable_layers", r.unreadable_layers);
  return r;
}

// "Відповідає каталогу." only when nothing at all stands against it;
// otherwise what does, counted.
std::string _verdict(const Report& r) {
  // The conforms flag is not taken on its own: every list must be empty as well. If conforms is
  // false while all lists are empty, the text is "Не відповідає каталогу." with nothing counted.
  const std::size_t findings = r.findings->Size();
  if (r.conforms && findings == 0 && r.unmatched_types.empty() && r.unmatched_layers.empty() &&
      r.unreadable_layers.empty())
    return "Відповідає каталогу.";
  std::vector<std::string> parts;
  // For example, 3 findings and 1 unreadable layer give "Не відповідає каталогу: " followed by the
  // counted findings and the counted layers "не прочитано", joined by ", ".
  if (findings > 0) parts.push_back(words::counted(static_cast<std::int64_t>(findings), "finding"));
  if (!r.unmatched_types.empty())
    parts.push_back(words::counted(static_cast<std::int64_t>(r.unmatched_types.size()), "type") + " без шару");
  if (!r.unmatched_layers.empty())
    parts.push_back(words::counted(static_cast<std::int64_t>(r.unmatched_layers.size()), "layer") + " без типу");
  if (!r.unreadable_layers.empty())
    parts.push_back(words::counted(static_cast<std::int64_t>(r.unreadable_layers.size()), "layer") +
                    " не прочитано");
  std::string out = "Не відповідає каталогу";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? ": " : ", ") + parts[i];
  return out + ".";
}

std::string _unmatched_type_note(const UnmatchedType& t) {
  return "Жоден шар не відповідає типу «" + (t.type_name.empty() ? t.code : t.type_name) + "»" +
         (t.code.empty() || t.code == t.type_name ? "" : " (код «" + t.code + "»)") +
         ". Додайте шар цього типу або зв'яжіть наявний шар із типом.";
}

std::string _unmatched_layer_note(const Layer& l) {
  return "Шар «" + (l.layer.empty() ? inspect::file_name(l.path) : l.layer) +
         "» не відповідає жодному типу каталогу. Опишіть його тип у каталозі або зв'яжіть шар із типом.";
}

docx::Document _document(const spec::Payload& payload, const Report& r) {
  docx::Document document;
  document.set_page_mm(210, 297, 25, 15, 20, 20);
  document.set_core_properties("Перевірка набору даних: " + payload.city, payload.developer);
  document.add_heading("Перевірка набору даних за каталогом", 1);
  document.add_paragraph("Населений пункт: " + payload.city);
  document.add_paragraph("Назва набору даних: " + payload.title);
  document.add_paragraph("Перевірено типів: " + std::to_string(r.types_checked));
  document.add_paragraph(_verdict(r)).bold_runs(12);

  // The map orders kinds alphabetically, so the separate vector keeps the order in which each kind
  // first appears.
  std::map<std::string, std::int64_t> by_kind;  // in the order of the first finding of each
  std::vector<std::string> kinds;
  for (const auto& f : r.findings->GetArray()) {
    if (!f.IsObject()) continue;
    const std::string kind = _text(f, "kind");
    // The post-increment returns 0 only on a kind's first finding, which is when it is added to
    // the order.
    if (by_kind[kind]++ == 0) kinds.push_back(kind);
  }
  if (!kinds.empty()) {
    std::string line = "Зауваження за видами: ";
    for (std::size_t i = 0; i < kinds.size(); ++i)
      line += (i == 0 ? "" : "; ") + _kind_name(kinds[i]) + " — " + std::to_string(by_kind[kinds[i]]);
    document.add_paragraph(line + ".");
  }

  // Adds a level-2 heading kept with the table, then a one-row table whose bold header row is
  // marked as a title row. The shares give each column's relative width. Callers append rows to
  // the returned reference, which refers into the document.
  const auto table = [&](const std::string& title, std::vector<const char*> head, std::vector<int> shares) -> docx::Table& {
    document.add_heading(title, 2).keep_with_next();
    auto& t = document.add_table(1, head.size()).set_style("Table Grid").set_column_shares(std::move(shares));
    t.set_title_row_look().keep_rows_with_next(1);
    for (std::size_t c = 0; c < head.size(); ++c) t.row(0).cell(c).set_text(head[c]).bold();
    return t;
  };
  if (!r.unmatched_types.empty()) {
    auto& t = table("Типи без шару", {"Код", "Назва типу"}, {35, 65});
    for (const auto& type : r.unmatched_types) {
      auto& row = t.add_row();
      row.cell(0).set_text(type.code);
      row.cell(1).set_text(type.type_name);
    }
  }
  if (!r.unmatched_layers.empty()) {
    auto& t = table("Шари без типу", {"Шар", "Файл"}, {35, 65});
    for (const auto& layer : r.unmatched_layers) {
      auto& row = t.add_row();
      row.cell(0).set_text(layer.layer);
      row.cell(1).set_text(layer.path);
    }
  }
  if (!r.unreadable_layers.empty()) {
    auto& t = table("Шари, не прочитані до кінця", {"Шар", "Файл", "Помилка"}, {25, 35, 40});
    for (const auto& layer : r.unreadable_layers) {
      auto& row = t.add_row();
      row.cell(0).set_text(layer.layer);
      row.cell(1).set_text(layer.path);
      row.cell(2).set_text(layer.error);
    }
  }
  if (!r.findings->Empty()) {
    auto& t = table("Зауваження", {"Тип", "Вид", "Зауваження", "Об'єкти"}, {20, 15, 45, 20});
    for (const auto& f : r.findings->GetArray()) {
      if (!f.IsObject()) continue;
      auto& row = t.add_row();
      // The type cell shows the type's code with the layer in brackets, so findings from several
      // layers of one type stay apart.
      row.cell(0).set_text(_text(f, "type") + " (" + _text(f, "layer") + ")");
      row.cell(1).set_text(_capitalized(_kind_name(_text(f, "kind"))));
      row.cell(2).set_text(_text(f, "message"));
      row.cell(3).set_text(_ids_cell(f));
    }
  }
  return document;
}

// The CSV for a spreadsheet's filter: one row per failing feature, so every
// id has its own cell. A finding's first row carries its count and message;
// the rows after it repeat its type, layer, kind and attribute beside the
// next id. Unmatched types and layers, unreadable layers and findings
// without ids take a row each.
void _write_csv(int fd, const Report& r, const std::map<std::string, std::string>& type_names) {
  // A UTF-8 byte order mark, then the header row; fields are separated by semicolons and rows end
  // with CRLF.
  std::string out = "\xEF\xBB\xBF" "тип;назва типу;шар;файл;вид;атрибут;об'єкт;кількість;зауваження\r\n";
  const auto flush = [&](bool always) {
    // Writes only once CSV_CHUNK bytes have gathered; the final call with true writes whatever
    // remains, even nothing.
    if (!always && out.size() < CSV_CHUNK) return;
    docx::write_all(fd, out);
    out.clear();
  };
  const auto row = [&](std::string_view code, std::string_view type_name, std::string_view layer,
                       std::string_view path, std::string_view kind, std::string_view attribute, std::string_view id,
                       std::string_view count, std::string_view note) {
    const std::string_view fields[] = {code, type_name, layer, path, kind, attribute, id, count, note};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      if (i) out += ';';
      _csv_field(out, fields[i]);
    }
    out += "\r\n";
    flush(false);
  };
  // Rows that are not findings take their kind names from the same label list, falling back to the
  // bare key.
  const std::string type_kind = _capitalized(_kind_name("unmatched_type"));
  for (const auto& t : r.unmatched_types) row(t.code, t.type_name, "", "", type_kind, "", "", "", _unmatched_type_note(t));
  const std::string layer_kind = _capitalized(_kind_name("unmatched_layer"));
  for (const auto& l : r.unmatched_layers) row("", "", l.layer, l.path, layer_kind, "", "", "", _unmatched_layer_note(l));
  const std::string unreadable_kind = _capitalized(_kind_name("unreadable_layer"));
  for (const auto& l : r.unreadable_layers) row("", "", l.layer, l.path, unreadable_kind, "", "", "", l.error);
  for (const auto& f : r.findings->GetArray()) {
    if (!f.IsObject()) continue;
    const std::string code = _text(f, "type");
    const auto name = type_names.find(code);
    const std::string type_name = name == type_names.end() ? code : name->second;
    const std::string layer = _text(f, "layer"), path = _text(f, "path"), attribute = _text(f, "attribute");
    const std::string kind = _capitalized(_kind_name(_text(f, "kind")));
    const auto count = _count(f);
    const std::string count_text = count ? std::to_string(*count) : "";
    const std::string message = _text(f, "message");
    // Only a finding's first row carries its count and message, so adding up the count column
    // gives each finding once.
    bool first = true;
    if (const Value* ids = _all_ids(f))
      for (const auto& id : ids->GetArray()) {
        if (!id.IsInt64()) continue;
        row(code, type_name, layer, path, kind, attribute, std::to_string(id.GetInt64()), first ? count_text : "",
            first ? message : "");
        first = false;
      }
    // A finding with no integer ids still gets one row, with an empty id cell.
    if (first) row(code, type_name, layer, path, kind, attribute, "", count_text, message);
  }
  flush(true);
}

}  // namespace

std::filesystem::path save_report(const std::string& payload_json, const std::string& report_json,
                                  const std::filesystem::path& base_dir) {
  // Reads the payload with the full shape, so a payload the reader rejects throws from here.
  const spec::Payload payload = spec::read_payload(spec::parse_json(payload_json));
  rapidjson::Document report;
  report.Parse(report_json.c_str(), report_json.size());
  // Only the findings array is required; every other key may be missing and is then read as empty,
  // false or 0.
  if (report.HasParseError() || !report.IsObject() || !_array(report, "findings"))
    throw std::runtime_error("Звіт перевірки не прочитано.");
  std::map<std::string, std::string> type_names;  // code → typeName
  for (const auto& type : payload.types)
    if (type.code && !type.code->empty()) type_names.emplace(*type.code, type.type_name);
  const Report r = _read(report, type_names);

  const docx::Document document = _document(payload, r);
  const std::filesystem::path folder = spec::create_output_folder(base_dir);
  const std::string name = "Перевірка_" + spec::file_name_part(payload.city);
  const std::filesystem::path docx_path = folder / (name + ".docx");
  // The DOCX is saved before the CSV is written. The returned path is that of the DOCX, and the
  // CSV sits beside it under the same name.
  document.save(docx_path);
  docx::write_file_atomically(folder / (name + ".csv"), [&](int fd) { _write_csv(fd, r, type_names); });
  return docx_path;
}

}  // namespace kartavel::check
