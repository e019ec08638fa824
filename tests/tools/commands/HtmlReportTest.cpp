// The report page as a person sees it: written by the cncfs command, opened in headless Chromium,
// and read back from the DOM the browser built (after the page's script ran), from what the
// page's script says it decoded and shows, and from a screenshot. The tests are skipped, saying
// so, on a machine without Chromium (or, for the large page, without Selenium).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "JsonReader.h"
#include "ProcessRunner.h"
#include "TempDir.h"
#include "ToolRecords.h"
#include "ToolRun.h"

namespace cncfs {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TreeIds;

// The browser the tests drive: Chromium from the PATH; empty when there is none.
std::string FindBrowser() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// One row of the page's tree, as the browser holds it.
struct PageRow {
  std::string uuid;                // the id shown, without braces; empty for a section
  std::string classes;             // "element", "element unbuilt", "section"
  std::string levels;              // the levels that list it: "0123"
  std::vector<std::string> cells;  // the marks of the four level columns: "yes", "masked", "no"
  bool hidden = false;             // hidden by the page's script
  std::string html;                // the whole row
};

// The value of the first attribute name in the dumped DOM; found without a regular expression,
// whose matcher recurses once per character and overflows the stack on a long value.
std::optional<std::string> AttributeValue(const std::string& dom, const std::string& name) {
  const std::string start = " " + name + "=\"";
  const std::size_t at = dom.find(start);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + start.size();
  const std::size_t end = dom.find('"', from);
  if (end == std::string::npos) return std::nullopt;
  return dom.substr(from, end - from);
}

std::string Attribute(const std::string& tag, const std::string& name) {
  const std::regex pattern(" " + name + "=\"([^\"]*)\"");
  std::smatch match;
  return std::regex_search(tag, match, pattern) ? match[1].str() : "";
}

// The rows of the tree in the DOM the browser dumped.
std::vector<PageRow> TreeRows(const std::string& dom) {
  std::vector<PageRow> rows;
  const std::size_t body = dom.find("<tbody>", dom.find("id=\"tree\""));
  const std::size_t end = dom.find("</tbody>", body);
  if (body == std::string::npos || end == std::string::npos) return rows;
  const std::string tbody = dom.substr(body, end - body);
  const std::regex row("<tr( id=[^>]*)>([\\s\\S]*?)</tr>");
  const std::regex cell("<td class=\"v( [a-z]+)?\"");
  const std::regex uuid("<td class=\"id\"[^>]*>\\{([^}]*)\\}</td>");
  for (auto it = std::sregex_iterator(tbody.begin(), tbody.end(), row);
       it != std::sregex_iterator(); ++it) {
    PageRow r;
    const std::string tag = (*it)[1].str();
    const std::string content = (*it)[2].str();
    r.html = (*it)[0].str();
    r.classes = Attribute(tag, "class");
    r.levels = Attribute(tag, "data-levels");
    r.hidden = tag.find(" hidden") != std::string::npos;
    std::smatch id;
    if (std::regex_search(content, id, uuid)) r.uuid = id[1].str();
    for (auto c = std::sregex_iterator(content.begin(), content.end(), cell);
         c != std::sregex_iterator(); ++c) {
      const std::string mark = (*c)[1].matched ? (*c)[1].str().substr(1) : "";
      r.cells.push_back(mark);
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The text of an attribute as the browser serialises it, its escapes undone.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const struct {
      const char* escape;
      const char* text;
    } kEscapes[] = {
        {"&quot;", "\""}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", "\u00a0"}};
    bool done = false;
    for (const auto& e : kEscapes) {
      if (text.compare(at, std::strlen(e.escape), e.escape) == 0) {
        out += e.text;
        at += std::strlen(e.escape) - 1;
        done = true;
        break;
      }
    }
    if (!done) out += text[at];
  }
  return out;
}

// A member's text, or "" when it is not there.
std::string Text(const test::Json& object, const char* name) {
  const test::Json* member = object.Member(name);
  return member != nullptr ? member->text : "";
}

class HtmlReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = FindBrowser();
    if (browser_.empty()) {
      GTEST_SKIP() << "Chromium is not installed (scripts/setup.sh browser installs it): the "
                      "report page is not opened in a browser";
    }
  }

  test::ProcessResult Run(const std::vector<std::string>& words) {
    return test::RunProcess(words, dir_.File(".stdout"), dir_.File(".stderr"), {"LC_ALL=C.UTF-8"});
  }
  test::ProcessResult Tool(const std::vector<std::string>& args) {
    return test::RunTool(dir_, args);
  }
  // The words that start the browser headless, with a profile of its own in the test's
  // directory (several tests may run at once) and no sandbox, which needs namespaces that
  // containers and root do not always have.
  std::vector<std::string> Browser(const std::vector<std::string>& args) {
    std::vector<std::string> words{browser_,         "--headless",
                                   "--no-sandbox",   "--disable-gpu",
                                   "--no-first-run", "--user-data-dir=" + dir_.File("profile")};
    words.insert(words.end(), args.begin(), args.end());
    return words;
  }
  // The DOM of the page at path (with a fragment, e.g. "#level=3") once its script has run.
  std::string Dom(const std::string& path, const std::string& fragment = "") {
    const test::ProcessResult r = Run(Browser({"--dump-dom", "file://" + path + fragment}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("</html>"), std::string::npos) << r.err;
    return r.out;
  }
  // The DOM of a copy of the page at path with script run after the page's own, in a window of
  // 1366 by 768 pixels: what a person would do on the page, and what it then shows.
  std::string Probe(const std::string& path, const std::string& fragment,
                    const std::string& script) {
    std::string page = ReadFile(path);
    const std::size_t end = page.rfind("</body>");
    EXPECT_NE(end, std::string::npos);
    if (end == std::string::npos) return "";
    page.insert(end, "<script>" + script + "</script>\n");
    const std::string copy = dir_.Write("probe.html", page);
    const test::ProcessResult r =
        Run(Browser({"--window-size=1366,768", "--dump-dom", "file://" + copy + fragment}));
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  // What the page's script decoded from the page's data and what it shows, opened with the
  // fragment: {"rows": every row, "shown": the nodes of the rows that show}.
  test::Json Decoded(const std::string& path, const std::string& fragment = "") {
    const std::string dom = Probe(path, fragment, R"(
      document.body.setAttribute("data-state", JSON.stringify(
          {rows: window.cncfsReport.rows(), shown: window.cncfsReport.shown()}));
    )");
    const std::optional<std::string> state = AttributeValue(dom, "data-state");
    EXPECT_TRUE(state.has_value()) << dom.substr(0, 2000);
    if (!state) return {};
    const std::optional<test::Json> json = test::JsonReader(Unescaped(*state)).Document();
    EXPECT_TRUE(json.has_value()) << state->substr(0, 2000);
    return json.value_or(test::Json{});
  }
  // Writes the report of the description to report.html and returns its path.
  std::string Report(const std::vector<std::string>& args) {
    const std::string page = dir_.File("report.html");
    std::vector<std::string> all{"report"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"-o", page});
    const test::ProcessResult r = Tool(all);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    return page;
  }

  std::string browser_;
  TempDir dir_;
};

const std::string kExample = CNCFS_EXAMPLES_DIR "/controller.xml";
const std::string kDriveMap = CNCFS_EXAMPLES_DIR "/drives.map";

// The page says, level by level, exactly what the library lists: the data the page's script
// decodes marks each element with the levels at which "tree" lists it, the rows drawn mark those
// levels, and the page opened as one user sees it shows those rows and no other.
TEST_F(HtmlReportTest, TheExampleShowsWhatEachLevelIsListed) {
  const std::string page = Report({kExample, "--drive-map", kDriveMap});
  const std::string dom = Dom(page);
  const std::vector<PageRow> rows = TreeRows(dom);
  ASSERT_EQ(rows.size(), 25u);  // the root section and its 24 elements, all on the screen
  EXPECT_EQ(rows[0].classes, "section");
  EXPECT_NE(dom.find("24 elements shown"), std::string::npos);
  const test::Json decoded = Decoded(page);
  const test::Json* all = decoded.Member("rows");
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->items.size(), 25u);

  for (int level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    const test::ProcessResult tree = Tool({"tree", "--json", "--level", std::to_string(level),
                                           "--description", kExample, "--drive-map", kDriveMap});
    ASSERT_EQ(tree.status, 0) << tree.err;
    const std::set<std::string> listed = TreeIds(tree.out);
    std::set<std::string> marked, drawn;
    for (const test::Json& row : all->items) {
      if (Text(row, "levels").find(std::to_string(level)) != std::string::npos) {
        marked.insert("{" + Text(row, "uuid") + "}");
      }
    }
    EXPECT_EQ(marked, listed);
    for (const PageRow& row : rows) {
      if (row.classes == "section") continue;
      ASSERT_EQ(row.cells.size(), 4u) << row.html;
      const bool yes = row.cells[static_cast<std::size_t>(level)] == "yes";
      EXPECT_EQ(yes, row.levels.find(std::to_string(level)) != std::string::npos) << row.html;
      if (yes) drawn.insert("{" + row.uuid + "}");
    }
    EXPECT_EQ(drawn, listed);

    // The same page opened as that user sees it, the level given by number or by name.
    static const char* const kNames[] = {"system", "oem_high", "oem_low", "user"};
    for (const std::string& fragment :
         {"#level=" + std::to_string(level), std::string("#level=") + kNames[level]}) {
      SCOPED_TRACE(fragment);
      const test::Json view = Decoded(page, fragment);
      std::map<long long, std::string> uuids;
      for (const test::Json& row : view.Member("rows")->items) {
        if (!row.Member("section")->boolean) {
          uuids[row.Member("node")->number] = "{" + Text(row, "uuid") + "}";
        }
      }
      std::set<std::string> shown;
      for (const test::Json& node : view.Member("shown")->items) {
        if (uuids.count(node.number) != 0) shown.insert(uuids[node.number]);
      }
      EXPECT_EQ(shown, listed);
    }
  }

  // A user dir in an oem_low container: its own level would let the user see it, its parent's
  // does not, and the page marks that apart.
  const auto cycles = std::find_if(rows.begin(), rows.end(), [](const PageRow& row) {
    return row.uuid == "1A2B0002-0000-4000-8000-000000000003";
  });
  ASSERT_NE(cycles, rows.end());
  EXPECT_EQ(cycles->cells, (std::vector<std::string>{"yes", "yes", "yes", "masked"}));
  // The hidden element is there, greyed, with the reason.
  const auto hidden = std::find_if(rows.begin(), rows.end(), [](const PageRow& row) {
    return row.uuid == "1A2B0007-0000-4000-8000-000000000003";
  });
  ASSERT_NE(hidden, rows.end());
  EXPECT_EQ(hidden->classes, "element unbuilt");
  EXPECT_NE(hidden->html.find("hide_in_xtm"), std::string::npos);
  // The filter shows what matches and the elements above it.
  std::vector<std::string> filtered;
  for (const PageRow& row : TreeRows(Dom(page, "#filter=main._n_mpf"))) {
    if (!row.hidden) filtered.push_back(row.uuid);
  }
  EXPECT_EQ(filtered, (std::vector<std::string>{"", "1A2B0001-0000-4000-8000-000000000001",
                                                "1A2B0001-0000-4000-8000-000000000002"}));
  // The header names the file, the drive map and the counts per level.
  EXPECT_NE(dom.find("<dd id=\"file\">" + kExample + "</dd>"), std::string::npos);
  EXPECT_NE(dom.find("<dd id=\"drive-map\">" + kDriveMap + "</dd>"), std::string::npos);
  EXPECT_NE(dom.find("<td>23</td><td>21</td><td>15</td><td>10</td>"), std::string::npos);
}

// The address follows the level and the filter chosen, by the level's name, so that a view can be
// shared as a link; a row named beside them is marked and shown whatever they hide, with the rows
// above it opened; a finding's link goes to its row and keeps the level and the filter.
TEST_F(HtmlReportTest, TheAddressFollowsTheViewChosen) {
  const std::string description = dir_.Write("view.xml", R"(<root>
  <dir uuid="A" type="CF" attr="user" path="B:\a">
    <dir uuid="B" type="CF" attr="oem_low" path="B:\a\b">
      <file uuid="C" type="CF" attr="oem_low" path="B:\a\b\c.txt" colour="red"/>
    </dir>
  </dir>
  <file uuid="D" type="CF" attr="user" path="B:\d.txt"/>
</root>
)");
  const std::string page = Report({description});
  // The rows are numbered by node: the section n0, A n1, B n2, C n3, D n4.
  const std::string script = R"(
    var out = [];
    function note() { out.push(location.hash); }
    note();
    var level = document.getElementById("level"), filter = document.getElementById("filter");
    var target = document.querySelector("tr.target");
    out.push(target ? target.id + (target.hidden ? " hidden" : " shown") : "no target");
    out.push(document.getElementById("n1").hidden ? "n1 hidden" : "n1 shown");
    level.value = "1";
    level.dispatchEvent(new Event("change"));
    note();
    filter.value = "d.txt";
    filter.dispatchEvent(new Event("input"));
    note();
    var a = document.querySelector("a[data-row]");
    a.dispatchEvent(new MouseEvent("mouseover", {bubbles: true}));
    out.push(a.getAttribute("href"));
    level.value = "";
    level.dispatchEvent(new Event("change"));
    filter.value = "";
    filter.dispatchEvent(new Event("input"));
    note();
    document.body.setAttribute("data-probe", out.join(" | "));
  )";
  const struct {
    const char* fragment;
    const char* expected;
  } kCases[] = {
      // A user does not see C, nor its parent B; the filter matches nothing of it; the row is
      // shown all the same, with the rows above it.
      {"#level=3&filter=zzz&row=n3",
       "#level=user&filter=zzz&row=n3 | n3 shown | n1 shown | #level=oem_high&filter=zzz | "
       "#level=oem_high&filter=d.txt | #level=oem_high&filter=d.txt&row=n3 | "},
      {"#level=OEM_LOW",
       "#level=oem_low | no target | n1 shown | #level=oem_high | "
       "#level=oem_high&filter=d.txt | #level=oem_high&filter=d.txt&row=n3 | "},
      // What the page does not know is left out of the address.
      {"#level=9&filter=&row=n99&colour=red",
       " | no target | n1 shown | #level=oem_high | #level=oem_high&filter=d.txt | "
       "#level=oem_high&filter=d.txt&row=n3 | "},
      // The row alone, as the finding links of an earlier page go.
      {"#n3",
       "#row=n3 | n3 shown | n1 shown | #level=oem_high | #level=oem_high&filter=d.txt | "
       "#level=oem_high&filter=d.txt&row=n3 | "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fragment);
    const std::string dom = Probe(page, c.fragment, script);
    const std::optional<std::string> probe = AttributeValue(dom, "data-probe");
    ASSERT_TRUE(probe.has_value()) << dom.substr(0, 2000);
    // The attribute's text as the browser writes it, its ampersands escaped.
    EXPECT_EQ(std::regex_replace(*probe, std::regex("&amp;"), "&"), c.expected);
  }
}

