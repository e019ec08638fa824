#include "commands/HtmlReport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CheckedOutputStream.h"
#include "FileStream.h"
#include "commands/HtmlReportPage.h"
#include "common/DescriptionCheck.h"
#include "common/DriveMapTable.h"
#include "common/FindingWriter.h"
#include "common/JsonWriter.h"
#include "common/LevelMarks.h"
#include "common/LibraryClient.h"
#include "common/OutputFile.h"
#include "common/TextOutput.h"

#ifndef CNCFS_VERSION
#  error "CNCFS_VERSION must name the project version"
#endif

namespace cncfs::tool {

namespace {

// The levels the page has a column for: those descriptions name.
constexpr int kLevels = 4;

// Text taken from the description, or from anything else outside, made safe for the page: control
// bytes written out as Printable writes them, malformed UTF-8 replaced, and the characters HTML
// gives a meaning escaped, so that it shows as text in an element and in a quoted attribute.
std::string Html(std::string_view text) {
  const std::string safe = WellFormedUtf8(Printable(text));
  std::string out;
  out.reserve(safe.size());
  for (const char c : safe) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Plural(std::uintmax_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The time the page is made, in UTC; SOURCE_DATE_EPOCH, when set, stands for now, so that a page
// can be made again byte for byte.
std::string MadeAt() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (end != epoch && *end == '\0' && seconds >= 0) now = static_cast<std::time_t>(seconds);
  }
  const std::tm* utc = std::gmtime(&now);
  if (utc == nullptr) return "";
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", utc) != 0 ? text : "";
}

// An element's own level: the name a description gives it, "everybody" for 7, which an element
// without one has.
std::string OwnLevel(int32_t level) {
  return level == 7 ? "everybody (7)" : LevelName(level);
}

// "12:5", or the node path of the binary form.
std::string Where(int32_t line, int32_t column, std::string_view place) {
  if (line != 0) return std::to_string(line) + ":" + std::to_string(column);
  return std::string(place);
}

// The page goes out as it is made, a block at a time, through an OutputFile, so that a failed
// write leaves the target as it was and the page is never held whole.
class PageWriter {
 public:
  explicit PageWriter(const std::string& target) : target_(target), file_(target) {}

  // False with the failure printed and *status set when the file cannot be made.
  bool Open(int* status) {
    std::string reason;
    if (!file_.Create(&reason)) {
      *status = Fail(kExitProblem, reason);
      return false;
    }
    stream_ = std::make_unique<FileStream>(file_.TemporaryPath().c_str(), 0, 1);
    if (!stream_->IsOpen()) {
      *status = Fail(kExitProblem, "cannot create a file next to " + Quoted(target_));
      return false;
    }
    checked_ = std::make_unique<CheckedOutputStream>(*stream_);
    buffer_.reserve(kBlock + 4096);
    return true;
  }
  std::string& Buffer() { return buffer_; }
  PageWriter& operator<<(const std::string& text) {
    buffer_ += text;
    Spill();
    return *this;
  }
  PageWriter& operator<<(const char* text) {
    buffer_ += text;
    Spill();
    return *this;
  }
  // Hands the buffer to the file once it holds a block.
  void Spill() {
    if (buffer_.size() >= kBlock) Flush();
  }
  // kExitOk once the page is in place, or the failure printed and kExitProblem.
  int Finish() {
    Flush();
    const bool failed = checked_->Failed();
    checked_.reset();
    stream_.reset();
    if (failed) return Fail(kExitProblem, "writing " + Quoted(target_) + " failed");
    std::string reason;
    if (!file_.Commit(&reason)) return Fail(kExitProblem, reason);
    return kExitOk;
  }

 private:
  // The buffer goes to the file once it holds this much, and a row more at most, far below the
  // 32-bit counts of the file stream.
  static constexpr std::size_t kBlock = 1 << 20;
  void Flush() {
    if (!buffer_.empty() && !checked_->Failed()) {
      static_cast<void>(checked_->Write(buffer_.data(), static_cast<int32_t>(buffer_.size())));
    }
    buffer_.clear();
  }

