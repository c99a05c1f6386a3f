#include "spec/generate.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace kartavel::spec {
namespace {

namespace fs = std::filesystem;

const DateSource FIXED_DATE = [] { return std::string("24.08.2026"); };
const std::string DEFAULT_NAME = "Специфікація_населений_пункт.docx";

class Generate : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "specgen-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path output() const { return base_ / "output"; }
  // The user's documents folder stands in the test's own folder.
  fs::path documents() const { return base_ / "documents"; }
  std::string run(std::string_view payload) const {
    return spec::generate(payload, base_, FIXED_DATE, [this] { return documents(); });
  }

  fs::path base_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Generate, WritesTheNamedFileAndAnswersItsAbsolutePath) {
  const struct {
    std::string_view payload, file;
  } cases[] = {
      {"{}", "Специфікація_населений_пункт.docx"},
      {R"({"meta":{"city":""}})", "Специфікація_.docx"},
      {R"({"meta":{"city":"../м. Кам'янське «Південь»"}})", "Специфікація____м__Кам_янське__Південь_.docx"},
  };
  for (const auto& c : cases) {
    const fs::path expected = output() / c.file;
    EXPECT_EQ(run(c.payload), "ok:" + expected.string());
    EXPECT_TRUE(fs::is_regular_file(expected)) << expected;
  }
  EXPECT_EQ(names_in(output()).size(), 3u);  // nothing else, no temporaries
}

TEST_F(Generate, RelativeBaseFolderGivesAnAbsolutePath) {
  const fs::path before = fs::current_path();
  fs::current_path(base_);
  const std::string result = spec::generate("{}", "sub", FIXED_DATE);
  fs::current_path(before);
  EXPECT_EQ(result, "ok:" + (base_ / "sub" / "output" / DEFAULT_NAME).string());
}

TEST_F(Generate, SamePayloadAndDateGiveTheSameBytes) {
  const std::string payload =
      R"({"meta":{"city":"Одеса","customer":"ОДА"},"types":[{"code":"B","attributes":[{"memberName":"h"}]}]})";
  ASSERT_TRUE(run(payload).starts_with("ok:"));
  const std::string first = read_file(output() / "Специфікація_Одеса.docx");
  ASSERT_TRUE(run(payload).starts_with("ok:"));
  EXPECT_EQ(read_file(output() / "Специфікація_Одеса.docx"), first);
  ASSERT_TRUE(spec::generate(payload, base_, [] { return std::string("25.08.2026"); }).starts_with("ok:"));
  EXPECT_NE(read_file(output() / "Специфікація_Одеса.docx"), first);
}

TEST_F(Generate, BadPayloadsFailWithoutCreatingTheFolder) {
  for (std::string_view payload :
       {"", "not json", "[]", R"({"meta":null})", R"({"meta":{"city":1}})", R"({"types":[1]})",
        R"({"types":[{"geometry_type":null}]})", R"({"types":[{"attributes":[null]}]})",
        R"({"meta":{"developer":"\u0002"}})"}) {
    const std::string result = run(payload);
    EXPECT_TRUE(result.starts_with("error:")) << payload << " → " << result;
    EXPECT_FALSE(fs::exists(output())) << payload;
  }
}

TEST_F(Generate, FailingDateSourceIsAnError) {
  EXPECT_TRUE(spec::generate("{}", base_, []() -> std::string { throw std::runtime_error("clock"); })
                  .starts_with("error:"));
}

TEST_F(Generate, OutputThatIsAFileSendsTheDocumentToTheDocumentsFolder) {
  write_file(output(), "not a folder");
  EXPECT_EQ(run("{}"), "ok:" + (documents() / "Kartavel" / DEFAULT_NAME).string());
  EXPECT_EQ(read_file(output()), "not a folder");
}

TEST_F(Generate, NoFolderTakingTheDocumentIsAnErrorNamingTheFolder) {
  write_file(output(), "not a folder");
  write_file(documents(), "not a folder either");
  const std::string result = run("{}");
  EXPECT_TRUE(result.starts_with("error:не вдалося створити теку " + (documents() / "Kartavel").string() + ":"))
      << result;
  EXPECT_EQ(read_file(output()), "not a folder");
  EXPECT_EQ(read_file(documents()), "not a folder either");
}

TEST_F(Generate, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  ASSERT_TRUE(run("{}").starts_with("ok:"));
  const fs::path target = output() / DEFAULT_NAME;
  write_file(target, "old document");

  // The temporary's place is taken, so the file cannot be written at all.
  const fs::path blocker = output() / ("." + DEFAULT_NAME + "." + std::to_string(getpid()) + ".tmp");
  fs::create_directory(blocker);
  EXPECT_TRUE(run("{}").starts_with("error:не вдалося створити тимчасовий файл"));
  EXPECT_EQ(read_file(target), "old document");
  fs::remove(blocker);

  // The disk fills up part-way through the write (a file size limit in a child).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(run("{}").starts_with("error:не вдалося записати файл") ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(target), "old document");
  EXPECT_EQ(names_in(output()), std::vector<std::string>{DEFAULT_NAME});
}

TEST_F(Generate, RemovesTemporariesOfProcessesThatAreGone) {
  fs::create_directory(output());
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string prefix = "." + DEFAULT_NAME + ".";
  write_file(output() / (prefix + std::to_string(gone) + ".tmp"), "torn");
  write_file(output() / (prefix + "1.tmp"), "init still runs");  // alive: may be mid-save
  write_file(output() / (".Специфікація_інше.docx." + std::to_string(gone) + ".tmp"), "other file");
  ASSERT_TRUE(run("{}").starts_with("ok:"));
  EXPECT_EQ(names_in(output()),
            (std::vector<std::string>{prefix + "1.tmp",
                                      ".Специфікація_інше.docx." + std::to_string(gone) + ".tmp",
                                      DEFAULT_NAME}));
}

}  // namespace
}  // namespace kartavel::spec
