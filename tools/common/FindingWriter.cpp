/*
 * Turns a finding into an English message and writes it either as a line of text or as a JSON
 * object. Both writers take the severity word from SeverityName and the sentence from
 * FindingMessage, so the two forms say the same and differ in how they give the position.
 * FindingMessage is one switch over the kind, with helpers for the phrases that several kinds
 * share. No state is kept between calls, and the finding is only read.
 */
#include "common/FindingWriter.h"

#include <algorithm>

#include "Crt.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

using Kind = Finding::Kind;

std::string At(int32_t line, int32_t column) {
  return std::to_string(line) + ":" + std::to_string(column);
}

// "; did you mean 'x'?" when a word is meant; empty otherwise.
std::string Meant(const std::string& word) {
  return word.empty() ? "" : "; did you mean " + Quoted(word) + "?";
}

// The after text goes straight behind the byte count, to say at which stage the length was
// measured. The kept length is one less than finding.limit: a limit of 260 reads as "cut to 259
// bytes".
std::string TooLong(const char* field, const Finding& finding, const char* after) {
  return std::string("the record's ") + field + " is " + std::to_string(finding.count) + " bytes" +
         after + ", more than its field holds: hosts get it cut to " +
         std::to_string(finding.limit - 1) + " bytes";
}

// "12 more elements" (or entries), or one.
std::string More(const Finding& finding, const char* one, const char* many) {
  return std::to_string(finding.count) + " more " + (finding.count == 1 ? one : many);
}

// The two warnings on a path the drive map does not translate.
std::string DriveMessage(const Finding& finding) {
  // A filled other means that the path was reached through a drive-map entry: word is then the
  // path as written, other the entry's value and extra its key. The drive is judged on the value.
  const bool via = !finding.other.empty();
  // The path as it is judged: the drive map's value for a "$ICO" or "$LNG" path.
  const std::string& text = via ? finding.other : finding.word;
  std::string subject = finding.subject + " " + Quoted(finding.word);
  if (via) {
    subject += " stands for " + Quoted(finding.other) + " (the drive map's entry for " +
               Quoted(finding.extra) + "),";
  }
  // The slashes are turned in a copy, because text refers to a string of the finding itself.
  std::string slashed = text;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (finding.kind == Kind::kDriveNotInMap) {
    // The drive key is the first two characters in lower case, as the library looks it up, so
    // "C:\x" gives "c:". Missing characters become NUL, which leaves a shorter or empty key
    // instead of reading past the end of text.
    char key[3] = {text.empty() ? '\0' : text[0], text.size() < 2 ? '\0' : text[1], '\0'};
    platform::StrLwr(key);
    return subject + (via ? "" : " is") + " on the drive " + Quoted(key) +
           ", which the drive map does not have: hosts get it untranslated, as " + Quoted(slashed);
  }
  // With a drive-map value the subject already ends in "),", so the sentence goes on with "which";
  // without one, the verb follows the quoted path directly.
  return subject + (via ? " which" : "") +
         " names no drive: no entry of the drive map translates it, and hosts get it as " +
         Quoted(slashed);
}

// Ends the messages of errors that cost the whole description. It brings its own colon, so the
// text before it must end without punctuation.
const char kLoadsNothing[] = ": the library loads nothing from this description";
// Ends the messages of errors that stop the building of a root section from the faulty element on.
const char kNotBuiltOnwards[] = ": it is not built, nor anything after it in this root section";

}  // namespace

const char* SeverityName(Finding::Severity severity) {
  switch (severity) {
    case Finding::Severity::kError:
      return "error";
    case Finding::Severity::kWarning:
      return "warning";
    case Finding::Severity::kNote:
      return "note";
  }
  // Reached only by a value that is none of the three enumerators; it is then shown as the gravest
  // severity.
  return "error";
}

