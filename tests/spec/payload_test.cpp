/*
 * Holds the payload rules through two readers that must agree: read_payload over parse_json's
 * tree, and PayloadText, which hands out the head and then streams types, attributes, value lists
 * and values in one pass. read runs both on every case and compares them as text through
 * described. It returns the whole reading, or checks that the one-pass reader failed with the same
 * message and rethrows. The tables then pin fallbacks, what counts as empty, number text kept
 * beyond the double range, last-key-wins, the nesting limit, submission fields and which fault is
 * reported first.
 */
#include "spec/payload.h"

#include <gtest/gtest.h>

#include "spec/spec_error.h"

namespace kartavel::spec {
namespace {

// Every field of a payload, types and attributes included, as one text.
std::string described(const Payload& p) {
  // Fields are joined with "|" so an empty field still takes a place; absent doc_type and code
  // show "(absent)", which keeps them apart from empty text.
  std::string text = p.city + "|" + p.developer + "|" + p.customer + "|" + p.title + "|" +
                     p.doc_type.value_or("(absent)") + "|" + p.crs + "|" + p.bbox;
  for (const FeatureType& t : p.types) {
    text += "\n" + t.designation + "|" + t.type_name + "|" + t.geometry + "|" + t.uml_package + "|" + t.dataset +
            "|" + t.code.value_or("(absent)");
    // Attributes are indented two spaces under their type and values four, so a value read into
    // the wrong attribute or type changes the text.
    for (const Attribute& a : t.attributes) {
      text += "\n  " + a.member_name + "|" + a.type + "|" + a.cardinality + "|" + a.designation + "|" + a.length;
      for (const ListedValue& v : a.values) text += "\n    " + v.code + "|" + v.label + "|" + v.definition;
    }
  }
  return text;
}

// The payload as PayloadText reads it: the head, then one pass over the types.
Payload read_in_one_pass(std::string_view json) {
  // head is read before any type; each Types::next fills t and the attribute count, and the loop
  // calls next_attribute that many times before asking for value lists.
  const PayloadText text(json);
  Payload p = text.head();
  PayloadText::Types types(text);
  // t is reused for every type, so attributes left over from the previous type would show up in
  // the comparison with read_payload.
  FeatureType t;
  std::size_t attributes = 0;
  std::size_t lists = 0, values = 0;
  while (types.next(t, attributes)) {
    for (std::size_t i = 0; i < attributes; ++i) t.attributes.push_back(types.next_attribute());
    // Value lists come after all attributes of the type; each names its attribute by index and
    // gives how many values follow. at() throws on an index outside the attributes read.
    while (const auto list = types.next_value_list()) {
      ++lists;
      for (std::size_t i = 0; i < list->count; ++i, ++values)
        t.attributes.at(list->attribute).values.push_back(types.next_value());
      // The list also carries the attribute's member name, which must match the attribute at that
      // index.
      EXPECT_EQ(list->member_name, t.attributes.at(list->attribute).member_name);
    }
    p.types.push_back(t);
  }
  // The counts PayloadText gives for the whole text must equal what the pass actually read: types,
  // value lists and values.
  EXPECT_EQ(p.types.size(), text.type_count());
  EXPECT_EQ(lists, text.value_list_count());
  EXPECT_EQ(values, text.value_count());
  return p;
}

// Reads the payload whole, as the catalogue does, and in one pass, as the
// document does: every case below holds both to the same fields and errors.
Payload read(std::string_view json) {
  // The one-pass result is kept as text, or as "error:" plus the message, so the two readers can
  // be compared in either outcome.
  std::string one_pass;
  try {
    one_pass = described(read_in_one_pass(json));
  } catch (const SpecError& e) {
    one_pass = std::string("error:") + e.what();
  }
  try {
    Payload p = read_payload(parse_json(json, payload_shape()));
    // The one-pass reading leaves code absent, so code is cleared only on a copy before comparing;
    // the payload returned keeps it.
    Payload without_codes = p;
    for (FeatureType& t : without_codes.types) t.code = std::nullopt;
    EXPECT_EQ(one_pass, described(without_codes));
    return p;
  } catch (const SpecError& e) {
    // Both readers must refuse a bad payload with the same message; the error is rethrown for the
    // calling test.
    EXPECT_EQ(one_pass, std::string("error:") + e.what());
    throw;
  }
}

// depth counts brackets on each side, so nested(2) gives "[[0]]", with inner replacing the 0.
std::string nested(std::size_t depth, std::string_view inner = "0") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

using Field = std::string (*)(const Payload&);
// Captureless lambdas convert to plain function pointers, so each case can name the field it
// checks.
const Field CITY = [](const Payload& p) { return p.city; };
const Field DEVELOPER = [](const Payload& p) { return p.developer; };
const Field CUSTOMER = [](const Payload& p) { return p.customer; };
const Field TITLE = [](const Payload& p) { return p.title; };
// An absent doc_type shows "(absent)" so it stays apart from an empty one.
const Field DOC_TYPE = [](const Payload& p) { return p.doc_type.value_or("(absent)"); };
const Field CRS = [](const Payload& p) { return p.crs; };
const Field BBOX = [](const Payload& p) { return p.bbox; };
// The type and attribute pickers use at(0), so a case whose payload lacks a first type or
// attribute throws instead of reading past the end.
const Field T_DESIGNATION = [](const Payload& p) { return p.types.at(0).designation; };
const Field T_NAME = [](const Payload& p) { return p.types.at(0).type_name; };
const Field T_GEOMETRY = [](const Payload& p) { return p.types.at(0).geometry; };
const Field T_UML = [](const Payload& p) { return p.types.at(0).uml_package; };
const Field T_DATASET = [](const Payload& p) { return p.types.at(0).dataset; };
// Four attribute fields in one text; length has its own picker.
const Field A_ALL = [](const Payload& p) {
  const Attribute& a = p.types.at(0).attributes.at(0);
  return a.member_name + "|" + a.type + "|" + a.cardinality + "|" + a.designation;
};
const Field A_LENGTH = [](const Payload& p) { return p.types.at(0).attributes.at(0).length; };
// Every value of every attribute of the first type, "code|label|definition;" each, attributes apart by "/".
const Field A_VALUES = [](const Payload& p) {
  std::string text;
  for (const Attribute& a : p.types.at(0).attributes) {
    text += "/";
    for (const ListedValue& v : a.values) text += v.code + "|" + v.label + "|" + v.definition + ";";
  }
  return text;
};

// Each case reads its JSON through read and compares one field's text. A missing city gives the
// default name, while an empty city stays empty and the title is built around it.
TEST(PayloadRules, FallbacksEmptinessAndConversions) {
  // The title falls back when it is null, false, 0.0, an empty array, an empty object or empty
  // text, but a number keeps the text it was written with, so 1.0 gives "1.0". The customer
  // becomes a dash for null, false, 0 and empty text. The developer keeps empty text, turns null
  // into empty text and true into "так".
  const struct {
    // Arrays and objects in a text field become compact JSON text: keys in order, repeated keys
    // and -0 kept, an escaped slash written plain. A number beyond the double range, such as
    // 1e309, a 310-digit integer or an exponent with eleven digits, keeps its text.
    std::string json;
    // Keys match exactly, and the last of a repeated key wins even when an earlier one had the
    // wrong kind: a meta whose city is 5, followed by a second meta with city "C", reads as "C".
    Field field;
    // A type's designation and name fall back to code only when absent, since an empty designation
    // stays empty. Geometry, UML package and dataset fall back to a dash, and dataset_alias wins
    // over dataset. An attribute's type comes from valueType only when type is absent, so an empty
    // type stays empty.
    std::string expected;
  } cases[] = {
      {R"({})", CITY, "населений пункт"},
      {R"({})", DEVELOPER, "ТОВ «Проектне Бюро ВЕРТАН»"},
      {R"({})", CUSTOMER, "—"},
      {R"({})", TITLE, "Містобудівна документація «населений пункт»"},
      {R"({})", DOC_TYPE, "(absent)"},
      {R"({})", CRS, "УСК-2000 / LCS (EPSG:9821–9865)"},
      {R"({})", BBOX, "не визначено"},
      {R"({"meta":{"city":"Київ"}})", TITLE, "Містобудівна документація «Київ»"},
      {R"({"meta":{"city":""}})", TITLE, "Містобудівна документація «»"},
      {R"({"meta":{"city":"Львів","title":""}})", TITLE, "Містобудівна документація «Львів»"},
      {R"({"meta":{"title":null}})", TITLE, "Містобудівна документація «населений пункт»"},
      {R"({"meta":{"title":false}})", TITLE, "Містобудівна документація «населений пункт»"},
      {R"({"meta":{"title":0.0}})", TITLE, "Містобудівна документація «населений пункт»"},
      {R"({"meta":{"title":[]}})", TITLE, "Містобудівна документація «населений пункт»"},
      {R"({"meta":{"title":{}}})", TITLE, "Містобудівна документація «населений пункт»"},
      {R"({"meta":{"title":"0"}})", TITLE, "0"},
      {R"({"meta":{"title":1.0}})", TITLE, "1.0"},
      {R"({"meta":{"customer":null}})", CUSTOMER, "—"},
      {R"({"meta":{"customer":false}})", CUSTOMER, "—"},
      {R"({"meta":{"customer":0}})", CUSTOMER, "—"},
      {R"({"meta":{"customer":""}})", CUSTOMER, "—"},
      {R"({"meta":{"customer":"Міськрада"}})", CUSTOMER, "Міськрада"},
      {R"({"meta":{"developer":""}})", DEVELOPER, ""},
      {R"({"meta":{"developer":null}})", DEVELOPER, ""},
      {R"({"meta":{"developer":true}})", DEVELOPER, "так"},
      {R"({"meta":{"developer":[1,"a",null]}})", DEVELOPER, R"([1,"a",null])"},
      {R"({"meta":{"developer":{"x":1e2}}})", DEVELOPER, R"({"x":1e2})"},
      {R"({"meta":{"bbox":{"a":[{"b":"\"\\\/\tж"},{"a":1,"a":[]}],"":-0}}})", BBOX,
       R"({"a":[{"b":"\"\\/\tж"},{"a":1,"a":[]}],"":-0})"},
      {R"({"meta":{"bbox":)" + nested(254) + "}}", BBOX, nested(254)},
      {R"({"meta":{"doc_type":""}})", DOC_TYPE, ""},
      {R"({"meta":{"crs":12345678901234567890123}})", CRS, "12345678901234567890123"},
      {R"({"meta":{"bbox":"1,2,3,4"}})", BBOX, "1,2,3,4"},
      // numbers of any size: beyond the double range a number keeps its text
      {R"({"meta":{"bbox":1e309}})", BBOX, "1e309"},
      {R"({"meta":{"bbox":-1.5E+99999999999}})", BBOX, "-1.5E+99999999999"},
      {R"({"meta":{"bbox":[1e400,0,2]}})", BBOX, "[1e400,0,2]"},
      {R"({"meta":{"crs":)" + std::string(310, '7') + "}}", CRS, std::string(310, '7')},
      {R"({"meta":{"crs":-)" + std::string(400, '9') + ".5e3}}", CRS, "-" + std::string(400, '9') + ".5e3"},
      {R"({"meta":{"crs":"1e999 0"},"x":1e999})", CRS, "1e999 0"},
      // ignored values are skipped at any depth and with any content
      {R"({"x":)" + nested(100000) + R"(,"meta":{"city":"Рівне"}})", CITY, "Рівне"},
      {R"({"meta":{"x":)" + nested(300) + R"(,"bbox":0}})", BBOX, "0"},
      {R"({"types":[{"x":)" + nested(300) + R"(,"code":"A"}]})", T_NAME, "A"},
      // keys exact, the last of a repeated key wins, unknown keys ignored
      {R"({"meta":{"City":"X","city":"A","city":"B","extra":1}})", CITY, "B"},
      {R"({"meta":{"city":5},"meta":{"city":"C"}})", CITY, "C"},
      {R"({"types":[{"code":"BLD"}]})", T_DESIGNATION, "BLD"},
      {R"({"types":[{"code":"BLD"}]})", T_NAME, "BLD"},
      {R"({"types":[{"code":"BLD"}]})", T_GEOMETRY, "—"},
      {R"({"types":[{"code":"BLD"}]})", T_UML, "—"},
      {R"({"types":[{"code":"BLD"}]})", T_DATASET, "—"},
      {R"({"types":[{}]})", T_DESIGNATION, ""},
      {R"({"types":[{"designation":"","code":"BLD"}]})", T_DESIGNATION, ""},
      {R"({"types":[{"designation":12}]})", T_DESIGNATION, "12"},
      {R"({"types":[{"designation":0.5}]})", T_DESIGNATION, "0.5"},
      {R"({"types":[{"typeName":"Building","code":"BLD"}]})", T_NAME, "Building"},
      {R"({"types":[{"dataset":"d","dataset_alias":"alias"}]})", T_DATASET, "alias"},
      {R"({"types":[{"dataset":"d"}]})", T_DATASET, "d"},
      {R"({"types":[{"geometry_type":"GM_Point"}]})", T_GEOMETRY, "GM_Point"},
      {R"({"types":[{"attributes":[{}]}]})", A_ALL, "|||"},
      {R"({"types":[{"attributes":[{"valueType":"CharacterString"}]}]})", A_ALL, "|CharacterString||"},
      {R"({"types":[{"attributes":[{"type":"","valueType":"V"}]}]})", A_ALL, "|||"},
      {R"({"types":[{"attributes":[{"type":"T","valueType":"V"}]}]})", A_ALL, "|T||"},
      {R"({"types":[{"attributes":[{"memberName":"h","cardinality":1,"designation":"Висота"}]}]})",
       A_ALL, "h||1|Висота"},
      {R"({"types":[{"attributes":[{"memberName":null,"cardinality":"0..*"}]}]})", A_ALL, "||0..*|"},
      // A repeated list counts as its last occurrence; numbers of any size keep their text.
      {R"({"types":[5],"types":[{"code":"a"}]})", T_NAME, "a"},
      {R"({"types":[{"attributes":[7],"attributes":[{"memberName":"m"}]}]})", A_ALL, "m|||"},
      {R"({"types":[{"code":1e400,"attributes":[{"cardinality":123456789012345678901234567890}]}]})", A_ALL,
       "||123456789012345678901234567890|"},
      {R"({"types" : [ {"code":1e400} , {} ]})", T_DESIGNATION, "1e400"},
      // length: digits as a number or a text; empty means none
      {R"({"types":[{"attributes":[{"length":50}]}]})", A_LENGTH, "50"},
      {R"({"types":[{"attributes":[{"length":"0050"}]}]})", A_LENGTH, "50"},
      {R"({"types":[{"attributes":[{"length":"2147483647"}]}]})", A_LENGTH, "2147483647"},
      {R"({"types":[{"attributes":[{"length":null}]}]})", A_LENGTH, ""},
      {R"({"types":[{"attributes":[{"length":""}]}]})", A_LENGTH, ""},
      {R"({"types":[{"attributes":[{"length":0}]}]})", A_LENGTH, ""},
      {R"({"types":[{"attributes":[{"length":[]}]}]})", A_LENGTH, ""},
      {R"({"types":[{"attributes":[{"length":"9","length":8}]}]})", A_LENGTH, "8"},
      // values: in order, each text converted as a cell is; empty means none
      {R"({"types":[{"attributes":[{"values":[{"code":"1","label":"Житлова","definition":"д"},{"code":2}]}]}]})",
       A_VALUES, "/1|Житлова|д;2||;"},
      {R"({"types":[{"attributes":[{"values":[{},{"code":null,"label":true,"definition":[1]}]}]}]})", A_VALUES,
       "/||;|так|[1];"},
      {R"({"types":[{"attributes":[{"values":[{"code":"a"}]},{"memberName":"b"},{"values":[{"code":"c"}]}]}]})",
       A_VALUES, "/a||;//c||;"},
      {R"({"types":[{"attributes":[{"values":null},{"values":""},{"values":0},{"values":false},{"values":[]}]}]})",
       A_VALUES, "/////"},
      {R"({"types":[{"attributes":[{"values":[5],"values":[{"code":"k"}]}]}]})", A_VALUES, "/k||;"},
      {R"({"types":[{"attributes":[{"values":[{"code":"k"}],"values":null}]}]})", A_VALUES, "/"},
      {R"({"types":[{"attributes":[{"values":[{"code":"k","code":"m","x":)" + nested(300) + "}]}]}]}", A_VALUES,
       "/m||;"},
  };
  // Length takes digits as a number or as text and drops leading zeros ("0050" gives "50"); null,
  // empty text, 0 and [] mean no length. Values keep their order and convert as other texts do. A
  // null, empty, zero, false or empty-array list means none, and a later "values":null clears an
  // earlier list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // A repeated types or attributes list counts only as its last occurrence, so an earlier [5] or
    // [7] raises nothing. Ignored values are skipped at any depth, 100000 brackets included, while
    // a kept bbox of 254 brackets inside meta still fits the limit.
    EXPECT_EQ(c.field(read(c.json)), c.expected);
  }
}

