/*
 * Tests how import_geojson turns a FileChooser's answer into a JSON array of layer records. The
 * chooser returns an optional list of paths: choosing() supplies a fixed list, layers_in() writes
 * small numbered Point layers, and filenames() and names_of() reduce both sides to bare file names
 * for comparison. The array holds at most thirty records in dialog order, with a three-key error
 * record standing in for each unreadable file. Any exception from the chooser becomes a single
 * ASCII-only error record that carries a message and a trace.
 */
#include "layers/import.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "tests/support/temp_folder.h"

namespace kartavel::layers {
namespace {

using TempDir = kartavel::testing::TempFolder;
using Paths = std::vector<std::string>;

// The list is moved into the lambda, so every call returns the same copy.
FileChooser choosing(Paths paths) {
  return [paths = std::move(paths)] { return std::optional(paths); };
}

rapidjson::Document parse_array(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  EXPECT_FALSE(doc.HasParseError()) << text;
  EXPECT_TRUE(doc.IsArray()) << text;
  return doc;
}

// The filename of each record, in order.
Paths filenames(const std::string& text) {
  const rapidjson::Document doc = parse_array(text);
  Paths names;
  for (const auto& record : doc.GetArray()) names.emplace_back(record["filename"].GetString());
  return names;
}

// `count` readable layers "f00.geojson"... in `dir`.
Paths layers_in(const TempDir& dir, int count, std::string_view prefix = "f") {
  Paths paths;
  for (int i = 0; i < count; ++i) {
    // Zero-padding below ten makes the names f00…f09, f10… so their order matches the numbers.
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    paths.push_back(dir.write(std::string(prefix) + number + ".geojson", R"({"type":"Point"})"));
  }
  return paths;
}

Paths names_of(const Paths& paths) {
  Paths names;
  // With no '/', rfind returns npos and npos + 1 wraps to 0, so the whole string is kept.
  for (const std::string& path : paths) names.push_back(path.substr(path.rfind('/') + 1));
  return names;
}

TEST(ImportGeojson, NoSelectionGivesAnEmptyArray) {
  // The three ways of choosing nothing are no answer, an empty list, and a list holding only empty
  // paths.
  EXPECT_EQ(import_geojson([] { return std::optional<Paths>(); }), "[]");
  EXPECT_EQ(import_geojson(choosing({})), "[]");
  EXPECT_EQ(import_geojson(choosing({"", ""})), "[]");
}

TEST(ImportGeojson, KeepsTheFirstThirtyRecordsInDialogOrder) {
  const TempDir dir;
  const Paths paths = layers_in(dir, 45);
  // Of 45 layers, only f00…f29 come back.
  EXPECT_EQ(filenames(import_geojson(choosing(paths))), names_of(Paths(paths.begin(), paths.begin() + 30)));
}

TEST(ImportGeojson, EmptyPathsAreSkippedAndNotCounted) {
  const TempDir dir;
  const Paths layers = layers_in(dir, 31);
  Paths chosen = {""};
  // The list runs "", f00, "", f01, … (63 entries); still thirty readable records come back, so
  // empty paths never use up the cap.
  for (const std::string& path : layers) chosen.insert(chosen.end(), {path, ""});
  EXPECT_EQ(filenames(import_geojson(choosing(chosen))), names_of(Paths(layers.begin(), layers.begin() + 30)));
}

TEST(ImportGeojson, UnreadableFilesAreErrorRecordsInTheirPlaceAndCount) {
  const TempDir dir;
  const Paths readable = layers_in(dir, 20, "ok");
  Paths chosen;
  // Missing and readable paths alternate over forty entries. The cap of 30 keeps 15 of each, so an
  // even i names missing(i/2) and an odd i names readable[i/2]; for example, i = 5 gives ok02.
  for (int i = 0; i < 20; ++i) {
    chosen.push_back(dir.path("missing" + std::to_string(i) + ".json"));
    chosen.push_back(readable[static_cast<std::size_t>(i)]);
  }
  const rapidjson::Document doc = parse_array(import_geojson(choosing(chosen)));
  ASSERT_EQ(doc.Size(), 30u);
  for (rapidjson::SizeType i = 0; i < doc.Size(); ++i) {
    SCOPED_TRACE(i);
    const auto& record = doc[i];
    if (i % 2 == 0) {
      EXPECT_EQ(record["filename"].GetString(), "missing" + std::to_string(i / 2) + ".json");
      // An error record has only code, filename and error, with none of the layer fields.
      EXPECT_EQ(record.MemberCount(), 3u);
      EXPECT_TRUE(record["error"].IsString());
    } else {
      EXPECT_EQ(record["filename"].GetString(), names_of({readable[i / 2]})[0]);
      EXPECT_TRUE(record["error"].IsNull());
      EXPECT_EQ(record["geom_type"], "Point");
    }
  }
}

TEST(ImportGeojson, NonAsciiNamesAreWrittenAsThemselves) {
  const TempDir dir;
  const std::string text = import_geojson(choosing({dir.write("Забудова.geojson", "{}")}));
  // The code is the name without its extension, and both are written as raw UTF-8.
  EXPECT_NE(text.find(R"("code":"Забудова","filename":"Забудова.geojson")"), std::string::npos) << text;
}

// The one-record error array: fixed keys in order, \u escapes, message then trace.
std::string error_text(const std::string& text) {
  for (const unsigned char c : text) EXPECT_LT(c, 0x80) << text;
  const rapidjson::Document doc = parse_array(text);
  EXPECT_EQ(doc.Size(), 1u);
  const auto& record = doc[0];
  EXPECT_EQ(record.MemberCount(), 3u);
  auto member = record.MemberBegin();
  EXPECT_STREQ((member++)->name.GetString(), "code");
  EXPECT_STREQ((member++)->name.GetString(), "filename");
  EXPECT_STREQ(member->name.GetString(), "error");
  EXPECT_EQ(record["code"], "__error__");
  EXPECT_EQ(record["filename"], "error");
  return record["error"].GetString();
}

TEST(ImportGeojson, AFailingDialogGivesOneErrorRecordWithATrace) {
  const std::string text = import_geojson([]() -> std::optional<Paths> {
    throw std::runtime_error("діалог не відкрився");
  });
  EXPECT_NE(text.find(R"(\u0434\u0456\u0430\u043B\u043E\u0433)"), std::string::npos) << text;
  const std::string error = error_text(text);
  // rfind(prefix, 0) == 0 is a starts-with test.
  EXPECT_EQ(error.rfind("діалог не відкрився\n", 0), 0u) << error;
  EXPECT_NE(error.find("виняток std::runtime_error"), std::string::npos) << error;
  // Each trace line is indented by two spaces, innermost step first.
  EXPECT_NE(error.find("\n  у: вибір файлів у діалозі відкриття\n  у: import_geojson"), std::string::npos)
      << error;
}

TEST(ImportGeojson, AnyFailureIsCaught) {
  // A throw of a type outside std::exception still gets a generic message and its type name.
  const std::string thrown_int = error_text(import_geojson([]() -> std::optional<Paths> { throw 42; }));
  EXPECT_EQ(thrown_int.rfind("невідомий збій\n", 0), 0u) << thrown_int;
  EXPECT_NE(thrown_int.find("виняток int"), std::string::npos) << thrown_int;

  // An empty FileChooser gets its own message instead of a call.
  const std::string no_dialog = error_text(import_geojson(FileChooser()));
  EXPECT_EQ(no_dialog.rfind("діалог вибору файлів не підключено\n", 0), 0u) << no_dialog;

  const std::string bad_bytes = error_text(import_geojson([]() -> std::optional<Paths> {
    throw std::runtime_error("bad \xff byte");
  }));
  // The invalid 0xFF byte comes back as U+FFFD, so the output stays valid UTF-8.
  EXPECT_EQ(bad_bytes.rfind("bad \uFFFD byte\n", 0), 0u) << bad_bytes;
}

}  // namespace
}  // namespace kartavel::layers
