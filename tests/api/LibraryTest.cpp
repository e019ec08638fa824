// End to end: the shared library loaded with dlopen and driven through its six functions, as a
// host does, on small description files.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BinaryDocumentWriter.h"
#include "StreamBytes.h"
#include "TempDir.h"
#include "XmlDocument.h"
#include "cncfs.h"

namespace cncfs {
namespace {

// The six functions, resolved by name from the built library.
struct Library {
  // A null handle means dlopen failed. The function pointers then stay null too, so the fixture
  // checks the handle before it calls through them.
  void* handle = nullptr;
  decltype(&::GetElements) getElements = nullptr;
  decltype(&::GetRootElements) getRootElements = nullptr;
  decltype(&::LoadXML) loadXml = nullptr;
  decltype(&::ReleaseElementArray) releaseElementArray = nullptr;
  decltype(&::SetAccLvl) setAccLvl = nullptr;
  decltype(&::UnLoad) unLoad = nullptr;
};

// The library is opened on the first call and shared by every test in the process. A static local
// is initialised once even when several threads arrive together, so the threaded tests can call
// this freely.
Library& Lib() {
  static Library library = [] {
    Library l;
    // RTLD_NOW binds the undefined functions at once, so an unresolved one makes dlopen fail here
    // and not in the middle of a test. RTLD_LOCAL keeps the library's symbols from satisfying
    // lookups by libraries loaded later.
    l.handle = dlopen(CNCFS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (l.handle == nullptr) return l;
    // The target type comes from the member passed in, so each pointer has the signature declared
    // in cncfs.h. decltype gives a reference for this parameter, which has to be stripped before
    // the cast.
    auto resolve = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(l.handle, name));
    };
    resolve(l.getElements, "GetElements");
    resolve(l.getRootElements, "GetRootElements");
    resolve(l.loadXml, "LoadXML");
    resolve(l.releaseElementArray, "ReleaseElementArray");
    resolve(l.setAccLvl, "SetAccLvl");
    resolve(l.unLoad, "UnLoad");
    return l;
  }();
  return library;
}

// A record as plain values, for comparing and printing.
struct Record {
  // The texts are copied into strings, so a record stays usable after the array it came from has
  // been released.
  std::string id, name, spare, textId, path, logicalPath;
  int accessLevel = 0, deviceType = 0, kind = 0;
  bool operator==(const Record& o) const {
    return id == o.id && name == o.name && spare == o.spare && textId == o.textId &&
           path == o.path && logicalPath == o.logicalPath && accessLevel == o.accessLevel &&
           deviceType == o.deviceType && kind == o.kind;
  }
};

// GoogleTest prints records through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << "{" << r.id << " name=" << r.name << " spare=" << r.spare << " textId=" << r.textId
             << " path=" << r.path << " logical=" << r.logicalPath << " level=" << r.accessLevel
             << " device=" << r.deviceType << " kind=" << r.kind << "}";
}

// Takes the records of an array and gives the array back.
std::vector<Record> Take(ElementInfo*& array, int count) {
  // Everything is copied out before the release, because the array must not be read afterwards.
  std::vector<Record> records;
  for (int i = 0; i < count; ++i) {
    const ElementInfo& e = array[i];
    records.push_back({e.id, e.name, e.spare, e.textId, e.path, e.logicalPath, e.accessLevel,
                       e.deviceType, e.kind});
  }
  // The array parameter is a reference to the caller's pointer, so the release must also leave the
  // caller's own variable null.
  EXPECT_EQ(Lib().releaseElementArray(&array, count), 0);
  EXPECT_EQ(array, nullptr);
  return records;
}

// The order of the records is kept, so tests that compare ids also check the order of the listing.
std::vector<std::string> Ids(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const Record& r : records) ids.push_back(r.id);
  return ids;
}