// Types keep the payload's order rather than being sorted by code, and a repeated member name is
// kept as a third attribute.
TEST(PayloadRules, OrderOfTypesAndAttributesIsKept) {
  const Payload p = read(R"({"types":[{"code":"b"},{"code":"a"},
      {"code":"c","attributes":[{"memberName":"z"},{"memberName":"y"},{"memberName":"z"}]}]})");
  ASSERT_EQ(p.types.size(), 3u);
  EXPECT_EQ(p.types[0].designation + p.types[1].designation + p.types[2].designation, "bac");
  ASSERT_EQ(p.types[2].attributes.size(), 3u);
  EXPECT_EQ(p.types[2].attributes[2].member_name, "z");
}

// The submission's non-empty fields as "name=value" lines, or "(off)".
std::string submission_text(const Payload& p) {
  // An absent submission prints "(off)", while a present but empty one prints nothing, which keeps
  // the two cases apart.
  if (!p.submission) return "(off)";
  const Submission& s = *p.submission;
  std::string text;
  // put skips empty values, so the printed lines show exactly which fields the reader kept as
  // non-empty.
  const auto put = [&](std::string_view name, const std::string& value) {
    if (!value.empty()) text += std::string(name) + "=" + value + "\n";
  };
  // Every item ends with ";", the last one included.
  const auto join = [](const std::vector<std::string>& list) {
    std::string joined;
    for (const auto& x : list) joined += x + ";";
    return joined;
  };
  put("version", s.version);
  put("date", s.date);
  put("from", s.temporal_extent.from);
  put("to", s.temporal_extent.to);
  put("code", s.project_code);
  put("place", s.place);
  put("year", s.year);
  // Approval is printed only when at least one of its three parts is non-empty.
  if (!(s.approval.position + s.approval.name + s.approval.date).empty())
    put("approval", s.approval.position + "/" + s.approval.name + "/" + s.approval.date);
  // put always receives at least "/" here, so in the full case the missing second and third
  // signatories show that the reader itself drops signatories whose position and name are both
  // empty.
  for (const auto& g : s.signatories) put("signatory", g.position + "/" + g.name);
  put("horizontal", s.reference_systems.horizontal);
  put("vertical", s.reference_systems.vertical);
  // As with signatories, the quality element whose only field is empty is dropped by the reader,
  // not by put.
  for (const auto& e : s.quality.elements) put("element", e.element + "/" + e.measure + "/" + e.level);
  // A present check always prints a line: conforms shows "так", "ні" or "?" when absent, and zero
  // counts print as 0.
  if (const auto& c = s.quality.check)
    put("check", c->date + "/" + (c->conforms ? (*c->conforms ? "так" : "ні") : "?") + "/" +
                     std::to_string(c->findings) + "/" + std::to_string(c->unmatched_types) + "/" +
                     std::to_string(c->unmatched_layers));
  put("statement", s.lineage.statement);
  put("sources", join(s.lineage.sources));
  put("frequency", s.maintenance.frequency);
  put("responsible", s.maintenance.responsible);
  put("formats", join(s.delivery.formats));
  put("encoding", s.delivery.encoding);
  put("medium", s.delivery.medium);
  put("standard", s.metadata.standard);
  put("published", s.metadata.published_at);
  put("abstract", s.abstract);
  put("keywords", join(s.keywords));
  if (s.bbox_wgs84) {
    std::string box;
    // to_string writes six decimals, so 30.23 prints as "30.230000".
    for (double d : *s.bbox_wgs84) box += std::to_string(d) + ";";
    put("bbox", box);
  }
  return text;
}

