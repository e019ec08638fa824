// The model builder: elements from the "root" section, their attributes, and every semantic
// error with what is and is not built.
#include "ModelBuilder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "AllocationSweep.h"
#include "ResultCode.h"
#include "ShortTextTable.h"
#include "StringPair.h"
#include "TempDir.h"
#include "TreeShape.h"
#include "XmlDocument.h"

namespace cncfs {
namespace {

// The element tree as text: each element's id without braces ("up" for the up-directory), its
// children in parentheses. Walked without recursion.
std::string Shape(const FsTree& tree) {
  // The up-directory has to be told apart before the braces are stripped, because its id carries
  // braces as well and would otherwise be printed as an ordinary name. A directory "{d1}" holding
  // one file "{f1}" reads "d1(up,f1)".
  return test::TreeShape(tree, [](const FsElement* element) {
    const SharedString id = element->GetId();
    return id.Compare(kUpDirectoryId, 0) == 0 ? std::string("up") : id.Between("{", "}").CStr();
  });
}

// Gives a test an element tree holding one root directory, with the cursor on it, which is where
// BuildModel hangs what it builds. The tree's nodes point to elements made with new, so the
// fixture has to end with DestroyElements.
class ModelBuilderTest : public ::testing::Test {
 protected:
  // The default initializer of root_ has already run here, so the element exists before it gets
  // its id and becomes the first node of the empty tree.
  ModelBuilderTest() {
    static_cast<void>(root_->SetId("root"));
    EXPECT_EQ(elements_.AddSibling(root_), kTreeOk);
  }
  // This body runs before the members are destroyed, so elements_ is still there to lead to its
  // elements.
  ~ModelBuilderTest() override { DestroyElements(elements_); }

  // Builds the elements of a "root" section with the given content.
  int32_t Build(const std::string& section) {
    const std::string path = dir_.Write("d.xml", "<root>" + section + "</root>");
    EXPECT_EQ(document_.LoadFile(path.c_str()), kOk) << section;
    XmlDocumentTree& tree = document_.DocumentTree();
    EXPECT_EQ(tree.GoRoot(), kTreeOk);
    EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
    // The first step down reaches the "root" section, the second its first node, where BuildModel
    // expects the cursor. An empty section has no such node, so there is nothing to build and
    // BuildModel is not called.
    if (tree.GoFirstChild() != kTreeOk) return kOk;
    const int32_t result = BuildModel(tree, &elements_);
    // Checked after semantic errors too: a walk that stopped deep in a sub-directory must still
    // bring the cursor back to the element it started from.
    EXPECT_EQ(elements_.GetCursor()->GetValue(), root_) << section;
    return result;
  }

  // The element with this id (braces included).
  const FsElement* Find(const char* id) {
    // The search moves the tree's own cursor, so the old place is saved and put back. The root is
    // compared before the first step, the first match in pre-order wins, and an id that is nowhere
    // gives nullptr.
    FsTree::Node* saved = elements_.GetCursor();
    const FsElement* found = nullptr;
    EXPECT_EQ(elements_.GoRoot(), kTreeOk);
    do {
      if (elements_.GetCursor()->GetValue()->GetId().Compare(id, 0) == 0) {
        found = elements_.GetCursor()->GetValue();
      }
    } while (found == nullptr && elements_.NextPreOrder() == kTreeOk);
    EXPECT_EQ(elements_.SetCursor(saved), kTreeOk);
    return found;
  }

