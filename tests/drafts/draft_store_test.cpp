// The draft store through its page operations: any key the page picks stays
// a name inside the store's folder, values come back only for their own key,
// and refusals are answered in the error form, leaving the stored value.
#include "drafts/draft_store.h"
#include "drafts/store_operations.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace kartavel::testing {
namespace {

namespace fs = std::filesystem;

// Runs one operation of the table and gives its answer; a rejected call
// throws as the bridge would see it.
struct Ops {
  shell::OperationTable table;
  std::optional<std::string> call(const std::string& name, shell::Args args) {
    const auto& op = table.at(name);
    EXPECT_EQ(op.arity, args.size());
    std::optional<std::string> answer;
    bool settled = false;
    op.run(args, [&](std::optional<std::string> value) {
      answer = std::move(value);
      settled = true;
    });
    EXPECT_TRUE(settled) << name << " answers at once";
    return answer;
  }
  std::optional<std::string> get(const std::string& key) { return call("store_get", {key}); }
  std::optional<std::string> put(const std::string& key, const std::string& value) { return call("store_put", {key, value}); }
  std::optional<std::string> drop(const std::string& key) { return call("store_drop", {key}); }
};

// The message of an {"error": M} answer, or a failure for anything else.
std::string error_of(const std::optional<std::string>& answer) {
  if (!answer) return "<null>";
  rapidjson::Document doc;
  doc.Parse(answer->c_str());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("error") || !doc["error"].IsString())
    return "<not the error form: " + *answer + ">";
  return doc["error"].GetString();
}

TEST(DraftStore, EveryKeyIsAPrivateFileInsideTheFolderAndComesBackAsPut) {
  TempFolder temp;
  const fs::path folder = temp.path() / "store";
  Ops ops{drafts::store_operations(folder)};
  const std::vector<std::string> keys = {
      "current", "", "../x", "..\\..\\x", "/etc/passwd", "a/b", "C:\\Windows\\x", "con", ".", "..",
      "project:file:C:\\Users\\Олена\\Documents\\Генеральний план Ірпінь 2026.kartavel",
      std::string("nul\0byte", 8), std::string(drafts::MAX_KEY_BYTES, 'k')};
  EXPECT_EQ(ops.get("current"), std::nullopt);
  EXPECT_EQ(ops.drop("current"), std::nullopt);
  EXPECT_FALSE(fs::exists(folder)) << "only a write makes the folder";

  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE("key #" + std::to_string(i));
    EXPECT_EQ(ops.put(keys[i], "{\"draft\":" + std::to_string(i) + ",\"місто\":\"Ірпінь\"}"), std::nullopt);
  }
  struct stat info{};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const std::regex name_form("[0-9a-f]{16}\\.draft");
  const auto names = names_in(folder);
  EXPECT_EQ(names.size(), keys.size());
  for (const auto& name : names) EXPECT_TRUE(std::regex_match(name, name_form)) << name;
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"store"}) << "nothing beside the folder";

  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE("key #" + std::to_string(i));
    EXPECT_EQ(ops.get(keys[i]), "{\"draft\":" + std::to_string(i) + ",\"місто\":\"Ірпінь\"}");
  }
  EXPECT_EQ(ops.put("current", "{\"draft\":\"новіша\"}"), std::nullopt);
  EXPECT_EQ(ops.get("current"), "{\"draft\":\"новіша\"}");
  EXPECT_EQ(ops.drop("current"), std::nullopt);
  EXPECT_EQ(ops.get("current"), std::nullopt);
  EXPECT_EQ(ops.get("../x"), "{\"draft\":2,\"місто\":\"Ірпінь\"}") << "dropping one key leaves the others";
}