TEST(PayloadRules, SubmissionFieldsAndWhatCountsAsEmpty) {
  // The full submission: year given as a number prints as text; in sources, null and empty text
  // are dropped and the number 3 is kept as "3"; the approval date is a leap day in a leap year
  // and is accepted; the unknown key is ignored.
  const std::string FULL = R"({"submission":{"version":"1.1","date":"2026-12-15",
      "temporal_extent":{"from":"2026-01-01","to":"2026-12-31"},"project_code":"ГП-2026/14",
      "place":"Житомир","year":2026,
      "approval":{"position":"Міський голова","name":"І. Петренко","date":"2028-02-29"},
      "signatories":[{"position":"ГАП","name":"О. Коваль"},{},{"position":"","name":null},{"name":"Б"}],
      "reference_systems":{"horizontal":"УСК-2000","vertical":"БСВ-77"},
      "quality":{"elements":[{"element":"Повнота","measure":"пропуски","level":"0"},{"element":""}],
                 "check":{"date":"2026-12-14","conforms":false,"findings":12,"unmatched_types":1,"unmatched_layers":2}},
      "lineage":{"statement":"Оцифровано","sources":["ортофото",null,"",3]},
      "maintenance":{"frequency":"asNeeded","responsible":"Відділ"},
      "delivery":{"formats":["GDB","GeoJSON"],"encoding":"UTF-8","medium":"диск"},
      "metadata":{"standard":"ISO 19115-3","published_at":"геопортал"},
      "abstract":"Опис","keywords":["план"],"bbox_wgs84":[30.23,50.21,30.82,50.59],"unknown":[1]}})";
  // Each case compares the whole printed submission, so a field that appears or vanishes
  // unexpectedly fails the case.
  const struct {
    std::string json, expected;
  } cases[] = {
      {R"({})", "(off)"},
      {R"({"submission":null})", "(off)"},
      {R"({"submission":false})", "(off)"},
      {R"({"submission":{}})", ""},
      {FULL,
       "version=1.1\ndate=2026-12-15\nfrom=2026-01-01\nto=2026-12-31\ncode=ГП-2026/14\nplace=Житомир\n"
       "year=2026\napproval=Міський голова/І. Петренко/2028-02-29\nsignatory=ГАП/О. Коваль\nsignatory=/Б\n"
       "horizontal=УСК-2000\nvertical=БСВ-77\nelement=Повнота/пропуски/0\ncheck=2026-12-14/ні/12/1/2\n"
       "statement=Оцифровано\nsources=ортофото;3;\nfrequency=asNeeded\nresponsible=Відділ\n"
       "formats=GDB;GeoJSON;\nencoding=UTF-8\nmedium=диск\nstandard=ISO 19115-3\npublished=геопортал\n"
       "abstract=Опис\nkeywords=план;\nbbox=30.230000;50.210000;30.820000;50.590000;\n"},
      // empty fields are absent: null, false, 0, "", [], {}
      {R"({"submission":{"version":null,"date":"","temporal_extent":{},"place":0,"year":false,"approval":[],
          "signatories":[],"quality":{"elements":null,"check":{}},"keywords":[],"bbox_wgs84":null}})",
       ""},
      // a check's false and zeros are values
      {R"({"submission":{"quality":{"check":{"conforms":true}}}})", "check=/так/0/0/0\n"},
      {R"({"submission":{"quality":{"check":{"findings":0,"conforms":null}}}})", "check=/?/0/0/0\n"},
      {R"({"submission":{"temporal_extent":{"from":"2026-05-01","to":"2026-05-01"}}})",
       "from=2026-05-01\nto=2026-05-01\n"},
      {R"({"submission":{"bbox_wgs84":[-180,-90,180,90]}})",
       "bbox=-180.000000;-90.000000;180.000000;90.000000;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(submission_text(read(c.json)), c.expected);
  }
  // shown_date reorders year-month-day into day.month.year, keeping the two-digit day and month.
  EXPECT_EQ(shown_date("2026-12-05"), "05.12.2026");
}

