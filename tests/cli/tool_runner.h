// Runs the tvbridge command line in-process as a user would, capturing what it writes, and
// makes scratch folders for board files and output files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tool.h"
#include "sim/board_file.h"
#include "tests/support/scratch_directory.h"

namespace tvb::cli::testing {

struct ToolResult {
  int code = -1;
  std::string out;
  std::string err;

  // The lines written to the error stream.
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    std::istringstream stream(err);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
  }
};

// Names parameterised cases after a board name or a case's `name` field ('-' becomes '_').
struct CaseName {
  static std::string Safe(std::string name) {
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
  }
  std::string operator()(const ::testing::TestParamInfo<std::string>& info) const {
    return Safe(info.param);
  }
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return Safe(info.param.name);
  }
};

inline ToolResult RunTool(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  ToolResult result;
  result.code = Tool::Run(args, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// The first word after `key` on the first line whose first word is `key`; empty when none.
inline std::string Field(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first;
    std::string second;
    if (words >> first && first == key && words >> second) return second;
  }
  return {};
}

// The words of the first line whose first word is `key`, one space apart; empty when none.
inline std::string Row(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string row;
    for (std::string word; words >> word;) row += (row.empty() ? "" : " ") + word;
    if (row == key || row.starts_with(std::string(key) + " ")) return row;
  }
  return {};
}

// The lines from the heading that starts with `heading` to the next empty line.
inline std::string Section(const std::string& text, std::string_view heading) {
  std::istringstream lines(text);
  std::string section;
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (!inside && line.starts_with(heading)) inside = true;
    if (inside && line.empty()) break;
    if (inside) section += line + "\n";
  }
  return section;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

inline bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder of its own for each test, removed afterwards.
class ScratchTest : public ::testing::Test {
 protected:
  std::string Path(std::string_view name) const { return (dir_ / name).string(); }

  // A copy of a shipped board with some lines of its board file replaced ("key = value") and
  // its profile as given (the shipped one when empty); returns the board file's path.
  std::string CopyBoard(std::string_view shipped, std::vector<std::string> replacements,
                        std::string_view profile = {}) {
    const auto directory = sim::BoardFile::DefaultDirectory();
    std::istringstream lines(ReadFile(directory / (std::string(shipped) + ".board")));
    std::string text;
    for (std::string line; std::getline(lines, line);) {
      for (const std::string& replacement : replacements) {
        const std::string key = replacement.substr(0, replacement.find(' '));
        if (line.starts_with(key + " ")) line = replacement;
      }
      if (line.starts_with("profile ")) line = "profile = board.reg";
      // The shipped air stays where it is.
      if (line.starts_with("air = ")) line = "air = " + (directory / line.substr(6)).string();
      text += line + "\n";
    }
    WriteFile(dir_ / "board.board", text);
    WriteFile(dir_ / "board.reg",
              profile.empty() ? ReadFile(directory / (std::string(shipped) + ".reg")) : profile);
    return (dir_ / "board.board").string();
  }

 private:
  tvb::testing::ScratchDirectory scratch_{"tvb-cli"};
  const std::filesystem::path dir_ = scratch_.path();
};

}  // namespace tvb::cli::testing
