/*
 * Checks spec::generate, which turns a JSON payload into a .docx under the base folder's output
 * and answers "ok:" plus the absolute path, or "error:" plus a message. The fixture gives each
 * test a fresh temporary base, a fixed date source and a documents folder inside that base, so no
 * test reaches the real home folder. The cases cover the file name built from the city,
 * byte-for-byte repeatability, refusing a bad payload before any folder exists, falling back to
 * documents/Kartavel when output cannot be a folder, and a write that fails part-way.
 */
#include "spec/generate.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/disk_full.h"
#include "tests/support/temp_folder.h"

#include <fstream>
#include <iterator>

namespace kartavel::spec {
namespace {

namespace fs = std::filesystem;

// A fixed date makes two runs with the same payload comparable byte for byte.
const DateSource FIXED_DATE = [] { return std::string("24.08.2026"); };
const std::string DEFAULT_NAME = "Специфікація_населений_пункт.docx";

class Generate : public ::testing::Test {
 protected:
  fs::path output() const { return base_ / "output"; }
  // The user's documents folder stands in the test's own folder.
  fs::path documents() const { return base_ / "documents"; }
  // Runs with the fixed date and the test's documents folder; tests that need another date or no
  // documents source call spec::generate directly.
  std::string run(std::string_view payload) const {
    return spec::generate(payload, base_, FIXED_DATE, [this] { return documents(); });
  }