// Strict JSON only: NaN, Infinity, a trailing comma, two top-level values, a comment and bytes
// that are not UTF-8 are invalid; text after a NUL byte is reported as extra data, and the top
// level must be an object.
TEST(PayloadRules, BadPayloadsNameWhatToFix) {
  const struct {
    // The nesting limit counts the root object. With `{"meta":{"bbox":` taking 16 bytes, 255
    // brackets reach level 257, and the 255th bracket sits at offset 16+254=270. After a skipped
    // value of 2006 bytes and 16 more, the city's brackets give 2022+254=2276.
    std::string json;
    // Only part of the text is compared, so a short message pins the field path or wording without
    // the rest.
    std::string_view message;
  } cases[] = {
      {"", "запит не є коректним JSON"},
      {"{", "запит не є коректним JSON"},
      {R"({"a":NaN})", "запит не є коректним JSON"},
      {R"({"a":Infinity})", "запит не є коректним JSON"},
      {R"({"a":1,})", "запит не є коректним JSON"},
      {"{} {}", "запит не є коректним JSON"},
      {"{}\n// note", "запит не є коректним JSON"},
      {std::string("{}\0{", 4), "зайві дані"},
      {"{\"a\":\"\xC3\"}", "запит не є коректним JSON"},  // not UTF-8
      {"[]", "запит має бути JSON-об'єктом"},
      {std::string(100000, '['), "запит не є коректним JSON"},
      {R"({"meta":{"city":)" + nested(300) + "}}", "запит вкладений глибше ніж 256 рівнів"},
      {R"({"meta":{"bbox":)" + nested(255) + "}}", "запит вкладений глибше ніж 256 рівнів (позиція 270)"},
      {R"({"types":[{"code":)" + nested(300) + "}]}", "запит вкладений глибше ніж 256 рівнів"},
      {R"({"x":)" + nested(1000) + R"(,"meta":{"city":)" + nested(300) + "}}",
       "запит вкладений глибше ніж 256 рівнів (позиція 2276)"},
      {R"({"x":)" + nested(1000, R"(["\udc00"])") + "]}", "запит не є коректним JSON: Missing a comma or '}'"},
      {R"("{}")", "запит має бути JSON-об'єктом"},
      {"1", "запит має бути JSON-об'єктом"},
      {"true", "запит має бути JSON-об'єктом"},
      {"false", "запит має бути JSON-об'єктом"},
      {"null", "запит має бути JSON-об'єктом"},
      {R"({"meta":null})", "поле meta має бути об'єктом"},
      {R"({"meta":[]})", "поле meta має бути об'єктом"},
      {R"({"meta":{"city":null}})", "поле meta.city має бути текстом"},
      {R"({"meta":{"city":7}})", "поле meta.city має бути текстом"},
      {R"({"meta":{"city":"A","city":["A"]}})", "поле meta.city має бути текстом"},
      {R"({"types":null})", "поле types має бути масивом об'єктів"},
      {R"({"types":{}})", "поле types має бути масивом об'єктів"},
      {R"({"types":[{},"x"]})", "елемент types[1] має бути об'єктом"},
      {R"({"types":[{"geometry_type":null}]})", "поле types[0].geometry_type має бути текстом"},
      {R"({"types":[{"attributes":null}]})", "поле types[0].attributes має бути масивом об'єктів"},
      {R"({"types":[{"attributes":[[]]}]})", "елемент types[0].attributes[0] має бути об'єктом"},
      // Which fault is named first: a type that is no object, then each type's
      // own fields, its list of attributes, their kind, their fields.
      {R"({"types":[{"code":"\u0001"},7]})", "елемент types[1] має бути об'єктом"},
      {R"({"types":[{"code":"\u0001","attributes":[3]}]})", "поле types[0].code містить символ U+0001"},
      {R"({"types":[{"attributes":[{"type":"\u0001"},5]}]})", "елемент types[0].attributes[1] має бути об'єктом"},
      {R"({"types":[{"attributes":[{}],"attributes":3}]})", "поле types[0].attributes має бути масивом об'єктів"},
      {R"({"types":[{"attributes":[{"type":"\u0001"}]},{"code":"\u0002"}]})",
       "поле types[0].attributes[0].type містить символ U+0001"},
      {R"({"types":[{"code":"\u0001"}],"meta":{"city":5}})", "поле meta.city має бути текстом"},
      {R"({"types":[{}],"types":[{},5]})", "елемент types[1] має бути об'єктом"},
      {R"({"meta":{"city":"a\u0007b"}})", "поле meta.city містить символ U+0007"},
      {R"({"meta":{"bbox":"\u0000"}})", "поле meta.bbox містить символ U+0000"},
      {R"({"meta":{"title":"\uFFFF"}})", "поле meta.title містить символ U+FFFF"},
      {R"({"types":[{},{"attributes":[{"designation":"\u001b"}]}]})",
       "поле types[1].attributes[0].designation містить символ U+001B"},
      {R"({"meta":{"city":"\uD800"}})", "запит не є коректним JSON"},  // lone high surrogate
      {R"({"meta":{"city":"\uDC00"}})", "поле meta.city містить символ U+DC00"},
      // length and values
      {R"({"types":[{"attributes":[{"length":1.5}]}]})", "поле types[0].attributes[0].length має бути цілим числом від 1 до 2147483647"},
      {R"({"types":[{"attributes":[{"length":"0"}]}]})", "types[0].attributes[0].length має бути цілим числом"},
      {R"({"types":[{"attributes":[{"length":-3}]}]})", "length має бути цілим числом"},
      {R"({"types":[{"attributes":[{"length":5e1}]}]})", "length має бути цілим числом"},
      {R"({"types":[{"attributes":[{"length":" 5"}]}]})", "length має бути цілим числом"},
      {R"({"types":[{"attributes":[{"length":"2147483648"}]}]})", "length має бути цілим числом"},
      {R"({"types":[{"attributes":[{"length":true}]}]})", "length має бути цілим числом"},
      {R"({"types":[{"attributes":[{"length":{"n":5}}]}]})", "length має бути цілим числом"},
      {R"({"types":[{"attributes":[{"values":"1,2"}]}]})", "поле types[0].attributes[0].values має бути масивом об'єктів"},
      {R"({"types":[{"attributes":[{"values":{}}]}]})", "поле types[0].attributes[0].values має бути масивом об'єктів"},
      {R"({"types":[{"attributes":[{"values":true}]}]})", "values має бути масивом об'єктів"},
      {R"({"types":[{"attributes":[{},{"values":[{},"x"]}]}]})", "елемент types[0].attributes[1].values[1] має бути об'єктом"},
      {R"({"types":[{"attributes":[{"values":[{"label":"\u0001"}]}]}]})",
       "поле types[0].attributes[0].values[0].label містить символ U+0001"},
      // Which fault comes first: the attribute's own fields, its length, its
      // list's kind, its elements' kind, their fields; a later attribute after.
      {R"({"types":[{"attributes":[{"values":[{"code":"\u0001"},7]}]}]})",
       "елемент types[0].attributes[0].values[1] має бути об'єктом"},
      {R"({"types":[{"attributes":[{"values":[7],"length":"x"}]}]})", "types[0].attributes[0].length"},
      {R"({"types":[{"attributes":[{"values":[7],"designation":"\u0002"}]}]})",
       "поле types[0].attributes[0].designation містить символ U+0002"},
      {R"({"types":[{"attributes":[{"values":[{"code":"\u0001"}]},{"values":[1]}]}]})",
       "поле types[0].attributes[0].values[0].code містить символ U+0001"},
      {R"({"types":[{"attributes":[{"values":[{"code":"\u0001"}]},5]}]})", "елемент types[0].attributes[1] має бути об'єктом"},
      {R"({"types":[{"attributes":[{"values":[{"code":"\u0001"}]}]},7]})", "елемент types[1] має бути об'єктом"},
      {R"({"types":[{"attributes":[{"values":[{"code":"\u0001"}]}]},{"attributes":[{"values":[2]}]}]})",
       "поле types[0].attributes[0].values[0].code містить символ U+0001"},
      {R"({"types":[{},{"attributes":[{},{"values":[{},{"definition":"\u001f"}]}]}]})",
       "поле types[1].attributes[1].values[1].definition містить символ U+001F"},
      // submission
      {R"({"submission":[]})", "поле submission має бути об'єктом"},
      {R"({"submission":"так"})", "поле submission має бути об'єктом"},
      {R"({"submission":{"version":true}})", "поле submission.version має бути текстом"},
      {R"({"submission":{"place":["Житомир"]}})", "поле submission.place має бути текстом"},
      {R"({"submission":{"project_code":"\u0007"}})", "поле submission.project_code містить символ U+0007"},
      {R"({"submission":{"date":"15.12.2026"}})", "поле submission.date має бути датою у вигляді РРРР-ММ-ДД"},
      {R"({"submission":{"date":"2026-02-29"}})", "поле submission.date має бути датою"},
      {R"({"submission":{"date":"2026-13-01"}})", "поле submission.date має бути датою"},
      {R"({"submission":{"date":20261215}})", "поле submission.date має бути датою"},
      {R"({"submission":{"approval":{"date":"2026-4-1"}}})", "поле submission.approval.date має бути датою"},
      {R"({"submission":{"temporal_extent":"2026"}})", "поле submission.temporal_extent має бути об'єктом"},
      {R"({"submission":{"temporal_extent":{"from":"2026-12-31","to":"2026-01-01"}}})",
       "у полі submission.temporal_extent початок (2026-12-31) пізніший за кінець (2026-01-01)"},
      {R"({"submission":{"signatories":{"name":"А"}}})", "поле submission.signatories має бути масивом об'єктів"},
      {R"({"submission":{"signatories":[{},"А"]}})", "елемент submission.signatories[1] має бути об'єктом"},
      {R"({"submission":{"signatories":[{"name":{"a":1}}]}})", "поле submission.signatories[0].name має бути текстом"},
      {R"({"submission":{"quality":{"elements":[[]]}}})", "елемент submission.quality.elements[0] має бути об'єктом"},
      {R"({"submission":{"quality":{"check":{"conforms":"ні"}}}})", "поле submission.quality.check.conforms має бути true або false"},
      {R"({"submission":{"quality":{"check":{"findings":-1}}}})", "поле submission.quality.check.findings має бути цілим числом"},
      {R"({"submission":{"quality":{"check":{"findings":"3"}}}})", "поле submission.quality.check.findings має бути цілим числом"},
      {R"({"submission":{"quality":{"check":{"unmatched_layers":1.5}}}})", "unmatched_layers має бути цілим числом"},
      {R"({"submission":{"quality":{"check":{"unmatched_types":18446744073709551616}}}})", "unmatched_types має бути цілим числом"},
      {R"({"submission":{"lineage":{"sources":"ортофото"}}})", "поле submission.lineage.sources має бути масивом текстів"},
      {R"({"submission":{"keywords":["а",{"б":1}]}})", "елемент submission.keywords[1] має бути текстом"},
      {R"({"submission":{"keywords":["\u0001"]}})", "поле submission.keywords[0] містить символ U+0001"},
      {R"({"submission":{"maintenance":{"frequency":"sometimes"}}})",
       "поле submission.maintenance.frequency має бути одним із кодів періодичності: continual, daily"},
      {R"({"submission":{"maintenance":{"frequency":"AsNeeded"}}})", "maintenance.frequency має бути одним із кодів"},
      {R"({"submission":{"bbox_wgs84":[1,2,3]}})", "поле submission.bbox_wgs84 має бути масивом із чотирьох чисел"},
      {R"({"submission":{"bbox_wgs84":[1,2,3,"4"]}})", "bbox_wgs84 має бути масивом із чотирьох чисел"},
      {R"({"submission":{"bbox_wgs84":[181,2,3,4]}})", "bbox_wgs84 має бути масивом із чотирьох чисел"},
      {R"({"submission":{"bbox_wgs84":[1,50,3,40]}})", "bbox_wgs84 має бути масивом із чотирьох чисел"},
      {R"({"submission":{"bbox_wgs84":[1,2,3,1e400]}})", "bbox_wgs84 має бути масивом із чотирьох чисел"},
      // The submission is read before the types: its fault comes first.
      {R"({"types":[7],"submission":{"version":true}})", "поле submission.version має бути текстом"},
  };
  // Order of faults: every type's kind is checked first, then each type in turn with its own
  // fields, its attribute list's kind, every attribute's kind, then each attribute's fields,
  // length, values kind, value kinds and value fields, before the next attribute.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Control characters U+0000 to U+001F and U+FFFF are refused by field path; an escaped lone
    // low surrogate is reported as a character, while a lone high surrogate is invalid JSON.
    try {
      read(c.json);
      // Length must be a whole number from 1 to 2147483647, given as a number or digit text: 1.5,
      // 5e1, -3, "0", " 5", true and an object are all refused.
      ADD_FAILURE() << "accepted";
    } catch (const SpecError& e) {
      // Submission dates must be real calendar dates written year-month-day with two digits each,
      // and the extent's start must not be later than its end. Counts must be non-negative integer
      // numbers: 2^64 is refused. Frequency codes are case-sensitive, and bbox_wgs84 needs four
      // numbers in range with each minimum not above its maximum.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// The message carries the parser's own text and the byte offset: in `{"meta": }` the closing brace
// at offset 9 stands where a value was expected.
TEST(PayloadRules, InvalidJsonMessageCarriesParserTextAndOffset) {
  try {
    read(R"({"meta": })");
    ADD_FAILURE();
  } catch (const SpecError& e) {
    EXPECT_STREQ(e.what(), "запит не є коректним JSON: Invalid value. (позиція 9)");
  }
}

TEST(PayloadRules, ControlCharactersOutsideTheDocumentAreIgnored) {
  // code is not shown when designation and typeName are given; unknown keys never are.
  EXPECT_NO_THROW(read(R"({"x":"\u0001","types":[{"designation":"d","typeName":"t","code":"\u0001"}]})"));
}

}  // namespace
}  // namespace kartavel::spec
