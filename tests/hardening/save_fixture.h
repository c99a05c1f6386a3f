// What the save tests share: a private base folder per test, payloads large
// and small, a fixed date, and small file-system helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

#include "spec/generate.h"

namespace kartavel::testing {

namespace fs = std::filesystem;

inline std::string fixed_date() { return "15.12.2026"; }

// As a user with no documents folder: a save the output folder refuses has
// nowhere else to go, so it fails and must lose nothing.
inline std::string save(const std::string& payload, const fs::path& base) {
  return spec::generate(payload, base, fixed_date, [] { return fs::path(); });
}

// A payload of `types` feature types with `attrs` attributes each; `tag`
// varies one text so that two payloads give two different files.
inline std::string big_payload(int types, int attrs, const std::string& tag, const std::string& city = "Львів") {
  std::string p = R"({"meta":{"city":")" + city + R"(","developer":"ТОВ «)" + tag + R"(»"},"types":[)";
  for (int t = 0; t < types; ++t) {
    if (t) p += ',';
    p += R"({"code":"T)" + std::to_string(t) + R"(","designation":"Тип об'єктів )" + std::to_string(t) +
         R"(","geometry_type":"GM_MultiSurface","uml_package":"Забудова","dataset":"Містобудування","attributes":[)";
    for (int a = 0; a < attrs; ++a) {
      if (a) p += ',';
      p += R"({"memberName":"attr_)" + std::to_string(a) + R"(","type":"CharacterString","cardinality":"0..1",)"
           R"("designation":"Атрибут номер )" + std::to_string(a) + R"( типу )" + std::to_string(t) + R"("})";
    }
    p += "]}";
  }
  return p + "]}";
}

inline std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// "error:" and a message a Ukrainian reader can act on (it holds Cyrillic).
inline ::testing::AssertionResult is_ukrainian_error(const std::string& answer) {
  if (!answer.starts_with("error:")) return ::testing::AssertionFailure() << "not an error: " << answer;
  for (size_t i = 6; i + 1 < answer.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(answer[i]);
    if (c == 0xD0 || c == 0xD1) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "message holds no Cyrillic: " << answer;
}

inline std::string safe_name(std::string s) {
  for (char& c : s)
    if (c == '/') c = '_';
  return s;
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base_ = fs::temp_directory_path() /
            ("kartavel-" + safe_name(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  fs::path output() const { return base_ / "output"; }
  fs::path base_;
};

}  // namespace kartavel::testing