  std::string target_;
  OutputFile file_;
  std::unique_ptr<FileStream> stream_;
  std::unique_ptr<CheckedOutputStream> checked_;
  std::string buffer_;
};

// The text of the description as the page's data holds it: a JSON string, with every '<'
// escaped, so that no text can end the script element that holds the data or open a comment in
// it. wellFormed is UTF-8 throughout (see PageText).
void AppendString(std::string_view wellFormed, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  *out += '"';
  for (const char c : wellFormed) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += c;
    } else if (byte < 0x20 || c == '<') {
      *out += "\\u00";
      *out += kHex[byte >> 4];
      *out += kHex[byte & 0xF];
    } else {
      *out += c;
    }
  }
  *out += '"';
}

// The text as the page holds it: malformed UTF-8 replaced, as the command's JSON does; text
// itself when it is ASCII, else *scratch made of it.
std::string_view PageText(std::string_view text, std::string* scratch) {
  // Eight bytes at a time: text is ASCII when no byte has its high bit set.
  std::size_t i = 0;
  uint64_t high = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  if ((high & 0x8080808080808080u) == 0) return text;
  *scratch = WellFormedUtf8(text);
  return *scratch;
}

// Whether text is base, '/' and leaf.
bool Follows(std::string_view base, std::string_view leaf, std::string_view text) {
  return text.size() == base.size() + 1 + leaf.size() && text.compare(0, base.size(), base) == 0 &&
         text[base.size()] == '/' && text.compare(base.size() + 1, leaf.size(), leaf) == 0;
}

void AppendNumber(int64_t value, std::string* out) {
  *out += std::to_string(value);
  *out += ',';
}

// How many leading characters text shares with base, up to the first that is not ASCII: the
// page's script counts in UTF-16 units, which equal bytes there.
std::size_t SharedAsciiPrefix(std::string_view base, std::string_view text) {
  std::size_t n = 0;
  while (n < base.size() && n < text.size() && base[n] == text[n] &&
         static_cast<unsigned char>(text[n]) < 0x80) {
    ++n;
  }
  return n;
}

// The 36 characters of a UUID in its usual form, 8-4-4-4-12 hexadecimal digits all upper case
// (upper) or all lower case, as 22 characters of the alphabet below: 12 bits in two of them,
// after a leading 0 digit that makes the 32 digits 33.
constexpr char kDigits64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
bool CompactUuid(std::string_view uuid, bool* upper, std::string* compact) {
  if (uuid.size() != 36) return false;
  // The 32 digits' values, after the leading 0.
  uint8_t digits[33];
  digits[0] = 0;
  std::size_t count = 1;
  bool hasUpper = false;
  bool hasLower = false;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const char c = uuid[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
      continue;
    }
    if (c >= '0' && c <= '9') {
      digits[count++] = static_cast<uint8_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      hasUpper = true;
      digits[count++] = static_cast<uint8_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      hasLower = true;
      digits[count++] = static_cast<uint8_t>(c - 'a' + 10);
    } else {
      return false;
    }
  }
  if (hasUpper && hasLower) return false;
  *upper = !hasLower;
  char out[22];
  for (std::size_t i = 0; i < 33; i += 3) {
    const int value = digits[i] << 8 | digits[i + 1] << 4 | digits[i + 2];
    out[i / 3 * 2] = kDigits64[value >> 6];
    out[i / 3 * 2 + 1] = kDigits64[value & 63];
  }
  compact->assign(out, sizeof out);
  return true;
}

// What a row's shape says it carries besides, in the order the data holds them.
enum RowFlags : int {
  kSection = 1,          // a root section: no record, "section" where the record goes
  kSkipped = 2,          // the node numbers skipped since the row before (a count follows)
  kUuidUpper = 4,        // the uuid in the compact form, upper case
  kUuidLower = 8,        // the uuid in the compact form, lower case
  kUuidText = 16,        // the uuid as it is
  kAtLine = 32,          // the place is a line (after the line before, a difference follows) and
                         // the shape's column; otherwise the place is text (shared part, rest)
  kReason = 64,          // why it is not listed: a shared string follows
  kRecord = 128,         // the record: id, name, text id, path and logical path follow
  kIdFromUuid = 256,     // the id is the uuid in braces and does not follow
  kPathFromName = 512,   // the path is the parent's, "/" and the name, and does not follow
  kLogicalFromId = 1024  // the logical path is the parent's, "/" and the text id: not following
};

