/*
 * Turns the command's JSON output back into records and checks its form on the way. RecordOf does
 * the strict part for single objects; ListedRecords applies it to a flat array, and Outline to a
 * nested one, from whose lines TreeIds then takes the ids. Deviations are reported as test
 * failures without ending the test, so callers still get a value, possibly empty or incomplete.
 */
#include "ToolRecords.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <utility>

namespace cncfs::test {

// GoogleTest finds this by its name and namespace and uses it to show records in failed
// comparisons.
void PrintTo(const Record& r, std::ostream* out) {
  *out << "{" << r.id << " name=" << r.name << " spare=" << r.spare << " textId=" << r.textId
       << " path=" << r.path << " logical=" << r.logicalPath << " level=" << r.accessLevel
       << " device=" << r.deviceType << " kind=" << r.kind << "}";
}

Record RecordOf(const Json& object, bool inTree) {
  static const char* const kNames[] = {"id",          "name",        "spare",      "textId", "path",
                                       "logicalPath", "accessLevel", "deviceType", "kind"};
  Record r;
  EXPECT_EQ(object.type, Json::Type::kObject);
  std::vector<std::string> names;
  for (const auto& member : object.members) names.push_back(member.first);
  std::vector<std::string> expected(std::begin(kNames), std::end(kNames));
  if (inTree) {
    // Expected only when present, and then just between "kind" and "children"; its value is not
    // looked at.
    if (object.Member("repeated") != nullptr) expected.push_back("repeated");
    expected.push_back("children");
  }
  EXPECT_EQ(names, expected);
  // The loops below take members by position, so they may run only when names and order are
  // exactly right: texts at 0 to 5, numbers at 6 to 8.
  if (names != expected) return r;
  std::string* texts[] = {&r.id, &r.name, &r.spare, &r.textId, &r.path, &r.logicalPath};
  long long* numbers[] = {&r.accessLevel, &r.deviceType, &r.kind};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(object.members[i].second.type, Json::Type::kString) << kNames[i];
    *texts[i] = object.members[i].second.text;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(object.members[6 + i].second.type, Json::Type::kNumber) << kNames[6 + i];
    *numbers[i] = object.members[6 + i].second.number;
  }
  return r;
}

std::vector<Record> ListedRecords(const std::string& output) {
  const std::optional<Json> document = JsonReader(output).Document();
  EXPECT_TRUE(document.has_value()) << output;
  std::vector<Record> records;
  if (!document) return records;
  EXPECT_EQ(document->type, Json::Type::kArray);
  for (const Json& item : document->items) records.push_back(RecordOf(item, false));
  return records;
}

std::vector<std::string> Ids(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const Record& r : records) ids.push_back(r.id);
  return ids;
}

std::vector<std::string> Outline(const std::string& output) {
  const std::optional<Json> document = JsonReader(output).Document();
  EXPECT_TRUE(document.has_value()) << output;
  std::vector<std::string> lines;
  if (!document || document->type != Json::Type::kArray) return lines;
  // An explicit stack walks the tree depth first, each entry before its children. The pointers
  // stay valid because document outlives the walk.
  std::vector<std::pair<const Json*, std::size_t>> stack;  // an array and the index in it
  stack.emplace_back(&*document, 0);
  while (!stack.empty()) {
    auto& [array, index] = stack.back();
    if (index == array->items.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the children are pushed, because emplace_back may move the stack's
    // storage and leave array and index dangling.
    const Json& entry = array->items[index++];
    const Record record = RecordOf(entry, true);
    const bool repeated = entry.Member("repeated") != nullptr;
    // The depth is the stack's size less one: a top entry gets no blanks, its child two.
    lines.push_back(std::string(2 * (stack.size() - 1), ' ') + record.id +
                    (repeated ? " (repeated)" : ""));
    const Json* children = entry.Member("children");
    if (children == nullptr || children->type != Json::Type::kArray) {
      ADD_FAILURE() << "no children array for " << record.id;
      continue;
    }
    stack.emplace_back(children, 0);
  }
  return lines;
}

std::set<std::string> TreeIds(const std::string& output) {
  std::set<std::string> ids;
  for (const std::string& line : Outline(output)) {
    const std::size_t begin = line.find_first_not_of(' ');
    // In "  a1 (repeated)" begin is 2 and the next blank is at 4, which leaves "a1". With no blank
    // after the id, the count is huge and substr stops at the line's end.
    ids.insert(line.substr(begin, line.find(' ', begin) - begin));
  }
  return ids;
}

}  // namespace cncfs::test