// The library keeps its state between tests because the process opens it once. SetUp therefore
// brings it to a known start, with nothing loaded and level 3, and TearDown unloads whatever the
// test left.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so no test calls through a null pointer.
    ASSERT_NE(Lib().handle, nullptr) << dlerror();
    ASSERT_NE(Lib().unLoad, nullptr);
    Lib().unLoad();
    // The level outlives an unload, so it has to be set again or a test would inherit the one used
    // before it.
    Lib().setAccLvl(3);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp failed, so the pointer can still be null here.
    if (Lib().unLoad != nullptr) Lib().unLoad();
  }

  // Writes a description and loads it; the result of LoadXML.
  int Load(const std::string& description, const char* driveMap = nullptr,
           const char* name = "d.xml") {
    const std::string path = dir_.Write(name, description);
    return Lib().loadXml(path.c_str(), driveMap);
  }

  // The records of GetRootElements; the result code in *result.
  std::vector<Record> Root(int* result = nullptr) {
    ElementInfo* array = nullptr;
    // The count starts at a value that no correct answer has, so that a call which leaves it unset
    // does not look like an empty listing.
    int count = -5;
    const int r = Lib().getRootElements(&array, &count);
    if (result != nullptr) *result = r;
    // An empty root listing is reported as -1, not as 0 with a count of zero. A failed call must
    // hand out no array, so there is nothing to release.
    if (r != 0) {
      EXPECT_EQ(array, nullptr);
      return {};
    }
    return Take(array, count);
  }

  // The records of GetElements(id); the result code in *result.
  std::vector<Record> Children(const char* id, int* result = nullptr) {
    ElementInfo* array = nullptr;
    int count = -5;
    // The function takes the address of the id pointer, not the pointer itself.
    const int r = Lib().getElements(&id, &array, &count);
    if (result != nullptr) *result = r;
    // Unlike the root query, a directory without visible children gives result 0, count 0 and a
    // null array. That case must not reach Take, since releasing a null array returns -1.
    if (r != 0 || count == 0) {
      EXPECT_EQ(array, nullptr) << id;
      if (r == 0) {
        EXPECT_EQ(count, 0);
      }
      return {};
    }
    return Take(array, count);
  }

  test::TempDir dir_;
};

// SetUp has already unloaded, so both calls here unload nothing and must still return 1.
TEST_F(LibraryTest, NothingLoaded) {
  EXPECT_EQ(Lib().unLoad(), 1);
  EXPECT_EQ(Lib().unLoad(), 1);
  // Starting at 0 makes sure that the -1 checked below was written from the library's return
  // value.
  int result = 0;
  EXPECT_TRUE(Root(&result).empty());
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(Children("{a}", &result).empty());
  EXPECT_EQ(result, -1);
  ElementInfo* none = nullptr;
  EXPECT_EQ(Lib().releaseElementArray(&none, 0), -1);
  EXPECT_EQ(Lib().releaseElementArray(nullptr, 0), -1);
}

TEST_F(LibraryTest, NullArgumentsChangeNothing) {
  ASSERT_EQ(Load(R"(<root><dir uuid="a" type="VIRT"><file uuid="f" type="NCK"/></dir></root>)"), 1);
  EXPECT_EQ(Lib().loadXml(nullptr, nullptr), 0);
  EXPECT_EQ(Ids(Root()), std::vector<std::string>{"{a}"});  // the earlier load still answers

  // The address 0x1 and the count 7 are markers that are never dereferenced or used as a size. A
  // rejected call has to leave both as they are.
  ElementInfo* array = reinterpret_cast<ElementInfo*>(0x1);
  int count = 7;
  const char* id = "{a}";
  const char* noId = nullptr;
  EXPECT_EQ(Lib().getRootElements(nullptr, &count), -1);
  EXPECT_EQ(Lib().getRootElements(&array, nullptr), -1);
  EXPECT_EQ(Lib().getElements(nullptr, &array, &count), -1);
  EXPECT_EQ(Lib().getElements(&noId, &array, &count), -1);
  EXPECT_EQ(Lib().getElements(&id, nullptr, &count), -1);
  EXPECT_EQ(Lib().getElements(&id, &array, nullptr), -1);
  EXPECT_EQ(array, reinterpret_cast<ElementInfo*>(0x1));
  EXPECT_EQ(count, 7);
}

