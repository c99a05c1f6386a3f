// export_metadata as the page calls it, through the bridge's dispatcher.
#include <gtest/gtest.h>

#include "shell/page_api.h"
#include "tests/support/temp_folder.h"

namespace kartavel::shell {
namespace {

namespace fs = std::filesystem;

// The request is the page's JSON envelope with id 7 and the payload as one string argument. The
// reply repeats the id with true, followed by "ok:" and the path named from the city, or by
// "error:" and a message when the payload is no JSON object.
TEST(ExportMetadataOperation, WritesIntoTheOutputFolderOrAnswersTheError) {
  const kartavel::testing::TempFolder base("kartavel-metadata-op");
  PageAPI api(base.path(), [] { return std::nullopt; }, [](const std::string&, const OpenFailed&) {});
  const auto call = [&](std::string_view payload) {
    return answer(R"({"id":7,"op":"export_metadata","args":[")" + std::string(payload) + "\"]}", api);
  };
  const fs::path file = base.path() / "output" / "Метадані_Київ.xml";
  EXPECT_EQ(call(R"({\"meta\":{\"city\":\"Київ\"}})"), "[7,true,\"ok:" + file.string() + "\"]");
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(call("[]"), "[7,true,\"error:запит має бути JSON-об'єктом\"]");
}

}  // namespace
}  // namespace kartavel::shell