// The page fits a window of 1366 pixels, the width of most laptops: the tree wraps its long
// texts rather than scroll sideways, and keeps each element's own level on one line.
TEST_F(HtmlReportTest, TheExampleFitsAWindowOf1366Pixels) {
  const std::string page = Report({kExample, "--drive-map", kDriveMap});
  const std::string dom = Probe(page, "", R"(
    var root = document.documentElement, lines = [];
    document.querySelectorAll("#tree td.lvl").forEach(function (cell) {
      var range = document.createRange();
      range.selectNodeContents(cell);
      var rects = range.getClientRects(), tops = {};
      for (var i = 0; i < rects.length; ++i) tops[Math.round(rects[i].top)] = true;
      lines.push(cell.textContent + ":" + Object.keys(tops).length);
    });
    document.body.setAttribute("data-width", root.scrollWidth + " " + root.clientWidth);
    document.body.setAttribute("data-lines", lines.join(","));
  )");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(dom, match, std::regex("data-width=\"(\\d+) (\\d+)\"")));
  const int scrollWidth = std::stoi(match[1].str());
  const int clientWidth = std::stoi(match[2].str());
  EXPECT_GT(clientWidth, 1300);  // the window asked for, less a scroll bar
  EXPECT_LE(scrollWidth, clientWidth);
  ASSERT_TRUE(std::regex_search(dom, match, std::regex("data-lines=\"([^\"]*)\"")));
  const std::string lines = match[1].str();
  EXPECT_NE(lines.find("everybody (7):1"), std::string::npos) << lines;
  EXPECT_EQ(lines.find(":2"), std::string::npos) << lines;
}