TEST_F(LibraryTest, AccessLevelsDecideVisibility) {
  // An entry is listed when its own level is at least the level set here. At 5 that leaves n,
  // which has no attr and level 7, while user, at level 3, is hidden.
  EXPECT_EQ(Lib().setAccLvl(5), 5);
  Lib().unLoad();
  ASSERT_EQ(Load(R"(<root>
      <file uuid="s" type="T" attr="system"/>
      <file uuid="oh" type="T" attr="oem_high"/>
      <file uuid="ol" type="T" attr="oem_low"/>
      <file uuid="u" type="T" attr="user"/>
      <file uuid="n" type="T"/>
      <dir uuid="hidden" type="T" attr="system"><file uuid="in" type="T"/></dir>
    </root>)"),
            1);
  // The level set before the load and the unload still holds.
  EXPECT_EQ(Ids(Root()), std::vector<std::string>{"{n}"});
  // Each row gives a level and the ids still visible at it. At 3 the user entry, itself level 3,
  // is still shown; at 7 it is gone; at 8 even entries without an attr disappear. A negative level
  // shows as much as 0.
  const struct Case {
    int level;
    std::vector<std::string> ids;
  } cases[] = {
      {-1, {"{s}", "{oh}", "{ol}", "{u}", "{n}", "{hidden}"}},
      {0, {"{s}", "{oh}", "{ol}", "{u}", "{n}", "{hidden}"}},
      {2, {"{ol}", "{u}", "{n}"}},
      {3, {"{u}", "{n}"}},
      {7, {"{n}"}},
      {8, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lib().setAccLvl(c.level), c.level);
    int result = 0;
    EXPECT_EQ(Ids(Root(&result)), c.ids) << c.level;
    // A root whose entries are all hidden answers -1, just as if nothing were loaded.
    EXPECT_EQ(result, c.ids.empty() ? -1 : 0) << c.level;
  }
  // A hidden directory named by id still lists its visible children.
  Lib().setAccLvl(3);
  EXPECT_EQ(Ids(Children("{hidden}")), std::vector<std::string>{"{in}"});
  Lib().setAccLvl(8);
  int result = -1;
  EXPECT_TRUE(Children("{hidden}", &result).empty());
  // A known directory with all its children hidden is still a success with no records, in contrast
  // to the root query above.
  EXPECT_EQ(result, 0);
}

// Every field of the records, with the built-in drive table.
const char* const kFields = R"(<?xml version="1.0"?>
<root>
  <dir uuid="parts" type="NCK" attr="user" path="N:\MPF\">
    <file uuid="main" type="NCK" attr="user" path="N:\MPF\MAIN.MPF"/>
    <file uuid="special" type="CF" path="/x/y" special_path="$HMIOEMDATA$cycles\c1.spf"/>
    <file uuid="output" type="USB" path="/x/y" output_path="logs/o.txt"/>
    <file uuid="onlyOutput" type="PLC" output_path="o.txt"/>
    <file uuid="plain" type="RS232" path="abc"/>
    <file uuid="icon" type="DPX" path="$ICOanything"/>
  </dir>
  <container uuid="archives" type="VIRT" attr="oem_low|user"/>
</root>
<VirtualNames>
  <parts textid="T_PARTS"/>
  <main textid="T_MAIN"/>
  <icon textid=""/>
</VirtualNames>)";

// The last three numbers of a record are access level, device type and kind, where kind is 1 for a
// dir or container and 2 for a file.
TEST_F(LibraryTest, RecordFields) {
  ASSERT_EQ(Load(kFields), 1);
  EXPECT_EQ(Root(), (std::vector<Record>{
                        {"{parts}", "", "", "T_PARTS", "/nckfs/_N_MPF_DIR/", "/T_PARTS", 3, 3, 1},
                        {"{archives}", "", "", "", "", "/", 3, 0, 1},
                    }));
  // A special_path replaces the path. An output_path gives just the name, and that only beside a
  // path: output is named o.txt but keeps /x/y, while onlyOutput gets neither. A path without a
  // separator, such as abc, gives no name. The logical path ends with the text id, or with a bare
  // slash when there is none.
  EXPECT_EQ(Children("{parts}"),
            (std::vector<Record>{
                {"{main}", "MAIN._N_MPF_DIR", "", "T_MAIN", "/nckfs/_N_MPF_DIR/MAIN._N_MPF_DIR",
                 "/T_PARTS/T_MAIN", 3, 3, 2},
                {"{special}", "c1.spf", "", "", "/card/oem/telvarion/hmi/cycles/c1.spf",
                 "/T_PARTS/", 7, 1, 2},
                {"{output}", "o.txt", "", "", "/x/y", "/T_PARTS/", 7, 2, 2},
                {"{onlyOutput}", "", "", "", "", "/T_PARTS/", 7, 4, 2},
                {"{plain}", "", "", "", "abc", "/T_PARTS/", 7, 5, 2},
                {"{icon}", "", "", "", "", "/T_PARTS/", 7, 0, 2},
            }));
  int result = -1;
  EXPECT_TRUE(Children("{archives}", &result).empty());  // only its up-directory
  EXPECT_EQ(result, 0);
}

