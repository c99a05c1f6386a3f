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

}  // namespace
}  // namespace kartavel::docx
