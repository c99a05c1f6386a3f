// The project operations as the page calls them through the dispatcher:
// their names and argument counts, and answers that are always texts.
#include "shell/page_api.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kartavel::shell {
namespace {

namespace fs = std::filesystem;

// Builds the request text the dispatcher parses, with the id fixed at 7 and args spliced in as raw
// JSON, so every expected reply below begins with "[7,".
std::string call(const std::string& op, const std::string& args) {
  return R"({"id":7,"op":")" + op + R"(","args":)" + args + "}";
}

TEST(ProjectOperations, ReachTheProjectFilesWithTheirArguments) {
  const fs::path base = fs::temp_directory_path() / ("kartavel-project-ops-" + std::to_string(getpid()));
  fs::create_directories(base);
  const fs::path chosen = base / "Ірпінь.kartavel";
  std::ofstream(chosen) << R"({"format":"kartavel-project"})";
  int dialogs = 0;
  // The open dialog always picks the project file written above and the save dialog always returns
  // nullopt, so save_project answers cancelled whatever path its arguments name; both count their
  // calls.
  PageAPI api(base, [] { return std::nullopt; }, [](const std::string&, const OpenFailed&) {},
              project::Dialogs{[&]() -> std::optional<std::string> {
                                 ++dialogs;
                                 return chosen.string();
                               },
                               [&](const std::string&, const std::string&) -> std::optional<std::string> {
                                 ++dialogs;
                                 return std::nullopt;
                               }},
              base / "known.json");

  // Each reply is a JSON array of id, success and a text; the project answer inside that text is
  // itself JSON, so the file's own quotes end up escaped twice.
  const struct {
    const char* op;
    std::string args;
    std::string reply;
  } cases[] = {
      {"open_project", "[]",
       R"([7,true,"{\"path\":\")" + chosen.string() + R"(\",\"text\":\"{\\\"format\\\":\\\"kartavel-project\\\"}\",\"files\":[]}"])"},
      {"save_project", R"(["{\"format\":\"kartavel-project\"}","/etc/passwd","x"])", R"([7,true,"{\"cancelled\":true}"])"},
      {"open_project_at", "[\"" + chosen.string() + "\"]",
       R"([7,true,"{\"path\":\")" + chosen.string() + R"(\",\"text\":\"{\\\"format\\\":\\\"kartavel-project\\\"}\",\"files\":[]}"])"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.op);
    EXPECT_EQ(answer(call(test.op, test.args), api), test.reply);
  }
  // One dialog from open_project and one from save_project; open_project_at takes its path from
  // its argument and raises none.
  EXPECT_EQ(dialogs, 2);
  // The wrong number of texts is refused before anything runs.
  for (const auto& [op, args] : {std::pair{"open_project_at", "[]"}, std::pair{"save_project", R"(["a","b"])"}}) {
    SCOPED_TRACE(op);
    // answer yields an optional text, read through value_or; a refused call still answers with the
    // same id and false, and the unchanged count on the next line shows no dialog opened.
    EXPECT_TRUE(answer(call(op, args), api).value_or("").starts_with("[7,false,"));
  }
  EXPECT_EQ(dialogs, 2);
  fs::remove_all(base);
}

}  // namespace
}  // namespace kartavel::shell