// The same 300 letters serve as uuid, file name, element name and text id, so one load overruns
// every text field checked below.
TEST_F(LibraryTest, LongTextsAreCutToTheirBuffers) {
  const std::string longName(300, 'n');
  ASSERT_EQ(Load("<root><file uuid=\"" + longName + "\" type=\"T\" path=\"/" + longName +
                 "\"/></root><VirtualNames><" + longName + " textid=\"" + longName +
                 "\"/></VirtualNames>"),
            1);
  const std::vector<Record> records = Root();
  ASSERT_EQ(records.size(), 1u);
  // The id holds 255 characters: the opening brace and 254 letters. The closing brace is cut off
  // with the rest.
  EXPECT_EQ(records[0].id, "{" + longName.substr(0, 254));
  EXPECT_EQ(records[0].name, longName.substr(0, 255));
  // Paths hold 259 characters, here the slash and 258 letters, so they are cut later than the 255
  // characters of ids, names and text ids.
  EXPECT_EQ(records[0].path, "/" + longName.substr(0, 258));
  // The display name is still found although the uuid is longer than the id field.
  EXPECT_EQ(records[0].textId, longName.substr(0, 255));
  EXPECT_EQ(records[0].logicalPath, "/" + longName.substr(0, 258));
}

TEST_F(LibraryTest, DriveMapFiles) {
  const char* description = R"(<root>
      <file uuid="f" type="T" path="F:\a"/><file uuid="c" type="T" path="C:\b"/>
      <file uuid="KvOemStartupBmp" type="T" path="$ICO"/>
    </root>)";
  // A map file replaces the built-in table and does not add to it. With only c: mapped, C:\b
  // becomes /x/b, F:\a merely gets its backslash turned, and $ICO yields an empty path.
  const struct Case {
    const char* name;
    std::string file;  // empty: the built-in table; "missing": a file that is not there
    std::vector<std::string> paths;
  } cases[] = {
      {"built-in",
       "",
       {"/card/oem/telvarion/hmi/a", ".//b", "/card/oem/telvarion/hmi/ico/startup.bmp"}},
      {"file",
       test::U32(16) + test::U32(1) + test::StringRecord("c:", 256) + test::StringRecord("/x", 256),
       {"F:/a", "/x/b", ""}},
      {"missing", "missing", {"F:/a", "C:/b", ""}},
  };
  for (const Case& c : cases) {
    std::string mapPath;
    if (c.file == "missing") {
      mapPath = dir_.File("missing.map");
    } else if (!c.file.empty()) {
      mapPath = dir_.Write("drives.map", c.file);
    }
    // The load succeeds even when the named map file does not exist; drive letters then stay as
    // written.
    ASSERT_EQ(Load(description, mapPath.empty() ? nullptr : mapPath.c_str()), 1) << c.name;
    std::vector<std::string> paths;
    for (const Record& r : Root()) paths.push_back(r.path);
    EXPECT_EQ(paths, c.paths) << c.name;
  }
}

