/*
 * Tests file_stamp, which gives a path's size in bytes and its modification time in milliseconds,
 * or nullopt when the path does not exist. For a folder, the stamp follows the files inside it.
 */
#include "common/file_stamp.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kartavel {
namespace {

namespace fs = std::filesystem;

// Sets a write time at a whole number of seconds after the file clock's epoch, so stamps can be
// compared exactly.
void set_time(const fs::path& path, int seconds) {
  fs::last_write_time(path, fs::file_time_type(std::chrono::seconds(seconds)));
}

TEST(FileStamp, AFileChangesItsStampWithItsSizeOrTime) {
  testing::TempFolder folder("stamp");
  const fs::path file = folder.path() / "шар.geojson";
  testing::write_bytes(file, "12345");
  const auto first = file_stamp(file);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size_bytes, 5u);
  // Two calls on an unchanged file must give equal stamps.
  EXPECT_EQ(file_stamp(file), first);
  testing::write_bytes(file, "123456");
  EXPECT_EQ(file_stamp(file)->size_bytes, 6u);
  set_time(file, 1000);
  const auto touched = file_stamp(file);
  set_time(file, 2000);
  // 1000 seconds apart must read as exactly 1,000,000 milliseconds.
  EXPECT_EQ(file_stamp(file)->modified_ms - touched->modified_ms, 1000000);
  EXPECT_EQ(file_stamp(folder.path() / "немає"), std::nullopt);
}

// A File Geodatabase is a folder: a table written in place changes the
// stamp although the folder's own time does not move.
TEST(FileStamp, AFolderIsStampedByTheFilesInIt) {
  testing::TempFolder folder("stamp");
  const fs::path gdb = folder.path() / "план.gdb";
  fs::create_directory(gdb);
  testing::write_bytes(gdb / "a00000001.gdbtable", "abc");
  testing::write_bytes(gdb / "a00000001.gdbtablx", "de");
  fs::create_directory(gdb / "inner");
  set_time(gdb / "a00000001.gdbtable", 1000);
  set_time(gdb / "a00000001.gdbtablx", 1000);
  // The folder's own time is pinned as well, so any later change in the stamp can come only from
  // the files inside.
  set_time(gdb, 1000);
  const auto before = file_stamp(gdb);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->size_bytes, 5u);
  // The rewrite keeps three bytes, so the size stays 3 + 2 = 5. Only the table's new time can make
  // the stamps differ.
  testing::write_bytes(gdb / "a00000001.gdbtable", "xyz");
  set_time(gdb / "a00000001.gdbtable", 5000);
  const auto after = file_stamp(gdb);
  EXPECT_EQ(after->size_bytes, 5u);
  EXPECT_NE(after, before);
}

}  // namespace
}  // namespace kartavel
