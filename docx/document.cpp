#include "docx/document.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "docx/atomic_file.h"
#include "docx/package_parts.h"
#include "docx/xml_text.h"

namespace kartavel::docx {

namespace {

constexpr int HEADER_FOOTER_TWIPS = 709;  // 12.5 mm, the usual office default
constexpr zip_uint32_t DEFLATE_LEVEL = 1;
constexpr std::size_t DEFLATE_FROM_BYTES = 4096;
constexpr int MAX_SHARE = 10000;  // keeps the width arithmetic far from overflow

int twips(double mm) { return static_cast<int>(std::lround(mm * 1440.0 / 25.4)); }

template <typename Text>
Text checked(Text text) {
  if (const auto cp = xml_unwritable(text)) {
    throw DocxError("текст містить символ " + unwritable_name(*cp) + ", який не можна записати в документ");
  }
  return text;
}

// A long text goes to the body a slice at a time, so that no chunk holds it whole.
constexpr std::size_t LONG_TEXT_BYTES = 16 * 1024;

// A text set aside with the markup that follows it.
struct Deferred {
  std::string_view text;  // in a block that stays until it is written
  RunCursor cursor;
  std::string after;
};

// Where the body's markup goes: into the chunk being filled, except that
// from a long text on, texts and markup wait in order to be written a slice
// at a time.
class Out {
 public:
  Out(std::string& chunk, std::deque<Deferred>& deferred) : chunk_(chunk), deferred_(deferred) {}

  Out& operator+=(std::string_view markup) {
    if (deferred_.empty()) {
      chunk_ += markup;
    } else {
      deferred_.back().after += markup;
    }
    return *this;
  }
  Out& operator+=(char c) { return *this += std::string_view(&c, 1); }

  void run_content(std::string_view text) {
    if (deferred_.empty() && text.size() <= LONG_TEXT_BYTES) {
      append_run_content(chunk_, text);
    } else {
      deferred_.push_back({text, {}, {}});
    }
  }

