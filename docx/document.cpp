#include "docx/document.h"

#include <zip.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "docx/atomic_file.h"
#include "docx/package_parts.h"
#include "docx/xml_text.h"

namespace kartavel::docx {

namespace {

// The text width of an A4 page with 25 and 15 mm side margins: 170 mm.
constexpr int TEXT_WIDTH_TWIPS = 9638;
constexpr int HEADER_FOOTER_TWIPS = 709;  // 12.5 mm, the usual office default
constexpr zip_uint32_t DEFLATE_LEVEL = 1;
constexpr std::size_t DEFLATE_FROM_BYTES = 4096;
// Markup around one cell's text, a little more than it takes, for reserving.
constexpr std::size_t CELL_MARKUP_BYTES = 160;

int twips(double mm) { return static_cast<int>(std::lround(mm * 1440.0 / 25.4)); }

std::string checked(std::string_view text) {
  if (const auto cp = xml_unwritable(text)) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", *cp);
    throw DocxError(std::string("текст містить символ ") +
                    (*cp == 0xFFFFFFFF ? std::string("поза UTF-8") : code) +
                    ", який не можна записати в документ");
  }
  return std::string(text);
}

void append_int(std::string& out, int value) { out += std::to_string(value); }

// Appends ` name="value"`.
void append_attribute(std::string& out, std::string_view name, int value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_int(out, value);
  out += '"';
}

// <w:rPr> for bold and/or a size; child order b, bCs, sz, szCs.
void append_run_properties(std::string& out, bool bold, int half_points) {
  if (!bold && half_points == 0) return;
  out += "<w:rPr>";
  if (bold) out += "<w:b/><w:bCs/>";
  if (half_points != 0) {
    out += "<w:sz";
    append_attribute(out, "w:val", half_points);
    out += "/><w:szCs";
    append_attribute(out, "w:val", half_points);
    out += "/>";
  }
  out += "</w:rPr>";
}

void append_paragraph(std::string& out, std::string_view text, int heading_level, bool centered,
                      bool bold, int half_points) {
  out += "<w:p>";
  if (heading_level != 0 || centered) {
    out += "<w:pPr>";
    if (heading_level != 0) {
      out += "<w:pStyle w:val=\"Heading";
      append_int(out, heading_level);
      out += "\"/>";
    }
    if (centered) out += "<w:jc w:val=\"center\"/>";
    out += "</w:pPr>";
  }
  if (!text.empty()) {
    out += "<w:r>";
    append_run_properties(out, bold, half_points);
    append_run_content(out, text);
    out += "</w:r>";
  }
  out += "</w:p>";
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct SourceFreer {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

[[noreturn]] void zip_failed(zip_error_t* error) {
  throw DocxError(std::string("не вдалося скласти архів документа: ") + zip_error_strerror(error));
}

}  // namespace

Paragraph& Paragraph::center() {
  centered_ = true;
  return *this;
}

Paragraph& Paragraph::bold_runs(double size_pt) {
  bold_ = true;
  half_points_ = static_cast<int>(std::lround(size_pt * 2));
  return *this;
}

Cell& Cell::set_text(std::string_view text) {
  text_ = checked(text);
  return *this;
}

Cell& Cell::bold() {
  bold_ = true;
  return *this;
}

Table& Table::set_style(std::string_view name) {
  // Only the styles this writer defines can be named.
  if (name != "Table Grid") throw DocxError("невідомий стиль таблиці: " + std::string(name));
  style_id_ = "TableGrid";
  return *this;
}

Row& Table::add_row() { return rows_.emplace_back(Row(columns_)); }

Document::Document() { set_page_mm(210, 297, 20, 20, 20, 20); }

void Document::set_page_mm(double width, double height, double left, double right, double top,
                           double bottom) {
  page_ = {twips(width), twips(height), twips(left), twips(right), twips(top), twips(bottom)};
}

void Document::set_core_properties(std::string_view title, std::string_view creator) {
  title_ = checked(title);
  creator_ = checked(creator);
}

Paragraph& Document::add_paragraph(std::string_view text) {
  Paragraph p;
  p.text_ = checked(text);
  return std::get<Paragraph>(blocks_.emplace_back(std::move(p)));
}

Paragraph& Document::add_heading(std::string_view text, int level) {
  if (level != 1 && level != 2) throw DocxError("рівень заголовка має бути 1 або 2");
  Paragraph& p = add_paragraph(text);
  p.heading_level_ = level;
  return p;
}

Table& Document::add_table(std::size_t rows, std::size_t columns) {
  if (columns == 0) throw DocxError("таблиця має мати хоча б одну колонку");
  Table& table = std::get<Table>(blocks_.emplace_back(Table(columns)));
  for (std::size_t i = 0; i < rows; ++i) table.add_row();
  return table;
}

void Document::add_page_break() { add_paragraph().page_break_ = true; }

std::string Document::document_xml() const {
  // Reserved up front: a large catalogue's body runs to megabytes, and
  // growing it step by step costs copies and page faults.
  std::size_t estimate = 4096;
  for (const auto& block : blocks_) {
    if (const auto* p = std::get_if<Paragraph>(&block)) {
      estimate += p->text_.size() + CELL_MARKUP_BYTES;
      continue;
    }
    for (const Row& row : std::get<Table>(block).rows_)
      for (const Cell& cell : row.cells_) estimate += cell.text_.size() + CELL_MARKUP_BYTES;
  }
  std::string out;
  out.reserve(estimate);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  for (const auto& block : blocks_) {
    if (const auto* p = std::get_if<Paragraph>(&block)) {
      if (p->page_break_) {
        out += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
      } else {
        append_paragraph(out, p->text_, p->heading_level_, p->centered_, p->bold_, p->half_points_);
      }
      continue;
    }
    const Table& table = std::get<Table>(block);
    const int columns = static_cast<int>(table.columns_);
    out += "<w:tbl><w:tblPr>";
    if (!table.style_id_.empty()) out += "<w:tblStyle w:val=\"" + table.style_id_ + "\"/>";
    out += "<w:tblW";
    append_attribute(out, "w:w", TEXT_WIDTH_TWIPS);
    out += " w:type=\"dxa\"/><w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid>";
    // Even split; the first columns take the remainder so the sum is exact.
    std::vector<std::string> widths;
    for (int c = 0; c < columns; ++c) {
      const int w = TEXT_WIDTH_TWIPS / columns + (c < TEXT_WIDTH_TWIPS % columns ? 1 : 0);
      widths.push_back(std::to_string(w));
      out += "<w:gridCol w:w=\"" + widths.back() + "\"/>";
    }
    out += "</w:tblGrid>";
    for (const Row& row : table.rows_) {
      out += "<w:tr>";
      for (int c = 0; c < columns; ++c) {
        const Cell& cell = row.cells_[static_cast<std::size_t>(c)];
        out += "<w:tc><w:tcPr><w:tcW w:w=\"";
        out += widths[static_cast<std::size_t>(c)];
        out += "\" w:type=\"dxa\"/></w:tcPr>";
        append_paragraph(out, cell.text_, 0, false, cell.bold_, 0);
        out += "</w:tc>";
      }
      out += "</w:tr>";
    }
    out += "</w:tbl>";
  }
  out += "<w:sectPr><w:pgSz";
  append_attribute(out, "w:w", page_.width);
  append_attribute(out, "w:h", page_.height);
  out += "/><w:pgMar";
  const std::pair<std::string_view, int> margins[] = {
      {"w:top", page_.top},   {"w:right", page_.right},  {"w:bottom", page_.bottom},
      {"w:left", page_.left}, {"w:header", HEADER_FOOTER_TWIPS}, {"w:footer", HEADER_FOOTER_TWIPS},
      {"w:gutter", 0}};
  for (const auto& [name, twips] : margins) append_attribute(out, name, twips);
  out += "/></w:sectPr></w:body></w:document>";
  return out;
}

std::string Document::package() const {
  std::string core =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>";
  append_escaped(core, title_);
  core += "</dc:title><dc:creator>";
  append_escaped(core, creator_);
  core += "</dc:creator></cp:coreProperties>";
  const std::string body = document_xml();

  const struct {
    const char* name;
    std::string_view data;
  } entries[] = {
      // [Content_Types].xml first: some readers sniff the archive's first entry.
      {"[Content_Types].xml", parts::CONTENT_TYPES},
      {"_rels/.rels", parts::PACKAGE_RELS},
      {"word/document.xml", body},
      {"word/_rels/document.xml.rels", parts::DOCUMENT_RELS},
      {"word/styles.xml", parts::STYLES},
      {"word/settings.xml", parts::SETTINGS},
      {"word/fontTable.xml", parts::FONT_TABLE},
      {"docProps/core.xml", core},
      {"docProps/app.xml", parts::APP_PROPERTIES},
  };

  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, SourceFreer> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) zip_failed(&error);
  zip_source_keep(buffer.get());  // the archive's close must not free it
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_source_free(buffer.get());  // undo the keep
    zip_failed(&error);
  }
  for (const auto& entry : entries) {
    zip_source_t* source =
        zip_source_buffer(archive.get(), entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index =
        source ? zip_file_add(archive.get(), entry.name, source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      zip_source_free(source);
      zip_failed(zip_get_error(archive.get()));
    }
    // Small parts are stored: setting up a deflate stream costs more than the
    // few hundred bytes it would save. The body's markup repeats so much that
    // zlib's fastest level already packs a catalogue's 9 MB into 0.3 MB;
    // libzip's own default, level 9, takes several times as long.
    const bool deflate = entry.data.size() >= DEFLATE_FROM_BYTES;
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                 deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 deflate ? DEFLATE_LEVEL : 0) != 0)
      zip_failed(zip_get_error(archive.get()));
    // 1980-01-01 00:00, the earliest DOS time: the same document, the same bytes.
    if (zip_file_set_dostime(archive.get(), static_cast<zip_uint64_t>(index), 0, 0x21, 0) != 0)
      zip_failed(zip_get_error(archive.get()));
  }
  if (zip_close(archive.get()) != 0) zip_failed(zip_get_error(archive.get()));
  archive.release();

  zip_stat_t stat;
  if (zip_source_open(buffer.get()) != 0 || zip_source_stat(buffer.get(), &stat) != 0)
    zip_failed(zip_source_error(buffer.get()));
  std::string bytes(stat.size, '\0');
  const zip_int64_t got = zip_source_read(buffer.get(), bytes.data(), stat.size);
  zip_source_close(buffer.get());
  if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size)
    zip_failed(zip_source_error(buffer.get()));
  return bytes;
}

void Document::save(const std::filesystem::path& path) const {
  write_file_atomically(path, package());
}

}  // namespace kartavel::docx