// An id matches with its braces and in its exact case, so c and {C} find nothing while {c} does.
// Neither the root element nor the up-directory entry can be looked up.
TEST_F(LibraryTest, LookupById) {
  ASSERT_EQ(Load(R"(<root>
      <dir uuid="empty" type="T"/>
      <dir uuid="a" type="T"><dir uuid="b" type="T"><dir uuid="c" type="T">
        <file uuid="deep" type="T"/><dir uuid="twin" type="T"><file uuid="inner" type="T"/></dir>
      </dir></dir></dir>
      <dir uuid="twin" type="T"><file uuid="outer" type="T"/></dir>
      <dir uuid="hidden" type="T" attr="system"><file uuid="shown" type="T"/></dir>
    </root>)"),
            1);
  // An unknown id gives -1, whereas a known entry without children gives 0 and an empty list.
  const struct Case {
    const char* id;
    int result;
    std::vector<std::string> children;
  } cases[] = {
      {"{c}", 0, {"{deep}", "{twin}"}},
      {"{twin}", 0, {"{inner}"}},  // the first in pre-order
      {"{hidden}", 0, {"{shown}"}},
      {"{empty}", 0, {}},
      {"{deep}", 0, {}},  // a file has no children
      {"{KvDirUp}", -1, {}},
      {"{root}", -1, {}},
      {"{C}", -1, {}},
      {"c", -1, {}},
      {"{nothing}", -1, {}},
  };
  for (const Case& c : cases) {
    // The start value 1 is neither of the two expected results, so an unset result would fail the
    // check.
    int result = 1;
    EXPECT_EQ(Ids(Children(c.id, &result)), c.children) << c.id;
    EXPECT_EQ(result, c.result) << c.id;
  }
}

// A broken file gives 0, but a fault inside a section does not fail the load. In the row where b
// has no type, a is kept and c, which follows the fault, is dropped.
TEST_F(LibraryTest, LoadSequence) {
  const struct Case {
    const char* name;
    const char* description;  // null: no such file
    int loaded;
    std::vector<std::string> root;
  } cases[] = {
      {"missing file", nullptr, 0, {}},
      {"syntax error", "<root><file uuid='a' type='T'/>", 0, {}},
      {"empty file", "", 0, {}},
      {"no sections", "<?xml version='1.0'?>", 1, {}},
      {"empty root", "<root/>", 1, {}},
      {"several roots",
       "<root><file uuid='a' type='T'/></root><other/><root><file uuid='b' type='T'/></root>",
       1,
       {"{a}", "{b}"}},
      {"names are case-sensitive", "<Root><file uuid='a' type='T'/></Root>", 1, {}},
      {"error inside the root",
       "<root><file uuid='a' type='T'/><file uuid='b'/><file uuid='c' type='T'/></root>",
       1,
       {"{a}"}},
      {"duplicate display names",
       "<root><file uuid='a' type='T'/><file uuid='b' type='T'/></root>"
       "<VirtualNames><a textid='A'/><a textid='again'/><b textid='B'/></VirtualNames>",
       1,
       {"{a}", "{b}"}},
  };
  // The cases run one after another without an unload in between, so each also shows that nothing
  // of the case before it remains.
  for (const Case& c : cases) {
    int loaded = 0;
    if (c.description == nullptr) {
      loaded = Lib().loadXml(dir_.File("missing.xml").c_str(), nullptr);
    } else {
      loaded = Load(c.description);
    }
    EXPECT_EQ(loaded, c.loaded) << c.name;
    int result = 0;
    EXPECT_EQ(Ids(Root(&result)), c.root) << c.name;
    EXPECT_EQ(result, c.root.empty() ? -1 : 0) << c.name;
  }
  // The display names before the duplicate were kept, those after it not.
  std::vector<std::string> textIds;
  // This reads the state left by the last row of the table, so the row with duplicate display
  // names has to stay last.
  for (const Record& r : Root()) textIds.push_back(r.textId);
  EXPECT_EQ(textIds, (std::vector<std::string>{"A", ""}));

  // A directory is no description; reloading replaces the earlier state entirely.
  EXPECT_EQ(Lib().loadXml(dir_.Path().c_str(), nullptr), 0);
  // A failed load of a real path discards the description loaded before. A null path, by contrast,
  // leaves it in place.
  EXPECT_TRUE(Root().empty());
  ASSERT_EQ(Load("<root><file uuid='first' type='T'/></root>"), 1);
  ASSERT_EQ(Load("<root><file uuid='second' type='T'/></root>"), 1);
  EXPECT_EQ(Ids(Root()), std::vector<std::string>{"{second}"});
}

