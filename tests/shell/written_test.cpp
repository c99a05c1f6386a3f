// Documents edited after the app wrote them: told apart from untouched ones
// across a restart, kept as byte-identical copies on request, and no path
// outside the documents' folders is looked at or copied.
#include "shell/page_api.h"
#include "shell/written_operations.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <string>

namespace kartavel::shell {
namespace {

namespace fs = std::filesystem;
using kartavel::testing::read_bytes;
using kartavel::testing::TempFolder;
using kartavel::testing::write_bytes;

// Puts a backslash before each quote and backslash so a path or payload can sit inside a JSON
// string literal; every other character, control characters included, passes through unchanged.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
  return out;
}

// The operation's answer text, through the dispatcher as the page calls it.
std::string call(Operations& ops, const std::string& op, const std::string& arg) {
  // Sends one text argument with id 1 and expects the reply [1, true, text]; the text is what is
  // returned.
  const auto reply = answer(R"({"id":1,"op":")" + op + R"(","args":[")" + escaped(arg) + R"("]})", ops);
  rapidjson::Document literal;
  literal.Parse(reply.value_or("").c_str());
  // A reply that does not parse, is not an array, reports failure or carries no text records a
  // test failure and returns empty text, so the caller's comparison fails as well.
  if (literal.HasParseError() || !literal.IsArray() || !literal[1].GetBool() || !literal[2].IsString()) {
    ADD_FAILURE() << "no answer: " << reply.value_or("(none)");
    return {};
  }
  return literal[2].GetString();
}

PageAPI api_at(const TempFolder& base) {
  // Every callback is left empty. The record of written documents sits at
  // data/written-documents.json under base, so a second PageAPI on the same base reads what the
  // first one stored.
  return PageAPI(base.path(), {}, {}, {}, {}, {}, {}, base.path() / "data" / "written-documents.json");
}

TEST(WrittenDocuments, EditedDocumentIsToldAndItsCopyIsByteIdentical) {
  const TempFolder base;
  const std::string payload = R"({"meta":{"city":"Київ"},"types":[]})";
  std::string document, catalogue;
  {
    auto api = api_at(base);
    // substr(3) drops the "ok:" prefix, leaving the written path.
    document = api.generate(payload).substr(3);
    catalogue = call(api, "export_catalogue", payload).substr(3);
    EXPECT_EQ(call(api, "document_state", document), R"({"exists":true,"edited":false})");
  }
  // After a restart the record still knows both; an edit that keeps the
  // size is found by the digest.
  auto api = api_at(base);
  EXPECT_EQ(call(api, "document_state", catalogue), R"({"exists":true,"edited":false})");
  std::string bytes = read_bytes(document);
  bytes[bytes.size() / 2] ^= 0x20;
  write_bytes(document, bytes);
  EXPECT_EQ(call(api, "document_state", document), R"({"exists":true,"edited":true})");

  rapidjson::Document copy;
  copy.Parse(call(api, "keep_edited_copy", document).c_str());
  ASSERT_TRUE(copy.IsObject() && copy.HasMember("path"));
  // The reply path is UTF-8 text with Cyrillic letters, so u8path builds the path from it.
  const fs::path kept = fs::u8path(copy["path"].GetString());
  EXPECT_EQ(kept.parent_path(), fs::u8path(document).parent_path());
  // The copy sits beside the document, named from the document's stem with a "(змінено ...)"
  // suffix, and keeps the .docx extension.
  EXPECT_TRUE(kept.filename().string().starts_with("Специфікація_Київ (змінено ")) << kept;
  EXPECT_EQ(kept.extension(), ".docx");
  EXPECT_EQ(read_bytes(kept), bytes);
  EXPECT_EQ(read_bytes(document), bytes) << "the document itself stays";

  // Written again, it is the app's once more; gone, it is missing.
  api.generate(payload);
  // Generating again records the new bytes, so the same path counts as unedited once more.
  EXPECT_EQ(call(api, "document_state", document), R"({"exists":true,"edited":false})");
  fs::remove(document);
  EXPECT_EQ(call(api, "document_state", document), R"({"exists":false,"edited":false})");
}

TEST(WrittenDocuments, CopiesInOneMinuteAreNumberedAndOnlyDocumentsFoldersAreServed) {
  const TempFolder base;
  fs::create_directories(base.path() / "output");
  const fs::path mine = base.path() / "output" / "Специфікація_Ірпінь.docx";
  write_bytes(mine, "edited by hand");
  write_bytes(base.path() / "secret.docx", "secret");
  // The operations are registered straight on a table with a fixed clock text, so all three copies
  // fall in the same minute. base is the folder that is served, and the WrittenDocuments record is
  // built from an empty path.
  OperationTable table;
  add_written_operations(table, base.path(), std::make_shared<written::WrittenDocuments>(fs::path()),
                         [] { return std::string("2026-12-15 10-30"); });
  // A bare Operations whose own methods do nothing; the two operations under test are reached only
  // through the table returned by extra_operations.
  struct Ops : Operations {
    explicit Ops(OperationTable& t) : table(t) {}
    std::string generate(const std::string&) override { return {}; }
    std::string import_geojson() override { return {}; }
    void open_file(const std::string&) override {}
    const OperationTable& extra_operations() const override { return table; }
    OperationTable& table;
  } ops(table);

  // Never written by the app: counts as edited.
  EXPECT_EQ(call(ops, "document_state", mine.string()), R"({"exists":true,"edited":true})");
  // With the clock unchanged, the second and third copies get " 2" and " 3" before the closing
  // parenthesis instead of overwriting the first.
  for (const char* name : {"Специфікація_Ірпінь (змінено 2026-12-15 10-30).docx",
                           "Специфікація_Ірпінь (змінено 2026-12-15 10-30 2).docx",
                           "Специфікація_Ірпінь (змінено 2026-12-15 10-30 3).docx"}) {
    SCOPED_TRACE(name);
    const fs::path expected = mine.parent_path() / name;
    EXPECT_EQ(call(ops, "keep_edited_copy", mine.string()), R"({"path":")" + expected.string() + R"("})");
    EXPECT_EQ(read_bytes(expected), "edited by hand");
  }

  // Refused paths: a file directly in base, a path that runs through output and then ".." back to
  // base, a relative path, a system file, the output folder itself, and empty text.
  const std::string outside[] = {(base.path() / "secret.docx").string(),
                                 (base.path() / "output" / ".." / "secret.docx").string(),
                                 "output/Специфікація_Ірпінь.docx", "/etc/passwd", (base.path() / "output").string(),
                                 ""};
  for (const auto& path : outside) {
    SCOPED_TRACE(path);
    for (const char* op : {"document_state", "keep_edited_copy"})
      EXPECT_TRUE(call(ops, op, path).starts_with(R"({"error":"Програма працює лише)")) << op;
  }
  // A missing file inside output is in a served folder, so it fails with some other error than the
  // folder message.
  EXPECT_TRUE(call(ops, "keep_edited_copy", (base.path() / "output" / "gone.docx").string()).starts_with(R"({"error":)"));
  // The refused calls created nothing: base holds only output and secret.docx.
  EXPECT_EQ(kartavel::testing::names_in(base.path()), (std::vector<std::string>{"output", "secret.docx"}));
  EXPECT_EQ(kartavel::testing::names_in(base.path() / "output").size(), 4u) << "the document and its three copies";
}

}  // namespace
}  // namespace kartavel::shell
