/*
 * Tests the layer probe, which reads a GeoJSON-like file and reduces it to a summary record: a
 * code and file name from the path, the size in tenths of a KiB, a feature count, a geometry type,
 * an EPSG code and up to eight attribute names. When the path is no readable regular file, the
 * record takes an error form instead. Each case writes its bytes into a fresh temporary folder
 * through probe_bytes and calls _read_geojson on that path. It then checks single fields, or the
 * whole record as summary_json renders it. The expectations describe a byte-pattern scan, not a
 * parse: only the first 64 KiB are looked at, and malformed or binary input still gives an
 * ordinary record with error null.
 */
#include "layers/probe.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace kartavel::layers {
namespace {

using TempDir = kartavel::testing::TempFolder;
using Names = std::vector<std::string>;

// A closed one-ring polygon whose text holds one "type" token and the plain name Polygon, so each
// feature built with it adds two type tokens.
constexpr std::string_view POLYGON = R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]})";
// Names EPSG:3857 in the "EPSG::" form the probe reads. Spliced right after the collection's
// opening brace, it adds one more "type" token and a "properties" object that comes before any
// feature's.
constexpr std::string_view CRS_BY_NAME =
    R"("crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::3857"}},)";

// A feature collection of `count` features with the given geometry text.
std::string collection(int count, std::string_view geometry, bool with_crs = false) {
  std::string text = R"({"type":"FeatureCollection",)";
  if (with_crs) text += CRS_BY_NAME;
  text += R"("features":[)";
  // Commas go only between features, so a count of 0 gives an empty features array that is still
  // valid JSON.
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    // Every feature carries the same two properties, id and name, so tests that need other keys
    // build their own text.
    text += R"({"type":"Feature","properties":{"id":1,"name":"x"},"geometry":)";
    text += geometry;
    text += '}';
  }
  return text + "]}";
}

// The TempDir removes the folder when this returns, so the probe must have finished with the file
// before then.
LayerSummary probe_bytes(std::string_view bytes, std::string_view name = "layer.geojson") {
  const TempDir dir;
  return _read_geojson(dir.write(name, bytes));
}

// feat_count 3 comes from four "type" tokens (collection, crs name, feature, MultiPolygon) less
// one. attrs is ["name"] because the crs's properties object is the first one after a "properties"
// key, so the feature's Cyrillic key and NaN value are never reached.
TEST(ReadGeojson, RecordKeepsItsKeyOrderAndNumberForms) {
  const std::string text = std::string(R"({"type":"FeatureCollection",)") + std::string(CRS_BY_NAME) +
                           R"("features":[{"type":"Feature","properties":{"назва":"x","b":NaN},)" +
                           R"("geometry":{"type":"MultiPolygon","coordinates":[]}}]})";
  EXPECT_EQ(summary_json(probe_bytes(text, "Шар.v1.geojson")),
            R"({"code":"Шар.v1","filename":"Шар.v1.geojson","size_kb":0.2,"feat_count":3,)"
            R"("geom_type":"MultiPolygon","crs":"EPSG:3857","attrs":["name"],"error":null})");
  // An empty file still gives the full record: zero type tokens give feat_count 0 rather than a
  // negative, and the other fields take Unknown, an empty crs and no attrs.
  EXPECT_EQ(summary_json(probe_bytes("")),
            R"({"code":"layer","filename":"layer.geojson","size_kb":0.0,"feat_count":0,)"
            R"("geom_type":"Unknown","crs":"","attrs":[],"error":null})");
}

