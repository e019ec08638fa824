#include "Checker.h"

#include <iostream>
#include <map>

#include "BinaryCheck.h"
#include "InputFile.h"
#include "TextOutput.h"
#include "XmlDocument.h"

namespace cncfs::tool {

namespace {

// After this many elements cut short by one error, the rest are counted in one more note.
constexpr std::size_t kNotesPerCause = 20;

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(x) != lower(y)) return false;
  }
  return i == a.size() && b[i] == '\0';
}

bool IsElementName(const std::string& name) {
  return name == "dir" || name == "container" || name == "file";
}

// Whether any "|"-separated token of the attr list is exactly "root"; tokens are not trimmed.
bool HasRootToken(const std::string& attr) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = attr.find('|', start);
    const std::size_t end = bar == std::string::npos ? attr.size() : bar;
    if (attr.compare(start, end - start, "root") == 0) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

class Checker {
 public:
  explicit Checker(const Description& description) : d_(description) {}

  std::vector<Finding> Run() {
    if (d_.nodes.empty()) {
      Error(-1, "the file holds no document: the library lists nothing from it");
      return std::move(findings_);
    }
    bool sawRoot = false;
    for (int32_t section = Node(0).firstChild; section >= 0; section = Node(section).nextSibling) {
      const std::string& name = Node(section).name;
      if (name == "root") {
        sawRoot = true;
        if (Node(section).firstChild >= 0) CheckElements(section);
      } else if (name == "VirtualNames") {
        if (Node(section).firstChild >= 0) CheckNames(section);
      } else if (EqualsIgnoringCase(name, "root") || EqualsIgnoringCase(name, "VirtualNames")) {
        Error(section, "section " + Quoted(name) +
                           " is ignored: section names are case-sensitive, and the library reads " +
                           (EqualsIgnoringCase(name, "root") ? "'root'" : "'VirtualNames'"));
      }
    }
    if (!sawRoot) Error(-1, "no 'root' section: the library lists nothing from this description");
    return std::move(findings_);
  }

 private:
  const DescriptionNode& Node(int32_t index) const {
    return d_.nodes[static_cast<std::size_t>(index)];
  }
  static bool Hidden(const DescriptionNode& node) { return node.Value("hide_in_xtm") == "true"; }

  void Error(int32_t node, std::string message) {
    findings_.push_back({Finding::Kind::kError, node, std::move(message)});
  }
  void Note(int32_t node, std::string message) {
    findings_.push_back({Finding::Kind::kNote, node, std::move(message)});
  }

  // How messages name an element: its node name and, when it has one, its id.
  std::string Named(const DescriptionNode& node) const {
    const std::string uuid = node.Value("uuid");
    std::string named = IsElementName(node.name) ? node.name : Quoted(node.name) + " element";
    if (!uuid.empty()) named += " {" + Printable(uuid) + "}";
    return named;
  }

  // Where a finding points back to the one that caused it.
  std::string At(int32_t node) const {
    return d_.hasPositions ? "at " + Location(d_, node) : "in " + Location(d_, node);
  }

  // The elements of one "root" section, visited as the model builder visits them: in document
  // order, a directory's children right after it, hidden nodes passed over with all they hold.
  // The first error ends the section: the builder stops converting the error's sibling list and,
  // since each level passes the error up, every enclosing list too.
  void CheckElements(int32_t section) {
    int32_t node = Node(section).firstChild;
    while (node >= 0) {
      const DescriptionNode& n = Node(node);
      bool cut = false;
      bool descend = false;
      if (!Hidden(n)) {
        const std::string* uuid = n.Find("uuid");
        const std::string* type = n.Find("type");
        std::string missing;
        auto lacks = [&](const std::string* value, const char* what) {
          if (value != nullptr && !value->empty()) return;
          if (!missing.empty()) missing += " and ";
          missing += std::string(value == nullptr ? "no " : "an empty ") + what;
        };
        lacks(uuid, "uuid");
        lacks(type, "type");
        if (!missing.empty()) {
          Error(node, Named(n) + " has " + missing +
                          ": it is not built, nor anything after it in this root section");
          cut = true;
        } else if (!IsElementName(n.name)) {
          Error(node, "unknown element " + Quoted(n.name) +
                          " (the library builds dir, container and file): it is not built, nor "
                          "anything after it in this root section");
          cut = true;
        } else if (n.name == "file") {
          if (HasRootToken(n.Value("attr"))) {
            Error(node, Named(n) +
                            " has the token 'root' in its attr list, which only a dir or a "
                            "container may have: the file is built, but nothing after it in this "
                            "root section");
            cut = true;
          }
          if (n.firstChild >= 0) {
            Error(node, Named(n) + " holds " + CountNodes(n.firstChild) +
                            ", which the library never builds: a file has no children");
          }
        } else {
          descend = n.firstChild >= 0;
        }
      }
      if (cut) {
        NoteCutShort(node, section);
        return;
      }
      node = descend ? n.firstChild : NextAfter(node, section);
    }
  }

