/*
 * Tests how docx::Document writes a file. Table column widths must split the page's text width by
 * the given shares. Rows never split, and the first ones keep with the next. A table can ask for
 * the title row look or a repeated title row, and numbered pages bring a footer. A BodyTail's
 * parts, pulled in during save, must give the same bytes as the whole body built at once, and a
 * failing tail must leave the old file alone. body_xml and numbers read the saved XML so the tests
 * can check it.
 */
#include "docx/document.h"

#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <new>
#include <regex>

#include "tests/support/temp_folder.h"
#include "tests/support/zip_read.h"

namespace kartavel::docx {
namespace {

namespace fs = std::filesystem;

// word/document.xml of a saved document.
std::string body_xml(const Document& doc) {
  // mkdtemp replaces the XXXXXX with a unique name and creates the folder, so each call saves into
  // a place of its own.
  std::string pattern = (fs::temp_directory_path() / "docx-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  const fs::path path = fs::path(pattern) / "d.docx";
  doc.save(path);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  std::string xml;
  if (archive) {
    zip_stat_t stat;
    zip_file_t* file = zip_stat(archive, "word/document.xml", 0, &stat) == 0
                           ? zip_fopen(archive, "word/document.xml", 0)
                           : nullptr;
    if (file) {
      xml.resize(stat.size);
      // On a short read, xml is cleared, so the caller sees an empty body rather than part of one.
      if (zip_fread(file, xml.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) xml.clear();
      zip_fclose(file);
    }
    zip_close(archive);
  }
  fs::remove_all(pattern);
  return xml;
}

// Collects the w:w values of one element name in document order, so <w:gridCol w:w="3374" gives
// 3374.
std::vector<int> numbers(const std::string& xml, const std::string& element) {
  std::vector<int> found;
  const std::regex pattern("<" + element + " w:w=\"(\\d+)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern); it != std::sregex_iterator(); ++it)
    found.push_back(std::stoi((*it)[1]));
  return found;
}

// There are 1440 twips to an inch and 25.4 mm to an inch. For example, 210 mm becomes 11905.5,
// which rounds to 11906.
int twips(double mm) { return static_cast<int>(std::lround(mm * 1440.0 / 25.4)); }

TEST(DocumentTable, ColumnsShareTheTextWidthOfTheGivenPage) {
  const struct {
    const char* name;
    double width, height, left, right;
    std::vector<int> shares;  // empty: even
  } cases[] = {
      {"A4, 25 and 15 mm, key-value", 210, 297, 25, 15, {35, 65}},
      {"A4, 25 and 15 mm, attributes", 210, 297, 25, 15, {21, 19, 16, 44}},
      {"A4 landscape, 20 mm, even", 297, 210, 20, 20, {}},
      {"A3, narrow margins, odd shares", 297, 420, 10, 7, {1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    doc.set_page_mm(c.width, c.height, c.left, c.right, 20, 20);
    // Empty shares stand for three even columns.
    const std::size_t columns = c.shares.empty() ? 3 : c.shares.size();
    Table& table = doc.add_table(2, columns);
    if (!c.shares.empty()) table.set_column_shares(c.shares);
    const std::string xml = body_xml(doc);

    // The text width is the rounded page width minus the rounded margins. For A4 with 25 and 15 mm
    // margins, that is 11906 − 1417 − 850 = 9639.
    const int text_width = twips(c.width) - twips(c.left) - twips(c.right);
    EXPECT_EQ(numbers(xml, "w:tblW"), std::vector<int>{text_width});
    const std::vector<int> grid = numbers(xml, "w:gridCol");
    ASSERT_EQ(grid.size(), columns);
    // The grid must add up to the text width exactly. Each column must also be within one twip of
    // its share; for example, 35 of 100 shares of 9639 is 3373.65.
    EXPECT_EQ(std::accumulate(grid.begin(), grid.end(), 0), text_width);
    const double total = c.shares.empty() ? columns : std::accumulate(c.shares.begin(), c.shares.end(), 0);
    for (std::size_t i = 0; i < columns; ++i)
      EXPECT_NEAR(grid[i], text_width * (c.shares.empty() ? 1 : c.shares[i]) / total, 1.0) << i;
    // Both rows must repeat the grid's widths cell by cell.
    std::vector<int> cells = grid;
    cells.insert(cells.end(), grid.begin(), grid.end());  // both rows
    EXPECT_EQ(numbers(xml, "w:tcW"), cells);
  }
}

TEST(DocumentTable, SharesMustBeInRangeAndOnePerColumn) {
  Document doc;
  Table& table = doc.add_table(0, 2);
  // Refused shares are a wrong count for two columns (one or three shares), a zero, a negative,
  // and 10001.
  for (const std::vector<int>& shares : {std::vector<int>{1}, {1, 2, 3}, {1, 0}, {-1, 5}, {1, 10001}})
    EXPECT_THROW(table.set_column_shares(shares), DocxError);
}

// Each row's properties must begin with cantSplit. keep_rows_with_next(2) adds keepNext to rows 0
// and 1 only.
TEST(DocumentTable, RowsNeverSplitAndTheFirstOnesKeepWithWhatFollows) {
  Document doc;
  Table& table = doc.add_table(4, 2);
  table.keep_rows_with_next(2);
  const std::string xml = body_xml(doc);
  const std::regex row("<w:tr>(.*?)</w:tr>");
  std::vector<std::string> rows;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), row); it != std::sregex_iterator(); ++it)
    rows.push_back((*it)[1]);
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_TRUE(rows[r].starts_with("<w:trPr><w:cantSplit/></w:trPr>")) << r;
    EXPECT_EQ(rows[r].find("<w:keepNext/>") != std::string::npos, r < 2) << r;
  }
}

// tblLook must read firstRow 0 for the plain table and 1 for the one that called
// set_title_row_look, in that order.
TEST(DocumentTable, OnlyATableThatAsksForItTakesTheTitleRowLook) {
  Document doc;
  doc.add_table(1, 2);
  doc.add_table(1, 2).set_title_row_look();
  const std::string xml = body_xml(doc);
  const std::regex look("<w:tblLook [^>]*w:firstRow=\"(\\d)\"");
  std::string flags;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), look); it != std::sregex_iterator(); ++it)
    flags += (*it)[1];
  EXPECT_EQ(flags, "01");
}