// What check finds is at the elements and in the list, at the places check prints; elements the
// library does not build are greyed with the reason; a value of the description that holds a
// script is shown as text and never runs.
TEST_F(HtmlReportTest, FindingsUnbuiltElementsAndMarkupInValues) {
  const std::string description = dir_.Write("mistakes.xml", R"(<root>
  <container uuid="C1" type="VIRT" attr="oem_high">
    <dir uuid="D1" type="NCK" attr="user" path="N:\MPF"/>
  </container>
  <dir uuid="D2" type="CF" attr="user" path="$TMP$x" colour="red"/>
  <dir uuid="H1" type="CF" hide_in_xtm="true" path="$TMP$h">
    <file uuid="H2" type="CF" path="$TMP$h\f"/>
  </dir>
  <file uuid="S1" type="CF" attr="user" path="<b>$TMP$s</b>"/>
  <dir uuid="E1" attr="user" path="$TMP$e">
    <file uuid="E2" type="CF" path="$TMP$e\f"/>
  </dir>
  <dir uuid="X1" type="CF" path="$TMP$after"/>
</root>
<VirtualNames>
  <S1 textid="<script>document.title=42</script>"/>
</VirtualNames>
)");
  const test::ProcessResult check = Tool({"check", description});
  const std::string page = Report({description});
  const std::string dom = Dom(page);
  const std::vector<PageRow> rows = TreeRows(dom);

  std::map<std::string, const PageRow*> byId;
  for (const PageRow& row : rows) byId[row.uuid] = &row;
  const struct {
    const char* uuid;
    const char* classes;
    const char* levels;
    const char* shows;  // a piece of the row
  } kRows[] = {
      {"C1", "element", "01", "oem_high"},
      {"D1", "element", "01", "/nckfs/"},
      {"D2", "element", "0123", "unknown attribute 'colour'"},
      {"H1", "element unbuilt", "", "hidden: hide_in_xtm"},
      {"H2", "element unbuilt", "", "inside an element that is not built"},
      {"S1", "element", "0123", "&lt;b&gt;"},
      {"E1", "element unbuilt", "", "dir {E1} has no type: it is not built"},
      {"E2", "element unbuilt", "", "inside an element that is not built"},
      {"X1", "element unbuilt", "", "cut short by the error at 10:3"},
  };
  for (const auto& expected : kRows) {
    SCOPED_TRACE(expected.uuid);
    ASSERT_EQ(byId.count(expected.uuid), 1u);
    const PageRow& row = *byId[expected.uuid];
    EXPECT_EQ(row.classes, expected.classes);
    EXPECT_EQ(row.levels, expected.levels);
    EXPECT_NE(row.html.find(expected.shows), std::string::npos) << row.html;
  }
  EXPECT_EQ(byId["D1"]->cells, (std::vector<std::string>{"yes", "yes", "masked", "masked"}));

  // Every line check prints is a row of the list, at the same place.
  std::size_t findings = 0;
  const std::regex line(".*mistakes\\.xml:(\\d+:\\d+): (error|warning|note): (.*)");
  for (auto it = std::sregex_iterator(check.out.begin(), check.out.end(), line);
       it != std::sregex_iterator(); ++it) {
    ++findings;
    const std::string at = (*it)[1].str();
    const std::string severity = (*it)[2].str();
    EXPECT_NE(dom.find("<tr class=\"" + severity + "\"><td class=\"mono\"><a href=\"#n"),
              std::string::npos);
    EXPECT_NE(dom.find("\">" + at + "</a></td><td class=\"sev\">" + severity + "</td>"),
              std::string::npos)
        << at;
  }
  EXPECT_GE(findings, 3u) << check.out;

  // The markup of the values is text: the page holds its own script only, and the title stays.
  EXPECT_EQ(Count(dom, "<script"), 2u);  // its data and its script
  EXPECT_EQ(Count(dom, "<b>"), 0u);
  EXPECT_NE(dom.find("&lt;script&gt;document.title="), std::string::npos);
  EXPECT_NE(dom.find("<title>" + description + " \u2014 cncfs report</title>"), std::string::npos);
}

