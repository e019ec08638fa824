#include "DescriptionGenerator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "BinaryDocumentWriter.h"
#include "CheckedOutputStream.h"
#include "DriveMap.h"
#include "MemoryStream.h"
#include "ResultCode.h"
#include "SharedString.h"
#include "StringMap.h"
#include "XmlDocument.h"
#include "XmlTree.h"

namespace cncfs::bench {

namespace {

// Where a top-level directory lives and the device type of what lies below it. The NC file
// system names its entries in capitals with its own extensions.
struct Family {
  const char* type;
  const char* base;
  // True gives capital names without an underscore, NC extensions for files and .DIR for
  // directories.
  bool nc;
};

// kUserData and kOemData below are indices into this table, so a row inserted before them must
// move them too. A changed row count also changes what a given variant generates.
constexpr Family kFamilies[] = {
    {"NCK", "N:\\MPF", true},          {"NCK", "N:\\SPF", true},
    {"NCK", "N:\\CMA", true},          {"NCK", "N:\\WKS.DIR", true},
    {"CF", "$HMIOEMDATA$", false},     {"CF", "$HMIUSERDATA$", false},
    {"CF", "$CYCOEMDATA$", false},     {"CF", "$HMIOEMARCHIVE$", false},
    {"CF", "$HMIUSERARCHIVE$", false}, {"CF", "$TMP$", false},
    {"CF", "B:\\user", false},         {"USB", "G:\\", false},
    {"VIRT", "X:\\", false},           {"VIRT", "Y:\\", false},
    {"PLC", "N:\\PLC", true},          {"RS232", "E:\\rs232", false},
    {"DPX", "E:\\dpx", false},
};
constexpr uint32_t kFamilyCount = sizeof(kFamilies) / sizeof(kFamilies[0]);
constexpr uint32_t kUserData = 5;  // $HMIUSERDATA$: the wide shape's directory
constexpr uint32_t kOemData = 4;   // $HMIOEMDATA$: the deep shape's chain

constexpr const char* kWords[] = {"parts",  "cycles", "setup",    "data",   "config",
                                  "tools",  "jobs",   "archive",  "logs",   "programs",
                                  "probes", "macros", "fixtures", "backup", "service"};
constexpr uint32_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
constexpr const char* kExtensions[] = {".ini", ".txt", ".xml", ".csv", ".arc", ".bmp", ".log"};
constexpr const char* kNcExtensions[] = {".MPF", ".SPF", ".INI"};
constexpr const char* kFilters[] = {"MPF", "SPF", "INI", "TXT", "ARC"};

// Takes the array by reference, so passing a pointer does not compile instead of giving a wrong
// length.
template <typename T, std::size_t n>
constexpr uint32_t Count(const T (&)[n]) {
  return static_cast<uint32_t>(n);
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// parent + name with one backslash between, none after a drive root or a path variable.
std::string Join(const std::string& parent, const std::string& name) {
  // "N:\MPF" and "PARTS3.DIR" need the backslash; "G:\" already ends in one, and "$TMP$" takes the
  // name directly, as in "$TMP$parts_3".
  if (parent.empty() || parent.back() == '\\' || parent.back() == '$') return parent + name;
  return parent + '\\' + name;
}

// Adds the system's reason when errno is set. Callers clear errno before the file work, so that a
// value left by an earlier call is not reported. The result is always false, so a caller can
// return it directly.
bool Fail(const std::string& what, const std::string& path, std::string* error) {
  *error = what + " " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
  return false;
}

// Writes text to a file in large blocks.
class TextFile {
 public:
  // Opening can fail without an exception: check IsOpen before Spill or Close, which use the
  // handle unchecked.
  explicit TextFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
  ~TextFile() {
    // Reached with an open file only when Close was not called; text still in the buffer is then
    // dropped.
    if (file_ != nullptr) std::fclose(file_);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  std::string& Buffer() { return buffer_; }
  // Writes the buffer once it is large; Close writes the rest.
  void Spill() {
    // The threshold is 1 MiB, tested after whole elements, so the buffer can run over it by the
    // last one appended.
    if (buffer_.size() >= (1u << 20)) Flush();
  }
  bool Close() {
    Flush();
    // The C library may hold back data until fclose, so its result counts as much as those of the
    // writes. The file is closed even after a failed write, and the null handle keeps the
    // destructor from closing it again.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed && !failed_;
  }

 private:
  void Flush() {
    // A failed write is only remembered here. The caller goes on generating and learns of it from
    // Close.
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    buffer_.clear();
  }

  std::FILE* file_;
  std::string buffer_;
  bool failed_ = false;
};

void AppendIndent(std::string& out, uint32_t depth) {
  out.append(2 * static_cast<std::size_t>(depth), ' ');
}

}  // namespace

bool ParseShape(const std::string& word, Shape* shape) {
  if (word == "real") {
    *shape = Shape::kReal;
  } else if (word == "wide") {
    *shape = Shape::kWide;
  } else if (word == "deep") {
    *shape = Shape::kDeep;
  } else {
    return false;
  }
  return true;
}

const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kReal:
      return "real";
    case Shape::kWide:
      return "wide";
    case Shape::kDeep:
      return "deep";
  }
  return "";
}

bool ParseCount(const std::string& text, uint64_t* count) {
  uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Checked before the multiplication: up to this limit, value * 10 plus any digit still fits in
    // 64 bits.
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (i == 0) return false;
  uint64_t unit = 1;
  // A unit counts only as the very last character: "10k" gives 10 * 1000 = 10000, while "10kB" and
  // "k" are refused.
  if (i + 1 == text.size() && text[i] == 'k') {
    unit = 1000;
  } else if (i + 1 == text.size() && text[i] == 'M') {
    unit = 1000000;
  } else if (i != text.size()) {
    return false;
  }
  if (value > UINT64_MAX / unit) return false;
  *count = value * unit;
  return true;
}

// Two generators come from one variant: structure_ decides the tree of the real shape, values_ the
// names and attributes. Drawing more or fewer values therefore leaves the tree unchanged. The XOR
// gives the second a different seed.
ElementSource::ElementSource(Shape shape, uint32_t count, uint64_t variant)
    : shape_(shape), count_(count), structure_(variant), values_(variant ^ 0x6A09E667F3BCC908ull) {
  if (shape_ == Shape::kReal) BuildRealShape(count);
  contexts_.resize(2);
}

// Breadth first: each directory in turn gets its children until count elements exist. A
// directory's last child is made a directory when no other directory is left to take children,
// so that the shape reaches count.
void ElementSource::BuildRealShape(uint32_t count) {
  nodes_.reserve(static_cast<std::size_t>(count) + 1);
  // Node 0 stands for the root and is not counted as an element, hence the 1 added to the
  // reservation and the size() - 1 in the loop.
  nodes_.push_back(Node{1, std::min(count, structure_.Between(7, 20)), kDir});
  uint32_t waiting = 0;  // directories made whose children are not made yet
  for (uint32_t i = 0; i < nodes_[0].childCount; ++i) {
    nodes_.push_back(Node{0, 0, structure_.Percent(20) ? kContainer : kDir});
    ++waiting;
  }
  for (std::size_t next = 1; next < nodes_.size() && nodes_.size() - 1 < count; ++next) {
    if (nodes_[next].kind == kFile) continue;
    --waiting;
    const auto made = static_cast<uint32_t>(nodes_.size() - 1);
    // Capped at what is left: with count 1000 and 990 made, a draw of 17 gives 10 children.
    const uint32_t children = std::min(structure_.Between(3, 29), count - made);
    // Children are appended in one run, so a first index and a count describe them. Node 0 being
    // the root, made is also the index of the last node.
    nodes_[next].firstChild = made + 1;
    nodes_[next].childCount = children;
    bool directory = false;
    for (uint32_t i = 0; i < children; ++i) {
      const uint32_t roll = structure_.Between(1, 100);
      Kind kind = roll <= 22 ? kDir : roll <= 26 ? kContainer : kFile;
      // Without this a run of files could leave no directory to expand, and the loop would end
      // short of count.
      if (i + 1 == children && waiting == 0 && !directory) kind = kDir;
      if (kind != kFile) {
        directory = true;
        ++waiting;
      }
      nodes_.push_back(Node{0, 0, kind});
    }
  }
  frames_.push_back(Frame{0, 0});
}

bool ElementSource::Next(Element* element) {
  switch (shape_) {
    case Shape::kReal:
      return NextReal(element);
    case Shape::kWide:
      // Yields count_ + 1 elements: the directory at ordinal 0, then count_ files at depth 1.
      if (ordinal_ > count_) return false;
      Compose(ordinal_ == 0 ? kDir : kFile, ordinal_ == 0 ? 0 : 1, ordinal_, element);
      element->opens = element->depth == 0 && count_ > 0;
      return true;
    case Shape::kDeep:
      if (ordinal_ >= count_) return false;
      Compose(kDir, ordinal_, ordinal_, element);
      // Compose has already advanced ordinal_, so for a count of 3 this gives true, true, false:
      // the last directory has no child.
      element->opens = ordinal_ < count_;
      return true;
  }
  return false;
}

// Walks the node table depth first with an explicit stack. Each frame holds a directory and how
// many of its children were handed out; finished frames are popped until one still has a child to
// give.
bool ElementSource::NextReal(Element* element) {
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    const Node& parent = nodes_[frame.node];
    if (frame.produced == parent.childCount) {
      frames_.pop_back();
      continue;
    }
    const uint32_t index = parent.firstChild + frame.produced++;
    // The root's frame is on the stack too, so top-level elements get depth 0.
    const auto depth = static_cast<uint32_t>(frames_.size() - 1);
    Compose(nodes_[index].kind, depth, frame.produced, element);
    element->opens = nodes_[index].kind != kFile && nodes_[index].childCount > 0;
    // Must follow the last use of frame, since push_back may move the frames and leave the
    // reference dangling. A directory left without children is not pushed.
    if (element->opens) frames_.push_back(Frame{index, 0});
    return true;
  }
  return false;
}