// The binary file is written from the parsed text file, so both loads describe the same tree and
// every listing has to match.
TEST_F(LibraryTest, BothFormsGiveTheSameRecords) {
  XmlDocument document;
  const std::string text = dir_.Write("fields.xml", kFields);
  // These document calls report success as 0, while LoadXML reports it as 1.
  ASSERT_EQ(document.LoadFile(text.c_str()), 0);
  const std::string binary = dir_.File("fields.KVX");
  ASSERT_EQ(WriteBinaryDocument(document.DocumentTree(), binary.c_str()), 0);

  std::map<std::string, std::vector<Record>> lists[2];
  const std::string paths[2] = {text, binary};
  for (int form = 0; form < 2; ++form) {
    ASSERT_EQ(Lib().loadXml(paths[form].c_str(), nullptr), 1);
    lists[form]["root"] = Root();
    // Entry ids carry braces, so the plain key "root" cannot collide with one of them.
    for (const Record& r : lists[form]["root"]) lists[form][r.id] = Children(r.id.c_str());
  }
  EXPECT_EQ(lists[0], lists[1]);
  // Two equally empty results would also compare equal, so the size shows that records were really
  // read.
  EXPECT_EQ(lists[0]["{parts}"].size(), 6u);
}

TEST_F(LibraryTest, ArraysBelongToTheHost) {
  ASSERT_EQ(Load("<root><file uuid='a' type='T'/><file uuid='b' type='T'/></root>"), 1);
  ElementInfo* first = nullptr;
  ElementInfo* second = nullptr;
  int count1 = 0;
  int count2 = 0;
  ASSERT_EQ(Lib().getRootElements(&first, &count1), 0);
  ASSERT_EQ(Lib().getRootElements(&second, &count2), 0);
  EXPECT_NE(first, second);
  // This compares addresses, not text: both ids read {a}, but each array must have its own
  // storage.
  EXPECT_NE(first[0].id, second[0].id);
  Lib().unLoad();
  ASSERT_EQ(Load("<root><file uuid='other' type='T'/></root>"), 1);
  EXPECT_STREQ(first[1].id, "{b}");  // still valid after UnLoad and a new load
  // Each Take releases its own array, so the order in which the two arguments are evaluated does
  // not matter.
  EXPECT_EQ(Take(first, count1), Take(second, count2));
}

// What one query gives: its result and the records of the array it handed out, if any.
struct Answer {
  int result = 0;
  std::vector<Record> records;
  bool operator==(const Answer& o) const { return result == o.result && records == o.records; }
};

// GetRootElements (id null) or GetElements(id), the array given back; safe on any thread.
Answer Ask(const char* id) {
  // All state is local and no GoogleTest check is made here; callers on other threads judge the
  // returned value themselves.
  ElementInfo* array = nullptr;
  int count = 0;
  Answer answer;
  answer.result = id == nullptr ? Lib().getRootElements(&array, &count)
                                : Lib().getElements(&id, &array, &count);
  // Result 0 with a null array is a directory without visible children, which leaves nothing to
  // copy or release.
  if (answer.result == 0 && array != nullptr) {
    for (int i = 0; i < count; ++i) {
      const ElementInfo& e = array[i];
      answer.records.push_back({e.id, e.name, e.spare, e.textId, e.path, e.logicalPath,
                                e.accessLevel, e.deviceType, e.kind});
    }
    Lib().releaseElementArray(&array, count);
  }
  return answer;
}

// The records of a whole listing: the root's, then each directory's children, depth first.
std::vector<Record> FullListing() {
  // The vector serves as a stack read from its back, so siblings are pushed in reverse. If x has
  // the children p and q, they go in as q, p, and p is listed next. No directory may lie inside
  // one with the same id: the lookup would return the outer one again and the walk would not end.
  std::vector<Record> all;
  std::vector<Record> pending = Ask(nullptr).records;
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    const Record record = pending.back();
    pending.pop_back();
    all.push_back(record);
    // Directories and containers have kind 1 and files kind 2, so the lowest bit tells whether
    // there are children to ask for.
    if ((record.kind & 1) == 0) continue;
    std::vector<Record> children = Ask(record.id.c_str()).records;
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return all;
}

