#include "spec/generate.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <system_error>
#include <utility>

#include "common/native_path.h"
#include "common/system_text.h"
#include "docx/document.h"
#include "spec/json_tree.h"
#include "spec/output_folder.h"
#include "spec/payload.h"
#include "spec/spec_error.h"
#include "spec/text_rules.h"

namespace kartavel::spec {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view VERSION_LABEL = "1.0";
constexpr std::string_view TABLE_STYLE = "Table Grid";
constexpr std::string_view DASH = "—";

using Rows = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// A heading of level 1 or 2; alignment and runs are the style's.
void _h(docx::Document& doc, std::string text, int level) { doc.add_heading(std::move(text), level); }

// Column widths as shares of the text width: keys are short, values and
// definitions long; a cardinality needs room for "Кратність" only.
const std::vector<int> KV_SHARES = {35, 65};
const std::vector<int> ATTRIBUTE_SHARES = {21, 19, 16, 44};
// The attribute table's title row and this many rows after it open on one page.
constexpr std::size_t ATTRIBUTE_ROWS_KEPT = 2;

// A two-column table, bold keys, plain values, no header row; then an empty
// paragraph, which is returned. The rows hold together and with that paragraph.
docx::Paragraph& _kv(docx::Document& doc, Rows rows) {
  docx::Table& table = doc.add_table(0, 2);
  table.set_style(TABLE_STYLE).set_column_shares(KV_SHARES).keep_rows_with_next(rows.size());
  for (const auto& [key, value] : rows) {
    docx::Row& row = table.add_row();
    row.cell(0).set_text(key).bold();
    row.cell(1).set_text(value);
  }
  return doc.add_paragraph();
}

// The attribute table's title row; `count` attribute rows follow.
docx::Table& _attribute_table(docx::Document& doc, std::size_t count) {
  docx::Table& table = doc.add_table(1, 4);
  table.set_style(TABLE_STYLE)
      .set_column_shares(ATTRIBUTE_SHARES)
      .set_title_row_look()
      .keep_rows_with_next(std::min(ATTRIBUTE_ROWS_KEPT, count));
  const std::string_view titles[] = {"Атрибут", "Тип", "Кратність", "Визначення"};
  for (std::size_t c = 0; c < 4; ++c) table.row(0).cell(c).set_text(titles[c]).bold();
  return table;
}

void _attribute_row(docx::Table& table, const Attribute& a) {
  docx::Row& row = table.add_row();
  row.cell(0).set_text(a.member_name);
  row.cell(1).set_text(a.type);
  row.cell(2).set_text(a.cardinality);
  row.cell(3).set_text(a.designation);
}

// Section 3's entries, one type per part, read again from the payload text
// for each pass over the body: a catalogue of any length costs the memory of
// one type and a few hundred attribute rows.
class Catalogue final : public docx::BodyTail {
 public:
  explicit Catalogue(const PayloadText& payload) : payload_(payload) {}

  void restart() override {
    types_.emplace(payload_);
    number_ = 0;
    rows_left_ = 0;
  }

  bool more(docx::Document& part) override {
    if (rows_left_ > 0) {
      add_rows(part.continue_table(4), part);
      return true;
    }
    FeatureType t;
    std::size_t attributes = 0;
    if (!types_->next(t, attributes)) return false;
    // Each text goes as soon as the part holds it: a type's texts may be long.
    std::string heading = "3." + std::to_string(++number_) + ". ";
    heading += std::exchange(t.designation, {});
    _h(part, std::move(heading), 2);
    docx::Paragraph& after_kv = _kv(part, {
                                              {"typeName", t.type_name},
                                              {"Геометрія", remove_gm(t.geometry)},
                                              {"UML-пакет", t.uml_package},
                                              {"Датасет", t.dataset},
                                              {"Атрибутів", std::to_string(attributes)},
                                          });
    t = {};
    if (attributes == 0) {
      part.add_paragraph();
      return true;
    }
    // The heading, the key-value table and the attribute table's first rows share a page.
    after_kv.keep_with_next();
    rows_left_ = attributes;
    add_rows(_attribute_table(part, attributes), part);
    return true;
  }

  // Well above what the entries render to: a type's heading, tables and
  // paragraphs take about 3 KB, an attribute row under 0.5 KB, and no byte
  // of the payload shows in more than two places, each at most 20 bytes of
  // markup (a tab: the run's text closed, the tab, a text reopened).
  std::optional<std::size_t> size_bound() const override {
    return TYPE_BYTES * payload_.type_count() + ROW_BYTES * payload_.attribute_count() +
           BYTES_PER_PAYLOAD_BYTE * payload_.text_size();
  }