// A document in three steps: a heading, then a paragraph and a long table
// with a title row, then a closing paragraph.
void add_step(Document& doc, int step, std::size_t from_row, std::size_t rows, bool table_goes_on) {
  if (step == 0) doc.add_heading("Каталог", 1);
  if (step == 1) doc.add_paragraph("Перед таблицею").keep_with_next();
  if (rows > 0) {
    // The first call starts a one-row table, its title row, and styles it. Later calls continue
    // the open two-column table and add only rows.
    Table& table = from_row == 0 ? doc.add_table(1, 2) : doc.continue_table(2);
    if (from_row == 0) table.set_style("Table Grid").set_column_shares({30, 70}).set_title_row_look().keep_rows_with_next(2);
    for (std::size_t r = from_row; r < from_row + rows; ++r) {
      Row& row = table.add_row();
      row.cell(0).set_text("ключ " + std::to_string(r)).bold();
      row.cell(1).set_text(std::string(r % 50, 'x'));
    }
    // leave_open keeps the table unclosed, so the next part's continue_table goes on with it.
    if (table_goes_on) table.leave_open();
  }
  if (step == 3) doc.add_paragraph("Після таблиці");
}

// Makes steps 1..3 as tail parts, the table's 600 rows split over them;
// throws on the pass that `fail_on_pass` names (0: never).
class Steps final : public BodyTail {
 public:
  // fail_on_pass counts restarts, so the first call to restart makes it pass 1.
  explicit Steps(int fail_on_pass = 0, std::optional<std::size_t> bound = std::nullopt)
      : fail_on_pass_(fail_on_pass), bound_(bound) {}
  std::optional<std::size_t> size_bound() const override { return bound_; }
  // The tail is read once per pass. Each pass starts again from the first part, which the save
  // needs when it sizes the body first and then writes it.
  void restart() override {
    part_ = 0;
    ++pass_;
  }
  bool more(Document& part) override {
    // The throw comes before any part is added, at the start of the named pass.
    if (pass_ == fail_on_pass_) throw std::bad_alloc();
    switch (part_++) {
      case 0: add_step(part, 1, 0, 200, true); return true;
      case 1: add_step(part, 2, 200, 250, true); return true;
      case 2: add_step(part, 3, 450, 150, false); return true;
      default: return false;
    }
  }

 private:
  int fail_on_pass_, pass_ = 0, part_ = 0;
  std::optional<std::size_t> bound_;
};

