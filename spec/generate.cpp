#include "spec/generate.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "common/local_time.h"
#include "common/native_path.h"
#include "common/system_text.h"
#include "common/words.h"
#include "docx/document.h"
#include "spec/json_tree.h"
#include "spec/output_folder.h"
#include "spec/payload.h"
#include "spec/spec_error.h"
#include "spec/text_rules.h"

namespace kartavel::spec {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TABLE_STYLE = "Table Grid";
constexpr std::string_view DASH = "—";
constexpr Product DOCUMENT{"документа", "документ"};

using Rows = std::vector<std::pair<std::string_view, std::string_view>>;

// A heading of level 1 or 2; alignment and runs are the style's.
void _h(docx::Document& doc, std::string text, int level) { doc.add_heading(std::move(text), level); }

// Column widths as shares of the text width: keys are short, values and
// definitions long; a cardinality needs room for "Кратність" only.
const std::vector<int> KV_SHARES = {35, 65};
const std::vector<int> ATTRIBUTE_SHARES = {21, 19, 16, 44};
// When a catalogue declares text lengths: room for "CharacterString(255)".
const std::vector<int> ATTRIBUTE_SHARES_WITH_LENGTHS = {20, 25, 14, 41};
const std::vector<int> QUALITY_SHARES = {30, 34, 36};
const std::vector<int> SIGNATORY_SHARES = {45, 55};
// A table's title row and this many rows after it open on one page.
constexpr std::size_t ATTRIBUTE_ROWS_KEPT = 2;

// A two-column table, bold keys, plain values, no header row; then an empty
// paragraph, which is returned. The rows hold together and with that paragraph.
docx::Paragraph& _kv(docx::Document& doc, const Rows& rows) {
  docx::Table& table = doc.add_table(0, 2);
  table.set_style(TABLE_STYLE).set_column_shares(KV_SHARES).keep_rows_with_next(rows.size());
  for (const auto& [key, value] : rows) {
    docx::Row& row = table.add_row();
    row.cell(0).set_text(key).bold();
    row.cell(1).set_text(value);
  }
  return doc.add_paragraph();
}

// A table whose first row holds the column titles in bold; `count` rows
// follow. For submission the title row repeats on each page.
docx::Table& _titled_table(docx::Document& doc, std::initializer_list<std::string_view> titles,
                           const std::vector<int>& shares, std::size_t count, bool repeat_titles) {
  docx::Table& table = doc.add_table(1, titles.size());
  table.set_style(TABLE_STYLE)
      .set_column_shares(shares)
      .set_title_row_look()
      .keep_rows_with_next(std::min(ATTRIBUTE_ROWS_KEPT, count));
  if (repeat_titles) table.repeat_title_row();
  std::size_t c = 0;
  for (std::string_view title : titles) table.row(0).cell(c++).set_text(title).bold();
  return table;
}

std::string _type_cell(const Attribute& a) { return a.length.empty() ? a.type : a.type + "(" + a.length + ")"; }

void _attribute_row(docx::Table& table, const Attribute& a) {
  docx::Row& row = table.add_row();
  row.cell(0).set_text(a.member_name);
  row.cell(1).set_text(_type_cell(a));
  row.cell(2).set_text(a.cardinality);
  row.cell(3).set_text(a.designation);
}

void _value_row(docx::Table& table, const ListedValue& v) {
  docx::Row& row = table.add_row();
  row.cell(0).set_text(v.code);
  row.cell(1).set_text(v.label);
  row.cell(2).set_text(v.definition);
}

// The columns of a list of values, Код / Значення / Визначення, by what they
// hold, in characters of a line of about 80 (a cell's margins take about
// two): each column at least as wide as its bold title and its longest word
// (a word up to 25 characters; a longer one breaks anyway), and as wide as
// its longest line (up to 60) where that fits. Room to spare goes to the
// label and the definition in proportion to their longest lines (to the
// label when both are empty), so that codes and an empty column stay narrow;
// room short is shared out in proportion to how much more than their least
// the columns want.
std::vector<int> _value_shares(const std::array<TextExtent, 3>& extents) {
  constexpr std::size_t LINE = 80, LONGEST_WORD = 25, LONGEST_LINE = 60, MARGINS = 2, UNIT = 100;
  constexpr std::size_t TITLES[3] = {5, 11, 13};  // "Код", "Значення", "Визначення" in bold, with margins
  std::size_t least[3], want[3], least_sum = 0, want_sum = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    least[c] = std::max(TITLES[c], std::min(extents[c].word, LONGEST_WORD) + MARGINS);
    want[c] = std::max(least[c], std::min(extents[c].line, LONGEST_LINE) + MARGINS);
    least_sum += least[c];
    want_sum += want[c];
  }
  const std::size_t label = std::min(extents[1].line, LONGEST_LINE), definition = std::min(extents[2].line, LONGEST_LINE);
  const std::size_t spare_to[3] = {0, label + definition == 0 ? 1 : label, definition};
  std::vector<int> shares(3);
  for (std::size_t c = 0; c < 3; ++c) {
    std::size_t share = least[c] * UNIT;
    if (want_sum <= LINE) {
      share = want[c] * UNIT + (LINE - want_sum) * UNIT * spare_to[c] / (spare_to[1] + spare_to[2]);
    } else if (least_sum < LINE) {
      share += (LINE - least_sum) * UNIT * (want[c] - least[c]) / (want_sum - least_sum);
    }
    shares[c] = static_cast<int>(share);
  }
  return shares;
}

