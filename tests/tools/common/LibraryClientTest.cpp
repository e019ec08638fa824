// The command's client of the library: records copied out of the library's arrays up to their
// buffers, the pools and tables that keep a large tree's texts, and the walk of what a level sees
// in a description whose ids repeat.
#include "common/LibraryClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ElementInfo.h"
#include "TempDir.h"
#include "cncfs.h"

namespace cncfs::tool {
namespace {

using test::TempDir;

// A text of length bytes, each different from its neighbours, so that a cut or a shift shows.
std::string Text(std::size_t length, char first = 'a') {
  std::string text(length, ' ');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(first + i % 23);
  return text;
}

// Buffers of exactly the sizes the library gives a record's texts, filled as a case says; a
// buffer may hold no NUL at all, so that reading past it is a fault the sanitizers report.
struct RecordBuffers {
  std::vector<char> id = std::vector<char>(kIdBufferSize);
  std::vector<char> name = std::vector<char>(kNameBufferSize);
  std::vector<char> spare = std::vector<char>(kSpareBufferSize);
  std::vector<char> textId = std::vector<char>(kTextIdBufferSize);
  std::vector<char> path = std::vector<char>(kPathBufferSize);
  std::vector<char> logicalPath = std::vector<char>(kLogicalPathBufferSize);