// The finding's general fields change their meaning with the kind: count is a line number for
// kQuoteMissing, a number of elements for kRepeatedId and a length in bytes for the kinds that go
// through TooLong. A case must therefore read the fields just as the check that makes the finding
// fills them, and a change on one side needs the same change on the other.
std::string FindingMessage(const Finding& f) {
  switch (f.kind) {
    case Kind::kEmptyFile:
      return "the file is empty: the library loads nothing from it";
    case Kind::kFormMismatch:
      return "the file " + f.word;
    case Kind::kBinaryDamage:
      return f.word + "; the library does not notice, and loads what the bytes say";
    case Kind::kNoRootSection:
      return "no 'root' section: the library lists nothing from this description";
    case Kind::kQuoteMissing:
      // A count other than 0 is the line the value runs on to; 0 chooses the wording for a value
      // that ends in '='. The position in otherLine and otherColumn is that of the syntax error
      // which follows.
      return "the value of " + Quoted(f.word) + " that begins here " +
             (f.count != 0 ? "runs on to line " + std::to_string(f.count) : "ends in '='") +
             ", so its closing quote is probably missing (the syntax error follows at " +
             At(f.otherLine, f.otherColumn) + ")" + kLoadsNothing;
    case Kind::kNeverClosed:
      return "the " + f.subject + " that begins here is never closed (the file ends at " +
             At(f.otherLine, f.otherColumn) + ")" + kLoadsNothing;
    case Kind::kSyntaxError:
      // An otherLine of 0 means that no comment is to blame, and the part in brackets is left out.
      return "syntax error at " + f.word +
             (f.otherLine != 0 ? " (the comment before it ends at its first '>', at " +
                                     At(f.otherLine, f.otherColumn) + ")"
                               : "") +
             kLoadsNothing;
    case Kind::kTooDeep:
      return std::string("elements nested too deeply for the library's reader") + kLoadsNothing;
    case Kind::kNulByteEnds:
      return "a NUL byte in a tag ends the reading here: the library ignores the rest of the file";
    case Kind::kTextAfterLast:
      return "text after the last element (a comment ends at its first '>'): the library ignores "
             "it";
    case Kind::kCommentTakesTag:
      // Two positions are needed here, so count and limit carry the line and column of the tag
      // taken in, beside otherLine and otherColumn for the end of the comment. The casts bring
      // them to the type At takes.
      return "this comment ends at the first '>', at " + At(f.otherLine, f.otherColumn) +
             ", and so takes in the tag at " +
             At(static_cast<int32_t>(f.count), static_cast<int32_t>(f.limit)) +
             ": the library leaves it out (is a '-->' missing?)";
    case Kind::kEndTagMismatch:
      return "end tag </" + Printable(f.word) + "> closes the " + f.subject + " opened at " +
             At(f.otherLine, f.otherColumn) +
             ": the library closes the innermost open element, whatever the end tag's name";
    case Kind::kRepeatedId:
      // Here count is the number of elements held by the one with the repeated uuid. With 0 the
      // last clause goes, with 1 it reads "the element it holds", with 3 "the 3 elements it
      // holds".
      return "uuid " + Quoted(f.word) + " is also that of the element " + f.other +
             ": the library finds only the first by it" +
             (f.count == 0 ? ""
                           : "; the " +
                                 (f.count == 1 ? std::string("element")
                                               : std::to_string(f.count) + " elements") +
                                 " it holds can never be listed");
    case Kind::kLacksUuidOrType:
      // One missing thing is named by word alone; a second one comes in other and is joined with
      // "and".
      return f.subject + " has " + f.word + (f.other.empty() ? "" : " and " + f.other) +
             kNotBuiltOnwards;
    case Kind::kUnknownElement:
      return "unknown element " + Quoted(f.word) + " (the library builds dir, container and file)" +
             kNotBuiltOnwards;
    case Kind::kRootOnFile:
      return f.subject +
             " has the token 'root' in its attr list, which only a dir or a container may have: "
             "the file is built, but nothing after it in this root section";
    case Kind::kChildrenOfFile:
      // The count is known once the file's node is closed.
      if (!f.flag) return f.subject + " holds elements";
      // The flag tells that count is final; until it is set, the message above does without a
      // number.
      return f.subject + " holds " + std::to_string(f.count) +
             (f.count == 1 ? " element" : " elements") +
             ", which the library never builds: a file has no children";
    case Kind::kCutShort:
      // The flag is set for an element that holds others, which are lost along with it.
      return f.subject + (f.flag ? " and all it holds are not built" : " is not built") +
             ": cut short by the error " + f.other;
    case Kind::kMoreCutShort:
      return More(f, "element", "elements") +
             " from here on are not built: cut short by the error " + f.other;
    case Kind::kRepeatedName:
      return "duplicate key " + Quoted(f.word) + " in VirtualNames" +
             (f.other.empty() ? "" : " (first " + f.other + ")") +
             ": the library stops reading this section here";
    case Kind::kNameNotRead:
      return "VirtualNames entry " + Quoted(f.word) + " is not read: cut short by the duplicate " +
             f.other;
    case Kind::kMoreNamesNotRead:
      return More(f, "entry", "entries") +
             " from here on are not read: cut short by the duplicate " + f.other;
    case Kind::kSectionIgnored:
      // The name is one of the two in another case.
      return "section " + Quoted(f.word) +
             " is ignored: section names are case-sensitive, and the library reads " +
             (f.word.size() == 4 ? "'root'" : "'VirtualNames'");
    case Kind::kUnknownAttribute:
      // An empty subject marks an attribute of a VirtualNames entry, which has no element to name.
      // Meant adds nothing when other is empty.
      return "unknown attribute " + Quoted(f.word) + " of " +
             (f.subject.empty() ? std::string("a VirtualNames entry") : f.subject) +
             ": the library ignores it" + Meant(f.other);
    case Kind::kRepeatedAttribute:
      return "attribute " + Quoted(f.word) + " is given again: the library takes only the first";
    case Kind::kUnknownToken:
      // The flag adds the graver result: the element is left without an access level.
      return Quoted(f.word) +
             " in attr is no token the library knows (system, oem_high, oem_low, user, root, "
             "lng): it does nothing" +
             (f.flag ? "; the element has no access level, so every user sees it" : "");
    case Kind::kHideValue:
      return "hide_in_xtm is " + Quoted(f.word) +
             ": the library hides an element only for 'true', so this one is shown";
    case Kind::kUnknownType:
      return "type " + Quoted(f.word) +
             " is no type word the library knows (VIRT, NCK, CF, USB, PLC, RS232, DPX): it lists "
             "the element with device type 0" +
             Meant(f.other);
    case Kind::kUnknownVariable:
      return Quoted(f.word) + " in " + (f.subject.empty() ? std::string("a path") : f.subject) +
             " is no path variable of that attribute: the path keeps it as written" +
             Meant(f.other);
    case Kind::kIdTooLong:
      return TooLong("id", f, "");
    case Kind::kPathTooLong:
      return TooLong("path", f, " after translation");
    case Kind::kNameTooLong:
      return TooLong("name", f, " after translation");
    case Kind::kTextIdTooLong:
      return TooLong("textId", f, "");
    case Kind::kLogicalPathTooLong:
      // The flag is set when the elements inside are cut short as well.
      return TooLong("logicalPath", f, "") + (f.flag ? ", and so do the elements it holds" : "");
    case Kind::kDriveNotInMap:
    case Kind::kNoDrive:
      return DriveMessage(f);
    case Kind::kSiblingName:
      return "the name " + Quoted(f.word) + " is also that of the element " + f.other +
             " beside it: a host shows two entries of one name";
    case Kind::kNameForNoElement:
      return "no element of a root section has the uuid " + Quoted(f.word) +
             ": this display name is never shown";
  }
  // Only a kind without a case above gets here, and its finding would be written with an empty
  // message; a new kind needs its own case.
  return "";
}