// Section 3's entries, one type per part, read again from the payload text
// for each pass over the body: a catalogue of any length costs the memory of
// one type and a few hundred rows. Each type's lists of values follow its
// attribute table. `closing` adds what follows the catalogue.
class Catalogue final : public docx::BodyTail {
 public:
  using Closing = std::function<void(docx::Document&)>;
  Catalogue(const PayloadText& payload, bool repeat_titles, Closing closing)
      : payload_(payload), repeat_titles_(repeat_titles), closing_(std::move(closing)) {}

  void restart() override {
    types_.emplace(payload_);
    number_ = 0;
    attribute_rows_left_ = value_rows_left_ = 0;
    in_values_ = closed_ = false;
  }

  bool more(docx::Document& part) override {
    if (attribute_rows_left_ > 0) {
      add_attribute_rows(part.continue_table(4), part);
      return true;
    }
    if (value_rows_left_ > 0) {
      add_value_rows(part.continue_table(3), part);
      return true;
    }
    if (in_values_) {
      if (const auto list = types_->next_value_list()) {
        add_value_list(*list, part);
        return true;
      }
      in_values_ = false;
    }
    FeatureType t;
    std::size_t attributes = 0;
    if (!types_->next(t, attributes)) {
      if (closed_ || !closing_) return false;
      closing_(part);
      closed_ = true;
      return true;
    }
    // Each text goes as soon as the part holds it: a type's texts may be long.
    std::string heading = "3." + std::to_string(++number_) + ". ";
    heading += std::exchange(t.designation, {});
    _h(part, std::move(heading), 2);
    const std::string geometry = remove_gm(t.geometry), count = std::to_string(attributes);
    docx::Paragraph& after_kv = _kv(part, {
                                              {"typeName", t.type_name},
                                              {"Геометрія", geometry},
                                              {"UML-пакет", t.uml_package},
                                              {"Датасет", t.dataset},
                                              {"Атрибутів", count},
                                          });
    t = {};
    if (attributes == 0) {
      part.add_paragraph();
      return true;
    }
    // The heading, the key-value table and the attribute table's first rows share a page.
    after_kv.keep_with_next();
    attribute_rows_left_ = attributes;
    in_values_ = true;
    add_attribute_rows(_titled_table(part, {"Атрибут", "Тип", "Кратність", "Визначення"},
                                     payload_.length_count() > 0 ? ATTRIBUTE_SHARES_WITH_LENGTHS : ATTRIBUTE_SHARES,
                                     attributes, repeat_titles_),
                       part);
    return true;
  }

  // Well above what the entries render to: a type's heading, tables and
  // paragraphs take about 3 KB, a list of values' line and table start as
  // much, a row under 0.5 KB, and no byte of the payload shows in more than
  // two places, each at most 20 bytes of markup (a tab: the run's text
  // closed, the tab, a text reopened). What follows the catalogue is small.
  std::optional<std::size_t> size_bound() const override {
    return TYPE_BYTES * (payload_.type_count() + payload_.value_list_count() + CLOSING_TYPES) +
           ROW_BYTES * (payload_.attribute_count() + payload_.value_count()) +
           BYTES_PER_PAYLOAD_BYTE * payload_.text_size();
  }