  test::TempDir dir_;
  XmlDocument document_;
  FsTree elements_;
  // Once added to elements_, this element is freed by DestroyElements. A test that empties the
  // tree midway must assign a new root before using the pointer again.
  FsDirectory* root_ = new FsDirectory("ROOT");
};

TEST_F(ModelBuilderTest, ElementsAndTheirAttributes) {
  // The access level comes from the attr tokens: system gives 0, oem_high 1, oem_low 2 and user 3,
  // while 7 stands when no token matches. Empty tokens, as in "lng||oem_low|", are passed over.
  // The hidden directory without a uuid still yields kOk, so hiding is decided before the uuid is
  // demanded.
  EXPECT_EQ(Build(R"(<dir uuid="d1" type="NCK" attr="oem_high|root">
                       <file uuid="f1" type="USB" attr="user|system" path="$HMIOEMDATA$x"
                             special_path="s" recycle="r" ext="MPF"/>
                       <file uuid="f2" type="CF" attr="user | system"/>
                     </dir>
                     <container uuid="c1" type="CF" attr="lng||oem_low|">
                       <dir uuid="d2" type="VIRT" attr="user"/>
                       <file uuid="f3" type="NCK" input_path="$TMP$in"/>
                     </container>
                     <dir uuid="hidden" type="NCK" hide_in_xtm="true"><file uuid="x" type="t"/></dir>
                     <dir type="NCK" hide_in_xtm="true"/>
                     <dir uuid="shown" type="NCK" hide_in_xtm="TRUE"/>)"),
            kOk);
  // The hidden directory is gone together with the file inside it, while "TRUE" does not hide, as
  // the value is compared by case. Directories and containers get an up-directory as their first
  // child, even when they are empty.
  EXPECT_EQ(Shape(elements_), "root(d1(up,f1,f2),c1(up,d2(up),f3),shown(up))");

  const struct Case {
    const char* id;
    // FlagValid comes from the builder, since a directory constructed with "NCK" does not have it.
    // FlagRoot on d1 comes from the root token in attr, not from its type.
    uint32_t flags;
    uint16_t level;
    const char* type;
  } cases[] = {
      {"{d1}", FlagRoot | FlagDirectory | FlagNck | FlagValid, 1, "NCK"},
      {"{f1}", FlagFile | FlagUsb | FlagCf | FlagValid, 0, "USB"},
      {"{f2}", FlagFile | FlagCf | FlagValid, 7, "CF"},  // blanks around tokens match nothing
      {"{c1}", FlagContainer | FlagDirectory | FlagCf | FlagValid, 2, "CF"},
      {"{d2}", FlagDirectory | FlagValid, 3, "VIRT"},
      {"{f3}", FlagFile | FlagNck | FlagValid, 7, "NCK"},
  };
  for (const Case& c : cases) {
    const FsElement* element = Find(c.id);
    // A missing element ends the test here, because the lines below dereference the pointer.
    ASSERT_NE(element, nullptr) << c.id;
    EXPECT_EQ(element->Flags(), c.flags) << c.id;
    EXPECT_EQ(element->GetAccessLevel(), c.level) << c.id;
    EXPECT_STREQ(element->GetType().CStr(), c.type) << c.id;
  }
  const FsElement* f1 = Find("{f1}");
  EXPECT_STREQ(f1->GetPath(kPathSlot).CStr(), "F:\\x");
  EXPECT_STREQ(f1->GetPath(kSpecialPathSlot).CStr(), "s");
  // HasPath is asked instead of GetPath because GetPath falls back to the text of kPathSlot for an
  // unset slot, so it would give "F:\x" here.
  EXPECT_FALSE(f1->HasPath(kInputPathSlot));
  EXPECT_STREQ(Find("{f3}")->GetPath(kInputPathSlot).CStr(), "B:\\system\\tmp\\in");
  EXPECT_FALSE(Find("{f3}")->HasPath(kPathSlot));
}

// What was built before the error stays, and nothing after it is added on that level or on the
// levels above. In the sub-directory case "bad" stops the walk inside a1, so z, a2 and b are all
// missing while x remains.
TEST_F(ModelBuilderTest, SemanticErrorsCutTheRestShort) {
  const struct Case {
    const char* name;
    // The file with the root token is the one faulty node that still appears in its shape; the
    // other faulty nodes are dropped.
    const char* section;
    const char* shape;
  } cases[] = {
      {"missing type", R"(<dir uuid="a" type="T"/><file uuid="b"/><file uuid="c" type="T"/>)",
       "root(a(up))"},
      {"empty uuid",
       R"(<file uuid="a" type="T"/><file uuid="" type="T"/><file uuid="c" type="T"/>)", "root(a)"},
      {"unknown name",
       R"(<file uuid="a" type="T"/><Dir uuid="b" type="T"/><file uuid="c" type="T"/>)", "root(a)"},
      {"root token on a file", R"(<file uuid="a" type="T" attr="root"/><file uuid="b" type="T"/>)",
       "root(a)"},
      {"error in a sub-directory",
       R"(<dir uuid="a" type="T"><dir uuid="a1" type="T"><file uuid="x" type="T"/>
            <bad uuid="y" type="T"/><file uuid="z" type="T"/></dir>
            <file uuid="a2" type="T"/></dir><file uuid="b" type="T"/>)",
       "root(a(up,a1(up,x)))"},
      {"missing type in a sub-directory",
       R"(<dir uuid="a" type="T"><file uuid="x"/><file uuid="y" type="T"/></dir>
          <file uuid="b" type="T"/>)",
       "root(a(up))"},
  };
  for (const Case& c : cases) {
    // This frees the root element as well, so a new one must be in place before Build compares the
    // cursor's element with root_.
    DestroyElements(elements_);
    root_ = new FsDirectory("ROOT");
    static_cast<void>(root_->SetId("root"));
    EXPECT_EQ(elements_.AddSibling(root_), kTreeOk);
    EXPECT_EQ(Build(c.section), kSemanticError) << c.name;
    EXPECT_EQ(Shape(elements_), c.shape) << c.name;
  }
  // The tree of the last case is still standing. Its directory has no attr, so the error inside it
  // must not have left the root flag on it.
  const FsElement* a = Find("{a}");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Flags() & FlagRoot, 0u);
}

