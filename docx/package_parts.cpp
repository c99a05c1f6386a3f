/*
 * Holds the fixed XML of the package parts that do not change from one document to the next, each
 * a string_view over a literal built at compile time by pasting adjacent literals and macros
 * together. The content types and the document relationships share one macro-built prefix each,
 * and the two variants differ only in the footer entry appended before the closing tag, so a
 * numbered and an unnumbered package cannot drift apart. The styles part defines the Normal,
 * Heading1, Heading2 and TableGrid style IDs that the rendered body refers to.
 */
#include "docx/package_parts.h"

namespace kartavel::docx::parts {

#define XML_DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
#define W_NS "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
#define REL_TYPE "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
#define CT_WML "application/vnd.openxmlformats-officedocument.wordprocessingml."

// The prefix leaves Types open so that each variant can append its own overrides and then close
// it; the xml Default covers any xml part that has no Override.
#define CONTENT_TYPES_START \
    XML_DECL \
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" \
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>" \
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" \
    "<Override PartName=\"/word/document.xml\" ContentType=\"" CT_WML "document.main+xml\"/>" \
    "<Override PartName=\"/word/styles.xml\" ContentType=\"" CT_WML "styles+xml\"/>" \
    "<Override PartName=\"/word/settings.xml\" ContentType=\"" CT_WML "settings+xml\"/>" \
    "<Override PartName=\"/word/fontTable.xml\" ContentType=\"" CT_WML "fontTable+xml\"/>" \
    "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>" \
    "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"

const std::string_view CONTENT_TYPES = CONTENT_TYPES_START "</Types>";

// The footer override names /word/footer1.xml, which matches the footer1.xml target in
// DOCUMENT_RELS_WITH_FOOTER, resolved relative to word/, so PAGE_NUMBER_FOOTER must be stored
// under exactly that name.
const std::string_view CONTENT_TYPES_WITH_FOOTER =
    CONTENT_TYPES_START "<Override PartName=\"/word/footer1.xml\" ContentType=\"" CT_WML "footer+xml\"/></Types>";

// These ids are local to the package relationships part, so they may repeat the rId values used in
// the document's own relationships without conflict.
const std::string_view PACKAGE_RELS =
    XML_DECL
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"" REL_TYPE "officeDocument\" Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"" REL_TYPE "extended-properties\" Target=\"docProps/app.xml\"/>"
    "</Relationships>";

// Targets here resolve relative to word/; rId1 to rId3 are taken, which is why the footer gets
// rId4, and FOOTER_ID in the header must change together with it.
#define DOCUMENT_RELS_START \
    XML_DECL \
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" \
    "<Relationship Id=\"rId1\" Type=\"" REL_TYPE "styles\" Target=\"styles.xml\"/>" \
    "<Relationship Id=\"rId2\" Type=\"" REL_TYPE "settings\" Target=\"settings.xml\"/>" \
    "<Relationship Id=\"rId3\" Type=\"" REL_TYPE "fontTable\" Target=\"fontTable.xml\"/>"

const std::string_view DOCUMENT_RELS = DOCUMENT_RELS_START "</Relationships>";

const std::string_view DOCUMENT_RELS_WITH_FOOTER =
    DOCUMENT_RELS_START "<Relationship Id=\"rId4\" Type=\"" REL_TYPE "footer\" Target=\"footer1.xml\"/></Relationships>";

// The page's number as a field, which every reader fills in as it lays the
// pages out; "1" is what a reader that does not shows.
const std::string_view PAGE_NUMBER_FOOTER =
    XML_DECL
    "<w:ftr " W_NS "><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
    "<w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p></w:ftr>";

// Times New Roman carries Cyrillic on every office system and is what
// Ukrainian official documents are set in. Body text is 12 pt so that the
// 14 and 16 pt lines of the title page stand out and wide tables stay legible.
#define FONT "Times New Roman"
// The level argument is a string literal pasted into the attribute. Outline levels count from
// zero, so heading 1 passes "0" and heading 2 passes "1". Spacing is given in twentieths of a
// point: 240 before and 120 after mean 12 pt and 6 pt.
#define HEADING_PPR(level) \
  "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"240\" w:after=\"120\"/>" \
  "<w:outlineLvl w:val=\"" level "\"/></w:pPr>"

// Table cells get 1 mm above and below and 1.5 mm at the sides, so that
// wrapped definitions do not touch the rules. A table that asks for the
// first-row look (the attribute table's column titles) gets a light grey
// that still prints clearly in black and white.
#define GRID_CELL_MARGINS \
  "<w:tblCellMar><w:top w:w=\"57\" w:type=\"dxa\"/><w:left w:w=\"85\" w:type=\"dxa\"/>" \
  "<w:bottom w:w=\"57\" w:type=\"dxa\"/><w:right w:w=\"85\" w:type=\"dxa\"/></w:tblCellMar>"
// This fill is reached only through the TableGrid firstRow conditional formatting below, so tables
// without that style never show it.
#define TITLE_ROW_FILL "E7E6E6"

// Sizes are given in half-points: 24 in the defaults is 12 pt, and the headings' 28 and 26 are 14
// pt and 13 pt. A line of 240 under the auto rule means single spacing. TableGrid is based on
// TableNormal and replaces its 108-twip side margins with GRID_CELL_MARGINS, and its border sz of
// 4 is in eighths of a point, so the rules are half a point wide.
const std::string_view STYLES =
    XML_DECL
    "<w:styles " W_NS ">"
    "<w:docDefaults>"
    "<w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"" FONT "\" w:eastAsia=\"" FONT "\" w:hAnsi=\"" FONT "\" w:cs=\"" FONT "\"/>"
    "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
    "<w:lang w:val=\"uk-UA\" w:eastAsia=\"uk-UA\" w:bidi=\"ar-SA\"/>"
    "</w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
    "<w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\">"
    "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/>"
    "<w:uiPriority w:val=\"9\"/><w:qFormat/>" HEADING_PPR("0")
    "<w:rPr><w:b/><w:bCs/><w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\">"
    "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/>"
    "<w:uiPriority w:val=\"9\"/><w:unhideWhenUsed/><w:qFormat/>" HEADING_PPR("1")
    "<w:rPr><w:b/><w:bCs/><w:sz w:val=\"26\"/><w:szCs w:val=\"26\"/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
    "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/><w:unhideWhenUsed/></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\">"
    "<w:name w:val=\"Normal Table\"/><w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/>"
    "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar>"
    "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
    "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"TableGrid\">"
    "<w:name w:val=\"Table Grid\"/><w:basedOn w:val=\"TableNormal\"/><w:uiPriority w:val=\"39\"/>"
    "<w:tblPr><w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "</w:tblBorders>" GRID_CELL_MARGINS "</w:tblPr>"
    "<w:tblStylePr w:type=\"firstRow\"><w:tcPr>"
    "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" TITLE_ROW_FILL "\"/>"
    "</w:tcPr></w:tblStylePr></w:style>"
    "</w:styles>";

// The default tab stop of 709 twips at 567 twips per centimetre comes to about 12.5 mm.
const std::string_view SETTINGS =
    XML_DECL
    "<w:settings " W_NS ">"
    "<w:defaultTabStop w:val=\"709\"/>"
    "<w:characterSpacingControl w:val=\"doNotCompress\"/>"
    "<w:compat><w:compatSetting w:name=\"compatibilityMode\" "
    "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>"
    "</w:settings>";

// The font table names the single font that the style defaults use, so that a reader lacking it
// can choose a substitute by family and pitch.
const std::string_view FONT_TABLE =
    XML_DECL
    "<w:fonts " W_NS ">"
    "<w:font w:name=\"" FONT "\"><w:panose1 w:val=\"02020603050405020304\"/>"
    "<w:charset w:val=\"00\"/><w:family w:val=\"roman\"/><w:pitch w:val=\"variable\"/></w:font>"
    "</w:fonts>";

const std::string_view APP_PROPERTIES =
    XML_DECL
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
    "<Application>Kartavel Pro</Application><DocSecurity>0</DocSecurity>"
    "</Properties>";

}  // namespace kartavel::docx::parts