 private:
  static constexpr std::size_t ROWS_PER_PART = 256;
  static constexpr std::size_t TYPE_BYTES = 4096, ROW_BYTES = 640, BYTES_PER_PAYLOAD_BYTE = 64;
  // The sections after the catalogue count as this many types, their rows
  // (a list's element each) among the payload's bytes.
  static constexpr std::size_t CLOSING_TYPES = 16;

  // The next rows of the type's attribute table; the paragraph after the
  // table once the last row is in.
  void add_attribute_rows(docx::Table& table, docx::Document& part) {
    for (std::size_t n = 0; n < ROWS_PER_PART && attribute_rows_left_ > 0; ++n, --attribute_rows_left_)
      _attribute_row(table, types_->next_attribute());
    finish(table, part, attribute_rows_left_);
  }

  void add_value_list(const PayloadText::Types::ValueList& list, docx::Document& part) {
    part.add_paragraph("Перелік значень атрибута \"" + list.member_name + "\"").bold().keep_with_next();
    value_rows_left_ = list.count;
    add_value_rows(_titled_table(part, {"Код", "Значення", "Визначення"}, _value_shares(list.extents), list.count,
                                 repeat_titles_),
                   part);
  }

  void add_value_rows(docx::Table& table, docx::Document& part) {
    for (std::size_t n = 0; n < ROWS_PER_PART && value_rows_left_ > 0; ++n, --value_rows_left_)
      _value_row(table, types_->next_value());
    finish(table, part, value_rows_left_);
  }

  static void finish(docx::Table& table, docx::Document& part, std::size_t rows_left) {
    if (rows_left > 0) {
      table.leave_open();
    } else {
      part.add_paragraph();
    }
  }

  const PayloadText& payload_;
  const bool repeat_titles_;
  const Closing closing_;
  std::optional<PayloadText::Types> types_;
  std::size_t number_ = 0;
  std::size_t attribute_rows_left_ = 0;  // of the current type's attribute table
  std::size_t value_rows_left_ = 0;      // of the current list of values
  bool in_values_ = false;               // the current type's lists of values come next
  bool closed_ = false;
};

// ---- The document for submission -------------------------------------

// Left edge of the approval block: it takes the right 70 mm of the 170 mm line.
constexpr double APPROVAL_INDENT_MM = 100;
constexpr std::string_view SIGNATURE_LINE = "________________";
constexpr std::string_view BLANK_DATE = "«___» ______________ 20___ р.";

// "ЗАТВЕРДЖУЮ", the position, a line to sign on with the name, the date.
void _approval(docx::Document& doc, const Submission& s) {
  const auto& a = s.approval;
  if (a.position.empty() && a.name.empty() && a.date.empty()) return;
  doc.add_paragraph("ЗАТВЕРДЖУЮ").bold().indent_left_mm(APPROVAL_INDENT_MM);
  if (!a.position.empty()) doc.add_paragraph(a.position).indent_left_mm(APPROVAL_INDENT_MM);
  std::string signature(SIGNATURE_LINE);
  if (!a.name.empty()) signature += " " + a.name;
  doc.add_paragraph(signature).indent_left_mm(APPROVAL_INDENT_MM);
  doc.add_paragraph(a.date.empty() ? std::string(BLANK_DATE) : shown_date(a.date)).indent_left_mm(APPROVAL_INDENT_MM);
}

// One borderless row per signatory: the position, and a line to sign on with the name.
void _signatories(docx::Document& doc, const Submission& s) {
  if (s.signatories.empty()) return;
  docx::Table& table = doc.add_table(0, 2);
  table.set_column_shares(SIGNATORY_SHARES);
  for (const auto& signatory : s.signatories) {
    docx::Row& row = table.add_row();
    row.cell(0).set_text(signatory.position);
    row.cell(1).set_text(std::string(SIGNATURE_LINE) + (signatory.name.empty() ? "" : " " + signatory.name));
  }
  doc.add_paragraph();
}

// "Житомир — 2026" at the foot of the title page.
void _place_and_year(docx::Document& doc, const Submission& s) {
  if (s.place.empty() && s.year.empty()) return;
  const std::string line = s.place.empty() ? s.year : s.year.empty() ? s.place : s.place + " — " + s.year;
  doc.add_paragraph(line).at_page_foot().bold_runs(14);
}