TEST_F(ModelBuilderTest, RootTokenOnAFileIsBuiltWithTheFlag) {
  // The token after "root" is still read: user sets level 3 although the result is already an
  // error. The walk stops after this file, not in the middle of it.
  EXPECT_EQ(Build(R"(<file uuid="a" type="T" attr="root|user"/><file uuid="b" type="T"/>)"),
            kSemanticError);
  EXPECT_EQ(Find("{a}")->Flags() & FlagRoot, static_cast<uint32_t>(FlagRoot));
  EXPECT_EQ(Find("{a}")->GetAccessLevel(), 3);
  EXPECT_EQ(Find("{b}"), nullptr);
}

// Memory that runs out for an element, its id, a path or a place in the tree ends the walk with -2
// and the element tree's cursor back where it was; a run with memory enough builds everything.
TEST_F(ModelBuilderTest, MemoryFailureEndsTheWalk) {
  const std::string path = dir_.Write("d.xml", R"(<root><dir uuid="a" type="T" path="$TMP$a">
      <dir uuid="b" type="T"><file uuid="c" type="T" path="x"/></dir></dir>
      <file uuid="d" type="T"/></root>)");
  ASSERT_EQ(document_.LoadFile(path.c_str()), kOk);
  XmlDocumentTree& tree = document_.DocumentTree();
  // The sweep repeats the build with a failing allocation until a run gets through without one, so
  // the different points of failure are visited in turn.
  test::AllocationSweep sweep;
  while (sweep.Next()) {
    // A failed run leaves a partly built tree, so each run starts from a new root. The document is
    // loaded once, and its cursor is set back to the first node of the section.
    DestroyElements(elements_);
    root_ = new FsDirectory("ROOT");
    EXPECT_EQ(elements_.AddSibling(root_), kTreeOk);
    EXPECT_EQ(tree.GoRoot(), kTreeOk);
    EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
    EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
    // Armed just around BuildModel, so that preparing the trees cannot fail. The result is kept in
    // a local and the sweep disarmed before the checks, which may allocate themselves.
    sweep.Arm();
    const int32_t result = BuildModel(tree, &elements_);
    const bool failed = sweep.Disarm();
    EXPECT_EQ(result, failed ? kOutOfMemory : kOk) << sweep.Run();
    EXPECT_EQ(elements_.GetCursor()->GetValue(), root_) << sweep.Run();
    if (!failed) {
      // The shape starts with a parenthesis because the root of these runs was given no id.
      EXPECT_EQ(Shape(elements_), "(a(up,b(up,c)),d)");
    }
  }
  EXPECT_TRUE(sweep.Completed());
  // Guards against a sweep that passes without having reached the allocations of the build.
  EXPECT_GT(sweep.FailedRuns(), 8);
}

