// What the caption tests read from the SubRip files the tool writes and ffmpeg makes of its SCC
// files: the text of each cue, and the captions a station sends (its name over a programme
// line, one caption each cycle).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sim/caption_encoder.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {

// The cues of a SubRip file: their text without the formatting tags some writers add ("<font
// ...>", "{\\an7}", "\\h" for a hard space), each row trimmed.
inline std::vector<std::string> CueTexts(const std::string& srt) {
  std::vector<std::string> cues;
  std::istringstream lines(srt);
  std::string text;
  bool timed = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(" --> ") != std::string::npos) {
      timed = true;
      continue;
    }
    if (line.empty()) {
      if (timed) cues.push_back(text);
      text.clear();
      timed = false;
      continue;
    }
    if (!timed) continue;  // the cue's number
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char closing = line[i] == '<' ? '>' : line[i] == '{' ? '}' : '\0';
      if (closing != '\0' && line.find(closing, i) != std::string::npos) {
        i = line.find(closing, i);
      } else if (line.compare(i, 2, "\\h") == 0) {
        plain += ' ';
        ++i;
      } else {
        plain += line[i];
      }
    }
    const std::size_t first = plain.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    if (!text.empty()) text += '\n';
    text += plain.substr(first, plain.find_last_not_of(' ') - first + 1);
  }
  if (timed) cues.push_back(text);
  return cues;
}

// The captions that end with the sender's `name` on a row of its own and a programme line: at
// least two in ten seconds (a caption every four), each the one after the last. A decoder that
// joins in the middle of a caption may keep a partial row above the first one.
inline void ExpectCaptionsOf(const std::string& name, const std::vector<std::string>& cues) {
  const std::string row = name + "\n";
  std::vector<std::string> programmes;
  for (const std::string& cue : cues) {
    const std::size_t at = cue.rfind(row);
    if (at != std::string::npos && (at == 0 || cue[at - 1] == '\n')) {
      programmes.push_back(cue.substr(at + row.size()));
    }
  }
  EXPECT_GE(programmes.size(), 2u) << name;
  if (programmes.empty()) return;
  std::uint64_t first = 0;
  while (first < 4 && sim::CaptionEncoder::ProgrammeOf(first) != programmes.front()) ++first;
  for (std::size_t i = 0; i < programmes.size(); ++i) {
    EXPECT_EQ(programmes[i], sim::CaptionEncoder::ProgrammeOf(first + i)) << "caption " << i;
  }
}

// A capture's caption files: `scc` written as Scenarist SCC (every pop-on caption loaded with
// RCL sent twice), `srt` as SubRip; both, the SCC file as ffmpeg converts it into `converted`,
// hold `name`'s captions. Without ffmpeg the SCC file's text goes unchecked.
inline void ExpectCaptionFiles(const std::string& name, const std::string& scc,
                               const std::string& srt, const std::string& converted) {
  const std::string scc_text = ReadFile(scc);
  EXPECT_TRUE(scc_text.starts_with("Scenarist_SCC V1.0\n\n")) << scc_text;
  EXPECT_NE(scc_text.find("\t9420 9420 94ae 94ae "), std::string::npos) << scc_text;
  {
    SCOPED_TRACE("libzvbi");
    ExpectCaptionsOf(name, CueTexts(ReadFile(srt)));
  }
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string command = "ffmpeg -v error -y -i " + scc + " " + converted;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  SCOPED_TRACE("ffmpeg");
  ExpectCaptionsOf(name, CueTexts(ReadFile(converted)));
}

}  // namespace tvb::cli::testing