std::string _temporal_extent(const Submission& s, const std::string& fallback) {
  const auto& [from, to] = s.temporal_extent;
  if (!from.empty() && !to.empty()) return shown_date(from) + " – " + shown_date(to);
  if (!from.empty()) return "з " + shown_date(from);
  if (!to.empty()) return "до " + shown_date(to);
  return fallback;
}

std::string _lines(const std::vector<std::string>& texts, std::string_view between) {
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty()) joined += between;
    joined += text;
  }
  return joined;
}

// A label from the shared word list ("за потреби") as a cell starts it: "За потреби".
std::string _capitalized(const std::string& text) {
  std::size_t first = 1;
  while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
  return text.empty() ? text : upper_case(std::string_view(text).substr(0, first)) + text.substr(first);
}

// "Зауважень: 12; …": a key and its number read right for every number.
std::string _check_result(const Submission::Check& c) {
  if (c.conforms == true) return "Відповідає каталогу";
  std::string text = c.conforms == false ? "Не відповідає каталогу. " : "";
  text += "Зауважень: " + std::to_string(c.findings) + "; типів каталогу без шару: " +
          std::to_string(c.unmatched_types) + "; шарів без типу каталогу: " + std::to_string(c.unmatched_layers);
  return text;
}

// The sections after the catalogue, each only when filled, numbered on from 4.
class ClosingSections {
 public:
  ClosingSections(const Payload& p, const Submission& s) : p_(p), s_(s) {}

  void operator()(docx::Document& doc) const {
    int number = 4;
    bool first = true;
    const auto heading = [&](std::string_view title) {
      if (first) doc.add_page_break();
      first = false;
      _h(doc, std::to_string(number++) + ". " + std::string(title), 1);
    };
    const auto& systems = s_.reference_systems;
    if (!systems.horizontal.empty() || !systems.vertical.empty()) {
      heading("СИСТЕМИ ВІДЛІКУ");
      rows(doc, {{"Система координат", systems.horizontal.empty() ? p_.crs : systems.horizontal},
                 {"Система висот", systems.vertical}});
    }
    const auto& quality = s_.quality;
    if (!quality.elements.empty() || quality.check) {
      heading("ЯКІСТЬ ДАНИХ");
      if (!quality.elements.empty()) {
        docx::Table& table = _titled_table(doc, {"Елемент якості", "Показник", "Необхідний рівень"}, QUALITY_SHARES,
                                           quality.elements.size(), true);
        for (const auto& e : quality.elements) {
          docx::Row& row = table.add_row();
          row.cell(0).set_text(e.element);
          row.cell(1).set_text(e.measure);
          row.cell(2).set_text(e.level);
        }
        doc.add_paragraph();
      }
      if (const auto& check = quality.check) {
        const std::string date = check->date.empty() ? std::string() : shown_date(check->date);
        rows(doc, {{"Дата перевірки набору даних", date}, {"Результат перевірки", _check_result(*check)}});
      }
    }
    const auto& lineage = s_.lineage;
    if (!lineage.statement.empty() || !lineage.sources.empty()) {
      heading("ЗБИРАННЯ ДАНИХ");
      rows(doc, {{"Походження даних", lineage.statement}, {"Джерела", _lines(lineage.sources, "\n")}});
    }
    const auto& maintenance = s_.maintenance;
    if (!maintenance.frequency.empty() || !maintenance.responsible.empty()) {
      heading("СУПРОВОДЖЕННЯ ДАНИХ");
      const std::string frequency =
          _capitalized(words::label("maintenance_frequency", maintenance.frequency).value_or(""));
      rows(doc, {{"Періодичність оновлення", frequency}, {"Відповідальна сторона", maintenance.responsible}});
    }
    const auto& delivery = s_.delivery;
    if (!delivery.formats.empty() || !delivery.encoding.empty() || !delivery.medium.empty()) {
      heading("ПОСТАЧАННЯ ДАНИХ");
      rows(doc, {{"Формати", _lines(delivery.formats, ", ")},
                 {"Кодування", delivery.encoding},
                 {"Носій або спосіб передавання", delivery.medium}});
    }
    const auto& metadata = s_.metadata;
    if (!metadata.standard.empty() || !metadata.published_at.empty()) {
      heading("МЕТАДАНІ");
      rows(doc, {{"Стандарт метаданих", metadata.standard}, {"Де опубліковано", metadata.published_at}});
    }
  }