std::string FindingLocation(const Finding& finding) {
  if (finding.line != 0) return At(finding.line, finding.column);
  return finding.place;
}

void WriteFindingLine(std::ostream& out, const std::string& file, const Finding& finding) {
  // The location brings its own colon, so both forms stay well built: "a.xml:3:7: error: ..." with
  // a position and "a.xml: error: ..." without one.
  const std::string location = FindingLocation(finding);
  out << file << ':' << (location.empty() ? "" : location + ":") << ' '
      << SeverityName(finding.severity) << ": " << FindingMessage(finding) << '\n';
}

void WriteFindingJson(JsonWriter& writer, const Finding& finding) {
  writer.BeginObject();
  writer.Key("severity");
  writer.String(SeverityName(finding.severity));
  // Numbers go out as line and column, any other position as the string place, never both. A
  // finding on the file as a whole has neither key, so readers of the JSON must not count on them.
  if (finding.line != 0) {
    writer.Key("line");
    writer.Number(finding.line);
    writer.Key("column");
    writer.Number(finding.column);
  } else if (!finding.place.empty()) {
    writer.Key("place");
    writer.String(finding.place);
  }
  writer.Key("message");
  writer.String(FindingMessage(finding));
  writer.EndObject();
}

}  // namespace cncfs::tool