// A screenshot at a desktop size shows something: it has the size asked for, and it is far
// larger than the screenshot of an empty page, which compresses to almost nothing.
TEST_F(HtmlReportTest, ScreenshotAtDesktopSizeIsNotBlank) {
  const std::string page = Report({kExample, "--drive-map", kDriveMap});
  const std::string empty = dir_.Write("empty.html", "<!DOCTYPE html><html><body></body></html>");
  auto shot = [&](const std::string& path, const std::string& png) {
    const test::ProcessResult r = Run(Browser(
        {"--hide-scrollbars", "--window-size=1366,768", "--screenshot=" + png, "file://" + path}));
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFile(png);
  };
  const std::string report = shot(page, dir_.File("report.png"));
  const std::string blank = shot(empty, dir_.File("empty.png"));
  ASSERT_GT(report.size(), 24u);
  EXPECT_EQ(report.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The width and height of the image header, big-endian.
  auto word = [&](std::size_t at) {
    return (static_cast<unsigned char>(report[at]) << 24) |
           (static_cast<unsigned char>(report[at + 1]) << 16) |
           (static_cast<unsigned char>(report[at + 2]) << 8) |
           static_cast<unsigned char>(report[at + 3]);
  };
  EXPECT_EQ(word(16), 1366);
  EXPECT_EQ(word(20), 768);
  EXPECT_GT(report.size(), 10 * blank.size()) << blank.size();
}

// The records of a "tree --json" listing, by id.
void CollectRecords(const test::Json& elements, std::map<std::string, const test::Json*>* out) {
  for (const test::Json& element : elements.items) {
    (*out)[Text(element, "id")] = &element;
    if (const test::Json* children = element.Member("children")) CollectRecords(*children, out);
  }
}

// What the page carries of the library's answers comes back from its data exactly as "tree
// --json" gives them, in the text form and in the binary one: texts that would end the page's
// script, non-ASCII and bytes that are no UTF-8 (replaced as the command's JSON replaces them),
// paths that are not their parent's and a name, uuids in lower, upper and mixed case. The data is
// one JSON text that nothing of the description ends early.
TEST_F(HtmlReportTest, TheDataGivesBackTheLibrarysTextsExactly) {
  const std::string text =
      dir_.Write("texts.xml",
                 "<root>\n"
                 "  <dir uuid=\"Q1\" type=\"CF\" attr=\"user\" path=\"$TMP$a "
                 "</script>\">\n"
                 "    <file uuid=\"Q2\" type=\"CF\" path=\"$TMP$a "
                 "</script>\\\xc3\xa9 \xe6\x97\xa5.txt\"/>\n"
                 "    <file uuid=\"Q3\" type=\"CF\" path=\"$TMP$else\\x\xff.txt\"/>\n"
                 "  </dir>\n"
                 "  <dir uuid=\"1a2b0001-0000-4000-8000-0000000000ff\" "
                 "type=\"CF\" path=\"$TMP$lower\"/>\n"
                 "  <dir uuid=\"9F8E7D6C-5B4A-4321-8FED-CBA987654321\" "
                 "type=\"CF\" path=\"$TMP$upper\"/>\n"
                 "  <dir uuid=\"9f8E7D6C-5B4A-4321-8FED-CBA987654322\" "
                 "type=\"CF\" path=\"$TMP$mixed\"/>\n"
                 "</root>\n"
                 "<VirtualNames>\n"
                 "  <Q1 textid=\"T_</script><!--\"/>\n"
                 "  <Q2 textid=\"T_\xc3\xa9\xfe\"/>\n"
                 "</VirtualNames>\n");
  const std::string binary = dir_.File("texts.kvx");
  ASSERT_EQ(Tool({"compile", text, binary}).status, 0);
  const test::ProcessResult tree = Tool({"tree", "--json", "--level", "0", "--description", text});
  ASSERT_EQ(tree.status, 0) << tree.err;
  const std::optional<test::Json> listing = test::JsonReader(tree.out).Document();
  ASSERT_TRUE(listing.has_value()) << tree.out;
  std::map<std::string, const test::Json*> expected;
  CollectRecords(*listing, &expected);
  ASSERT_EQ(expected.size(), 6u);

  const struct {
    std::string description;
    std::vector<std::string> at;  // the places of the rows
  } kForms[] = {
      {text, {"1:1", "2:3", "3:5", "4:5", "6:3", "7:3", "8:3"}},
      {binary,
       {"/root[1]", "/root[1]/dir[1]", "/root[1]/dir[1]/file[1]", "/root[1]/dir[1]/file[2]",
        "/root[1]/dir[2]", "/root[1]/dir[3]", "/root[1]/dir[4]"}},
  };
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.description);
    const std::string page = Report({form.description});
    const std::string html = ReadFile(page);
    const std::string open = "<script type=\"application/json\" id=\"data\">";
    const std::size_t begin = html.find(open);
    ASSERT_NE(begin, std::string::npos);
    const std::size_t end = html.find("</script>", begin);
    const std::string data = html.substr(begin + open.size(), end - begin - open.size());
    EXPECT_EQ(data.find("</"), std::string::npos);
    EXPECT_EQ(data.find("<!--"), std::string::npos);
    EXPECT_TRUE(test::JsonReader(data).Document().has_value()) << data;

    const test::Json decoded = Decoded(page);
    ASSERT_NE(decoded.Member("rows"), nullptr);
    const std::vector<test::Json>& rows = decoded.Member("rows")->items;
    ASSERT_EQ(rows.size(), form.at.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(Text(rows[r], "at"), form.at[r]);
      const test::Json* record = rows[r].Member("record");
      if (r == 0) {
        EXPECT_EQ(record->type, test::Json::Type::kNull);
        continue;
      }
      ASSERT_EQ(record->type, test::Json::Type::kObject);
      const std::string id = Text(*record, "id");
      SCOPED_TRACE(id);
      EXPECT_EQ(id, "{" + Text(rows[r], "uuid") + "}");
      ASSERT_EQ(expected.count(id), 1u);
      for (const char* field : {"name", "textId", "path", "logicalPath"}) {
        EXPECT_EQ(Text(*record, field), Text(*expected[id], field)) << field;
      }
      EXPECT_EQ(record->Member("accessLevel")->number, expected[id]->Member("accessLevel")->number);
    }
  }
}