  // folder_ is declared before base_, so it is built first and base_ can take its path.
  const testing::TempFolder folder_{"specgen-test"};
  const fs::path base_ = folder_.path();
};

const auto read_file = testing::read_bytes;
const auto write_file = testing::write_bytes;
using testing::names_in;

TEST_F(Generate, WritesTheNamedFileAndAnswersItsAbsolutePath) {
  const struct {
    std::string_view payload, file;
  } cases[] = {
      {"{}", "Специфікація_населений_пункт.docx"},
      {R"({"meta":{"city":""}})", "Специфікація_.docx"},
      {R"({"meta":{"city":"../м. Кам'янське «Південь»"}})", "Специфікація____м__Кам_янське__Південь_.docx"},
  };
  // The city becomes the file name with path and punctuation characters replaced by underscores.
  // For example "../" gives three underscores after "Специфікація_", ". " gives two, the
  // apostrophe one, and " «" and "»" two and one. An empty city leaves the name empty, and a
  // missing city uses the default name.
  for (const auto& c : cases) {
    const fs::path expected = output() / c.file;
    EXPECT_EQ(run(c.payload), "ok:" + expected.string());
    EXPECT_TRUE(fs::is_regular_file(expected)) << expected;
  }
  // Three cases and three files, so no temporary file was left beside them.
  EXPECT_EQ(names_in(output()).size(), 3u);  // nothing else, no temporaries
}

TEST_F(Generate, RelativeBaseFolderGivesAnAbsolutePath) {
  const fs::path before = fs::current_path();
  // The working directory moves to base so the relative "sub" resolves under it, and it is
  // restored at once so later tests run from where they started.
  fs::current_path(base_);
  const std::string result = spec::generate("{}", "sub", FIXED_DATE);
  fs::current_path(before);
  EXPECT_EQ(result, "ok:" + (base_ / "sub" / "output" / DEFAULT_NAME).string());
}

TEST_F(Generate, SamePayloadAndDateGiveTheSameBytes) {
  for (const std::string payload :
       {R"({"meta":{"city":"Одеса","customer":"ОДА"},"types":[{"code":"B","attributes":[{"memberName":"h"}]}]})",
        R"({"meta":{"city":"Одеса"},"types":[{"code":"B","attributes":[{"memberName":"h","length":5,)"
        R"("values":[{"code":"1","label":"а"}]}]}],"submission":{"place":"Одеса","approval":{"name":"П"},)"
        R"("quality":{"check":{"conforms":true}}}})"}) {
    SCOPED_TRACE(payload);
    ASSERT_TRUE(run(payload).starts_with("ok:"));
    const std::string first = read_file(output() / "Специфікація_Одеса.docx");
    ASSERT_TRUE(run(payload).starts_with("ok:"));
    EXPECT_EQ(read_file(output() / "Специфікація_Одеса.docx"), first);
    // Only the date differs here and the bytes change, so the date is part of the document.
    ASSERT_TRUE(spec::generate(payload, base_, [] { return std::string("25.08.2026"); }).starts_with("ok:"));
    EXPECT_NE(read_file(output() / "Специфікація_Одеса.docx"), first);
  }
}

TEST_F(Generate, BadPayloadsFailWithoutCreatingTheFolder) {
  // Each payload is invalid JSON, has a field of the wrong kind, holds a control character, a
  // badly formed length, an impossible date or an unknown frequency code; each is refused before
  // output is created.
  for (std::string_view payload :
       {"", "not json", "[]", R"({"meta":null})", R"({"meta":{"city":1}})", R"({"types":[1]})",
        R"({"types":[{"geometry_type":null}]})", R"({"types":[{"attributes":[null]}]})",
        R"({"meta":{"developer":"\u0002"}})", R"({"types":[{"attributes":[{"length":"5 "}]}]})",
        R"({"types":[{"attributes":[{"values":[{},3]}]}]})", R"({"submission":{"date":"2026-12-32"}})",
        R"({"submission":{"maintenance":{"frequency":"rarely"}}})", R"({"submission":[]})"}) {
    const std::string result = run(payload);
    EXPECT_TRUE(result.starts_with("error:")) << payload << " → " << result;
    EXPECT_FALSE(fs::exists(output())) << payload;
  }
}

TEST_F(Generate, FailingDateSourceIsAnError) {
  // An exception from the date source comes back as an "error:" answer rather than leaving
  // generate.
  EXPECT_TRUE(spec::generate("{}", base_, []() -> std::string { throw std::runtime_error("clock"); })
                  .starts_with("error:"));
}

TEST_F(Generate, OutputThatIsAFileSendsTheDocumentToTheDocumentsFolder) {
  // With output taken by a plain file, the document goes to documents/Kartavel and the file is
  // left as it was.
  write_file(output(), "not a folder");
  EXPECT_EQ(run("{}"), "ok:" + (documents() / "Kartavel" / DEFAULT_NAME).string());
  EXPECT_EQ(read_file(output()), "not a folder");
}

TEST_F(Generate, NoFolderTakingTheDocumentIsAnErrorNamingTheFolder) {
  write_file(output(), "not a folder");
  write_file(documents(), "not a folder either");
  const std::string result = run("{}");
  // When neither place can hold a folder, the message names documents/Kartavel, the last folder
  // tried.
  EXPECT_TRUE(result.starts_with("error:не вдалося створити теку " + (documents() / "Kartavel").string() + ":"))
      << result;
  EXPECT_EQ(read_file(output()), "not a folder");
  EXPECT_EQ(read_file(documents()), "not a folder either");
}

TEST_F(Generate, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  ASSERT_TRUE(run("{}").starts_with("ok:"));
  const fs::path target = output() / DEFAULT_NAME;
  write_file(target, "old document");

  // The disk fills up part-way through the write (a file size limit in a child).
  const auto answer = testing::answer_with_file_size_limit(1024, [&] { return run("{}"); });
  ASSERT_TRUE(answer) << "the saving child crashed";
  EXPECT_TRUE(answer->starts_with("error:не вдалося записати файл")) << *answer;
  EXPECT_EQ(read_file(target), "old document");
  // Only the target's name remains, so the partial write left no temporary file and the old
  // content was not replaced.
  EXPECT_EQ(names_in(output()), std::vector<std::string>{DEFAULT_NAME});
}

}  // namespace
}  // namespace kartavel::spec
