// PageAPI's operations about documents' folders, through the bridge's
// dispatcher as the page calls them, with a recording file opener.
#include "shell/page_api.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kartavel::shell {
namespace {

namespace fs = std::filesystem;

// The id is always 7, so every reply begins with [7,. args is raw JSON text placed as it is.
std::string call(const std::string& op, const std::string& args) {
  return "{\"id\":7,\"op\":\"" + op + "\",\"args\":" + args + "}";
}

class DocumentOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(base_);
    // Each notice is recorded as its name, a space, then its JSON.
    api_.connect([this](const std::string& name, const std::string& json) { notices_.push_back(name + " " + json); });
  }
  void TearDown() override { fs::remove_all(base_); }

  // The pid in the name keeps concurrent test processes apart.
  const fs::path base_ = fs::temp_directory_path() / ("kartavel-page-api-" + std::to_string(getpid()));
  std::vector<std::string> opened_, notices_;
  std::optional<int> fail_with_;
  // base_, opened_, notices_ and fail_with_ are declared above api_, so they are built before it.
  // The dialog always cancels, and the opener records each path and, when fail_with_ is set,
  // reports that code through failed.
  PageAPI api_{base_, [] { return std::nullopt; },
               [this](const std::string& path, const OpenFailed& failed) {
                 opened_.push_back(path);
                 if (fail_with_) failed(*fail_with_);
               }};
};

TEST_F(DocumentOperations, OutputFolderNamesTheFolderWithoutCreatingIt) {
  // output_folder answers base/output as a string in the [id, ok, value] reply.
  EXPECT_EQ(answer(call("output_folder", "[]"), api_), "[7,true,\"" + (base_ / "output").string() + "\"]");
  EXPECT_FALSE(fs::exists(base_ / "output"));
}

TEST_F(DocumentOperations, ShowInFolderOpensTheDocumentsFolderOnly) {
  const std::string output = (base_ / "output").string();
  EXPECT_EQ(answer(call("show_in_folder", "[\"" + output + "/Специфікація_Київ.docx\"]"), api_), "[7,true,null]");
  // The opener gets the documents folder, not the document.
  EXPECT_EQ(opened_, std::vector<std::string>{output});

  // These paths lie outside the folder, climb out with .., sit in a subfolder or in the base
  // itself, are relative, or are empty. Each is answered false with the refusal text and never
  // reaches the opener.
  const std::string refused[] = {
      "/etc/passwd",
      output + "/../../../etc/passwd",
      output + "/sub/x.docx",
      (base_ / "x.docx").string(),
      "output/x.docx",
      "",
  };
  for (const auto& path : refused) {
    const auto reply = answer(call("show_in_folder", "[\"" + path + "\"]"), api_);
    ASSERT_TRUE(reply) << path;
    EXPECT_TRUE(reply->starts_with("[7,false,\"Показати можна лише теку")) << path << ": " << *reply;
  }
  EXPECT_EQ(opened_.size(), 1u) << "a refused path reached the opener";
}

// open_file still answers nothing; its failure comes as a notice, as does
// that of show_in_folder.
TEST_F(DocumentOperations, AFailedOpeningIsANoticeInUkrainian) {
  // With code 3 the message says no program opens such files. Both calls still answer null, and
  // each failure sends one open-failed notice carrying the path and the full message.
  fail_with_ = 3;
  const std::string output = (base_ / "output").string();
  EXPECT_EQ(answer(call("open_file", "[\"" + output + "/a.docx\"]"), api_), "[7,true,null]");
  EXPECT_EQ(answer(call("show_in_folder", "[\"" + output + "/a.docx\"]"), api_), "[7,true,null]");
  const std::string no_app = "у системі немає програми, яка відкриває такі файли. Установіть її або відкрийте файл вручну.";
  EXPECT_EQ(notices_, (std::vector<std::string>{
                          "open-failed {\"path\":\"" + output + "/a.docx\",\"message\":\"Не вдалося відкрити «" +
                              output + "/a.docx»: " + no_app + "\"}",
                          "open-failed {\"path\":\"" + output + "\",\"message\":\"Не вдалося відкрити «" + output +
                              "»: " + no_app + "\"}",
                      }));
}

// The page hides what a build lacks by these names; this build has GDAL.
TEST(Capabilities, NameThePartsOfThePageThisBuildServes) {
  PageAPI api(fs::temp_directory_path(), [] { return std::nullopt; }, [](const std::string&, const OpenFailed&) {});
  // The answer is a JSON object with three flags, sent as one string value.
  EXPECT_EQ(answer(call("capabilities", "[]"), api), R"([7,true,"{\"inspect\":true,\"check\":true,\"close_notice\":true}"])");
}

}  // namespace
}  // namespace kartavel::shell