// Two directories with one id: the library lists the first one's children for both, so the
// second one is listed and its own child is not, with the reason.
TEST_F(HtmlReportTest, ADirectoryWithAnIdMetBeforeListsNoChildrenOfItsOwn) {
  const std::string page = Report({dir_.Write("repeated.xml", R"(<root>
  <dir uuid="R1" type="CF" attr="user" path="$TMP$a">
    <file uuid="F1" type="CF" path="$TMP$a\f1"/>
  </dir>
  <dir uuid="R1" type="CF" attr="user" path="$TMP$b">
    <file uuid="F2" type="CF" path="$TMP$b\f2"/>
  </dir>
</root>
)")});
  const test::Json decoded = Decoded(page);
  ASSERT_NE(decoded.Member("rows"), nullptr);
  std::vector<std::string> rows;
  for (const test::Json& row : decoded.Member("rows")->items) {
    const test::Json* record = row.Member("record");
    rows.push_back(
        Text(row, "uuid") + " " + Text(row, "levels") + " " +
        (record->type == test::Json::Type::kObject ? Text(*record, "path") : Text(row, "reason")));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "  ",
                      "R1 0123 /card/system/tmp/a",
                      "F1 0123 /card/system/tmp/a/f1",
                      "R1 0123 /card/system/tmp/b",
                      "F2  built, but listed at no level: a directory with its id comes first, "
                      "and the library lists that one's children for both",
                  }));
}

