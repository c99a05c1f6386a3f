#include "docx/xml_text.h"

#include <gtest/gtest.h>

namespace kartavel::docx {
namespace {

TEST(XmlText, RunContentEscapesAndLaysOutTabsAndBreaks) {
  const struct {
    std::string_view text, xml;
  } cases[] = {
      {"", ""},
      {"a&b<c>\"d'", "<w:t>a&amp;b&lt;c&gt;&quot;d'</w:t>"},
      {" edge ", "<w:t xml:space=\"preserve\"> edge </w:t>"},
      {"a\tb", "<w:t>a</w:t><w:tab/><w:t>b</w:t>"},
      {"a\nb", "<w:t>a</w:t><w:br/><w:t>b</w:t>"},
      {"a\r\nb", "<w:t>a</w:t><w:br/><w:t>b</w:t>"},  // CR LF is one break
      {"a\rb", "<w:t>a</w:t><w:br/><w:t>b</w:t>"},
      {"\n\n", "<w:br/><w:br/>"},
      {"\t x", "<w:tab/><w:t xml:space=\"preserve\"> x</w:t>"},
      {"Київ — «центр»", "<w:t>Київ — «центр»</w:t>"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_run_content(out, c.text);
    EXPECT_EQ(out, c.xml) << c.text;
  }
}

TEST(XmlText, FindsCharactersXmlCannotCarry) {
  const struct {
    std::string_view text;
    std::optional<std::uint32_t> bad;
  } cases[] = {
      {"tab\t lf\n cr\r ok", std::nullopt},
      {"Львів 𝄞 \xEF\xBF\xBD", std::nullopt},  // astral and U+FFFD are fine
      {std::string_view("a\0b", 3), 0x0},
      {"bell\x07", 0x07},
      {"vt\x0B", 0x0B},
      {"esc\x1F", 0x1F},
      {"\xEF\xBF\xBE", 0xFFFE},
      {"\xEF\xBF\xBF", 0xFFFF},
      {"\xED\xB0\x80", 0xDC00},           // a lone surrogate in CESU form
      {"\xC3", 0xFFFFFFFF},               // truncated
      {"\xC0\xAF", 0xFFFFFFFF},           // overlong
      {"\xFF", 0xFFFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_unwritable(c.text), c.bad) << c.text;
}

// A long text written a slice at a time comes out exactly as written whole,
// wherever the slices end: inside a piece, an escape or a CR LF.
TEST(XmlText, RunContentInSlicesEqualsTheWhole) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += i % 7 == 0 ? " a&b<\"ж\t" : i % 11 == 0 ? "\r\n x \r" : "слово ";
  for (const std::string_view t : {std::string_view(text), std::string_view(text).substr(1, 9000), std::string_view(" ")}) {
    std::string whole;
    append_run_content(whole, t);
    for (const std::size_t step : {1u, 100u, 5000u, 70000u}) {
      SCOPED_TRACE(step);
      std::string sliced;
      RunCursor cursor;
      int slices = 0;
      while (!append_run_content(sliced, t, cursor, sliced.size() + step)) ++slices;
      EXPECT_EQ(sliced, whole);
      if (step == 1 && t.size() > 1000) {
        EXPECT_GT(slices, 5);
      }
    }
  }
}

}  // namespace
}  // namespace kartavel::docx