// The number and order of draws from values_ must depend on nothing but the constructor arguments,
// or the second pass of the writers would produce other uuids than the first.
void ElementSource::Compose(Kind kind, uint32_t depth, uint32_t position, Element* element) {
  const uint32_t ordinal = ordinal_++;
  element->depth = depth;
  element->tag = kind == kDir ? "dir" : kind == kContainer ? "container" : "file";
  element->attributes.clear();

  // The first digit is a letter, so that the VirtualNames entries, which are named by uuid, are
  // XML names for any parser; the last group makes every uuid unique.
  char uuid[40];
  const uint64_t bits = values_.Next();
  // The first group puts a digit from A to F above 28 random bits: bits % 6 == 2 gives C. The last
  // group is the ordinal in hexadecimal, so ordinal 10 ends in 00000000000A.
  std::snprintf(uuid, sizeof uuid, "%08X-%04X-4%03X-8%03X-%012X",
                static_cast<unsigned>(((0xA + bits % 6) << 28) | ((bits >> 8) & 0x0FFFFFFF)),
                static_cast<unsigned>((bits >> 36) & 0xFFFF),
                static_cast<unsigned>((bits >> 52) & 0xFFF), static_cast<unsigned>(bits & 0xFFF),
                ordinal);
  // Has to stay the first attribute: both writers take attributes[0] as the name of the
  // VirtualNames entry.
  element->attributes.push_back({"uuid", uuid});

  // Top-level elements of the real shape choose their family; the others inherit one. The deep
  // chain keeps its paths short: a path naming every level would grow with the depth.
  const uint32_t level = shape_ == Shape::kDeep ? std::min(depth, 1u) : depth;
  // Makes room for this level and its children's before references into the vector are taken; a
  // later resize would invalidate them.
  if (contexts_.size() < static_cast<std::size_t>(level) + 2) contexts_.resize(level + 2);
  // Holds what the parent left for its children. Depth-first order keeps one entry per level
  // enough, because the last directory or container composed one level up is the parent.
  Context& inherited = contexts_[level];
  if (level == 0) {
    inherited.family = shape_ == Shape::kReal   ? values_.Between(0, kFamilyCount - 1)
                       : shape_ == Shape::kWide ? kUserData
                                                : kOemData;
    inherited.path = kFamilies[inherited.family].base;
    if (shape_ == Shape::kDeep) inherited.path = Join(inherited.path, "chain");
  }
  const Family& family = kFamilies[inherited.family];

  const char* word = kWords[values_.Between(0, kWordCount - 1)];
  name_ = family.nc ? Upper(word) : word;
  // The position tells siblings apart. With word "parts" and position 3, an NC directory becomes
  // PARTS3.DIR and a CF file something like parts_3.ini.
  name_ += (family.nc ? "" : "_") + std::to_string(position);
  if (kind == kFile) {
    name_ += family.nc ? kNcExtensions[values_.Between(0, Count(kNcExtensions) - 1)]
                       : kExtensions[values_.Between(0, Count(kExtensions) - 1)];
  } else if (family.nc) {
    name_ += ".DIR";
  }
  element->textId = "T_" + Upper(word) + "_" + std::to_string(ordinal);

  // A container is VIRT itself, but its children still inherit the family and so its device type.
  element->attributes.push_back({"type", kind == kContainer ? "VIRT" : family.type});
  ComposeLevel(kind, element);
  // A container groups without a path of its own: its children extend the path it inherited.
  std::string path = Join(inherited.path, name_);
  if (kind != kContainer) element->attributes.push_back({"path", path});
  ComposeExtras(kind, name_, element);

  if (kind != kFile) {
    Context& children = contexts_[level + 1];
    children.family = inherited.family;
    // In the deep shape the inherited path goes down unchanged, so a path there is the chain
    // directory plus one name at any depth.
    children.path = kind == kDir && shape_ != Shape::kDeep ? std::move(path) : inherited.path;
  }
}