// From a list its reader hands over writable, the element takes the uuid's block for its id
// when the block has the room; the element is the one a list kept by its reader gives.
TEST_F(ModelBuilderTest, AWritableListGivesItsUuidToTheId) {
  // With its two braces the id needs 38 characters, two more than the uuid whose block it is to
  // take.
  const std::string uuid(36, 'u');
  const auto list = [&](const char* second) {
    StringPairList attributes;
    EXPECT_GE(attributes.Append(
                  StringPair("uuid", SharedString::Adopt(ShortTextTable::Make(
                                         uuid.data(), static_cast<uint32_t>(uuid.size()))))),
              0);
    EXPECT_GE(attributes.Append(StringPair("type", "NCK")), 0);
    EXPECT_GE(attributes.Append(StringPair("uuid", second)), 0);  // only the first one counts
    return attributes;
  };
  StringPairList writable = list("w");
  // The address has to be noted before Add, which empties the value it takes the block from.
  const char* block = writable.At(0).value.CStr();
  const StringPairList kept = list("k");
  {
    // The writable list and the const one go to the same builder, so the two ways of reading a
    // list can be compared side by side. Add does not enter the directory it builds: the file
    // becomes its sibling, not its child.
    ModelBuilder builder(&elements_);
    EXPECT_EQ(builder.Add("dir", writable), kOk);
    EXPECT_EQ(builder.Add("file", kept), kOk);
  }
  EXPECT_EQ(Shape(elements_), "root(" + uuid + "(up)," + uuid + ")");
  // Both elements have the same id, so Find would return the first one twice. They are reached by
  // position instead.
  EXPECT_EQ(elements_.GoRoot(), kTreeOk);
  EXPECT_EQ(elements_.GoFirstChild(), kTreeOk);
  const FsElement* taken = elements_.GetCursor()->GetValue();
  EXPECT_EQ(elements_.GoNextSibling(), kTreeOk);
  const FsElement* copied = elements_.GetCursor()->GetValue();
  EXPECT_EQ(elements_.GoRoot(), kTreeOk);
  EXPECT_STREQ(taken->Id().CStr(), ("{" + uuid + "}").c_str());
  EXPECT_STREQ(copied->Id().CStr(), taken->Id().CStr());
  // The same address shows that the braces were put around the uuid inside its own block. The
  // capacity must match that of the copied id, so that a reader cannot tell the two elements apart
  // by it.
  EXPECT_EQ(taken->Id().CStr(), block);
  EXPECT_EQ(taken->Id().Capacity(), copied->Id().Capacity());
  EXPECT_TRUE(writable.At(0).value.IsEmpty());
  EXPECT_STREQ(writable.At(2).value.CStr(), "w");
  EXPECT_STREQ(kept.At(0).value.CStr(), uuid.c_str());
}

