#include "commands/HtmlReport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/Checker.h"
#include "common/DriveMapTable.h"
#include "common/FindingWriter.h"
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

// Html(text) for a narrow column: a line may break after each of the characters of after, as
// after the slashes of a path or the underscores of a text id.
std::string Breakable(std::string_view text, const char* after) {
  std::string out;
  for (const char c : Html(text)) {
    out += c;
    if (c != '\0' && std::strchr(after, c) != nullptr) out += "<wbr>";
  }
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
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

const char* SeverityWord(Finding::Severity severity) {
  switch (severity) {
    case Finding::Severity::kError:
      return "error";
    case Finding::Severity::kWarning:
      return "warning";
    case Finding::Severity::kNote:
      return "note";
  }
  return "error";
}

// An element's own level: the name a description gives it, "everybody" for 7, which an element
// without one has.
std::string OwnLevel(int32_t level) {
  return level == 7 ? "everybody (7)" : LevelName(level);
}

// "12:5", or the node path of the binary form.
std::string Where(int32_t line, int32_t column, const std::string& place) {
  if (line != 0) return std::to_string(line) + ":" + std::to_string(column);
  return place;
}

// What the library shows of one element: its record as the lowest level that lists it sees it,
// and the levels 0 to 3 that list it.
struct Listed {
  ElementRecord record;
  bool levels[kLevels] = {};
};

// The elements the library lists at the levels 0 to 3, each under a key that stands for its chain
// of ids from the top down, which a built node of the description has too. A key is reached from
// its parent's key (kTop for ROOT) by an id and its count among the siblings that have it, so
// that a chain costs one step however deep it is.
class Listings {
 public:
  static constexpr std::size_t kTop = static_cast<std::size_t>(-1);
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-2);
  // The count of each id among the children of each key, during one walk.
  using Siblings = std::map<std::pair<std::size_t, std::string>, std::size_t>;

  void Add(int level, const VisibleTree& tree) {
    Siblings siblings;
    std::vector<std::size_t> keys(tree.size());
    for (std::size_t i = 0; i < tree.size(); ++i) {
      const std::size_t parent = tree[i].parent == kTopLevel ? kTop : keys[tree[i].parent];
      keys[i] = Step(parent, tree[i].record.id, &siblings, true);
      Listed& listed = listed_[keys[i]];
      if (!listed.levels[0] && !listed.levels[1] && !listed.levels[2] && !listed.levels[3]) {
        listed.record = records_[records_.Add(tree[i].record)];  // the tree goes
      }
      listed.levels[level] = true;
    }
    counts_[level] = tree.size();
  }
  // The key of the child with this id of the key parent, made when make is set; kUnknown when
  // no level lists it (or parent is kUnknown).
  std::size_t Step(std::size_t parent, std::string_view text, Siblings* siblings, bool make) {
    const std::string id(text);
    if (parent == kUnknown) return kUnknown;
    const std::size_t count = ++(*siblings)[{parent, id}];
    const auto found = keys_.find({parent, id, count});
    if (found != keys_.end()) return found->second;
    if (!make) return kUnknown;
    keys_.emplace(std::make_tuple(parent, id, count), listed_.size());
    listed_.emplace_back();
    return listed_.size() - 1;
  }
  const Listed* Find(std::size_t key) const {
    return key < listed_.size() ? &listed_[key] : nullptr;
  }
  std::size_t Count(int level) const { return counts_[level]; }

 private:
  std::map<std::tuple<std::size_t, std::string, std::size_t>, std::size_t> keys_;
  std::vector<Listed> listed_;
  RecordStore records_;  // the texts of the records in listed_
  std::size_t counts_[kLevels] = {};
};

