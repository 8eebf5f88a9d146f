#pragma once

#include <string>
#include <vector>

namespace fixdesk::cli {

// Rows as lines of columns aligned with two spaces between them; the first row is the heading.
// Trailing blanks are trimmed, so an empty last column leaves no spaces behind.
std::string alignedColumns(const std::vector<std::vector<std::string>>& rows);

}  // namespace fixdesk::cli