  // The node the builder visits after node and everything below it: its next sibling, or the
  // next sibling of the nearest ancestor that has one, within the section; -1 at the end.
  int32_t NextAfter(int32_t node, int32_t section) const {
    for (int32_t at = node; at != section; at = Node(at).parent) {
      if (Node(at).nextSibling >= 0) return Node(at).nextSibling;
    }
    return -1;
  }

  // "N elements" for the nodes of a sibling list and everything below them.
  std::string CountNodes(int32_t first) const {
    std::size_t count = 0;
    const int32_t stop = Node(first).parent;
    for (int32_t at = first; at >= 0;) {
      ++count;
      if (Node(at).firstChild >= 0) {
        at = Node(at).firstChild;
        continue;
      }
      while (at >= 0 && Node(at).nextSibling < 0) {
        at = Node(at).parent;
        if (at == stop) at = -1;
      }
      if (at >= 0) at = Node(at).nextSibling;
    }
    return std::to_string(count) + (count == 1 ? " element" : " elements");
  }

  // The elements the builder never reaches after an error at cause: the later siblings of the
  // cause and of each of its ancestors within the section, each with all it holds. Hidden ones
  // would be passed over anyway.
  void NoteCutShort(int32_t cause, int32_t section) {
    const std::string because = "cut short by the error " + At(cause);
    std::size_t noted = 0;
    std::size_t more = 0;
    int32_t firstUnnoted = -1;
    for (int32_t at = cause; at != section; at = Node(at).parent) {
      for (int32_t later = Node(at).nextSibling; later >= 0; later = Node(later).nextSibling) {
        const DescriptionNode& n = Node(later);
        if (Hidden(n)) continue;
        if (noted == kNotesPerCause) {
          if (more++ == 0) firstUnnoted = later;
          continue;
        }
        ++noted;
        Note(later, Named(n) + (n.firstChild >= 0 ? " and all it holds are" : " is") +
                        " not built: " + because);
      }
    }
    if (more > 0) {
      Note(firstUnnoted, std::to_string(more) + " more " + (more == 1 ? "element" : "elements") +
                             " from here on are not built: " + because);
    }
  }

  // The entries of one "VirtualNames" section, read as the display-name loader reads them. Each
  // entry's key is "{" + its node name + "}"; the keys of all such sections share one map, and
  // the first key already in it ends the reading of its section.
  void CheckNames(int32_t section) {
    for (int32_t entry = Node(section).firstChild; entry >= 0; entry = Node(entry).nextSibling) {
      const std::string key = "{" + Node(entry).name + "}";
      const auto [first, added] = names_.emplace(key, entry);
      if (added) continue;
      Error(entry, "duplicate key " + Quoted(key) + " in VirtualNames (first " + At(first->second) +
                       "): the library stops reading this section here");
      const std::string because = "cut short by the duplicate " + At(entry);
      std::size_t noted = 0;
      std::size_t more = 0;
      int32_t firstUnnoted = -1;
      for (int32_t later = Node(entry).nextSibling; later >= 0; later = Node(later).nextSibling) {
        if (noted == kNotesPerCause) {
          if (more++ == 0) firstUnnoted = later;
          continue;
        }
        ++noted;
        Note(later, "VirtualNames entry " + Quoted(Node(later).name) + " is not read: " + because);
      }
      if (more > 0) {
        Note(firstUnnoted, std::to_string(more) + " more " + (more == 1 ? "entry" : "entries") +
                               " from here on are not read: " + because);
      }
      return;
    }
  }

