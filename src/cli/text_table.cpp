/*
 * Lays out rows as padded columns in two passes: the first finds each column's widest cell, the
 * second pads to it.
 */
#include "cli/text_table.h"

#include <algorithm>

#include <fmt/format.h>

namespace fixdesk::cli {

std::string alignedColumns(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& r : rows) {
    // Rows may differ in length; a column first met here starts at width 0.
    if (width.size() < r.size()) width.resize(r.size());
    for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
  }
  std::string out;
  for (const auto& r : rows) {
    std::string line;
    for (std::size_t c = 0; c < r.size(); ++c) {
      // The last cell of a row is not padded. In a column of width 6, "abc" gets three blanks and
      // then the two-space gap.
      line += c + 1 < r.size() ? fmt::format("{:<{}}  ", r[c], width[c]) : r[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace fixdesk::cli
