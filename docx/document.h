// A small in-memory WordprocessingML document with its own default content
// (styles, settings, fonts) and one section. It offers just what the
// specification builder needs; save() writes the package straight into a
// temporary file and replaces the target only when every byte is safely on disk.
// A body too large to hold ends in a BodyTail, made part by part while written.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

namespace kartavel::docx {

// Thrown for a text the format cannot carry or a failed save; what() is a
// Ukrainian sentence fit to show the user.
struct DocxError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Paragraph {
 public:
  Paragraph& center();
  // Every run of the paragraph becomes bold and size_pt points high.
  Paragraph& bold_runs(double size_pt);
  // Every run of the paragraph becomes bold, in the style's size.
  Paragraph& bold();
  // The paragraph stays on one page with the block that follows it.
  Paragraph& keep_with_next();
  // The paragraph's left edge stands this far in from the text's.
  Paragraph& indent_left_mm(double mm);
  // The paragraph leaves the flow and stands, centred, at the foot of the
  // page it falls on (a frame anchored to the bottom margin); the text flows
  // above it.
  Paragraph& at_page_foot();

 private:
  friend class Document;
  std::string text_;
  int heading_level_ = 0;  // 0: the default paragraph style
  bool centered_ = false;
  bool bold_ = false;
  int half_points_ = 0;  // 0: the style's size
  bool page_break_ = false;
  bool keep_with_next_ = false;
  int indent_left_ = 0;  // twips
  bool at_page_foot_ = false;
};

class Cell {
 public:
  // Replaces what the cell held.
  Cell& set_text(std::string_view text);
  Cell& bold();

 private:
  friend class Document;
  std::string text_;
  bool bold_ = false;
};

class Row {
 public:
  Cell& cell(std::size_t column) { return cells_.at(column); }

 private:
  friend class Table;
  friend class Document;
  explicit Row(std::size_t columns) : cells_(columns) {}
  std::vector<Cell> cells_;
};

// Rows never break across pages. Columns share the section's text width
// evenly unless set_column_shares() says otherwise. A table given no style
// has no borders.
class Table {
 public:
  // name is a style's display name, e.g. "Table Grid".
  Table& set_style(std::string_view name);
  // Relative column widths, one positive number per column (e.g. {35, 65});
  // the twips follow from the page the document is laid out on.
  Table& set_column_shares(std::vector<int> shares);
  // Each of the first `rows` rows stays on one page with what follows it
  // (the next row, or the block after the table for the last row).
  Table& keep_rows_with_next(std::size_t rows);
  // The first row takes the table style's first-row look (a light shading);
  // it stays an ordinary row, not a header repeated on each page.
  Table& set_title_row_look();
  // The first row repeats at the top of each page the table runs on to.
  Table& repeat_title_row();
  // The table goes on in the next tail part, whose first block must be
  // Document::continue_table(): a long table need not sit in one part.
  Table& leave_open();
  Row& add_row();
  Row& row(std::size_t index) { return rows_.at(index); }

 private:
  friend class Document;
  explicit Table(std::size_t columns) : columns_(columns) {}
  std::size_t columns_;
  std::string style_id_;
  std::vector<int> shares_;  // empty: even
  std::size_t keep_rows_ = 0;
  bool title_row_look_ = false;
  bool repeat_title_row_ = false;
  bool open_end_ = false;   // rows follow in the next part
  bool continued_ = false;  // more rows of the previous part's last table
  std::deque<Row> rows_;  // a deque keeps handed-out rows in place
};

class Document;

// The end of a document's body, made while the package is written so that it
// never sits in memory whole. Each pass over the body starts with restart()
// and then asks more() for part after part.
class BodyTail {
 public:
  virtual ~BodyTail() = default;
  virtual void restart() = 0;
  // Adds the next blocks to `part`, an empty document whose blocks alone
  // count, and answers true; answers false, adding nothing, once all are made.
  // Each pass must make the very same blocks.
  virtual bool more(Document& part) = 0;
  // At least as many bytes as all its parts render to, when the tail can
  // tell without making them; it spares a pass over the tail.
  virtual std::optional<std::size_t> size_bound() const { return std::nullopt; }
};

class Document {
 public:
  Document();

  void set_page_mm(double width, double height, double left, double right, double top,
                   double bottom);
  void set_core_properties(std::string_view title, std::string_view creator);
  // Every page but the first shows its number, centred in the footer; the
  // first page counts as page 1. Without this call the footer stays empty
  // and the package holds no footer part.
  void number_pages();

  Paragraph& add_paragraph(std::string_view text = {});
  // level 1 or 2; the text is taken over, as headings may be long.
  Paragraph& add_heading(std::string text, int level);
  Table& add_table(std::size_t rows, std::size_t columns);
  void add_page_break();
  // In a tail part, as its first block: the rows that follow those of the
  // previous part's last table, which was left open; its look is that table's.
  Table& continue_table(std::size_t columns);
  // The blocks of `tail` follow all blocks added here; the tail must outlive
  // save().
  void set_tail(BodyTail& tail) { tail_ = &tail; }

  // Writes the package to path, replacing a file that is there. On failure
  // the old file is untouched and no temporary file stays behind.
  void save(const std::filesystem::path& path) const;

 private:
  // Writes the complete package as a ZIP archive into fd, an empty file open
  // for reading and writing; the same document gives the same bytes. Throws
  // std::system_error when the file refuses a write, DocxError otherwise.
  void write_package(int fd) const;
  // Renders word/document.xml piece by piece, so a large catalogue's body
  // never sits in memory whole.
  class Body;

  struct Page {
    int width, height, left, right, top, bottom;  // twips
  } page_;
  std::string title_, creator_;
  bool number_pages_ = false;
  // A deque keeps handed-out paragraphs and tables in place as more follow.
  std::deque<std::variant<Paragraph, Table>> blocks_;
  BodyTail* tail_ = nullptr;
};

}  // namespace kartavel::docx