  // Fills a buffer with text and its NUL, or, when text fills the buffer, with text alone.
  static void Fill(std::vector<char>* buffer, const std::string& text) {
    std::fill(buffer->begin(), buffer->end(), '\0');
    std::memcpy(buffer->data(), text.data(), std::min(text.size(), buffer->size()));
  }
  ElementInfo Info(int32_t accessLevel, int32_t deviceType, int32_t kind) {
    return {id.data(),          name.data(), spare.data(), textId.data(), path.data(),
            logicalPath.data(), accessLevel, deviceType,   kind};
  }
};

TEST(RecordList, CopiesEachTextUpToItsNulOrItsBuffer) {
  const struct Case {
    const char* name;
    std::size_t idLength;    // 256 fills the id's buffer without a NUL
    std::size_t pathLength;  // 260 fills the path's buffer without a NUL
  } kCases[] = {
      {"empty texts", 0, 0},
      {"short texts", 38, 12},
      {"the longest texts with their NUL", kIdBufferSize - 1, kPathBufferSize - 1},
      {"texts that fill their buffers", kIdBufferSize, kPathBufferSize},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordBuffers first;
    RecordBuffers second;
    RecordBuffers::Fill(&first.id, Text(c.idLength));
    RecordBuffers::Fill(&first.path, Text(c.pathLength, 'A'));
    RecordBuffers::Fill(&first.logicalPath, Text(kLogicalPathBufferSize));
    RecordBuffers::Fill(&second.name, "MAIN.MPF");
    RecordBuffers::Fill(&second.textId, Text(kTextIdBufferSize, 'K'));
    ElementInfo infos[] = {first.Info(3, 1, 1), second.Info(7, 5, 2)};
    const RecordList records(infos, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, Text(c.idLength));
    EXPECT_EQ(records[0].path, Text(c.pathLength, 'A'));
    EXPECT_EQ(records[0].logicalPath, Text(kLogicalPathBufferSize));
    EXPECT_EQ(records[0].name, "");
    EXPECT_EQ(records[1].name, "MAIN.MPF");
    EXPECT_EQ(records[1].textId, Text(kTextIdBufferSize, 'K'));
    EXPECT_EQ(records[1].id, "");
    EXPECT_EQ(records[0].accessLevel, 3);
    EXPECT_EQ(records[0].deviceType, 1);
    EXPECT_EQ(records[1].kind, 2);
    // The copies are the list's own: the library's buffers may go.
    RecordBuffers::Fill(&first.id, "gone");
    EXPECT_EQ(records[0].id, Text(c.idLength));
  }
}

TEST(RecordList, NullTextsAreEmptyAndNoArrayIsNoRecord) {
  ElementInfo info{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 1};
  const RecordList one(&info, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0].id.empty());
  EXPECT_TRUE(one[0].logicalPath.empty());
  EXPECT_TRUE(RecordList(nullptr, 3).empty());
  EXPECT_TRUE(RecordList(&info, 0).empty());
}

TEST(TextPool, ViewsStayValidAsThePoolGrows) {
  TextPool pool;
  std::vector<std::string> texts;
  std::vector<std::string_view> views;
  // Past many blocks, with a text larger than the largest block among them.
  for (std::size_t i = 0; i < 20000; ++i) {
    texts.push_back(i == 7000 ? Text(3u << 20) : Text(i % 300, static_cast<char>('a' + i % 7)));
    views.push_back(pool.Add(texts.back()));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(views[i], texts[i]) << i;
  EXPECT_GE(pool.Capacity(), std::size_t{3} << 20);
}

TEST(RecordStore, GivesBackEveryRecordAsItWasAdded) {
  IdTable ids;
  RecordStore own;           // keeps its ids itself
  RecordStore shared(&ids);  // keeps them as numbers in ids
  std::vector<std::string> texts;
  // Past the blocks the store grows by, with texts of every length up to the largest buffer.
  constexpr std::size_t kCount = 9000;
  texts.reserve(6 * kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    texts.push_back("{" + std::to_string(i) + "}");
    texts.push_back(Text(i % 256));
    texts.push_back("");
    texts.push_back(i % 3 == 0 ? "" : Text(i % 5, 'T'));
    texts.push_back(Text(i % (kPathBufferSize + 1), 'P'));
    texts.push_back(Text(kLogicalPathBufferSize - i % 2, 'L'));
    const std::string* t = &texts[6 * i];
    const ElementRecord record{t[0],
                               t[1],
                               t[2],
                               t[3],
                               t[4],
                               t[5],
                               static_cast<int32_t>(i % 8),
                               static_cast<int32_t>(i % 6),
                               1 + static_cast<int32_t>(i % 2)};
    EXPECT_EQ(own.Add(record), i);
    EXPECT_EQ(shared.Add(record, ids.Add(record.id)), i);
  }
  for (const RecordStore* store : {&own, &shared}) {
    ASSERT_EQ(store->size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
      const ElementRecord record = (*store)[i];
      const std::string* t = &texts[6 * i];
      ASSERT_EQ(record.id, t[0]) << i;
      ASSERT_EQ(record.name, t[1]) << i;
      ASSERT_EQ(record.spare, t[2]) << i;
      ASSERT_EQ(record.textId, t[3]) << i;
      ASSERT_EQ(record.path, t[4]) << i;
      ASSERT_EQ(record.logicalPath, t[5]) << i;
      ASSERT_EQ(record.accessLevel, static_cast<int32_t>(i % 8));
      ASSERT_EQ(record.deviceType, static_cast<int32_t>(i % 6));
      ASSERT_EQ(record.kind, 1 + static_cast<int32_t>(i % 2));
    }
  }
  EXPECT_EQ(shared.Id(17), ids.Find("{17}"));
}

TEST(FrontCodedTexts, ReadsEveryTextBackInAnyOrder) {
  // Paths as a walk meets them: each sharing some, all or none of the one before, some a prefix
  // of it, some empty; past several texts kept whole.
  const std::vector<std::string> texts = {
      "/nckfs/_N_MPF_DIR",
      "/nckfs/_N_MPF_DIR/MAIN.MPF",
      "/nckfs/_N_MPF_DIR/MAIN.MPF",
      "/nckfs/_N_MPF_DIR/M",
      "/nckfs",
      "",
      "/card/user/sinumerik",
      "/card/user/sinumerik/a/b/c",
      "/card/user/x",
      "relative",
      "/nckfs/_N_SPF_DIR",
      "/nckfs/_N_SPF_DIR/A.SPF",
      "/nckfs/_N_SPF_DIR/B.SPF",
      "/nckfs/_N_SPF_DIR/C.SPF",
      "/nckfs/_N_SPF_DIR/D.SPF",
      "/nckfs/_N_SPF_DIR/E.SPF",
      "/nckfs/_N_SPF_DIR/F.SPF",
      "/nckfs/_N_SPF_DIR/G.SPF",
      Text(kPathBufferSize, '/'),
      Text(kPathBufferSize - 9, '/'),
      "/nckfs/_N_SPF_DIR/H.SPF",
      std::string("/a\0b", 5),
      std::string("/a\0c", 5),
  };
  std::vector<std::string> all;
  for (int round = 0; round < 3; ++round) all.insert(all.end(), texts.begin(), texts.end());
  FrontCodedTexts store;
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(store.Add(all[i]), i);
  ASSERT_EQ(store.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(store.Get(i), all[i]) << i;
  for (std::size_t i = all.size(); i-- > 0;) ASSERT_EQ(store.Get(i), all[i]) << i;
  for (std::size_t i = 0, at = 0; i < 4 * all.size(); ++i, at = (at + 37) % all.size()) {
    ASSERT_EQ(store.Get(at), all[at]) << at;
  }
}

TEST(IdTable, NumbersEachTextOnceInTheOrderItCame) {
  IdTable table;
  // Ids as descriptions have them, alike but for a few bytes, in numbers that make the table grow
  // many times.
  const auto id = [](std::size_t i) {
    std::string hex = "000000000000" + std::to_string(i);
    return "{1A2B0001-0000-4000-8000-" + hex.substr(hex.size() - 12) + "}";
  };
  constexpr std::size_t kCount = 50000;
  for (std::size_t i = 0; i < kCount; ++i) {
    bool added = false;
    ASSERT_EQ(table.Add(id(i), &added), i);
    ASSERT_TRUE(added);
  }
  for (std::size_t i = 0; i < kCount; i += 7) {
    bool added = true;
    ASSERT_EQ(table.Add(id(i), &added), i);
    ASSERT_FALSE(added);
    ASSERT_EQ(table.Find(id(i)), i);
    ASSERT_EQ(table[static_cast<uint32_t>(i)], id(i));
  }
  EXPECT_EQ(table.size(), kCount);
  // Compared byte for byte, as the library compares ids.
  EXPECT_EQ(table.Find("{1a2b0001-0000-4000-8000-000000000001}"), IdTable::kNone);
  EXPECT_EQ(table.Find(id(1).substr(0, 37)), IdTable::kNone);
  EXPECT_EQ(table.Find(""), IdTable::kNone);
  EXPECT_EQ(IdTable().Find(id(0)), IdTable::kNone);
  EXPECT_EQ(table.Add(std::string("{a\0b}", 5)), kCount);
  EXPECT_EQ(table.Find(std::string("{a\0c}", 5)), IdTable::kNone);
}

// A description whose ids repeat: a directory with its ancestor's id, and two top-level
// directories with one id, of which the second is visible at the user's level and the first not.
constexpr char kRepeatedIds[] = R"(<root>
  <dir uuid="A0000000-0000-4000-8000-000000000001" type="NCK" attr="user" path="N:\A">
    <file uuid="A0000000-0000-4000-8000-000000000002" type="NCK" attr="user" path="N:\A\F.MPF"/>
    <dir uuid="A0000000-0000-4000-8000-000000000001" type="NCK" attr="user" path="N:\A\SELF">
      <file uuid="A0000000-0000-4000-8000-000000000006" type="NCK" attr="user" path="N:\A\S\G.MPF"/>
    </dir>
  </dir>
  <dir uuid="A0000000-0000-4000-8000-000000000003" type="NCK" attr="system" path="N:\B">
    <file uuid="A0000000-0000-4000-8000-000000000004" type="NCK" attr="user" path="N:\B\H.MPF"/>
  </dir>
  <dir uuid="A0000000-0000-4000-8000-000000000003" type="NCK" attr="user" path="N:\C">
    <file uuid="A0000000-0000-4000-8000-000000000005" type="NCK" attr="user" path="N:\C\K.MPF"/>
  </dir>
</root>
)";

// The tree as lines "ID-SUFFIX PARENT-SUFFIX [repeated]", each id by its last digit.
std::vector<std::string> Lines(const VisibleTree& tree) {
  std::vector<std::string> lines;
  for (const VisibleElement& element : tree) {
    const std::string parent = element.parent == kTopLevel
                                   ? "-"
                                   : std::string(tree[element.parent].record.id.substr(36, 1));
    lines.push_back(std::string(element.record.id.substr(36, 1)) + " " + parent +
                    (element.repeated ? " repeated" : ""));
  }
  return lines;
}

// Records each entry's last flag ('L' or '.') as it is entered, and ')' as it is left.
class EnterLeave : public TreeOutput {
 public:
  void Enter(const ElementRecord& record, bool last, bool) override {
    lasts += std::string(record.id.substr(36, 1)) + (last ? "L" : ".");
  }
  void Leave() override { lasts += ')'; }
  std::string lasts;
};

class LibraryClientTest : public ::testing::Test {
 protected:
  void SetUp() override { description_ = {directory_.Write("ids.xml", kRepeatedIds), "ids.xml"}; }

  TempDir directory_;
  FileArgument description_;
};

TEST_F(LibraryClientTest, TheWalkShowsARepeatedDirectoryButNotItsChildren) {
  LoadedLibrary library;
  int status = 0;
  ASSERT_TRUE(LoadDescription(description_, nullptr, 0, &library, &status));
  const VisibleTree system(library);
  // The directory with its ancestor's id would list its ancestor's children without end, the
  // second directory with B's id would list B's children: neither is expanded.
  EXPECT_EQ(Lines(system),
            (std::vector<std::string>{"1 -", "2 1", "1 1 repeated", "3 -", "4 3", "3 - repeated"}));
  EXPECT_EQ(system[2].record.kind, 1);

  EnterLeave walk;
  library.SetLevel(0);
  const std::set<std::string> repeated = WalkTree(library, library.RootElements(), walk);
  EXPECT_EQ(repeated, (std::set<std::string>{"{A0000000-0000-4000-8000-000000000001}",
                                             "{A0000000-0000-4000-8000-000000000003}"}));
  // Every entry is left once, after its children; the last of each sibling list says so.
  EXPECT_EQ(walk.lasts, "1.2.)1L))3.4L))3L)");

  // Where the first directory with the id is hidden, the second is met first and expanded; the
  // library lists the first one's children for it, as it finds the id there.
  library.SetLevel(3);
  const VisibleTree user(library);
  EXPECT_EQ(Lines(user), (std::vector<std::string>{"1 -", "2 1", "1 1 repeated", "3 -", "4 3"}));
  EXPECT_EQ(user[3].record.path, system[5].record.path);
}

TEST_F(LibraryClientTest, EveryDirectoryOfAChainOfLastChildrenIsLeftInTurn) {
  // 1 > 2 > 3 > 4, each the last child of its parent, and 5 after 1; 6 > 7 at the end.
  const FileArgument chain{directory_.Write("chain.xml", R"(<root>
  <dir uuid="C0000000-0000-4000-8000-000000000001" type="NCK" path="N:\A">
    <file uuid="C0000000-0000-4000-8000-000000000008" type="NCK" path="N:\A\F.MPF"/>
    <dir uuid="C0000000-0000-4000-8000-000000000002" type="NCK" path="N:\A\B">
      <dir uuid="C0000000-0000-4000-8000-000000000003" type="NCK" path="N:\A\B\C">
        <file uuid="C0000000-0000-4000-8000-000000000004" type="NCK" path="N:\A\B\C\G.MPF"/>
      </dir>
    </dir>
  </dir>
  <file uuid="C0000000-0000-4000-8000-000000000005" type="NCK" path="N:\H.MPF"/>
  <dir uuid="C0000000-0000-4000-8000-000000000006" type="NCK" path="N:\D">
    <dir uuid="C0000000-0000-4000-8000-000000000007" type="NCK" path="N:\D\E"/>
  </dir>
</root>
)"),
                           "chain.xml"};
  LoadedLibrary library;
  int status = 0;
  ASSERT_TRUE(LoadDescription(chain, nullptr, 3, &library, &status));
  EnterLeave walk;
  EXPECT_TRUE(WalkTree(library, library.RootElements(), walk).empty());
  EXPECT_EQ(walk.lasts, "1.8.)2L3L4L))))5.)6L7L))");
  EXPECT_EQ(Lines(VisibleTree(library)),
            (std::vector<std::string>{"1 -", "8 1", "2 1", "3 2", "4 3", "5 -", "6 -", "7 6"}));
}

TEST_F(LibraryClientTest, ATreeKeepsItsRecordsWhenMovedAndAfterTheLibraryIsGone) {
  VisibleTree moved;
  ElementRecord first;
  {
    LoadedLibrary library;
    int status = 0;
    ASSERT_TRUE(LoadDescription(description_, nullptr, 0, &library, &status));
    VisibleTree tree(library);
    first = tree[0].record;
    moved = std::move(tree);
  }
  ASSERT_EQ(moved.size(), 6u);
  EXPECT_EQ(first.id, "{A0000000-0000-4000-8000-000000000001}");
  EXPECT_EQ(moved[3].record.id, "{A0000000-0000-4000-8000-000000000003}");
  EXPECT_EQ(moved[1].record.kind, 2);
  EXPECT_EQ(moved[0].record.accessLevel, 3);
}

TEST_F(LibraryClientTest, FindTellsTheFirstElementWithAnIdAndItsChildren) {
  LoadedLibrary library;
  int status = 0;
  ASSERT_TRUE(LoadDescription(description_, nullptr, 3, &library, &status));
  FoundElement found;
  ASSERT_TRUE(library.Find("{A0000000-0000-4000-8000-000000000003}", 3, &found));
  EXPECT_EQ(found.accessLevel, 0);  // the hidden one, which the library finds by the id
  EXPECT_EQ(found.children, 1u);
  EXPECT_FALSE(library.Find("{a0000000-0000-4000-8000-000000000003}", 3, &found));
  ASSERT_TRUE(library.Find("{a0000000-0000-4000-8000-000000000002}", 3, &found, true));
  EXPECT_EQ(found.id, "{A0000000-0000-4000-8000-000000000002}");
  EXPECT_EQ(found.kind, 2);
  // The level asked for is set again afterwards.
  EXPECT_EQ(library.RootElements().size(), 2u);
}

}  // namespace
}  // namespace cncfs::tool