TEST(ReadGeojson, SizeKbIsTheNearestTenthWithTiesToEven) {
  // The size is bytes / 1024 rounded to the nearest tenth. 51 bytes is 0.0498 KiB, giving 0.0, and
  // 52 is 0.0508, giving 0.1. 256 bytes is exactly 0.25 and 768 is 0.75; both ties go to the even
  // digit, 0.2 and 0.8.
  const struct { std::size_t bytes; const char* size_kb; } cases[] = {
      {0, "0.0"}, {51, "0.0"}, {52, "0.1"}, {256, "0.2"}, {768, "0.8"}, {1024, "1.0"}, {1280, "1.2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Only "size_kb" and the comma after it are matched, since a file of repeated 'x' leaves every
    // other field at its default.
    const std::string record = summary_json(probe_bytes(std::string(c.bytes, 'x')));
    EXPECT_NE(record.find(std::string("\"size_kb\":") + c.size_kb + ","), std::string::npos) << record;
  }
  // Beyond what a double holds exactly the tenth is still exact.
  EXPECT_EQ(size_kb_text(10 * 1024 * 1024), "10240.0");
  // 1792 bytes is exactly 1.75 KiB, a tie that goes up to the even 1.8, while 1280 bytes at 1.25
  // goes down to 1.2.
  EXPECT_EQ(size_kb_text(1792), "1.8");
  // 2^64 − 1 bytes is 2^54 − 1/1024 KiB, which rounds up to the next whole number at the tenth.
  EXPECT_EQ(size_kb_text(std::numeric_limits<std::uint64_t>::max()), "18014398509481984.0");
  // 2^60 + 256 bytes is 2^50 + 0.25 KiB, again a tie that goes to the even 0.2.
  EXPECT_EQ(size_kb_text((std::uint64_t{1} << 60) + 256), "1125899906842624.2");
}

// feat_count counts non-overlapping quoted "type" tokens anywhere in the text, values included,
// less one and floored at zero. Three polygon features give 1 + 3 + 3 = 7, so 6. The named crs
// adds one, giving 7. Null geometries drop the three Polygon tokens, giving 3.
TEST(ReadGeojson, FeatCountIsTypeTokensLessOne) {
  const std::string null_geometry = "null";
  // In "tokens sharing a quote", the quote closing the first "type" cannot also open the second,
  // so two matches count and the result is 1. "{}" and a bare geometry give 0, not −1.
  const struct { const char* name; std::string bytes; std::uint64_t feat_count; } cases[] = {
      {"3 features", collection(3, POLYGON), 6},
      {"3 features and a named crs", collection(3, POLYGON, true), 7},
      {"3 features, null geometries", collection(3, null_geometry), 3},
      {"one feature", R"({"type":"Feature","properties":{},"geometry":)" + std::string(POLYGON) + "}", 1},
      {"bare geometry", std::string(POLYGON), 0},
      {"no token", "{}", 0},
      {"tokens sharing a quote count once", R"("type"type" "type")", 1},
      {"token as a value", R"({"type":"type"})", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(probe_bytes(c.bytes).feat_count, c.feat_count);
  }
}

TEST(ReadGeojson, GeomTypeIsTheFirstMultiNameElseTheLastPlainName) {
  // The answers follow a fixed precedence, not position in the text: MultiPolygon over MultiPoint
  // over MultiLineString, and any Multi name over a plain one. Among plain names, Point and
  // LineString win over Polygon, since both orders of LineString and Polygon give LineString.
  // Matching is by case-sensitive substring, so "PolygonsAreFine" gives Polygon and all-lower or
  // all-upper names give Unknown.
  const struct { const char* bytes; const char* geom_type; } cases[] = {
      {R"("type":"MultiPolygon")", "MultiPolygon"},
      {"Polygon LineString", "LineString"},
      {"LineString Polygon", "LineString"},
      {"Polygon Point", "Point"},
      {"Point MultiLineString", "MultiLineString"},
      {"MultiPoint MultiPolygon", "MultiPolygon"},
      {"MultiLineString MultiPoint", "MultiPoint"},
      {"MultiLineString Polygon", "MultiLineString"},
      {"Multi Polygon", "Polygon"},
      {"PolygonsAreFine", "Polygon"},
      {"polygon multipoint POINT", "Unknown"},
      {"", "Unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(probe_bytes(c.bytes).geom_type, c.geom_type);
  }
}

// The code is sought only after the "crs" key, as "EPSG::" in exactly that case followed by a run
// of Unicode decimal digits. All of it must lie within 256 bytes counted from the opening quote of
// "crs". A mark with no digits is passed over for the next one, and non-UTF-8 bytes before the
// mark do not stop the search.
TEST(ReadGeojson, CrsIsTheNdDigitRunAfterEpsgDoubleColonWithin256Bytes) {
  // `at` pads the text so that "EPSG::" starts `at` bytes after the quote of "crs".
  const auto crs_with = [](std::size_t at, std::string_view tail) {
    // `{"crs":"` is eight bytes with the quote of crs at index 1, so at − 7 padding bytes put the
    // tail at index at + 1, which is `at` bytes past that quote.
    std::string text = R"({"crs":")";
    text += std::string(at - (text.size() - 1), 'x');
    return text + std::string(tail) + "\"}";
  };
  // With at = 247 the mark fills offsets 247–252 from the quote and the digits 1, 2, 3 take
  // 253–255, the last of the 256 bytes, so "12345" becomes "123". With at = 250 the first digit
  // falls at offset 256 and nothing is found. A two-byte digit spanning 255–256 is dropped whole.
  const struct { const char* name; std::string bytes; const char* crs; } cases[] = {
      {"double colon", collection(1, POLYGON, true), "EPSG:3857"},
      {"single colon", R"({"crs":{"properties":{"name":"EPSG:4326"}}})", ""},
      {"urn without an EPSG code", R"({"crs":{"properties":{"name":"urn:ogc:def:crs:OGC:1.3:CRS84"}}})", ""},
      {"lower case", R"({"crs":"urn:ogc:def:crs:epsg::4326"})", ""},
      {"a mark without digits is passed over", R"({"crs":"EPSG::x EPSG:: EPSG::2180"})", "EPSG:2180"},
      {"before crs only", R"({"name":"EPSG::4326","crs":null})", ""},
      {"no crs member", R"({"name":"EPSG::4326"})", ""},
      {"invalid bytes before the code", "{\"crs\":\"\xff\xe0 EPSG::4326\"}", "EPSG:4326"},
      {"code cut at the 256th byte", crs_with(247, "EPSG::12345"), "EPSG:123"},
      {"code beyond 256 bytes", crs_with(250, "EPSG::12345"), ""},
      {"Arabic-Indic digits", R"({"crs":"urn:ogc:def:crs:EPSG::٣٨٥٧"})", "EPSG:٣٨٥٧"},
      {"two-byte digit cut at the 256th byte", crs_with(247, "EPSG::٣٨"), "EPSG:٣"},
      {"digits of two scripts in one run", R"({"crs":"EPSG::12٣"})", "EPSG:12٣"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(probe_bytes(c.bytes).crs, c.crs);
  }
}

TEST(ReadGeojson, AttrsAreTheFirstEightDistinctKeysOfTheObjectAfterProperties) {
  // Attributes come from the first object that follows any "properties" key. With null properties
  // that object is the geometry, which is why type and coordinates are listed.
  const auto feature = [](std::string_view properties) {
    return R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)" +
           std::string(properties) + R"(,"geometry":)" + std::string(POLYGON) + "}]}";
  };
  // A repeated key takes no place among the eight: in "duplicates beyond eight" the later a's are
  // skipped, which lets h in. The object yields no keys at all if it holds a nested object (the
  // geometry collection's array of geometries counts), an unquoted key, a key that is not UTF-8 or
  // decodes to a lone surrogate, or a '}' inside a string. NaN, Infinity, -Infinity and numbers of
  // any size are accepted as values; Inf and -NaN are not.
  const struct { const char* name; std::string bytes; Names attrs; } cases[] = {
      {"first feature", feature(R"({"id":1,"name":"a","area":2.5})"), {"id", "name", "area"}},
      {"crs properties come first", collection(2, POLYGON, true), {"name"}},
      {"empty", feature("{}"), {}},
      {"more than eight",
       feature(R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10})"),
       {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"duplicates count once", feature(R"({"a":1,"b":2,"a":3,"c":4})"), {"a", "b", "c"}},
      {"duplicates beyond eight",
       feature(R"({"a":1,"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"a":0,"h":8,"i":9})"),
       {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"null properties then the geometry", feature("null"), {"type", "coordinates"}},
      {"null properties then a geometry collection",
       R"({"type":"Feature","properties":null,"geometry":{"type":"GeometryCollection","geometries":[)" +
           std::string(POLYGON) + "]}}",
       {}},
      {"no object after properties", R"({"properties":null})", {}},
      {"nested object", feature(R"({"a":{"b":1},"c":2})"), {}},
      {"brace inside a text", feature(R"({"a":"}","b":1})"), {}},
      {"arrays inside", feature(R"({"a":[[1,[2]],[]],"b":[true,null,"s"]})"), {"a", "b"}},
      {"Cyrillic names in UTF-8", feature(R"({"назва":"x","площа":1})"), {"назва", "площа"}},
      {"Cyrillic names in cp1251", feature("{\"\xed\xe0\xe7\xe2\xe0\":\"x\"}"), {}},
      {"escaped names", feature(R"({"\u0430\"b":1,"\ud83d\ude00":2})"), {"а\"b", "😀"}},
      {"escaped lone surrogates", feature(R"({"a":1,"\udc00":2})"), {}},
      {"NaN and infinities", feature(R"({"a":NaN,"b":Infinity,"c":-Infinity,"d":-0.5e3})"),
       {"a", "b", "c", "d"}},
      {"numbers of any size", feature(R"({"a":1e400,"b":2,"c":-)" + std::string(400, '9') + R"(.5E+999,"d":1e-999})"),
       {"a", "b", "c", "d"}},
      {"a huge number's text is no key", feature(R"({"a":"1e999","b":1e999})"), {"a", "b"}},
      {"Inf is no JSON literal", feature(R"({"a":Inf})"), {}},
      {"-NaN is no JSON literal", feature(R"({"a":-NaN})"), {}},
      {"not JSON", feature(R"({a:1})"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(probe_bytes(c.bytes).attrs, c.attrs);
  }
}

TEST(ReadGeojson, ScansOnlyTheFirst64KiBButSizesTheWholeFile) {
  // A properties object that the 65536th byte cuts, and patterns beyond it.
  std::string text = R"({"type":"FeatureCollection","features":[)";
  // 65536 − 8 − header-length spaces start the feature object at offset 65528, so only its first
  // eight bytes, `{"proper`, lie inside the first 64 KiB.
  text += std::string(65536 - 8 - text.size(), ' ');
  text += R"({"properties":{"a":1},"type":"x"})";
  text += R"("type" "type" MultiPolygon "crs":"EPSG::4326")";
  text.resize(100 * 1024, ' ');
  // Only the header's "type" falls inside the prefix, so feat_count is 1 − 1 = 0 and nothing past
  // the cut reaches geom_type, crs or attrs. size_kb still counts all 102400 bytes as 100.0.
  const LayerSummary summary = probe_bytes(text);
  EXPECT_EQ(summary_json(summary),
            R"({"code":"layer","filename":"layer.geojson","size_kb":100.0,"feat_count":0,)"
            R"("geom_type":"Unknown","crs":"","attrs":[],"error":null})");
}

TEST(ReadGeojson, BinaryFileGivesAnOrdinaryRecord) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  // 73 is odd, so (i * 73 + 11) % 256 visits every byte value once per 256 steps; the 4096 bytes
  // hold each value sixteen times, NUL and quote included.
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 73 + 11) % 256);
  // A properties object whose only key is the byte 0xFF, which must give no attrs rather than an
  // error.
  bytes += "\"properties\"{\"\xff\":1}";
  const LayerSummary summary = probe_bytes(bytes, "picture.png");
  EXPECT_FALSE(summary.error);
  EXPECT_EQ(summary.feat_count, 0u);
  EXPECT_EQ(summary.geom_type, "Unknown");
  EXPECT_EQ(summary.crs, "");
  EXPECT_EQ(summary.attrs, Names{});
}