// The page: the header and the controls as HTML, the tree and the findings as data, which the
// page's script draws, the tree a screen at a time.
class Page {
 public:
  Page(const std::string& path, const CheckReport& report, bool loaded, const LevelMarks& marks)
      : path_(path),
        report_(report),
        loaded_(loaded),
        marks_(marks),
        firstError_(LevelMarks::FirstErrors(report.findings)) {}

  void Write(const std::string& driveMap, std::uintmax_t size, PageWriter& out) {
    const std::string file = Html(path_);
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>" + file + " \u2014 cncfs report</title>\n<style>" << kReportStyle
        << "</style>\n</head>\n<body>\n";

    out << "<header>\n<h1>" + file + "</h1>\n<dl class=\"facts\">\n"
        << "<dt>File</dt><dd id=\"file\">" + file + "</dd>\n"
        << "<dt>Size</dt><dd>" +
               (size == static_cast<std::uintmax_t>(-1) ? "unknown"
                                                        : Plural(size, "byte", "bytes")) +
               "</dd>\n"
        << "<dt>Drive map</dt><dd id=\"drive-map\">" +
               (driveMap.empty() ? std::string("the library's built-in table") : Html(driveMap)) +
               "</dd>\n"
        << "<dt>Check</dt><dd id=\"summary\">" + Summary() + "</dd>\n"
        << "<dt>Made</dt><dd>" + Html(MadeAt()) + " by cncfs " CNCFS_VERSION "</dd>\n</dl>\n";
    std::string counts =
        "<table class=\"counts\" id=\"counts\"><tr><th>Elements listed at level</th>";
    for (int level = 0; level < kLevels; ++level) counts += "<th>" + LevelName(level) + "</th>";
    counts += "</tr><tr><th>count</th>";
    for (int level = 0; level < kLevels; ++level) {
      counts += "<td>" + std::to_string(marks_.Count(level)) + "</td>";
    }
    out << counts << "</tr></table>\n</header>\n";

    std::string controls =
        "<div class=\"controls\">\n"
        "<input id=\"filter\" type=\"search\" placeholder=\"Filter by id, name or path\" "
        "aria-label=\"Filter by id, name or path\">\n"
        "<label>Show the tree as <select id=\"level\"><option value=\"\">all levels</option>";
    for (int level = 0; level < kLevels; ++level) {
      controls += "<option value=\"" + std::to_string(level) + "\">" + LevelName(level) +
                  " sees it</option>";
    }
    controls +=
        "</select></label>\n<button id=\"expand\" type=\"button\">Expand all</button>"
        "<button id=\"collapse\" type=\"button\">Collapse all</button>\n"
        "<span class=\"shown\" id=\"shown\"></span>\n"
        "<span class=\"hint\" id=\"find-hint\" title=\"The page draws only the rows on screen\">"
        "Ctrl+F finds only the rows drawn; the filter searches them all</span>\n</div>\n";
    out << controls;
    if (!loaded_) {
      out << "<p class=\"banner\" id=\"not-loaded\">The library does not load this description: "
             "no user sees any of it. The errors below say why.</p>\n";
    }

    out << "<h2>Elements</h2>\n<p class=\"legend\"><span class=\"v yes\">\u25cf</span> the user "
           "of that level sees it &#183; <span class=\"v masked\">\u25cb</span> its own level "
           "lets that user see it, but an element above it is hidden there &#183; "
           "<span class=\"grey\">greyed</span>: the library does not build it</p>\n"
           "<p class=\"print-note\" id=\"print-note\" hidden></p>\n";
    std::string head = "<table class=\"tree\" id=\"tree\">\n<colgroup><col class=\"c-name\">";
    for (int level = 0; level < kLevels; ++level) head += "<col class=\"c-v\">";
    head +=
        "<col class=\"c-lvl\"><col class=\"c-kind\"><col class=\"c-dev\"><col class=\"c-path\">"
        "<col class=\"c-text\"><col class=\"c-logical\"><col class=\"c-at\"><col class=\"c-id\">"
        "</colgroup>\n<thead><tr><th>Element</th>";
    for (int level = 0; level < kLevels; ++level) {
      head += "<th class=\"v\" title=\"listed at level " + LevelName(level) + " (" +
              std::to_string(level) + ")\">" + LevelName(level) + "</th>";
    }
    head +=
        "<th>Level</th><th>Kind</th><th>Device</th><th>Path</th><th>Text id</th>"
        "<th>Logical path</th><th>At</th><th>Id</th></tr></thead>\n<tbody></tbody>\n</table>\n";
    out << head;

    out << "<h2>Findings of check</h2>\n";
    if (report_.findings.empty()) {
      out << "<p class=\"none\" style=\"margin:0 24px 24px\">check finds nothing.</p>\n";
    } else {
      out << "<table class=\"findings\" id=\"findings\">\n<thead><tr><th>At</th><th></th>"
             "<th>Message</th></tr></thead>\n<tbody></tbody>\n</table>\n";
    }

    out << "<script type=\"application/json\" id=\"data\">";
    WriteData(out);
    out << "</script>\n<script>" << kReportScript << "</script>\n</body>\n</html>\n";
  }