TEST(DraftStore, RefusalsAnswerInUkrainianAndKeepTheStoredValue) {
  TempFolder temp;
  Ops ops{drafts::store_operations(temp.path())};
  ASSERT_EQ(ops.put("current", "старе"), std::nullopt);
  const std::string long_key(drafts::MAX_KEY_BYTES + 1, 'k');

  EXPECT_EQ(error_of(ops.put(long_key, "x")), "ключ сховища чернеток довший за 4096 байтів");
  EXPECT_EQ(error_of(ops.drop(long_key)), "ключ сховища чернеток довший за 4096 байтів");
  try {
    ops.get(long_key);
    ADD_FAILURE() << "an over-long key is no missing draft";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "ключ сховища чернеток довший за 4096 байтів");
  }
  EXPECT_EQ(error_of(ops.put("current", std::string(drafts::MAX_VALUE_BYTES + 1, ' '))),
            "чернетка завелика для сховища (понад 64 МіБ)");
  EXPECT_EQ(ops.get("current"), "старе");
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{drafts::DraftStore::file_name("current")});
}

TEST(DraftStore, AFileHoldingAnotherKeyIsNeitherReadNorReplacedNorRemoved) {
  TempFolder temp;
  Ops ops{drafts::store_operations(temp.path())};
  // As if "other" had met "current" in one name.
  const std::string forged = "5\nothercontent";
  temp.write(drafts::DraftStore::file_name("current"), forged);

  EXPECT_EQ(ops.get("current"), std::nullopt);
  EXPECT_NE(error_of(ops.put("current", "new")).find("уже зберігає іншу чернетку"), std::string::npos);
  EXPECT_EQ(ops.drop("current"), std::nullopt);
  EXPECT_EQ(read_bytes(temp.path() / drafts::DraftStore::file_name("current")), forged);
}

// A damaged file is reported rather than taken for no draft, and the next
// save (or "new project") goes on instead of failing for ever. A file whose
// key cannot be read might be another key's: it is set aside, not lost.
TEST(DraftStore, ADamagedFileIsAnErrorUntilAPutOrDropReplacesIt) {
  const struct {
    std::string bytes;
    bool set_aside;
  } cases[] = {
      {"", true},
      {"7\ncurr", true},
      {"x\ncurrent{}", true},
      {"7\ncurrent\xff\xfe", false},  // this key's own value, replaced as any would be
  };
  for (const auto& c : cases) {
    for (const bool by_put : {true, false}) {
      SCOPED_TRACE(c.bytes + (by_put ? " put" : " drop"));
      TempFolder temp;
      Ops ops{drafts::store_operations(temp.path())};
      const std::string name = drafts::DraftStore::file_name("current");
      temp.write(name, c.bytes);
      EXPECT_THROW(ops.get("current"), std::exception);
      EXPECT_EQ(by_put ? ops.put("current", "нове") : ops.drop("current"), std::nullopt);
      EXPECT_EQ(ops.get("current"), by_put ? std::optional<std::string>("нове") : std::nullopt);
      if (c.set_aside) EXPECT_EQ(read_bytes(temp.path() / (name + ".damaged")), c.bytes);
      else EXPECT_FALSE(fs::exists(temp.path() / (name + ".damaged")));
    }
  }
}

// A draft is saved every few keystrokes, so the app may well be killed in
// the middle of one: what is stored afterwards is one whole value.
TEST(DraftStore, AKillDuringAPutLeavesTheOldValueOrTheNewOneWhole) {
  TempFolder temp;
  const fs::path folder = temp.path() / "store";
  const std::string a(8 << 20, 'a'), b(8 << 20, 'b');
  drafts::DraftStore(folder).put("current", a);
  int kills_mid_save = 0;  // rounds whose kill left a temporary behind
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        drafts::DraftStore store(folder);
        for (;;) {
          store.put("current", b);
          store.put("current", a);
        }
      } catch (...) {
      }
      _exit(1);
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (names_in(folder).size() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(round * 400));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, status " << status;
    if (names_in(folder).size() > 1) ++kills_mid_save;
    const auto now = drafts::DraftStore(folder).get("current");
    ASSERT_TRUE(now == a || now == b) << "torn value: " << (now ? now->size() : 0) << " bytes";
  }
  EXPECT_GT(kills_mid_save, 0) << "no kill landed inside a save; the rounds proved nothing";
  // The next save clears what the killed ones left.
  drafts::DraftStore(folder).put("current", b);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{drafts::DraftStore::file_name("current")});
}

}  // namespace
}  // namespace kartavel::testing
