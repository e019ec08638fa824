// The benchmark's tables as text: numbers to about three significant digits, and columns padded
// to their widest cell.
#pragma once

#include <string>
#include <vector>

namespace cncfs::bench {

// A number with about three significant digits; "-" for none (NaN, infinite or negative).
std::string Number(double value);

// The header and the rows as lines of columns two spaces apart; the first two columns (the names
// of what a row is about) aligned left, the others (figures) right. Every row has as many cells
// as the header.
std::string FormatTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows);

}  // namespace cncfs::bench