// Threads that load two descriptions, change the level, list and unload at random: every query
// answers as one thread alone gets it for one of the descriptions at one of the levels, or as
// with nothing loaded.
TEST_F(LibraryTest, ThreadsSeeOneWholeStateAtATime) {
  // Both descriptions use the ids a1 and s with different contents, so an answer mixed from the
  // two states would match neither.
  const std::string first = dir_.Write("a.xml", R"(<root>
    <dir uuid="a1" type="NCK" path="N:\MPF" attr="user"><file uuid="a2" type="NCK" path="N:\MPF\P1"/>
      <dir uuid="s" type="CF" path="F:\x" attr="system"><file uuid="a3" type="CF" path="F:\x\y"/></dir>
    </dir>
    <file uuid="a4" type="USB" path="G:\u" attr="oem_low"/>
  </root><VirtualNames><a1 textid="A1"/><s textid="S"/></VirtualNames>)");
  const std::string second = dir_.Write("b.xml", R"(<root>
    <dir uuid="s" type="VIRT" path="H:\h"><file uuid="b1" type="VIRT" path="H:\h\1" attr="system"/>
      <file uuid="b2" type="VIRT" path="H:\h\2"/></dir>
    <container uuid="b3" type="VIRT" attr="oem_high"><dir uuid="a1" type="PLC" path="B:\p"/></container>
  </root><VirtualNames><s textid="SB"/><b3 textid="B3"/></VirtualNames>)");
  const std::vector<const char*> queries = {nullptr, "{a1}", "{s}", "{b3}", "{a2}", "{none}"};
  // What each query may answer: one thread alone, for each description and level.
  std::vector<std::vector<Answer>> allowed(queries.size());
  // Nothing is loaded yet, so these are the answers that are right after an unload.
  for (std::size_t q = 0; q < queries.size(); ++q) allowed[q].push_back(Ask(queries[q]));
  for (const std::string* path : {&first, &second}) {
    ASSERT_EQ(Lib().loadXml(path->c_str(), nullptr), 1);
    // These are the two levels the threads switch between. With the unloaded state, each query
    // ends up with 1 + 2 * 2 = 5 permitted answers.
    for (const int level : {0, 3}) {
      Lib().setAccLvl(level);
      for (std::size_t q = 0; q < queries.size(); ++q) allowed[q].push_back(Ask(queries[q]));
    }
  }
  Lib().unLoad();

  // The threads only count mismatches, and the check follows once all of them have been joined.
  std::atomic<int> unexpected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The loop variable changes while the threads run, so t is copied. The rest is captured by
    // reference and outlives the threads because they are joined below.
    threads.emplace_back([&, t] {
      // Fixed seeds give each thread the same sequence of operations on every run; only the
      // interleaving varies.
      std::mt19937 random(static_cast<unsigned>(t + 1));
      for (int i = 0; i < 400; ++i) {
        const unsigned op = random() % 10;
        if (op == 0) {
          Lib().loadXml(first.c_str(), nullptr);
        } else if (op == 1) {
          Lib().loadXml(second.c_str(), nullptr);
        } else if (op == 2) {
          // Both values are among the levels used to build the permitted answers. Any other level
          // would produce answers that are counted as wrong.
          Lib().setAccLvl(random() % 2 == 0 ? 0 : 3);
        } else if (op == 3 && random() % 4 == 0) {
          // Three out of four draws of 3 fall through to a query, so unloads stay rare and most
          // queries meet a loaded description.
          Lib().unLoad();
        } else {
          const std::size_t q = random() % queries.size();
          const Answer answer = Ask(queries[q]);
          // The lists are complete before the threads start and are only read from here on, so
          // they need no lock.
          if (std::find(allowed[q].begin(), allowed[q].end(), answer) == allowed[q].end()) {
            ++unexpected;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(unexpected.load(), 0);
}

// Threads listing one loaded description at one level all get the listing one thread gets.
TEST_F(LibraryTest, ThreadsListingTogetherGetTheSameListing) {
  std::string text = "<root>";
  for (int d = 0; d < 20; ++d) {
    text += "<dir uuid='d" + std::to_string(d) + "' type='NCK' path='N:\\MPF\\d" +
            std::to_string(d) + "'>";
    for (int f = 0; f < 10; ++f) {
      text += "<file uuid='f" + std::to_string(d) + "_" + std::to_string(f) +
              "' type='NCK' path='N:\\MPF\\d" + std::to_string(d) + "\\" + std::to_string(f) +
              "'/>";
    }
    // This directory stays empty, so the walk also asks for a listing that has no records.
    text += "<dir uuid='e" + std::to_string(d) + "' type='CF' path='F:\\e'/></dir>";
  }
  text += "</root><VirtualNames><d3 textid='D3'/><e4 textid='E4'/></VirtualNames>";
  ASSERT_EQ(Load(text), 1);
  const std::vector<Record> expected = FullListing();
  // Each of the 20 directories contributes itself, ten files and one empty directory, which is 12
  // records.
  ASSERT_EQ(expected.size(), 20u * 12u);
  std::atomic<int> different{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        if (FullListing() != expected) ++different;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(different.load(), 0);
}

// Loading, lookup, listing and unloading must all cope with this depth. A walk that recursed once
// per level would be likely to exhaust the stack.
TEST_F(LibraryTest, MillionLevelsDeepBinaryDescription) {
  constexpr uint32_t kDepth = 1000000;
  using test::U32;
  // Every value in the file is preceded by a four-byte zero.
  auto frame = [](const std::string& payload) { return U32(0) + payload; };
  // A string takes three framed values: a number that differs for empty text, the length including
  // the terminating zero, and the bytes. For "dir" the length is 4.
  auto string = [&](const std::string& text) {
    return frame(U32(text.empty() ? 0 : 256)) + frame(U32(static_cast<uint32_t>(text.size() + 1))) +
           frame(text + std::string(1, '\0'));
  };
  // The attributes are a flat list of names and values, so four strings count as two attributes.
  // The depth comes last, which the patching below relies on.
  auto node = [&](const std::string& name, const std::vector<std::string>& attributes,
                  uint32_t depth) {
    std::string bytes =
        string(name) + frame(U32(16)) + frame(U32(static_cast<uint32_t>(attributes.size() / 2)));
    for (const std::string& a : attributes) bytes += string(a);
    return bytes + string("") + frame(U32(depth));
  };
  // The count covers the document node, the root and kDepth directories. Their depths are 0, 1 and
  // then 2 to kDepth + 1.
  std::string bytes = frame(U32(kDepth + 2)) + node("KvXmlDocument", {}, 0) + node("root", {}, 1);
  const std::string dir = node("dir", {"uuid", "d", "type", "VIRT"}, 0);
  bytes.reserve(bytes.size() + kDepth * (dir.size() + 8));
  for (uint32_t level = 0; level + 1 < kDepth; ++level) {
    // The levels differ only in their last four bytes, so one prepared node is reused with the
    // depth replaced. The loop writes kDepth - 1 nodes, and the deepest one follows separately.
    bytes += dir.substr(0, dir.size() - 4) + U32(level + 2);
  }
  bytes += node("dir", {"uuid", "deepest", "type", "VIRT"}, kDepth + 1);
  const std::string path = dir_.Write("deep.kvx", bytes);
  // Clearing alone keeps the capacity, so the large buffer is also asked to shrink before the
  // library builds its own tree.
  bytes.clear();
  bytes.shrink_to_fit();

  ASSERT_EQ(Lib().loadXml(path.c_str(), nullptr), 1);
  int result = -1;
  // All the other directories share the id d, so this lookup has to get to the bottom of the tree
  // to find its match.
  EXPECT_TRUE(Children("{deepest}", &result).empty());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Ids(Root()), std::vector<std::string>{"{d}"});
  EXPECT_EQ(Lib().unLoad(), 1);
}

}  // namespace
}  // namespace cncfs