 private:
  // The tree and the findings as one JSON object:
  //   rows: each row as its shape's index and the values its shape says follow (RowFlags);
  //   shapes: [depth, tag, flags, column, own level, kind, device, access level, levels], the
  //     words as indexes into strings (-1: none), levels a bit per level that lists it;
  //   strings: what rows and shapes share; findings: [node, severity, at, message] each.
  // The paths of a row that are not its parent's and a suffix, and a place in the binary form,
  // are the length of what they share with the parent's and the rest.
  void WriteData(PageWriter& out) {
    const std::vector<CheckedNode>& nodes = report_.nodes;
    std::string& buffer = out.Buffer();
    buffer += "{\"rows\":[";
    std::vector<std::size_t> depthOf(nodes.size(), 0);
    std::vector<bool> hasRow(nodes.size(), false);
    // The paths and places of the rows open above the one written, by depth; [0] is empty.
    std::vector<std::string> paths{""}, logicals{""}, places{""};
    std::size_t lastNode = static_cast<std::size_t>(-1);
    int64_t lastLine = 0;
    bool firstRow = true;
    // The records of the rows open above, by depth as paths; for the records kept without what
    // their parent's give.
    std::vector<MarkedRecord> records(1);
    std::string compact;
    std::string lastTag;
    int64_t lastTagIndex = -1;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const CheckedNode& node = nodes[i];
      const bool section = node.parent == kNoNode;
      if (section ? node.name != "root" : !hasRow[node.parent]) continue;
      hasRow[i] = true;
      const std::size_t depth = section ? 0 : depthOf[node.parent] + 1;
      depthOf[i] = depth;
      records.resize(depth + 2);
      MarkedRecord& record = records[depth + 1];
      const bool listed =
          !section && marks_.Record(i, depth == 0 ? nullptr : &records[depth], &record);
      if (!listed) record = MarkedRecord();

      std::string& values = values_;
      values.clear();
      int flags = 0;
      if (section) flags |= kSection;
      if (i != lastNode + 1) {
        flags |= kSkipped;
        AppendNumber(static_cast<int64_t>(i - lastNode - 1), &values);
      }
      lastNode = i;
      const std::string_view uuid = PageText(node.uuid, &scratch_[0]);
      bool upper = false;
      if (CompactUuid(uuid, &upper, &compact)) {
        flags |= upper ? kUuidUpper : kUuidLower;
        values += '"';
        values += compact;
        values += "\",";
      } else if (!uuid.empty()) {
        flags |= kUuidText;
        AppendString(uuid, &values);
        values += ',';
      }
      paths.resize(depth + 2);
      logicals.resize(depth + 2);
      places.resize(depth + 2);
      if (node.line != 0) {
        flags |= kAtLine;
        AppendNumber(int64_t{node.line} - lastLine, &values);
        lastLine = node.line;
        places[depth + 1].clear();
      } else {
        PutShared(places[depth], PageText(node.place, &scratch_[1]), &places[depth + 1], &values);
      }
      if (!section && !listed) {
        flags |= kReason;
        AppendNumber(static_cast<int64_t>(Shared(Reason(i))), &values);
      }
      if (listed) {
        flags |= kRecord;
        const std::string_view id = PageText(record.id, &scratch_[1]);
        const std::string_view name = PageText(record.name, &scratch_[2]);
        const std::string_view textId = PageText(record.textId, &scratch_[3]);
        if (!uuid.empty() && id.size() == uuid.size() + 2 && id.front() == '{' &&
            id.back() == '}' && id.compare(1, uuid.size(), uuid) == 0) {
          flags |= kIdFromUuid;
        } else {
          AppendString(id, &values);
          values += ',';
        }
        AppendString(name, &values);
        values += ',';
        AppendString(textId, &values);
        values += ',';
        const std::string_view path = PageText(record.path, &scratch_[4]);
        if (Follows(paths[depth], name, path)) {
          flags |= kPathFromName;
          paths[depth + 1] = path;
        } else {
          PutShared(paths[depth], path, &paths[depth + 1], &values);
        }
        const std::string_view logical = PageText(record.logicalPath, &scratch_[5]);
        if (Follows(logicals[depth], textId, logical)) {
          flags |= kLogicalFromId;
          logicals[depth + 1] = logical;
        } else {
          PutShared(logicals[depth], logical, &logicals[depth + 1], &values);
        }
      } else {
        paths[depth + 1].clear();
        logicals[depth + 1].clear();
      }
      if (node.name != lastTag) {
        lastTag = node.name;
        lastTagIndex = static_cast<int64_t>(Shared(PageText(node.name, &scratch_[1])));
      }
      std::array<int64_t, 9> shape{static_cast<int64_t>(depth),
                                   lastTagIndex,
                                   flags,
                                   node.line != 0 ? node.column : 0,
                                   -1,
                                   -1,
                                   -1,
                                   0,
                                   marks_.Levels(i)};
      if (listed) {
        const std::array<int32_t, 3> key{record.accessLevel, record.kind, record.deviceType};
        auto words = words_.find(key);
        if (words == words_.end()) {
          words = words_
                      .emplace(key,
                               std::array<int64_t, 3>{
                                   static_cast<int64_t>(Shared(OwnLevel(record.accessLevel))),
                                   static_cast<int64_t>(Shared(KindWord(record.kind))),
                                   static_cast<int64_t>(Shared(DeviceWord(record.deviceType)))})
                      .first;
        }
        shape[4] = words->second[0];
        shape[5] = words->second[1];
        shape[6] = words->second[2];
        shape[7] = record.accessLevel;
      }
      const auto known = shapes_.try_emplace(shape, shapes_.size());
      if (!firstRow) buffer += ',';
      firstRow = false;
      buffer += std::to_string(known.first->second);
      if (!values.empty()) {
        values.pop_back();  // the last comma
        buffer += ',';
        buffer += values;
      }
      out.Spill();
    }
    buffer += "],\n\"shapes\":[";
    std::vector<const std::array<int64_t, 9>*> byIndex(shapes_.size());
    for (const auto& [shape, index] : shapes_) byIndex[index] = &shape;
    for (std::size_t s = 0; s < byIndex.size(); ++s) {
      if (s != 0) buffer += ',';
      buffer += '[';
      for (std::size_t k = 0; k < byIndex[s]->size(); ++k) {
        if (k != 0) buffer += ',';
        buffer += std::to_string((*byIndex[s])[k]);
      }
      buffer += ']';
    }
    buffer += "],\n\"strings\":[";
    for (uint32_t s = 0; s < strings_.size(); ++s) {
      if (s != 0) buffer += ',';
      AppendString(WellFormedUtf8(strings_[s]), &buffer);
      out.Spill();
    }
    buffer += "],\n\"findings\":[";
    for (std::size_t f = 0; f < report_.findings.size(); ++f) {
      const Finding& finding = report_.findings[f];
      if (f != 0) buffer += ',';
      const bool linked =
          finding.node != kNoNode && finding.node < hasRow.size() && hasRow[finding.node];
      buffer += linked ? std::to_string(finding.node) : "-1";
      buffer += ',';
      buffer += std::to_string(static_cast<int>(finding.severity));
      buffer += ',';
      AppendString(WellFormedUtf8(Where(finding.line, finding.column, finding.place)), &buffer);
      buffer += ',';
      AppendString(WellFormedUtf8(FindingMessage(finding)), &buffer);
      out.Spill();
    }
    buffer += "]}";
  }

  // The index of a string in the shared ones, added when new.
  std::size_t Shared(std::string_view text) { return strings_.Add(text); }

  // text as the length of what it shares with base and the rest, kept in *kept for the rows
  // below.
  static void PutShared(std::string_view base, std::string_view text, std::string* kept,
                        std::string* values) {
    const std::size_t shared = SharedAsciiPrefix(base, text);
    AppendNumber(static_cast<int64_t>(shared), values);
    AppendString(text.substr(shared), values);
    *values += ',';
    *kept = text;
  }

  // Why the library lists the node of this index at no level.
  std::string Reason(std::size_t i) const {
    return marks_.Reason(i, report_, loaded_, firstError_);
  }

  // "2 errors, 1 warning" for the counts that are not 0.
  std::string Summary() const {
    std::string summary;
    const struct {
      Finding::Severity severity;
      const char* one;
      const char* many;
    } kKinds[] = {{Finding::Severity::kError, "error", "errors"},
                  {Finding::Severity::kWarning, "warning", "warnings"},
                  {Finding::Severity::kNote, "note", "notes"}};
    for (const auto& kind : kKinds) {
      const std::size_t count = report_.Count(kind.severity);
      if (count == 0) continue;
      if (!summary.empty()) summary += ", ";
      summary += "<span class=\"" + std::string(SeverityName(kind.severity)) + "\">" +
                 Plural(count, kind.one, kind.many) + "</span>";
    }
    return summary.empty() ? "no problems found" : summary;
  }

  const std::string& path_;
  const CheckReport& report_;
  const bool loaded_;
  const LevelMarks& marks_;
  std::unordered_map<std::size_t, std::size_t> firstError_;  // node → its first error
  struct ShapeHash {
    std::size_t operator()(const std::array<int64_t, 9>& shape) const {
      uint64_t hash = 0;
      for (const int64_t value : shape)
        hash = (hash ^ static_cast<uint64_t>(value)) * 0x100000001b3;
      return static_cast<std::size_t>(hash ^ (hash >> 29));
    }
  };
  std::unordered_map<std::array<int64_t, 9>, std::size_t, ShapeHash> shapes_;
  // The shared words of each own level, kind and device type met.
  std::map<std::array<int32_t, 3>, std::array<int64_t, 3>> words_;
  std::string values_;      // what follows a row's shape
  std::string scratch_[6];  // texts made well-formed
  IdTable strings_;
};

}  // namespace