// The builder tells a name it saw at the same place before by its block; a node whose names
// stand at other places, or whose name at a place is another text (a new block, or the same
// string written since), reads as its own names say.
TEST_F(ModelBuilderTest, AttributeNamesMovedOrChanged) {
  // One string for each name is handed to the lists, so that their keys can share a block, which
  // is what the builder compares.
  const SharedString uuid("uuid");
  const SharedString type("type");
  const SharedString path("path");
  // Begins like "path" and stands at the same place, yet is another name, so its value must not
  // become a path.
  const SharedString paths("paths");
  const auto list = [](std::initializer_list<std::pair<SharedString, const char*>> pairs) {
    StringPairList attributes;
    for (const auto& pair : pairs)
      EXPECT_GE(attributes.Append(StringPair(pair.first, pair.second)), 0);
    return attributes;
  };
  StringPairList rewritten = list({{uuid, "e"}, {type, "T"}, {path, "p5"}});
  {
    ModelBuilder builder(&elements_);
    // The first list sets the places uuid, type, path. The second and fourth move them, and the
    // third returns to the first order with another name in the last place.
    const StringPairList lists[] = {
        list({{uuid, "a"}, {type, "T"}, {path, "p1"}}),
        list({{path, "p2"}, {uuid, "b"}, {type, "T"}}),
        list({{uuid, "c"}, {type, "T"}, {paths, "p3"}}),
        list({{type, "T"}, {path, "p4"}, {uuid, "d"}}),
    };
    for (const StringPairList& attributes : lists) EXPECT_EQ(builder.Add("file", attributes), kOk);
    EXPECT_EQ(builder.Add("file", rewritten), kOk);
    // The list is the one just added, with the key changed in place, so what the builder remembers
    // of that place no longer holds. The uuid is set anew because Add may have taken the first
    // one, and to give the second element an id of its own.
    rewritten.MutableAt(2)->key.MutableData()[0] = 'm';  // "math", no path
    rewritten.MutableAt(0)->value = "f";
    EXPECT_EQ(builder.Add("file", rewritten), kOk);
  }
  EXPECT_EQ(Shape(elements_), "root(a,b,c,d,e,f)");
  const struct {
    const char* id;
    const char* path;
  } cases[] = {{"{a}", "p1"}, {"{b}", "p2"}, {"{c}", ""},
               {"{d}", "p4"}, {"{e}", "p5"}, {"{f}", ""}};
  for (const auto& c : cases) EXPECT_STREQ(Find(c.id)->GetPath(kPathSlot).CStr(), c.path) << c.id;
}

TEST_F(ModelBuilderTest, WithoutElementTree) {
  XmlTree document;
  // The missing element tree is reported although the document is empty too, so it is tested
  // first.
  EXPECT_EQ(BuildModel(document, nullptr), kNotLoaded);
  EXPECT_EQ(BuildModel(document, &elements_), kOk);  // no cursor: nothing to convert
  EXPECT_EQ(elements_.Count(), 1u);
}

TEST(ModelBuilder, MillionLevelsDeep) {
  // Deep enough that a walk with one call for each level would run out of stack. DestroyElements
  // at the end has to manage the same depth.
  constexpr uint32_t kDepth = 1000000;
  XmlTree document;
  XmlAttributeList attributes;
  // The uuid repeats on every level, which is no error for the builder.
  EXPECT_GE(attributes.Append(XmlAttribute("uuid", "d")), 0);
  EXPECT_GE(attributes.Append(XmlAttribute("type", "VIRT")), 0);
  const XmlNode dir("dir", attributes, SharedString());
  const XmlNode top("root", XmlAttributeList(), SharedString());
  EXPECT_EQ(document.AddSibling(&top), kTreeOk);
  for (uint32_t i = 0; i < kDepth; ++i) {
    ASSERT_EQ(document.AddChild(&dir), kTreeOk);
    // Stepping down after each add makes the next node a child of this one. Without it the nodes
    // would all be children of the top.
    EXPECT_EQ(document.GoFirstChild(), kTreeOk);
  }
  EXPECT_EQ(document.GoRoot(), kTreeOk);
  EXPECT_EQ(document.GoFirstChild(), kTreeOk);

  FsTree elements;
  FsDirectory* root = new FsDirectory("ROOT");
  EXPECT_EQ(elements.AddSibling(root), kTreeOk);
  EXPECT_EQ(BuildModel(document, &elements), kOk);
  // One root and two elements for each level make 2,000,001.
  EXPECT_EQ(elements.Count(), 1 + 2 * kDepth);  // each directory with its up-directory
  EXPECT_EQ(elements.GetCursor()->GetValue(), root);
  DestroyElements(elements);
}

}  // namespace
}  // namespace cncfs