// The attr tokens: an access level, none for some elements (visible to all); "root" marks some
// directories, "lng" some containers.
void ElementSource::ComposeLevel(Kind kind, Element* element) {
  // One roll decides. Containers split 40/30/30; for the others 1-10 gives no attr, 11-57 user,
  // 58-77 oem_low, 78-89 oem_high. 90-94 gives the root mark to directories only, so a file that
  // rolls 92 gets system.
  const uint32_t roll = values_.Between(1, 100);
  const char* attr = nullptr;
  if (kind == kContainer) {
    attr = roll <= 40 ? "oem_low|lng" : roll <= 70 ? "user" : "oem_high";
  } else if (roll <= 10) {
    return;
  } else if (roll <= 57) {
    attr = "user";
  } else if (roll <= 77) {
    attr = "oem_low";
  } else if (roll <= 89) {
    attr = "oem_high";
  } else if (roll <= 94 && kind == kDir) {
    attr = "oem_high|root";
  } else {
    attr = "system";
  }
  element->attributes.push_back({"attr", attr});
}

// Containers get no extras and draw nothing. The tests are independent, so one directory can carry
// several of these attributes.
void ElementSource::ComposeExtras(Kind kind, const std::string& name, Element* element) {
  if (kind == kDir) {
    if (values_.Percent(20)) {
      element->attributes.push_back({"ext", kFilters[values_.Between(0, Count(kFilters) - 1)]});
    }
    if (values_.Percent(8)) element->attributes.push_back({"recycle", "true"});
    if (values_.Percent(4)) {
      element->attributes.push_back({"output_path", "archive/" + name + ".arc"});
    }
  } else if (kind == kFile) {
    if (values_.Percent(5)) {
      element->attributes.push_back({"special_path", "$HMIOEMDATA$oem\\" + name});
    }
    if (values_.Percent(3)) element->attributes.push_back({"output_path", "export/" + name});
  }
}

