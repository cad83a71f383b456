// Rows of text cells written with their columns aligned, for the commands' listings.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace tvb::cli {

class TextTable {
 public:
  // Each row is written after `indent` spaces; columns are two spaces apart.
  explicit TextTable(std::size_t indent = 2) : indent_(indent) {}

  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  bool empty() const { return rows_.empty(); }

  // The last cell of a row is not padded, so that no line ends in spaces.
  void Write(std::ostream& out) const;

 private:
  std::size_t indent_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace tvb::cli
