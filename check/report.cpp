#include "check/report.h"

#include "docx/atomic_file.h"
#include "docx/document.h"
#include "spec/json_tree.h"
#include "spec/output_folder.h"
#include "spec/payload.h"
#include "spec/text_rules.h"

#include <rapidjson/document.h>

#include <stdexcept>
#include <vector>

namespace kartavel::check {
namespace {

const char* const KINDS[][2] = {
    {"geometry", "Геометрія"},          {"missing_attribute", "Немає атрибута"}, {"extra_field", "Зайве поле"},
    {"value_type", "Тип значення"},     {"cardinality", "Кратність"},            {"text_length", "Довжина тексту"},
    {"crs", "Система координат"}};

std::string _kind_name(const std::string& kind) {
  for (const auto& [key, name] : KINDS)
    if (kind == key) return name;
  return kind;
}

std::string _text(const rapidjson::Value& object, const char* key) {
  const auto found = object.FindMember(key);
  return found != object.MemberEnd() && found->value.IsString() ? found->value.GetString() : "";
}

std::string _ids(const rapidjson::Value& finding) {
  std::string out;
  const auto ids = finding.FindMember("feature_ids");
  if (ids == finding.MemberEnd() || !ids->value.IsArray()) return out;
  for (const auto& id : ids->value.GetArray())
    if (id.IsInt64()) out += (out.empty() ? "" : ", ") + std::to_string(id.GetInt64());
  const auto count = finding.FindMember("count");
  if (count != finding.MemberEnd() && count->value.IsInt64() &&
      count->value.GetInt64() > static_cast<std::int64_t>(ids->value.Size()))
    out += " …";
  return out;
}

// A CSV field: quoted, quotes doubled, so commas and line breaks stay inside.
std::string _csv(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

std::filesystem::path save_report(const std::string& payload_json, const std::string& report_json,
                                  const std::filesystem::path& base_dir) {
  const spec::Payload payload = spec::read_payload(spec::parse_json(payload_json));
  rapidjson::Document report;
  report.Parse(report_json.c_str(), report_json.size());
  if (report.HasParseError() || !report.IsObject() || !report.HasMember("findings") || !report["findings"].IsArray())
    throw std::runtime_error("Звіт перевірки не прочитано.");
  const auto& findings = report["findings"].GetArray();

  docx::Document document;
  document.set_page_mm(210, 297, 25, 15, 20, 20);
  document.set_core_properties("Перевірка набору даних: " + payload.city, payload.developer);
  document.add_heading("Перевірка набору даних за каталогом", 1);
  document.add_paragraph("Населений пункт: " + payload.city);
  document.add_paragraph("Назва набору даних: " + payload.title);
  document.add_paragraph("Перевірено типів: " +
                         std::to_string(report.HasMember("types_checked") && report["types_checked"].IsUint64()
                                            ? report["types_checked"].GetUint64()
                                            : 0));
  const bool conforms = report.HasMember("conforms") && report["conforms"].IsBool() && report["conforms"].GetBool();
  document.add_paragraph(conforms ? "Відповідає каталогу." : "Зауважень: " + std::to_string(findings.Size()) + ".")
      .bold_runs(12);
  if (report.HasMember("unmatched_types") && report["unmatched_types"].IsArray() && !report["unmatched_types"].Empty()) {
    std::string names;
    for (const auto& code : report["unmatched_types"].GetArray())
      if (code.IsString()) names += (names.empty() ? "" : ", ") + std::string(code.GetString());
    document.add_paragraph("Типи без шару: " + names + ".");
  }
  std::string csv = "\xEF\xBB\xBF" "тип;шар;файл;вид;атрибут;зауваження;кількість;об'єкти\r\n";
  if (!findings.Empty()) {
    document.add_heading("Зауваження", 2);
    auto& table = document.add_table(1, 4).set_style("Table Grid");
    const char* const HEAD[] = {"Тип", "Вид", "Зауваження", "Об'єкти"};
    for (std::size_t c = 0; c < 4; ++c) table.row(0).cell(c).set_text(HEAD[c]).bold();
    for (const auto& f : findings) {
      if (!f.IsObject()) continue;
      auto& row = table.add_row();
      row.cell(0).set_text(_text(f, "type") + " (" + _text(f, "layer") + ")");
      row.cell(1).set_text(_kind_name(_text(f, "kind")));
      row.cell(2).set_text(_text(f, "message"));
      row.cell(3).set_text(_ids(f));
      const auto count = f.FindMember("count");
      csv += _csv(_text(f, "type")) + ";" + _csv(_text(f, "layer")) + ";" + _csv(_text(f, "path")) + ";" +
             _csv(_kind_name(_text(f, "kind"))) + ";" + _csv(_text(f, "attribute")) + ";" + _csv(_text(f, "message")) +
             ";" + (count != f.MemberEnd() && count->value.IsInt64() ? std::to_string(count->value.GetInt64()) : "") +
             ";" + _csv(_ids(f)) + "\r\n";
    }
  }
  const std::filesystem::path folder = spec::create_output_folder(base_dir);
  const std::string name = "Перевірка_" + spec::file_name_part(payload.city);
  const std::filesystem::path docx_path = folder / (name + ".docx");
  document.save(docx_path);
  docx::write_file_atomically(folder / (name + ".csv"), csv);
  return docx_path;
}

}  // namespace kartavel::check