 private:
  static constexpr std::size_t ROWS_PER_PART = 256;
  static constexpr std::size_t TYPE_BYTES = 4096, ROW_BYTES = 640, BYTES_PER_PAYLOAD_BYTE = 64;

  // The next rows of the type's attribute table; the paragraph after the
  // table once the last row is in.
  void add_rows(docx::Table& table, docx::Document& part) {
    for (std::size_t n = 0; n < ROWS_PER_PART && rows_left_ > 0; ++n, --rows_left_)
      _attribute_row(table, types_->next_attribute());
    if (rows_left_ > 0) {
      table.leave_open();
    } else {
      part.add_paragraph();
    }
  }

  const PayloadText& payload_;
  std::optional<PayloadText::Types> types_;
  std::size_t number_ = 0;
  std::size_t rows_left_ = 0;  // of the current type's attribute table
};

std::string _generate_spec(std::string_view payload_json, const fs::path& base_dir, const std::string& date,
                           const FolderSource& documents) {
  const PayloadText payload(payload_json);
  const Payload& p = payload.head();
  docx::Document doc;
  doc.set_page_mm(210, 297, 25, 15, 20, 20);
  doc.set_core_properties(p.title, p.developer);

  // Title page
  doc.add_paragraph();
  doc.add_paragraph();
  doc.add_paragraph("СПЕЦИФІКАЦІЯ ГЕОПРОСТОРОВИХ ДАНИХ").center().bold_runs(16);
  doc.add_paragraph(upper_case(p.city)).center().bold_runs(14);
  doc.add_paragraph();
  doc.add_paragraph();
  _kv(doc, {
               {"Розробник", p.developer},
               {"Замовник", p.customer},
               {"Дата формування", date},
               {"Версія", VERSION_LABEL},
           });
  doc.add_page_break();

  // Section 1
  _h(doc, "1. ЗАГАЛЬНІ ВІДОМОСТІ", 1);
  _kv(doc, {
               {"Назва набору даних", p.title},
               {"Тип документації", p.doc_type ? *p.doc_type : DOC_TYPE_FALLBACK},
               {"Об'єкт проєктування", p.city},
               {"Розробник", p.developer},
               {"Замовник", p.customer},
               {"Дата специфікації", date},
               {"Версія специфікації", VERSION_LABEL},
               {"Стандарт", "ДСТУ ISO 19131:2019, ДСТУ ISO 19110:2017"},
           });

  // Section 2
  _h(doc, "2. СФЕРА ЗАСТОСУВАННЯ", 1);
  _kv(doc, {
               {"DPS_Scope.level", "dataset"},
               {"Тип документації", p.doc_type ? *p.doc_type : DASH},
               {"Просторовий екстент (BBOX)", p.bbox},
               {"Система координат", p.crs},
               {"Часовий екстент", date},
               {"Мова", "uk (українська)"},
           });
  doc.add_page_break();

  // Section 3
  _h(doc, "3. КАТАЛОГ ТИПІВ ОБ'ЄКТІВ (FC_FeatureCatalogue)", 1);
  doc.add_paragraph();
  Catalogue catalogue(payload);
  doc.set_tail(catalogue);

  // Output file: the folder appears only once the document is complete.
  const fs::path path =
      create_output_folder(base_dir, documents) / path_from_utf8("Специфікація_" + file_name_part(p.city) + ".docx");
  doc.save(path);
  return "ok:" + utf8_of(path);
}

std::string _failure_message() {
  try {
    throw;
  } catch (const SpecError& e) {
    return e.what();
  } catch (const docx::DocxError& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "забракло пам'яті для створення документа";
  } catch (const std::exception& e) {
    return std::string("не вдалося створити документ: ") + e.what();
  } catch (...) {
    return "не вдалося створити документ: невідома помилка";
  }
}

}  // namespace

std::string local_date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[16];
  std::strftime(text, sizeof text, "%d.%m.%Y", &local);
  return text;
}

std::string generate(std::string_view payload_json, const fs::path& base_dir,
                     const DateSource& today, const FolderSource& documents) noexcept {
  try {
    const std::string date = today();  // read once: all three dates agree
    return _generate_spec(payload_json, base_dir, date, documents);
  } catch (...) {
    try {
      return "error:" + _failure_message();
    } catch (...) {  // out of memory while wording the failure
      return "error:забракло пам'яті для створення документа";
    }
  }
}

}  // namespace kartavel::spec