constexpr const char kStyle[] = R"(
:root{--line:#d0d7de;--muted:#57606a;--grey:#8c959f;--error:#cf222e;--warning:#9a6700;
--note:#0969da;--seen:#1a7f37}
*{box-sizing:border-box}
body{margin:0;font:14px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;
color:#1f2328;background:#fff}
header{padding:16px 24px;border-bottom:1px solid var(--line);background:#f6f8fa}
h1{margin:0 0 8px;font-size:20px;word-break:break-all}
h2{font-size:16px;margin:24px 24px 8px}
.facts{display:grid;grid-template-columns:max-content auto;gap:2px 16px;margin:0}
.facts dt{color:var(--muted)}.facts dd{margin:0;word-break:break-all}
.counts{border-collapse:collapse;margin-top:10px}
.counts th,.counts td{border:1px solid var(--line);padding:2px 10px;text-align:right;background:#fff}
.counts th{font-weight:600}
.controls{position:sticky;top:0;z-index:1;display:flex;flex-wrap:wrap;gap:12px;align-items:center;
padding:10px 24px;background:#fff;border-bottom:1px solid var(--line)}
.controls input{width:22em;padding:4px 8px;font:inherit}
.controls select,.controls button{font:inherit;padding:3px 8px}
.controls .shown{color:var(--muted)}
.banner{margin:12px 24px;padding:8px 12px;border:1px solid var(--error);color:var(--error);
border-radius:6px}
table.tree,table.findings{border-collapse:collapse;margin:0 24px 24px;font-size:13px}
table.tree{width:calc(100% - 48px)}
.tree th,.tree td,.findings th,.findings td{border-bottom:1px solid var(--line);padding:3px 8px;
text-align:left;vertical-align:top}
.tree thead th,.findings thead th{position:sticky;top:49px;background:#f6f8fa}
.tree td.v{text-align:center;width:2.6em}
.tree th.v{text-align:center;font-size:11px;padding:3px 4px}
.tree td{padding:3px 6px}.tree td.id{font-size:11px;width:12em}
.v.yes{color:var(--seen);font-weight:700}
.v.masked{color:var(--grey)}
.name{white-space:nowrap}
tr.unbuilt .name{white-space:normal;overflow-wrap:anywhere}
.toggle{display:inline-block;width:1.4em;border:0;background:none;cursor:pointer;padding:0;
font:inherit;color:var(--muted)}
.tag{color:var(--muted);font-family:ui-monospace,"DejaVu Sans Mono",monospace;font-size:12px}
.label{font-weight:600}
.id,.mono{font-family:ui-monospace,"DejaVu Sans Mono",monospace;font-size:12px}
.id{color:var(--muted)}
.tree td.mono,.tree td.id{overflow-wrap:break-word}
.tree td.lvl,.tree td.at{white-space:nowrap}
tr.section td{background:#f6f8fa;font-weight:600}
tr.unbuilt td{color:var(--grey)}
tr.unbuilt .label{font-weight:400;text-decoration:line-through}
.reason{font-style:italic}
.legend{margin:0 24px 8px;color:var(--muted);font-size:13px}.grey{color:var(--grey)}
ul.inline{margin:2px 0 0 2.2em;padding:0;list-style:none;white-space:normal;min-width:20em;
max-width:40em}
ul.inline li{font-size:12px}
.error{color:var(--error)}.warning{color:var(--warning)}.note{color:var(--note)}
.sev{font-weight:600;text-transform:uppercase;font-size:11px}
a{color:inherit}
tr:target td,tr.target td{background:#fff8c5}
)";

// Collapsing, the filter and the level selector. Every row knows its depth; a row is shown when
// the level selected lists it, when it or a row below it matches the filter, and when no row above
// it is collapsed (the filter opens what it finds). The address follows what is chosen
// ("#level=user&filter=mpf", the level by name or number) and sets it when the page opens or the
// address changes, so that a view can be shared as a link; "row=n12" (or "#n12" alone, as the
// links of the findings go) marks a row and shows it, whatever the level and the filter, with the
// rows above it opened.
constexpr const char kScript[] = R"(
(function () {
  var rows = Array.prototype.slice.call(document.querySelectorAll("#tree tbody tr"));
  var depth = [], parent = [], open = [], collapsed = [];
  rows.forEach(function (row, i) {
    var d = Number(row.getAttribute("data-depth"));
    depth.push(d);
    while (open.length && depth[open[open.length - 1]] >= d) open.pop();
    parent.push(open.length ? open[open.length - 1] : -1);
    open.push(i);
    collapsed.push(false);
  });
  var filter = document.getElementById("filter");
  var level = document.getElementById("level");
  var shown = document.getElementById("shown");
  var names = ["system", "oem_high", "oem_low", "user"];
  var target = -1;  // the row the address marks
  function update() {
    var text = filter.value.trim().toLowerCase();
    var lv = level.value;
    var pass = rows.map(function (row) {
      return lv === "" || row.classList.contains("section") ||
          row.getAttribute("data-levels").indexOf(lv) >= 0;
    });
    var match = rows.map(function (row, i) {
      return pass[i] && (text === "" || row.getAttribute("data-search").indexOf(text) >= 0);
    });
    if (text !== "") {
      for (var i = rows.length - 1; i >= 0; --i) {
        if (match[i] && parent[i] >= 0 && pass[parent[i]]) match[parent[i]] = true;
      }
    }
    // The marked row shows, and so do the rows above it.
    var forced = [];
    for (var t = target; t >= 0; t = parent[t]) forced[t] = true;
    // A row shows when it matches and its parent shows, open; one pass, parents first.
    var count = 0, through = [];
    rows.forEach(function (row, i) {
      var visible = forced[i] || (match[i] && (parent[i] < 0 || through[parent[i]]));
      row.hidden = !visible;
      row.classList.toggle("target", i === target);
      through.push(visible && !(collapsed[i] && text === ""));
      if (visible && row.classList.contains("element")) ++count;
    });
    shown.textContent = count + (count === 1 ? " element shown" : " elements shown");
  }
  // "level=user&filter=mpf&row=n12" for what is chosen; "" for the page as it opens.
  function state() {
    var pieces = [];
    if (level.value !== "") pieces.push("level=" + (names[Number(level.value)] || level.value));
    if (filter.value !== "") pieces.push("filter=" + encodeURIComponent(filter.value));
    if (target >= 0) pieces.push("row=" + rows[target].id);
    return pieces.join("&");
  }
  // The address follows the choice, without a step in the history for each key pressed.
  function remember() {
    var hash = state();
    try {
      history.replaceState(null, "", hash === "" ? location.pathname + location.search :
          "#" + hash);
    } catch (e) {
      // A page opened where the address cannot change still works.
    }
  }
  // What the address asks for: a level by name or number, a filter, a row. A row alone keeps
  // the level and the filter chosen, as when a finding's link is followed.
  function apply() {
    var hash = location.hash.replace(/^#/, ""), asked = {};
    hash.split("&").forEach(function (pair) {
      var at = pair.indexOf("=");
      if (at < 0) {
        if (/^n\d+$/.test(pair)) asked.row = pair;
        return;
      }
      var value;
      try {
        value = decodeURIComponent(pair.slice(at + 1));
      } catch (e) {
        return;
      }
      asked[pair.slice(0, at)] = value;
    });
    var onlyRow = asked.row !== undefined && asked.level === undefined &&
        asked.filter === undefined;
    if (!onlyRow) {
      var lv = asked.level === undefined ? "" : asked.level.trim().toLowerCase();
      if (names.indexOf(lv) >= 0) lv = String(names.indexOf(lv));
      level.value = /^[0-3]$/.test(lv) ? lv : "";
      filter.value = asked.filter === undefined ? "" : asked.filter;
    }
    var row = asked.row === undefined ? null : document.getElementById(asked.row);
    target = row !== null && row.parentNode && rows.indexOf(row) >= 0 ? rows.indexOf(row) : -1;
    // The rows above the marked one open.
    for (var t = target >= 0 ? parent[target] : -1; t >= 0; t = parent[t]) {
      if (collapsed[t]) toggle(t, false);
    }
    update();
    remember();
    if (target >= 0) rows[target].scrollIntoView({block: "center"});
  }
  function toggle(i, value) {
    var button = rows[i].querySelector(".toggle");
    if (!button || !button.getAttribute("aria-expanded")) return;
    collapsed[i] = value;
    button.textContent = value ? "\u25b8" : "\u25be";
    button.setAttribute("aria-expanded", String(!value));
  }
  rows.forEach(function (row, i) {
    var button = row.querySelector(".toggle");
    if (!button || !button.getAttribute("aria-expanded")) return;
    button.addEventListener("click", function () {
      toggle(i, !collapsed[i]);
      update();
    });
  });
  function all(value) {
    rows.forEach(function (row, i) { toggle(i, value); });
    update();
  }
  document.getElementById("expand").addEventListener("click", function () { all(false); });
  document.getElementById("collapse").addEventListener("click", function () { all(true); });
  // A choice of the user's own ends the mark of a row.
  function chosen() {
    target = -1;
    update();
    remember();
  }
  filter.addEventListener("input", chosen);
  level.addEventListener("change", chosen);
  // A finding's link goes to its row with the level and the filter chosen, also when it is
  // copied.
  document.addEventListener("mouseover", function (event) { link(event.target); });
  document.addEventListener("focusin", function (event) { link(event.target); });
  document.addEventListener("click", function (event) {
    var a = link(event.target);
    // The address is that already: no change of it brings the row back into sight.
    if (a && a.getAttribute("href") === location.hash) {
      event.preventDefault();
      apply();
    }
  }, true);
  function link(node) {
    var a = node && node.closest ? node.closest("a[data-row]") : null;
    if (!a) return null;
    var saved = target;
    target = rows.indexOf(document.getElementById(a.getAttribute("data-row")));
    a.setAttribute("href", "#" + state());
    target = saved;
    return a;
  }
  window.addEventListener("hashchange", apply);
  apply();
})();
)";

// One row of the tree: a node of a root section, and what the library makes of it.
struct Row {
  std::size_t node = 0;
  std::size_t depth = 0;  // 0 for the section
  bool hasChildren = false;
  const Listed* listed = nullptr;
  std::string reason;  // why the library does not build it, or does not list it
};

class Page {
 public:
  Page(const std::string& path, const CheckReport& report, bool loaded)
      : path_(path), report_(report), loaded_(loaded) {}

  // The rows of the tree: every root section and what it holds, in order, with the reason why
  // each node that is not listed is not.
  void Arrange(Listings& listings) {
    const std::vector<CheckedNode>& nodes = report_.nodes;
    std::vector<std::size_t> keys(nodes.size(), Listings::kUnknown);
    rowOf_.assign(nodes.size(), kNoNode);
    std::vector<std::size_t> depthOf(nodes.size(), 0);
    Listings::Siblings siblings;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const CheckedNode& node = nodes[i];
      const bool section = node.parent == kNoNode;
      if (section ? node.name != "root" : rowOf_[node.parent] == kNoNode) continue;
      Row row;
      row.node = i;
      row.depth = section ? 0 : depthOf[node.parent] + 1;
      depthOf[i] = row.depth;
      if (section) {
        keys[i] = Listings::kTop;
      } else {
        rows_[rowOf_[node.parent]].hasChildren = true;
        if (node.built) {
          // A built node's parent is built too, or is a section.
          keys[i] = listings.Step(keys[node.parent], std::string(node.id), &siblings, false);
          row.listed = listings.Find(keys[i]);
        }
        row.reason = Reason(i);
      }
      rowOf_[i] = rows_.size();
      rows_.push_back(std::move(row));
    }
    for (std::size_t f = 0; f < report_.findings.size(); ++f) {
      const std::size_t node = report_.findings[f].node;
      if (HasRow(node)) inline_[rowOf_[node]].push_back(f);
    }
  }

  std::string Render(const std::string& driveMap, std::uintmax_t size, const Listings& listings) {
    std::string out;
    out.reserve(4096 + rows_.size() * 600);
    const std::string file = Html(path_);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + file + " \u2014 cncfs report</title>\n<style>" + std::string(kStyle) +
           "</style>\n</head>\n<body>\n";

    out += "<header>\n<h1>" + file + "</h1>\n<dl class=\"facts\">\n";
    out += "<dt>File</dt><dd id=\"file\">" + file + "</dd>\n";
    out += "<dt>Size</dt><dd>" +
           (size == static_cast<std::uintmax_t>(-1) ? "unknown" : Plural(size, "byte", "bytes")) +
           "</dd>\n";
    out += "<dt>Drive map</dt><dd id=\"drive-map\">" +
           (driveMap.empty() ? std::string("the library's built-in table") : Html(driveMap)) +
           "</dd>\n";
    out += "<dt>Check</dt><dd id=\"summary\">" + Summary() + "</dd>\n";
    out += "<dt>Made</dt><dd>" + Html(MadeAt()) + " by cncfs " CNCFS_VERSION "</dd>\n</dl>\n";
    out += "<table class=\"counts\" id=\"counts\"><tr><th>Elements listed at level</th>";
    for (int level = 0; level < kLevels; ++level) out += "<th>" + LevelName(level) + "</th>";
    out += "</tr><tr><th>count</th>";
    for (int level = 0; level < kLevels; ++level) {
      out += "<td>" + std::to_string(listings.Count(level)) + "</td>";
    }
    out += "</tr></table>\n</header>\n";

    out += "<div class=\"controls\">\n";
    out +=
        "<input id=\"filter\" type=\"search\" placeholder=\"Filter by id, name or path\" "
        "aria-label=\"Filter by id, name or path\">\n";
    out += "<label>Show the tree as <select id=\"level\"><option value=\"\">all levels</option>";
    for (int level = 0; level < kLevels; ++level) {
      out += "<option value=\"" + std::to_string(level) + "\">" + LevelName(level) +
             " sees it</option>";
    }
    out +=
        "</select></label>\n<button id=\"expand\" type=\"button\">Expand all</button>"
        "<button id=\"collapse\" type=\"button\">Collapse all</button>\n"
        "<span class=\"shown\" id=\"shown\"></span>\n</div>\n";
    if (!loaded_) {
      out +=
          "<p class=\"banner\" id=\"not-loaded\">The library does not load this description: "
          "no user sees any of it. The errors below say why.</p>\n";
    }

    out +=
        "<h2>Elements</h2>\n<p class=\"legend\"><span class=\"v yes\">\u25cf</span> the user "
        "of that level sees it &#183; <span class=\"v masked\">\u25cb</span> its own level "
        "lets that user see it, but an element above it is hidden there &#183; "
        "<span class=\"grey\">greyed</span>: the library does not build it</p>\n";
    out += "<table class=\"tree\" id=\"tree\">\n<thead><tr><th>Element</th>";
    for (int level = 0; level < kLevels; ++level) {
      out += "<th class=\"v\" title=\"listed at level " + LevelName(level) + " (" +
             std::to_string(level) + ")\">" + LevelName(level) + "</th>";
    }
    out +=
        "<th>Level</th><th>Kind</th><th>Device</th><th>Path</th><th>Text id</th>"
        "<th>Logical path</th><th>At</th><th>Id</th></tr></thead>\n<tbody>\n";
    for (std::size_t r = 0; r < rows_.size(); ++r) RenderRow(r, &out);
    out += "</tbody>\n</table>\n";

    out += "<h2>Findings of check</h2>\n";
    if (report_.findings.empty()) {
      out += "<p class=\"none\" style=\"margin:0 24px 24px\">check finds nothing.</p>\n";
    } else {
      out +=
          "<table class=\"findings\" id=\"findings\">\n<thead><tr><th>At</th><th></th>"
          "<th>Message</th></tr></thead>\n<tbody>\n";
      for (std::size_t f = 0; f < report_.findings.size(); ++f) {
        const Finding& finding = report_.findings[f];
        const char* severity = SeverityWord(finding.severity);
        const std::string at = Where(finding.line, finding.column, finding.place);
        std::string link = Html(at);
        if (HasRow(finding.node)) {
          const std::string row = "n" + std::to_string(finding.node);
          link = "<a href=\"#" + row + "\" data-row=\"" + row + "\">" + link + "</a>";
        }
        out += "<tr class=\"" + std::string(severity) + "\"><td class=\"mono\">" + link +
               "</td><td class=\"sev\">" + severity + "</td><td>" + Html(FindingMessage(finding)) +
               "</td></tr>\n";
      }
      out += "</tbody>\n</table>\n";
    }
    out += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
    return out;
  }

 private:
  // Why the library lists the node of this index at no level, or "" when it lists it.
  // Whether the node of this index has a row in the tree.
  bool HasRow(std::size_t node) const { return node < rowOf_.size() && rowOf_[node] != kNoNode; }

  std::string Reason(std::size_t i) const {
    const std::vector<CheckedNode>& nodes = report_.nodes;
    const CheckedNode& node = nodes[i];
    if (!loaded_) return "not loaded: the library loads nothing from this description";
    if (node.built) return "";
    if (node.error) {
      for (const Finding& finding : report_.findings) {
        // Its message says that it is not built and what else is not.
        if (finding.node == i && finding.severity == Finding::Severity::kError) {
          return FindingMessage(finding);
        }
      }
      return "not built: an error of its own";
    }
    if (!node.cutShort.empty())
      return "not built: cut short by the error " + std::string(node.cutShort);
    const CheckedNode& parent = nodes[node.parent];
    if (parent.parent != kNoNode && !parent.built) {
      return "not built: it is inside an element that is not built";
    }
    if (parent.built) {
      const Row& above = rows_[rowOf_[node.parent]];
      if (above.listed != nullptr && (above.listed->record.kind & 1) == 0) {
        return "not built: a file holds no elements";
      }
    }
    return "hidden: hide_in_xtm is \"true\", so the library passes over it and all it holds";
  }

  void RenderRow(std::size_t r, std::string* out) {
    const Row& row = rows_[r];
    const CheckedNode& node = report_.nodes[row.node];
    const std::string at = Where(node.line, node.column, std::string(node.place));
    const bool section = row.depth == 0;
    const Listed* listed = row.listed;
    std::string classes = section ? "section" : "element";
    std::string reason = row.reason;
    if (!section && reason.empty() && listed == nullptr) {
      reason =
          "built, but listed at no level: a directory with its id comes first, and the "
          "library lists that one's children for both";
    }
    if (!reason.empty()) classes += " unbuilt";
    std::string levels;
    if (listed != nullptr) {
      for (int level = 0; level < kLevels; ++level) {
        if (listed->levels[level]) levels += std::to_string(level);
      }
    }
    const ElementRecord* record = listed != nullptr ? &listed->record : nullptr;
    std::string search = std::string(node.name) + " " + std::string(node.uuid);
    if (record != nullptr) {
      for (const std::string_view text :
           {record->id, record->name, record->textId, record->path, record->logicalPath}) {
        search += ' ';
        search += text;
      }
    }
    *out += "<tr id=\"n" + std::to_string(row.node) + "\" class=\"" + classes + "\" data-depth=\"" +
            std::to_string(row.depth) + "\" data-levels=\"" + levels + "\" data-search=\"" +
            Html(Lower(search)) + "\">";
    // The element: its node name, what the library names it, and the findings at it.
    *out +=
        "<td class=\"name\" style=\"padding-left:" + std::to_string(8 + 18 * row.depth) + "px\">";
    *out += row.hasChildren
                ? "<button class=\"toggle\" type=\"button\" aria-expanded=\"true\">\u25be</button>"
                : "<span class=\"toggle\"></span>";
    *out += "<span class=\"tag\">" + Html(std::string(node.name)) + "</span> ";
    if (record != nullptr) {
      const std::string_view label = !record->name.empty()     ? record->name
                                     : !record->textId.empty() ? record->textId
                                                               : record->id;
      *out += "<span class=\"label\">" + Html(label) + "</span>";
    } else if (!node.uuid.empty()) {
      *out += "<span class=\"label\">{" + Html(std::string(node.uuid)) + "}</span>";
    }
    const auto found = inline_.find(r);
    if (found != inline_.end()) {
      *out += "<ul class=\"inline\">";
      for (const std::size_t f : found->second) {
        const Finding& finding = report_.findings[f];
        const char* severity = SeverityWord(finding.severity);
        *out += "<li class=\"" + std::string(severity) + "\"><span class=\"sev\">" + severity +
                "</span> " + Html(Where(finding.line, finding.column, finding.place)) + ": " +
                Html(FindingMessage(finding)) + "</li>";
      }
      *out += "</ul>";
    }
    *out += "</td>";
    // Where each level sees it. An element whose own level lets a user see it, but which is not
    // listed for that user because an element above it is hidden, is marked apart.
    for (int level = 0; level < kLevels; ++level) {
      if (section) {
        *out += "<td class=\"v\"></td>";
      } else if (listed != nullptr && listed->levels[level]) {
        *out += "<td class=\"v yes\" title=\"" + LevelName(level) + " sees it\">\u25cf</td>";
      } else if (record != nullptr && record->accessLevel >= level) {
        *out += "<td class=\"v masked\" title=\"its own level would let " + LevelName(level) +
                " see it, but an element above it is hidden at that level\">\u25cb</td>";
      } else {
        *out += "<td class=\"v no\" title=\"" + LevelName(level) + " does not see it\"></td>";
      }
    }
    if (record != nullptr) {
      *out += "<td class=\"lvl\">" + Html(OwnLevel(record->accessLevel)) + "</td><td>" +
              Html(KindWord(record->kind)) + "</td><td>" + Html(DeviceWord(record->deviceType)) +
              "</td><td class=\"mono\">" + Breakable(record->path, "/") +
              "</td><td class=\"mono\">" + Breakable(record->textId, "_") +
              "</td><td class=\"mono\">" + Breakable(record->logicalPath, "/_") + "</td>";
    } else {
      *out += "<td colspan=\"6\" class=\"reason\">" + Html(section ? "section" : reason) + "</td>";
    }
    *out += "<td class=\"mono at\">" + Html(at) + "</td><td class=\"id\">" +
            (node.uuid.empty() ? "" : "{" + Html(std::string(node.uuid)) + "}") + "</td></tr>\n";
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
      summary += "<span class=\"" + std::string(SeverityWord(kind.severity)) + "\">" +
                 Plural(count, kind.one, kind.many) + "</span>";
    }
    return summary.empty() ? "no problems found" : summary;
  }

  const std::string& path_;
  const CheckReport& report_;
  const bool loaded_;
  std::vector<Row> rows_;
  std::map<std::size_t, std::vector<std::size_t>> inline_;  // row → its findings
  std::vector<std::size_t> rowOf_;  // each node's row; kNoNode for the nodes the tree leaves out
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

  // What a host is told at each level, asked as a host asks.
  Listings listings;
  bool loaded = false;
  {
    LoadedLibrary library;
    loaded = library.Load(path, arguments.hasDriveMap ? &arguments.driveMap.path : nullptr, 0);
    for (int level = 0; loaded && level < kLevels; ++level) {
      library.SetLevel(level);
      listings.Add(level, VisibleTree(library));
    }
  }

  std::error_code ignored;
  const std::uintmax_t size = std::filesystem::file_size(path, ignored);
  Page page(name, report, loaded);
  page.Arrange(listings);
  const std::string html =
      page.Render(arguments.hasDriveMap ? arguments.driveMap.name : "", size, listings);

  const int written = WriteWholeFile(arguments.output, html);
  if (written != kExitOk) return written;
  // The page is written all the same: it shows why.
  if (!loaded) {
    return Fail(kExitProblem, "the library does not load " + Quoted(name) +
                                  "; the page shows what check finds in it");
  }
  return kExitOk;
}

}  // namespace cncfs::tool