// A page of 100,000 elements opens, and filters, in headless Chromium as Selenium drives it, and
// at 1366 pixels shows its header and its first rows with nothing to scroll sideways.
TEST_F(HtmlReportTest, AHundredThousandElementsOpenAndFilter) {
  std::string xml = "<root>\n";
  for (int d = 0; d < 100; ++d) {
    const std::string dir = "d" + std::to_string(d);
    xml += "  <dir uuid=\"" + dir + "\" type=\"CF\" attr=\"user\" path=\"$TMP$" + dir + "\">\n";
    for (int f = 0; f < 1000; ++f) {
      char uuid[40];
      std::snprintf(uuid, sizeof uuid, "5E1EC7ED-%04X-4000-8000-%012X", d, f);
      xml += "    <file uuid=\"" + std::string(uuid) + "\" type=\"CF\" path=\"$TMP$" + dir + "\\f" +
             std::to_string(f) + ".txt\"/>\n";
    }
    xml += "  </dir>\n";
  }
  xml += "</root>\n";
  const std::string page = Report({dir_.Write("large.xml", xml)});
  const std::string script =
      std::filesystem::path(__FILE__).parent_path().append("report_page.py").string();
  const test::ProcessResult r = Run({"/usr/bin/python3", script, page, "--word", "f777.txt"});
  if (r.status == 2) GTEST_SKIP() << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  // Whole milliseconds and pixels are enough here.
  const std::optional<test::Json> measured =
      test::JsonReader(std::regex_replace(r.out, std::regex("(\\d)\\.\\d+"), "$1")).Document();
  ASSERT_TRUE(measured.has_value()) << r.out;
  EXPECT_EQ(measured->Member("rows")->number, 100101);  // the section too
  // The file of that name in each directory, each directory, and the section.
  EXPECT_EQ(measured->Member("shown")->number, 201);
  EXPECT_GT(measured->Member("ready_ms")->number, 0);
  EXPECT_LE(measured->Member("scroll_width")->number, measured->Member("client_width")->number);
  EXPECT_GT(measured->Member("client_width")->number, 1300);
  EXPECT_LT(measured->Member("header_bottom")->number, measured->Member("window_height")->number);
  EXPECT_LT(measured->Member("first_row_bottom")->number,
            measured->Member("window_height")->number);

  // A row named in the address is drawn and scrolled into the window, far down as it is.
  const std::string far = Probe(page, "#n90090", R"(
    var row = document.getElementById("n90090"), box = row && row.getBoundingClientRect();
    document.body.setAttribute("data-far", !row ? "not drawn" :
        row.className + (box.top >= 0 && box.bottom <= window.innerHeight ? " in view" : " away"));
  )");
  EXPECT_NE(far.find("data-far=\"element target in view\""), std::string::npos)
      << far.substr(far.find("<body"), 300);

  // A print draws every row that shows when they are not too many, and otherwise says that the
  // page is too large to print in full.
  const std::string print = R"(
    var before = document.querySelectorAll("#tree tbody tr[id]").length;
    window.dispatchEvent(new Event("beforeprint"));
    var note = document.getElementById("print-note");
    document.body.setAttribute("data-print", before + " " +
        document.querySelectorAll("#tree tbody tr[id]").length + " " +
        (note.hidden ? "whole" : "too many"));
  )";
  const struct {
    const char* fragment;
    std::regex printed;
  } kPrints[] = {
      // f77 and f770 to f779 in each directory, the directories and the section.
      {"#filter=f77", std::regex("data-print=\"(\\d+) 1201 whole\"")},
      {"", std::regex("data-print=\"(\\d+) \\1 too many\"")},
  };
  for (const auto& c : kPrints) {
    SCOPED_TRACE(c.fragment);
    const std::string dom = Probe(page, c.fragment, print);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(dom, match, c.printed)) << dom.substr(0, 2000);
    EXPECT_LT(std::stoi(match[1].str()), 1000);  // as drawn for the screen
  }
}