bool WriteTextDescription(Shape shape, uint32_t count, uint64_t variant, const std::string& path,
                          std::string* error) {
  errno = 0;
  TextFile file(path);
  if (!file.IsOpen()) return Fail("cannot create", path, error);
  std::string& out = file.Buffer();
  out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n";
  std::vector<const char*> open;  // the tags of the open elements
  Element element;
  ElementSource elements(shape, count, variant);
  while (elements.Next(&element)) {
    // Close what ends before this element.
    while (open.size() > element.depth) {
      // The closing tag of an element at depth d is written while d + 1 tags are open, which
      // matches the d + 1 indent of its opening tag.
      AppendIndent(out, static_cast<uint32_t>(open.size()));
      out += "</";
      out += open.back();
      out += ">\n";
      open.pop_back();
    }
    AppendIndent(out, element.depth + 1);
    out += '<';
    out += element.tag;
    for (const Attribute& attribute : element.attributes) {
      out += ' ';
      out += attribute.name;
      out += "=\"";
      // Written without escaping, which holds because no generated value contains a quote, an
      // ampersand or an angle bracket. A new attribute value has to keep to that.
      out += attribute.value;
      out += '"';
    }
    out += element.opens ? ">\n" : "/>\n";
    // Only elements with children are stacked, so the stack size equals the depth of the next
    // child.
    if (element.opens) open.push_back(element.tag);
    file.Spill();
  }
  while (!open.empty()) {
    AppendIndent(out, static_cast<uint32_t>(open.size()));
    out += "</";
    out += open.back();
    out += ">\n";
    open.pop_back();
  }
  out += "</root>\n<VirtualNames>\n";
  // Replays the same elements, so that uuids and text ids match those above without being kept in
  // memory.
  ElementSource names(shape, count, variant);
  while (names.Next(&element)) {
    out += "  <";
    out += element.attributes[0].value;
    out += " textid=\"";
    out += element.textId;
    out += "\"/>\n";
    file.Spill();
  }
  out += "</VirtualNames>\n";
  if (!file.Close()) return Fail("cannot write", path, error);
  return true;
}