TEST(LayerNames, FilenameIsTheLastComponentAndCodeDropsTheLastExtension) {
  using enum PathFlavour;
  // With posix only '/' separates, so a backslash path stays whole. With windows both separators
  // count and a drive prefix such as "C:" is stripped even without a separator. The code drops the
  // last extension ("name." gives "name"), while ".hidden" and ".." keep their full text. A
  // trailing separator or a bare drive gives empty names.
  const struct { PathFlavour flavour; const char* path; const char* filename; const char* code; } cases[] = {
      {posix, "/data/roads.v2.geojson", "roads.v2.geojson", "roads.v2"},
      {posix, "/data/name.", "name.", "name"},
      {posix, "/data/.hidden", ".hidden", ".hidden"},
      {posix, "/data/..", "..", ".."},
      {posix, "/data/...x.json", "...x.json", "...x"},
      {posix, "/дані/Шар доріг.geojson", "Шар доріг.geojson", "Шар доріг"},
      {posix, "relative", "relative", "relative"},
      {posix, "/data/folder/", "", ""},
      {posix, "C:\\data\\a.json", "C:\\data\\a.json", "C:\\data\\a"},
      {windows, "C:\\Users\\Оля\\roads.geojson", "roads.geojson", "roads"},
      {windows, "D:/data/mixed\\a.b.json", "a.b.json", "a.b"},
      {windows, "C:roads.geojson", "roads.geojson", "roads"},
      {windows, "\\\\server\\share\\.hidden", ".hidden", ".hidden"},
      {windows, "C:", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const LayerNames names = layer_names(c.path, c.flavour);
    EXPECT_EQ(names.filename, c.filename);
    EXPECT_EQ(names.code, c.code);
  }
}

TEST(ReadGeojson, NamesInTheRecordAreValidUtf8) {
  // The 0xFF byte in the file name comes out as U+FFFD in both code and filename. rfind at
  // position 0 checks that the record starts with exactly those fields.
  const LayerSummary summary = probe_bytes("{}", "bad\xff.json");
  EXPECT_FALSE(summary.error);
  EXPECT_EQ(summary_json(summary).rfind("{\"code\":\"bad\uFFFD\",\"filename\":\"bad\uFFFD.json\",", 0), 0u)
      << summary_json(summary);
}

// Each failure gives the short form with only code, filename and error, and a Ukrainian message
// for each kind: not found, a folder, a device, a named pipe, or a failed open quoting the
// system's reason. A dangling link and a missing parent folder both count as not found.
TEST(ReadGeojson, PathsThatAreNoReadableFileGiveTheErrorForm) {
  const TempDir dir;
  ASSERT_EQ(::mkdir(dir.path("folder.geojson").c_str(), 0700), 0);
  // The link points at a name that is never created, so opening through it finds nothing.
  ASSERT_EQ(::symlink(dir.path("gone").c_str(), dir.path("dangling.json").c_str()), 0);
  const struct { std::string path; const char* record; } cases[] = {
      {dir.path("missing.geojson"), R"({"code":"missing","filename":"missing.geojson","error":"файл не знайдено"})"},
      {dir.path("dangling.json"), R"({"code":"dangling","filename":"dangling.json","error":"файл не знайдено"})"},
      {dir.path("folder.geojson"), R"({"code":"folder","filename":"folder.geojson","error":"це тека, а не файл"})"},
      {"/dev/null", R"({"code":"null","filename":"null","error":"це пристрій, а не звичайний файл"})"},
      {dir.path("missing/x.json"), R"({"code":"x","filename":"x.json","error":"файл не знайдено"})"},
      {dir.write("plain.json", "{}") + "/x.json",
       R"({"code":"x","filename":"x.json","error":"не вдалося відкрити файл: частина шляху не є текою"})"},
      {dir.path("folder.geojson/../x.json"), R"({"code":"x","filename":"x.json","error":"файл не знайдено"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(summary_json(_read_geojson(c.path)), c.record);
  }
}

// The probe runs on its own thread so that a blocking open of the FIFO shows up as a timeout
// instead of stalling the test.
TEST(ReadGeojson, NamedPipeIsRefusedWithoutBlocking) {
  const TempDir dir;
  const std::string pipe = dir.path("layer.geojson");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto probe = std::async(std::launch::async, [&] { return _read_geojson(pipe); });
  if (probe.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Without a writer the failing test would still hang here, because the future from std::async
    // waits for its thread when it is destroyed.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // releases the blocked open
    if (writer >= 0) ::close(writer);
    FAIL() << "the probe blocked on a named pipe";
  }
  EXPECT_EQ(summary_json(probe.get()),
            R"({"code":"layer","filename":"layer.geojson","error":"це іменований канал, а не звичайний файл"})");
}

}  // namespace
}  // namespace kartavel::layers
