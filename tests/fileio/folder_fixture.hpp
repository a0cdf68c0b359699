// A scratch folder per test for the files a test writes, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fileio/output_file.hpp"

namespace rawdev::tool {

namespace fs = std::filesystem;

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a writable string; pattern holds the
    // folder's real name only after the call.
    std::string pattern = (fs::temp_directory_path() / "rawdev-tool-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name) const { return dir_ / name; }

  // Directory iteration skips only "." and "..", so hidden files are listed too and a test can see
  // a temporary whose name starts with a dot.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    return names;
  }

  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_file(path(name), bytes);
  }

  fs::path dir_;
};

}  // namespace rawdev::tool