bool WriteBinaryDescription(Shape shape, uint32_t count, uint64_t variant, const std::string& path,
                            std::string* error) {
  // The nodes the text reader would make: the document node, the prolog, root and VirtualNames.
  // The tree's moves and appends below are not checked: the generator runs with memory enough,
  // and a tree it could not build would show in the equivalence runs as a file that differs.
  XmlTree tree;
  const XmlNode document("KvXmlDocument", XmlAttributeList(), SharedString());
  static_cast<void>(tree.AddSibling(&document));
  XmlAttributeList prolog;
  static_cast<void>(prolog.Append(XmlAttribute("version", "1.0")));
  static_cast<void>(prolog.Append(XmlAttribute("encoding", "utf-8")));
  const XmlNode declaration("xml", prolog, SharedString());
  const XmlNode root("root", XmlAttributeList(), SharedString());
  static_cast<void>(tree.AddChild(&declaration));
  static_cast<void>(tree.AddChild(&root));
  static_cast<void>(tree.GoFirstChild());
  static_cast<void>(tree.GoLastSibling());

  // Names every node shares, as the reader's nodes share nothing but hold equal text.
  const SharedString tags[] = {"dir", "container", "file"};
  uint32_t level = 0;  // the depth of the cursor node's children
  Element element;
  ElementSource elements(shape, count, variant);
  while (elements.Next(&element)) {
    for (; level > element.depth; --level) static_cast<void>(tree.GoParent());
    if (level < element.depth) {
      static_cast<void>(tree.GoFirstChild());
      static_cast<void>(tree.GoLastSibling());
      ++level;
    }
    XmlAttributeList attributes;
    for (const Attribute& attribute : element.attributes) {
      static_cast<void>(attributes.Append(XmlAttribute(attribute.name, attribute.value.c_str())));
    }
    const char tag = element.tag[0];
    const XmlNode node(tags[tag == 'd' ? 0 : tag == 'c' ? 1 : 2], attributes, SharedString());
    if (tree.AddChild(&node) != kTreeOk) {
      *error = "out of memory while building the document of " + path;
      return false;
    }
  }

  static_cast<void>(tree.GoRoot());
  const XmlNode virtualNames("VirtualNames", XmlAttributeList(), SharedString());
  static_cast<void>(tree.AddChild(&virtualNames));
  static_cast<void>(tree.GoFirstChild());
  static_cast<void>(tree.GoLastSibling());
  ElementSource names(shape, count, variant);
  while (names.Next(&element)) {
    XmlAttributeList attributes;
    static_cast<void>(attributes.Append(XmlAttribute("textid", element.textId.c_str())));
    const XmlNode node(element.attributes[0].value.c_str(), attributes, SharedString());
    if (tree.AddChild(&node) != kTreeOk) {
      *error = "out of memory while building the document of " + path;
      return false;
    }
  }
  errno = 0;
  if (WriteBinaryDocument(tree, path.c_str()) != kOk) return Fail("cannot write", path, error);
  return true;
}