  const Description& d_;
  std::vector<Finding> findings_;
  // The keys the display-name loader has taken so far, with the entry that gave each.
  std::map<std::string, int32_t> names_;
};

// A finding line in the GNU form: "FILE:LINE:COLUMN: error: message".
void PrintFinding(const std::string& file, const std::string& location, Finding::Kind kind,
                  const std::string& message) {
  std::cout << file << ':' << (location.empty() ? "" : location + ":") << ' '
            << (kind == Finding::Kind::kError ? "error: " : "note: ") << message << '\n';
}

}  // namespace

std::vector<Finding> CheckDescription(const Description& description) {
  return Checker(description).Run();
}

std::string Location(const Description& description, int32_t node) {
  if (node < 0) return "";
  if (!description.hasPositions) return NodePath(description, node);
  const DescriptionNode& n = description.nodes[static_cast<std::size_t>(node)];
  return std::to_string(n.line) + ":" + std::to_string(n.column);
}

int RunCheck(const std::string& path) {
  Description description;
  const ReadOutcome outcome = ReadDescription(path, &description);
  const std::string file = Printable(path);
  const std::string position = std::to_string(outcome.line) + ":" + std::to_string(outcome.column);
  std::size_t errors = 0;
  std::size_t notes = 0;
  // The library reads a binary description without verifying it: the first damage comes first,
  // and what follows is what the library makes of the damaged bytes.
  if (outcome.status != ReadStatus::kCannotOpen && XmlDocument::IsBinaryPath(path.c_str())) {
    std::string bytes;
    std::string reason;
    // An empty file is reported below, as holding no document.
    if (ReadWholeFile(path, &bytes, &reason) && !bytes.empty()) {
      const BinaryDamage damage = FindBinaryDamage(bytes);
      if (damage.found) {
        PrintFinding(
            file, "byte " + std::to_string(damage.offset), Finding::Kind::kError,
            damage.problem + "; the library does not notice, and loads what the bytes say");
        ++errors;
      }
    }
  }
  switch (outcome.status) {
    case ReadStatus::kCannotOpen:
      return Fail(kExitProblem, "cannot open " + Quoted(path) + ": " + outcome.reason);
    case ReadStatus::kOutOfMemory:
      return Fail(kExitProblem, "out of memory while reading " + Quoted(path));
    case ReadStatus::kEmpty:
      PrintFinding(file, "", Finding::Kind::kError,
                   "the file is empty: the library loads nothing from it");
      ++errors;
      break;
    case ReadStatus::kSyntaxError:
      PrintFinding(
          file, position, Finding::Kind::kError,
          "syntax error at " + outcome.near + ": the library loads nothing from this description");
      ++errors;
      break;
    case ReadStatus::kTooDeep:
      PrintFinding(file, position, Finding::Kind::kError,
                   "elements nested too deeply for the library's reader: it loads nothing from "
                   "this description");
      ++errors;
      break;
    case ReadStatus::kRead: {
      // Every node read stands before a NUL byte that ended the reading, and findings on the
      // whole file come last, since the NUL byte may be their cause.
      const std::vector<Finding> findings = CheckDescription(description);
      auto print = [&](const Finding& finding) {
        PrintFinding(file, Location(description, finding.node), finding.kind, finding.message);
        ++(finding.kind == Finding::Kind::kError ? errors : notes);
      };
      for (const Finding& finding : findings) {
        if (finding.node >= 0) print(finding);
      }
      if (outcome.endedAtNul) {
        PrintFinding(file, position, Finding::Kind::kError,
                     "a NUL byte in a tag ends the reading here: the library ignores the rest "
                     "of the file");
        ++errors;
      }
      for (const Finding& finding : findings) {
        if (finding.node < 0) print(finding);
      }
      break;
    }
  }
  if (errors == 0 && notes == 0) {
    std::cout << file << ": no problems found\n";
    return kExitOk;
  }
  std::cout << file << ": " << errors << (errors == 1 ? " error" : " errors");
  if (notes > 0) std::cout << ", " << notes << (notes == 1 ? " note" : " notes");
  std::cout << '\n';
  return kExitProblem;
}

}  // namespace cncfs::tool