 private:
  std::string& chunk_;
  std::deque<Deferred>& deferred_;
};

void append_int(Out& out, int value) { out += std::to_string(value); }

// Appends ` name="value"`.
void append_attribute(Out& out, std::string_view name, int value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_int(out, value);
  out += '"';
}

// <w:rPr> for bold and/or a size; child order b, bCs, sz, szCs.
void append_run_properties(Out& out, bool bold, int half_points) {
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

// How a paragraph looks; every field's zero is the style's own look.
struct Look {
  int heading_level = 0;
  bool centered = false, bold = false;
  int half_points = 0;
  bool keep_with_next = false;
  int indent_left = 0;  // twips
  bool at_page_foot = false;
};

void append_paragraph(Out& out, std::string_view text, const Look& look) {
  out += "<w:p>";
  if (look.heading_level != 0 || look.centered || look.keep_with_next || look.indent_left != 0 ||
      look.at_page_foot) {
    // Children in the schema's order: pStyle, keepNext, framePr, ind, jc.
    out += "<w:pPr>";
    if (look.heading_level != 0) {
      out += "<w:pStyle w:val=\"Heading";
      append_int(out, look.heading_level);
      out += "\"/>";
    }
    if (look.keep_with_next) out += "<w:keepNext/>";
    if (look.at_page_foot)
      out += "<w:framePr w:wrap=\"notBeside\" w:vAnchor=\"margin\" w:hAnchor=\"margin\" w:xAlign=\"center\" "
             "w:yAlign=\"bottom\"/>";
    if (look.indent_left != 0) {
      out += "<w:ind";
      append_attribute(out, "w:left", look.indent_left);
      out += "/>";
    }
    if (look.centered || look.at_page_foot) out += "<w:jc w:val=\"center\"/>";
    out += "</w:pPr>";
  }
  if (!text.empty()) {
    out += "<w:r>";
    append_run_properties(out, look.bold, look.half_points);
    out.run_content(text);
    out += "</w:r>";
  }
  out += "</w:p>";
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

[[noreturn]] void zip_failed(zip_error_t* error) {
  throw DocxError(std::string("не вдалося скласти архів документа: ") + zip_error_strerror(error));
}

// A libzip source that writes the archive straight into an open file (the
// save's temporary), so the package never sits in memory whole. libzip
// writes each entry's local header, its data, then seeks back to complete
// the header; reading is never asked of it (the archive starts empty).
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) { zip_error_init(&error_); }
  ~FileSink() { zip_error_fini(&error_); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  int write_errno() const { return write_errno_; }

  static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<FileSink*>(state)->run(data, length, command);
  }

 private:
  zip_int64_t failed(int zip_code) {
    write_errno_ = errno;
    zip_error_set(&error_, zip_code, errno);
    return -1;
  }

  zip_int64_t run(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
      case ZIP_SOURCE_COMMIT_WRITE:  // the save flushes and renames
      case ZIP_SOURCE_ROLLBACK_WRITE:
      case ZIP_SOURCE_REMOVE:
      case ZIP_SOURCE_READ:  // an empty archive to start from
      case ZIP_SOURCE_SEEK:
      case ZIP_SOURCE_TELL:
        return 0;
      case ZIP_SOURCE_STAT:
        zip_stat_init(static_cast<zip_stat_t*>(data));
        return sizeof(zip_stat_t);
      case ZIP_SOURCE_BEGIN_WRITE:
        if (::lseek(fd_, 0, SEEK_SET) < 0 || ::ftruncate(fd_, 0) != 0) return failed(ZIP_ER_WRITE);
        return 0;
      case ZIP_SOURCE_WRITE: {
        const char* bytes = static_cast<const char*>(data);
        zip_uint64_t left = length;
        while (left > 0) {
          const ssize_t n = ::write(fd_, bytes, left);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return failed(ZIP_ER_WRITE);
          bytes += n;
          left -= static_cast<zip_uint64_t>(n);
        }
        return static_cast<zip_int64_t>(length);
      }
      case ZIP_SOURCE_SEEK_WRITE: {
        const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
        if (!args) return -1;
        if (::lseek(fd_, static_cast<off_t>(args->offset), args->whence) < 0) return failed(ZIP_ER_SEEK);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE: {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        return at < 0 ? failed(ZIP_ER_TELL) : static_cast<zip_int64_t>(at);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  int fd_;
  int write_errno_ = 0;
  zip_error_t error_;
};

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

Paragraph& Paragraph::bold() {
  bold_ = true;
  return *this;
}

Paragraph& Paragraph::keep_with_next() {
  keep_with_next_ = true;
  return *this;
}

Paragraph& Paragraph::indent_left_mm(double mm) {
  indent_left_ = twips(mm);
  return *this;
}

Paragraph& Paragraph::at_page_foot() {
  at_page_foot_ = true;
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

Table& Table::set_column_shares(std::vector<int> shares) {
  if (shares.size() != columns_ ||
      std::any_of(shares.begin(), shares.end(), [](int share) { return share <= 0 || share > MAX_SHARE; }))
    throw DocxError("частки ширини колонок таблиці мають бути від 1 до " + std::to_string(MAX_SHARE) +
                    ", по одній на колонку");
  shares_ = std::move(shares);
  return *this;
}

Table& Table::keep_rows_with_next(std::size_t rows) {
  keep_rows_ = rows;
  return *this;
}

Table& Table::set_title_row_look() {
  title_row_look_ = true;
  return *this;
}

Table& Table::repeat_title_row() {
  repeat_title_row_ = true;
  return *this;
}

Table& Table::leave_open() {
  open_end_ = true;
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

void Document::number_pages() { number_pages_ = true; }

Paragraph& Document::add_paragraph(std::string_view text) {
  Paragraph p;
  p.text_ = checked(text);
  return std::get<Paragraph>(blocks_.emplace_back(std::move(p)));
}

Paragraph& Document::add_heading(std::string text, int level) {
  if (level != 1 && level != 2) throw DocxError("рівень заголовка має бути 1 або 2");
  Paragraph p;
  p.text_ = checked(std::move(text));
  p.heading_level_ = level;
  return std::get<Paragraph>(blocks_.emplace_back(std::move(p)));
}

Table& Document::add_table(std::size_t rows, std::size_t columns) {
  if (columns == 0) throw DocxError("таблиця має мати хоча б одну колонку");
  Table& table = std::get<Table>(blocks_.emplace_back(Table(columns)));
  for (std::size_t i = 0; i < rows; ++i) table.add_row();
  return table;
}

void Document::add_page_break() { add_paragraph().page_break_ = true; }

Table& Document::continue_table(std::size_t columns) {
  if (!blocks_.empty()) throw DocxError("таблицю можна продовжити лише першим блоком частини");
  Table& table = add_table(0, columns);
  table.continued_ = true;
  return table;
}

class Document::Body {
 public:
  // libzip wants the body's size before it reads a byte, to choose between
  // ZIP's 32- and 64-bit headers; it writes the true sizes once the data is
  // in. Any size on the same side of that line gives the same bytes, so a
  // tail that vouches for a bound spares a whole pass over itself when the
  // bound keeps the body surely small.
  explicit Body(const Document& doc) : doc_(doc) {
    zip_error_init(&error_);
    rewind(false);  // the document's own blocks first
    size_ = rendered_size();
    if (!doc_.tail_) return;
    const std::optional<std::size_t> bound = doc_.tail_->size_bound();
    if (bound && size_ >= DEFLATE_FROM_BYTES && *bound <= SURELY_32_BIT_BYTES - size_) {
      size_ += *bound;
      return;
    }
    rewind();
    size_ = rendered_size();
    // libzip opens the source before it reads, which starts the next pass.
  }

  // The body's size as libzip is told it: exact, or a bound on the same side
  // of every choice that depends on it.
  std::size_t size() const { return size_; }
  bool done() const { return stage_ == Stage::Done && deferred_.empty(); }
  void rewind(bool with_tail = true) {
    stage_ = Stage::Prologue;
    blocks_ = &doc_.blocks_;
    block_ = 0;
    row_ = NOT_IN_TABLE;
    tail_done_ = !with_tail || doc_.tail_ == nullptr;
    if (!tail_done_) doc_.tail_->restart();
    deferred_.clear();
    chunk_.clear();
    offset_ = 0;
  }
  // What made a read fail inside libzip, to be thrown again outside it.
  std::exception_ptr failure() const { return failure_; }

  // Appends the next pieces to out until it holds `want` bytes or the body ends.
  void render(std::string& out, std::size_t want) {
    while (out.size() < want) {
      if (!deferred_.empty()) {
        Deferred& first = deferred_.front();
        if (append_run_content(out, first.text, first.cursor, want)) {
          out += first.after;
          deferred_.pop_front();
        }
      } else if (stage_ == Stage::Done) {
        return;
      } else {
        Out sink(out, deferred_);
        next_piece(sink);
      }
    }
  }

  // libzip's source callback: the body is read once, after a size query.
  static zip_int64_t read(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);

  static constexpr std::size_t CHUNK_BYTES = 16 * 1024;

 private:
  // Far enough below 4 GiB that deflate's worst growth stays below it too.
  static constexpr std::size_t SURELY_32_BIT_BYTES = 0xF0000000;

  std::size_t rendered_size() {
    std::string piece;
    piece.reserve(2 * CHUNK_BYTES);
    std::size_t size = 0;
    while (!done()) {
      render(piece, CHUNK_BYTES);
      size += piece.size();
      piece.clear();
    }
    return size;
  }

  enum class Stage { Prologue, Blocks, Done };
  static constexpr std::size_t NOT_IN_TABLE = static_cast<std::size_t>(-1);

  void next_piece(Out& out) {
    if (stage_ == Stage::Prologue) {
      out +=
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
      // The footer is named by a relationship id.
      if (doc_.number_pages_) out += " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
      out += "><w:body>";
      stage_ = Stage::Blocks;
    } else if (block_ == blocks_->size()) {
      if (!tail_done_) {
        part_.blocks_.clear();
        tail_done_ = !doc_.tail_->more(part_);
        blocks_ = &part_.blocks_;
        block_ = 0;
        return;
      }
      append_section(out);
      stage_ = Stage::Done;
    } else if (const auto* p = std::get_if<Paragraph>(&(*blocks_)[block_])) {
      if (p->page_break_) {
        out += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
      } else {
        append_paragraph(out, p->text_,
                         Look{p->heading_level_, p->centered_, p->bold_, p->half_points_, p->keep_with_next_,
                              p->indent_left_, p->at_page_foot_});
      }
      ++block_;
    } else {
      const Table& table = std::get<Table>((*blocks_)[block_]);
      if (row_ == NOT_IN_TABLE) {
        // A continued table keeps the columns laid out for its start.
        if (!table.continued_) append_table_start(out, table);
        row_ = 0;
      } else if (row_ < table.rows_.size()) {
        append_row(out, table.rows_[row_], row_ < table.keep_rows_,
                   row_ == 0 && !table.continued_ && table.repeat_title_row_);
        ++row_;
      } else {
        if (!table.open_end_) out += "</w:tbl>";
        row_ = NOT_IN_TABLE;
        ++block_;
      }
    }
  }

  // Column widths in twips from the shares (even when none are set), summing
  // exactly to the text width: each column ends where its cumulative share
  // of the width rounds to.
  void lay_out_columns(const Table& table) {
    const Page& page = doc_.page_;
    const long long width = std::max(0, page.width - page.left - page.right);
    long long total = 0, cumulative = 0, edge = 0;
    for (std::size_t c = 0; c < table.columns_; ++c) total += table.shares_.empty() ? 1 : table.shares_[c];
    widths_.clear();
    for (std::size_t c = 0; c < table.columns_; ++c) {
      cumulative += table.shares_.empty() ? 1 : table.shares_[c];
      const long long next = (width * cumulative * 2 + total) / (total * 2);
      widths_.push_back(static_cast<int>(next - edge));
      edge = next;
    }
    table_width_ = static_cast<int>(width);
  }

  void append_table_start(Out& out, const Table& table) {
    lay_out_columns(table);
    out += "<w:tbl><w:tblPr>";
    if (!table.style_id_.empty()) out += "<w:tblStyle w:val=\"" + table.style_id_ + "\"/>";
    out += "<w:tblW";
    append_attribute(out, "w:w", table_width_);
    // tblLook says which of the style's conditional looks apply: only the
    // first row's, and only when asked for.
    out += table.title_row_look_
               ? " w:type=\"dxa\"/><w:tblLook w:val=\"0420\" w:firstRow=\"1\" w:lastRow=\"0\" "
                 "w:firstColumn=\"0\" w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/>"
               : " w:type=\"dxa\"/><w:tblLook w:val=\"0400\" w:firstRow=\"0\" w:lastRow=\"0\" "
                 "w:firstColumn=\"0\" w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/>";
    out += "</w:tblPr><w:tblGrid>";
    for (const int w : widths_) {
      out += "<w:gridCol";
      append_attribute(out, "w:w", w);
      out += "/>";
    }
    out += "</w:tblGrid>";
  }

  // A row never breaks across a page: a record read across two pages is
  // easily misread.
  void append_row(Out& out, const Row& row, bool keep_with_next, bool title) const {
    out += title ? "<w:tr><w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>" : "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
    for (std::size_t c = 0; c < widths_.size(); ++c) {
      out += "<w:tc><w:tcPr><w:tcW";
      append_attribute(out, "w:w", widths_[c]);
      out += " w:type=\"dxa\"/></w:tcPr>";
      append_paragraph(out, row.cells_[c].text_, Look{0, false, row.cells_[c].bold_, 0, keep_with_next, 0, false});
      out += "</w:tc>";
    }
    out += "</w:tr>";
  }

  void append_section(Out& out) const {
    const Page& page = doc_.page_;
    out += "<w:sectPr>";
    if (doc_.number_pages_) out += "<w:footerReference w:type=\"default\" r:id=\"" + std::string(parts::FOOTER_ID) + "\"/>";
    out += "<w:pgSz";
    append_attribute(out, "w:w", page.width);
    append_attribute(out, "w:h", page.height);
    out += "/><w:pgMar";
    const std::pair<std::string_view, int> margins[] = {
        {"w:top", page.top},   {"w:right", page.right},  {"w:bottom", page.bottom},
        {"w:left", page.left}, {"w:header", HEADER_FOOTER_TWIPS}, {"w:footer", HEADER_FOOTER_TWIPS},
        {"w:gutter", 0}};
    for (const auto& [name, twips] : margins) append_attribute(out, name, twips);
    // The first page takes its own footer, of which there is none: the title page shows no number.
    out += doc_.number_pages_ ? "/><w:titlePg/></w:sectPr></w:body></w:document>" : "/></w:sectPr></w:body></w:document>";
  }

  const Document& doc_;
  std::size_t size_ = 0;
  Stage stage_ = Stage::Prologue;
  // The blocks being written: the document's own, then each tail part.
  const std::deque<std::variant<Paragraph, Table>>* blocks_ = &doc_.blocks_;
  Document part_;
  bool tail_done_ = true;
  std::size_t block_ = 0;
  std::size_t row_ = NOT_IN_TABLE;
  std::deque<Deferred> deferred_;  // long texts and what follows them, not yet written
  std::vector<int> widths_;  // the current table's columns, twips
  int table_width_ = 0;
  // What libzip has been handed of the current chunk.
  std::string chunk_;
  std::size_t offset_ = 0;
  std::exception_ptr failure_;
  zip_error_t error_;
};

zip_int64_t Document::Body::read(void* state, void* data, zip_uint64_t length,
                                 zip_source_cmd_t command) {
  Body& source = *static_cast<Body*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source.rewind();
      return 0;
    case ZIP_SOURCE_READ:
      try {  // nothing may be thrown through libzip
        if (source.offset_ == source.chunk_.size()) {
          source.chunk_.clear();
          source.offset_ = 0;
          source.render(source.chunk_, CHUNK_BYTES);
        }
        const std::size_t n = std::min<std::size_t>(length, source.chunk_.size() - source.offset_);
        std::memcpy(data, source.chunk_.data() + source.offset_, n);
        source.offset_ += n;
        return static_cast<zip_int64_t>(n);
      } catch (...) {
        source.failure_ = std::current_exception();
        zip_error_set(&source.error_, ZIP_ER_MEMORY, 0);
        return -1;
      }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = source.size_;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source.error_, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&source.error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

void Document::write_package(int fd) const {
  std::string core =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>";
  append_escaped(core, title_);
  core += "</dc:title><dc:creator>";
  append_escaped(core, creator_);
  core += "</dc:creator></cp:coreProperties>";
  Body body(*this);
  // An entry is either fixed text or, for the body (data == nullptr), read
  // through Body::read.
  struct Entry {
    const char* name;
    std::string_view data;
  };
  std::vector<Entry> entries = {
      // [Content_Types].xml first: some readers sniff the archive's first entry.
      {"[Content_Types].xml", number_pages_ ? parts::CONTENT_TYPES_WITH_FOOTER : parts::CONTENT_TYPES},
      {"_rels/.rels", parts::PACKAGE_RELS},
      {"word/document.xml", {}},
      {"word/_rels/document.xml.rels", number_pages_ ? parts::DOCUMENT_RELS_WITH_FOOTER : parts::DOCUMENT_RELS},
      {"word/styles.xml", parts::STYLES},
      {"word/settings.xml", parts::SETTINGS},
      {"word/fontTable.xml", parts::FONT_TABLE},
      {"docProps/core.xml", core},
      {"docProps/app.xml", parts::APP_PROPERTIES},
  };
  if (number_pages_) entries.insert(entries.begin() + 4, Entry{"word/footer1.xml", parts::PAGE_NUMBER_FOOTER});

  zip_error_t error;
  zip_error_init(&error);
  FileSink sink(fd);
  zip_source_t* file = zip_source_function_create(&FileSink::callback, &sink, &error);
  if (!file) zip_failed(&error);
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(file, ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_source_free(file);
    zip_failed(&error);
  }
  for (const auto& entry : entries) {
    const bool is_body = entry.data.data() == nullptr;
    zip_source_t* source =
        is_body ? zip_source_function(archive.get(), &Body::read, &body)
                : zip_source_buffer(archive.get(), entry.data.data(), entry.data.size(), 0);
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
    const bool deflate = (is_body ? body.size() : entry.data.size()) >= DEFLATE_FROM_BYTES;
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                 deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 deflate ? DEFLATE_LEVEL : 0) != 0)
      zip_failed(zip_get_error(archive.get()));
    // 1980-01-01 00:00, the earliest DOS time: the same document, the same bytes.
    if (zip_file_set_dostime(archive.get(), static_cast<zip_uint64_t>(index), 0, 0x21, 0) != 0)
      zip_failed(zip_get_error(archive.get()));
  }
  if (zip_close(archive.get()) != 0) {
    // A failed write is the disk's doing: report it as such, by its errno.
    if (sink.write_errno() != 0) throw std::system_error(sink.write_errno(), std::generic_category());
    if (body.failure()) std::rethrow_exception(body.failure());
    zip_failed(zip_get_error(archive.get()));
  }
  archive.release();  // zip_close freed it
}

void Document::save(const std::filesystem::path& path) const {
  write_file_atomically(path, [this](int fd) { write_package(fd); });
}

}  // namespace kartavel::docx