// The .kvx file is made from the parsed text, so both files of a row describe the same document.
bool CompileDescription(const std::string& xmlPath, const std::string& kvxPath,
                        std::string* error) {
  XmlDocument document;
  if (document.LoadFile(xmlPath.c_str()) != kOk) {
    *error = "the document loader did not load " + xmlPath;
    return false;
  }
  errno = 0;
  if (WriteBinaryDocument(document.DocumentTree(), kvxPath.c_str()) != kOk) {
    return Fail("cannot write", kvxPath, error);
  }
  return true;
}

bool WriteDriveMap(uint32_t count, uint64_t variant, const std::string& path, std::string* error) {
  static constexpr const char* kPlaces[] = {"/c/", "/n/", "/t/"};
  Prng values(variant ^ 0xBB67AE8584CAA73Bull);
  // The library's built-in table first, so that the drive keys of generated paths translate,
  // then generated entries.
  StringMap map;
  if (FillDriveMap(&map, nullptr) != 0) {
    *error = "out of memory";
    return false;
  }
  while (map.Count() > count) map.TakeAt(map.Count() - 1);
  bool inserted = true;
  for (uint32_t i = map.Count(); i < count && inserted; ++i) {
    char key[16];
    char value[24];
    std::snprintf(key, sizeof key, "K%07u", i);
    std::snprintf(value, sizeof value, "%s%07u", kPlaces[values.Between(0, 2)],
                  values.Between(0, 9999999));
    inserted = map.Insert(key, value);
  }
  if (!inserted) {
    *error = "out of memory while making the drive map of " + path;
    return false;
  }
  // The map's stream form goes to memory first: a file stream writes each integer and text with
  // a call of its own.
  MemoryStream memory(1u << 16, nullptr);
  CheckedOutputStream checked(memory);
  map.Save(checked);
  if (checked.Failed()) {
    *error = "out of memory while writing the drive map of " + path;
    return false;
  }
  errno = 0;
  TextFile file(path);
  if (!file.IsOpen()) return Fail("cannot create", path, error);
  file.Buffer().assign(reinterpret_cast<const char*>(memory.Data()),
                       static_cast<std::size_t>(memory.Size()));
  if (!file.Close()) return Fail("cannot write", path, error);
  return true;
}

}  // namespace cncfs::bench
