// The benchmark's tables as text.
#include "TextTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cncfs::bench {

std::string Number(double value) {
  if (!std::isfinite(value) || value < 0) return "-";
  char text[32];
  // The unrounded value picks the format: 12.345 gives "12.3", while 9.996 still takes two
  // decimals and gives "10.00". Below 1 the decimals stay at three, so 0.0004 prints as "0.000".
  const char* format = value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : value >= 1 ? "%.2f" : "%.3f";
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string FormatTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) {
    widths[c] = header[c].size();
    // Widths count bytes, and row[c] is unchecked: a row shorter than the header would be read
    // past its end.
    for (const auto& row : rows) widths[c] = std::max(widths[c], row[c].size());
  }
  const auto line = [&widths](const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // The subtraction can't wrap below zero, since widths[c] is the maximum over the header and
      // every row.
      const std::string pad(widths[c] - cells[c].size(), ' ');
      out += c < 2 ? cells[c] + pad : pad + cells[c];
      out += c + 1 < cells.size() ? "  " : "\n";
    }
    return out;
  };
  std::string table = line(header);
  for (const auto& row : rows) table += line(row);
  return table;
}

}  // namespace cncfs::bench