// With or without a bound on the tail's size (which spares the pass that
// measures it), and with a body big enough for either way to be taken.
TEST(DocumentTail, PartsGiveTheSameBytesAsTheWholeBody) {
  const struct {
    std::size_t own_paragraphs;
    std::optional<std::size_t> bound;
  } cases[] = {{0, std::nullopt}, {0, 1u << 30}, {200, std::nullopt}, {200, 1u << 20}, {200, std::size_t{5} << 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own_paragraphs);
    SCOPED_TRACE(c.bound.value_or(0));
    const testing::TempFolder folder;
    Document whole, streamed;
    for (Document* doc : {&whole, &streamed}) {
      add_step(*doc, 0, 0, 0, false);
      for (std::size_t i = 0; i < c.own_paragraphs; ++i) doc->add_paragraph("Абзац " + std::to_string(i));
    }
    add_step(whole, 1, 0, 600, false);
    add_step(whole, 3, 0, 0, false);
    whole.save(folder.path("whole.docx"));
    Steps steps(0, c.bound);
    streamed.set_tail(steps);
    streamed.save(folder.path("streamed.docx"));
    const std::string bytes = testing::read_bytes(folder.path("whole.docx"));
    EXPECT_GT(bytes.size(), 1000u);
    // The two files must match byte for byte, not just their XML.
    EXPECT_TRUE(bytes == testing::read_bytes(folder.path("streamed.docx")));
  }
}

TEST(DocumentTail, AFailingTailFailsTheSaveAndKeepsTheOldFile) {
  // Pass 1 fails while the body is being sized and pass 2 while it is written. Either way, save
  // must throw.
  for (const int pass : {1, 2}) {  // sizing the body, writing it
    SCOPED_TRACE(pass);
    const testing::TempFolder folder;
    const std::string target = folder.write("d.docx", "old");
    Document doc;
    Steps steps(pass);
    doc.set_tail(steps);
    EXPECT_THROW(doc.save(target), std::bad_alloc);
    // The old bytes must survive, and no temporary file may be left beside them.
    EXPECT_TRUE(testing::read_bytes(target) == "old");
    EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{"d.docx"});
  }
}

// A table of 600 rows over three parts, its title row asked to repeat.
class RepeatedTitles final : public BodyTail {
 public:
  // No pass counter is kept here, since this tail never fails.
  void restart() override { part_ = 0; }
  bool more(Document& part) override {
    if (part_ == 3) return false;
    Table& table = part_ == 0 ? part.add_table(1, 2) : part.continue_table(2);
    // Only the first part asks for the title row to repeat. Continued parts add plain rows.
    if (part_ == 0) table.set_style("Table Grid").repeat_title_row();
    for (int r = 0; r < 200; ++r) table.add_row();
    if (++part_ < 3) table.leave_open();
    return true;
  }

 private:
  int part_ = 0;
};

TEST(DocumentTable, OnlyTheFirstRowOfATableRepeatsOnEachPage) {
  Document doc;
  RepeatedTitles tail;
  doc.set_tail(tail);
  const std::string xml = body_xml(doc);
  ASSERT_NE(xml.find("<w:tr>"), std::string::npos);
  // The first row of the body must carry tblHeader, and the last tblHeader must be that same one,
  // so no continued part repeats it.
  EXPECT_EQ(xml.find("<w:tr>"), xml.find("<w:tr><w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>"));
  EXPECT_EQ(xml.find("<w:tblHeader/>"), xml.rfind("<w:tblHeader/>"));  // not at a continued part's first row
}

TEST(DocumentPages, NumberedPagesBringTheirFooterAndSpareTheFirstPage) {
  for (const bool numbered : {false, true}) {
    SCOPED_TRACE(numbered);
    const testing::TempFolder folder;
    Document doc;
    doc.add_paragraph("Текст");
    if (numbered) doc.number_pages();
    doc.save(folder.path("d.docx"));
    std::map<std::string, std::string> parts;
    for (auto& [name, bytes] : testing::read_zip(folder.path("d.docx"))) parts[name] = bytes;
    EXPECT_EQ(parts.count("word/footer1.xml"), numbered ? 1u : 0u);
    const std::string& body = parts["word/document.xml"];
    const bool footer_named = body.find("<w:footerReference w:type=\"default\" r:id=\"rId4\"/>") != std::string::npos;
    EXPECT_EQ(footer_named, numbered);
    EXPECT_EQ(body.find("<w:titlePg/>") != std::string::npos, numbered);
    EXPECT_EQ(parts["word/_rels/document.xml.rels"].find("Id=\"rId4\"") != std::string::npos &&
                  parts["word/_rels/document.xml.rels"].find("Target=\"footer1.xml\"") != std::string::npos,
              numbered);
    EXPECT_EQ(parts["[Content_Types].xml"].find("/word/footer1.xml") != std::string::npos, numbered);
    if (numbered) {
      EXPECT_NE(parts["word/footer1.xml"].find("w:instr=\" PAGE \""), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kartavel::docx