// What the command refuses, with one line and no page, and what it writes a page for all the
// same: a description the library does not load, whose page shows why. No browser needed.
TEST(HtmlReportCommand, RefusesWhatItCannotShowAndShowsWhatDoesNotLoad) {
  const TempDir dir;
  const std::string broken =
      dir.Write("broken.xml", "<root>\n  <dir uuid=\"a\" type=\"CF\">\n</root\n");
  const std::string page = dir.File("page.html");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
    bool written;  // the page
  } kCases[] = {
      {{"report"}, 2, "report needs FILE -o OUT.html", false},
      {{"report", kExample}, 2, "report needs the file to write: -o OUT.html", false},
      {{"report", kExample, page}, 2, "report takes FILE, not 2 operands", false},
      {{"report", kExample, "--level", "3", "-o", page}, 2, "unknown option '--level'", false},
      {{"report", dir.File("missing.xml"), "-o", page}, 1, "cannot open", false},
      {{"report", dir.Path(), "-o", page}, 1, "is a directory, not a file", false},
      {{"report", kExample, "--drive-map", kExample, "-o", page}, 1, "drive-map", false},
      {{"report", broken, "-o", broken}, 1, "is the description itself", false},
      // A description the library does not load: its page, and the status of a failed load.
      {{"report", "-", "-o", page}, 1, "the library does not load '<stdin>'", true},
      {{"report", broken, "-o", page}, 1, "the library does not load", true},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> words{CNCFS_TOOL_PATH};
    words.insert(words.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(words.back());
    std::filesystem::remove(page);
    const test::ProcessResult r = test::RunProcess(words, dir.File(".out"), dir.File(".err"));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::exists(page), c.written);
  }
  const std::string html = ReadFile(page);
  EXPECT_NE(html.find("id=\"not-loaded\""), std::string::npos);
  EXPECT_NE(html.find("is never closed"), std::string::npos);
  EXPECT_NE(ReadFile(broken).find("<root>"), std::string::npos);  // not written over
}

}  // namespace
}  // namespace cncfs