int RunReport(const Arguments& arguments) {
  const std::string& path = arguments.files[0].path;
  const std::string& name = arguments.files[0].name;
  int status = kExitOk;
  if (arguments.hasDriveMap && !CheckDriveMapFile(arguments.driveMap, &status)) return status;
  // The findings judge the paths by the drive map the page shows them with.
  const CheckReport report =
      CheckDescription(path, true, arguments.hasDriveMap ? &arguments.driveMap.path : nullptr);
  if (report.status == CheckReport::Status::kCannotOpen) return Fail(kExitProblem, report.reason);
  if (report.status == CheckReport::Status::kOutOfMemory) {
    return Fail(kExitProblem, "out of memory while reading " + Quoted(name));
  }
  if (SameFile(path, arguments.output)) {
    return Fail(kExitProblem, Quoted(arguments.output) + " is the description itself");
  }

  // What a host is told at each level, asked as a host asks, one level's tree at a time.
  LevelMarks marks(report.nodes);
  bool loaded = false;
  {
    LoadedLibrary library;
    loaded = library.Load(path, arguments.hasDriveMap ? &arguments.driveMap.path : nullptr, 0);
    for (int level = 0; loaded && level < kLevels; ++level) {
      library.SetLevel(level);
      marks.Add(level, library);
    }
  }

  std::error_code ignored;
  const std::uintmax_t size = std::filesystem::file_size(path, ignored);
  PageWriter out(arguments.output);
  if (!out.Open(&status)) return status;
  Page page(name, report, loaded, marks);
  page.Write(arguments.hasDriveMap ? arguments.driveMap.name : "", size, out);
  const int written = out.Finish();
  if (written != kExitOk) return written;
  // The page is written all the same: it shows why.
  if (!loaded) {
    return Fail(kExitProblem, "the library does not load " + Quoted(name) +
                                  "; the page shows what check finds in it");
  }
  return kExitOk;
}

}  // namespace cncfs::tool