 private:
  // A key-value table of the rows whose value is given.
  static void rows(docx::Document& doc, std::initializer_list<std::pair<std::string_view, std::string>> all) {
    Rows given;
    for (const auto& [key, value] : all)
      if (!value.empty()) given.emplace_back(key, value);
    _kv(doc, given);
  }

  const Payload& p_;
  const Submission& s_;
};

std::string _generate_spec(std::string_view payload_json, const fs::path& base_dir, const std::string& date,
                           const FolderSource& documents) {
  const PayloadText payload(payload_json);
  const Payload& p = payload.head();
  const Submission* s = p.submission ? &*p.submission : nullptr;
  const std::string version = s && !s->version.empty() ? s->version : std::string(VERSION_FALLBACK);
  const std::string spec_date = s && !s->date.empty() ? shown_date(s->date) : date;
  const std::string extent = s ? _temporal_extent(*s, date) : date;
  docx::Document doc;
  doc.set_page_mm(210, 297, 25, 15, 20, 20);
  doc.set_core_properties(p.title, p.developer);
  if (s) doc.number_pages();

  // Title page
  if (s) _approval(doc, *s);
  doc.add_paragraph();
  doc.add_paragraph();
  doc.add_paragraph("СПЕЦИФІКАЦІЯ ГЕОПРОСТОРОВИХ ДАНИХ").center().bold_runs(16);
  doc.add_paragraph(upper_case(p.city)).center().bold_runs(14);
  doc.add_paragraph();
  doc.add_paragraph();
  Rows title_rows = {{"Розробник", p.developer}, {"Замовник", p.customer}};
  if (s && !s->project_code.empty()) title_rows.emplace_back("Шифр проєкту", s->project_code);
  title_rows.insert(title_rows.end(), {{"Дата формування", date}, {"Версія", version}});
  _kv(doc, title_rows);
  if (s) {
    _signatories(doc, *s);
    _place_and_year(doc, *s);
  }
  doc.add_page_break();

  // Section 1
  _h(doc, "1. ЗАГАЛЬНІ ВІДОМОСТІ", 1);
  _kv(doc, {
               {"Назва набору даних", p.title},
               {"Тип документації", p.doc_type ? *p.doc_type : DOC_TYPE_FALLBACK},
               {"Об'єкт проєктування", p.city},
               {"Розробник", p.developer},
               {"Замовник", p.customer},
               {"Дата специфікації", spec_date},
               {"Версія специфікації", version},
               {"Стандарт", "ДСТУ ISO 19131:2019, ДСТУ ISO 19110:2017"},
           });

  // Section 2
  _h(doc, "2. СФЕРА ЗАСТОСУВАННЯ", 1);
  _kv(doc, {
               {"DPS_Scope.level", "dataset"},
               {"Тип документації", p.doc_type ? *p.doc_type : DASH},
               {"Просторовий екстент (BBOX)", p.bbox},
               {"Система координат", p.crs},
               {"Часовий екстент", extent},
               {"Мова", "uk (українська)"},
           });
  doc.add_page_break();

  // Section 3, and for submission the sections after it
  _h(doc, "3. КАТАЛОГ ТИПІВ ОБ'ЄКТІВ (FC_FeatureCatalogue)", 1);
  doc.add_paragraph();
  Catalogue catalogue(payload, s != nullptr, s ? Catalogue::Closing(ClosingSections(p, *s)) : nullptr);
  doc.set_tail(catalogue);

  // Output file: the folder appears only once the document is complete.
  const fs::path path =
      create_output_folder(base_dir, documents) / path_from_utf8("Специфікація_" + file_name_part(p.city) + ".docx");
  doc.save(path);
  return "ok:" + utf8_of(path);
}

}  // namespace

std::string local_date_text() { return local_time_text("%d.%m.%Y"); }

std::string generate(std::string_view payload_json, const fs::path& base_dir,
                     const DateSource& today, const FolderSource& documents) noexcept {
  try {
    const std::string date = today();  // read once: all three dates agree
    return _generate_spec(payload_json, base_dir, date, documents);
  } catch (...) {
    try {
      return "error:" + failure_message(DOCUMENT);
    } catch (...) {  // out of memory while wording the failure
      return "error:забракло пам'яті для створення документа";
    }
  }
}

}  // namespace kartavel::spec
