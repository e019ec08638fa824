// Tree: an ordered tree with one top-level node (the root) and one movable cursor. Navigation and
// editing happen at the cursor and report small result codes. The node value is either a pointer
// the node does not own (the element tree) or an object held in the node (the document tree).
//
// Every walk is iterative: trees read from a binary description can be a million levels deep.
//
// Stream form: the node count, then one record per node in pre-order: the value's own stream form
// (for held objects; a pointer has none) and the node's depth (ancestors, the root 0), each
// integer one 4-byte transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "LoadArena.h"
#include "Memory.h"
#include "ResultCode.h"
#include "Stream.h"

namespace cncfs {

// Result codes of the tree operations.
enum TreeResult : int32_t {
  kTreeOk = 0,
  kTreeIsRoot = 1,         // AddSibling at the root; NextPreOrder at the last node
  kTreeNoCursor = 2,       // no cursor (GoRoot: the tree is empty)
  kTreeNoMemory = 3,       // a node could not be allocated
  kTreeBadArgument = 4,    // a null node or value, or an index out of range
  kTreeNoParent = 6,       // the cursor node has no parent
  kTreeNoChild = 7,        // the cursor node has no child
  kTreeNoNextSibling = 8,  // the cursor node has no next sibling
};

template <typename Value>
class Tree;

template <typename Value>
class TreeNode {
 public:
  Value& GetValue() { return value_; }
  const Value& GetValue() const { return value_; }
  TreeNode* FirstChild() const { return firstChild_; }
  TreeNode* LastChild() const { return lastChild_; }
  TreeNode* Parent() const { return parent_; }
  TreeNode* NextSibling() const { return next_; }
  TreeNode* PreviousSibling() const { return previous_; }

 private:
  friend class Tree<Value>;
  explicit TreeNode(const Value& value) : value_(value) {}
  explicit TreeNode(Value&& value) : value_(std::move(value)) {}

  Value value_;
  TreeNode* firstChild_ = nullptr;
  TreeNode* parent_ = nullptr;
  TreeNode* next_ = nullptr;
  TreeNode* previous_ = nullptr;
  // The tail of the children's list, so that appending a child and finding the last sibling do
  // not walk the list: building a node with n children stays linear in n.
  TreeNode* lastChild_ = nullptr;
  // Where the node lives: in a block of its own, in one of its tree's chunks, or in its tree's
  // arena.
  uint8_t storage_ = 0;
};

template <typename Value>
class Tree {
 public:
  using Node = TreeNode<Value>;
  // What the adding operations take: the pointer itself for pointer values, otherwise a pointer
  // to the object that the new node copies. Either way null is refused.
  using Argument = std::conditional_t<std::is_pointer_v<Value>, Value, const Value*>;

  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Replaces the tree by the one in the stream. Reading stops at the end of the data. kTreeOk, or
  // kTreeNoMemory when a node or its value could not be allocated; the tree then holds the nodes
  // placed before.
  [[nodiscard]] virtual int32_t Load(InputStream& in) {
    Clear();
    uint32_t count = 0;
    // Bytes the stream does not deliver read as 0, an empty tree.
    static_cast<void>(ReadUInt32(in, &count));
    Placer placer;
    for (uint32_t i = 0; i < count; ++i) {
      Value value{};
      if constexpr (!std::is_pointer_v<Value>) {
        if (value.Load(in) == kOutOfMemory) return kTreeNoMemory;
      }
      uint32_t depth = 0;
      const int32_t got = ReadUInt32(in, &depth);
      if (!Place(&placer, std::move(value), depth)) return kTreeNoMemory;
      // Past the end every record would be an empty node of depth 0, which is dropped.
      if (got < 4) break;
    }
    return kTreeOk;
  }
  virtual void Save(OutputStream& out) {
    // Save has no result: a failed write shows in the stream's GetError.
    static_cast<void>(WriteUInt32(out, count_));
    uint32_t depth = 0;
    if (GoRoot() != kTreeOk) return;
    do {
      // A failed write is the stream's to report (GetError).
      if constexpr (!std::is_pointer_v<Value>) static_cast<void>(cursor_->value_.Save(out));
      static_cast<void>(WriteUInt32(out, depth));
    } while (Advance(&depth));
  }
  virtual ~Tree() { Clear(); }

  uint32_t Count() const { return count_; }
  Node* Root() const { return root_; }

  // Takes every later node from arena, which must outlive the tree; only while the tree is empty
  // (false otherwise, changing nothing). The nodes of a tree of pointers in an arena need no
  // destructor: clearing such a tree forgets them at once, and the arena frees them.
  [[nodiscard]] bool UseArena(LoadArena* arena) {
    if (root_ != nullptr) return false;
    FreeChunks();
    arena_ = arena;
    arenaNodes_ = nullptr;
    arenaNodesLeft_ = 0;
    return true;
  }
  LoadArena* Arena() const { return arena_; }

  // Navigation. A failing operation leaves the cursor where it was.
  Node* GetCursor() const { return cursor_; }
  [[nodiscard]] int32_t SetCursor(Node* node) {
    if (node == nullptr) return kTreeBadArgument;
    cursor_ = node;
    return kTreeOk;
  }
  [[nodiscard]] int32_t GoRoot() {
    if (root_ == nullptr) return kTreeNoCursor;
    cursor_ = root_;
    return kTreeOk;
  }

  [[nodiscard]] int32_t GoParent() {
    if (cursor_ == nullptr) return kTreeNoCursor;
    if (cursor_->parent_ == nullptr) return kTreeNoParent;
    cursor_ = cursor_->parent_;
    return kTreeOk;
  }
  [[nodiscard]] int32_t GoFirstChild() {
    if (cursor_ == nullptr) return kTreeNoCursor;
    if (cursor_->firstChild_ == nullptr) return kTreeNoChild;
    cursor_ = cursor_->firstChild_;
    return kTreeOk;
  }
  [[nodiscard]] int32_t GoNextSibling() {
    if (cursor_ == nullptr) return kTreeNoCursor;
    if (cursor_->next_ == nullptr) return kTreeNoNextSibling;
    cursor_ = cursor_->next_;
    return kTreeOk;
  }
  [[nodiscard]] int32_t GoFirstSibling() {
    if (cursor_ == nullptr) return kTreeNoCursor;
    cursor_ = FirstOf(cursor_);
    return kTreeOk;
  }
  [[nodiscard]] int32_t GoLastSibling() {
    if (cursor_ == nullptr) return kTreeNoCursor;
    cursor_ = LastOf(cursor_);
    return kTreeOk;
  }
  // 1 when the cursor node has a child, 0 when not, 2 without cursor.
  [[nodiscard]] int32_t HasChildren() const {
    if (cursor_ == nullptr) return kTreeNoCursor;
    return cursor_->firstChild_ != nullptr ? 1 : 0;
  }
  static Node* ParentOf(const Node* node) { return node ? node->parent_ : nullptr; }
  static Node* NextSiblingOf(const Node* node) { return node ? node->next_ : nullptr; }
  // *depth := the number of ancestors of node, or of the cursor node when node is null.
  [[nodiscard]] int32_t GetDepth(uint32_t* depth, const Node* node) const {
    if (node == nullptr) node = cursor_;
    if (node == nullptr) return kTreeNoCursor;
    uint32_t n = 0;
    for (const Node* up = node->parent_; up != nullptr; up = up->parent_) ++n;
    *depth = n;
    return kTreeOk;
  }
  // *count := the nodes of the cursor's sibling list, the cursor node included.
  [[nodiscard]] int32_t CountSiblings(uint32_t* count) const {
    if (cursor_ == nullptr) return kTreeNoCursor;
    uint32_t n = 0;
    for (const Node* node = FirstOf(cursor_); node != nullptr; node = node->next_) ++n;
    *count = n;
    return kTreeOk;
  }
  // Moves the cursor to the next node in pre-order: 0 moved, 1 at the last node already (the
  // cursor stays), 2 without cursor.
  [[nodiscard]] int32_t NextPreOrder() {
    if (cursor_ == nullptr) return kTreeNoCursor;
    uint32_t depth = 0;
    return Advance(&depth) ? kTreeOk : kTreeIsRoot;
  }

  // Editing.
  // Appends a node with value as the last child of the cursor node; the cursor does not move.
  [[nodiscard]] int32_t AddChild(Argument value) {
    if (value == nullptr) return kTreeBadArgument;
    if (cursor_ == nullptr) return kTreeNoCursor;
    Node* node = NewNode(ValueOf(value));
    if (node == nullptr) return kTreeNoMemory;
    LinkAsLastChild(cursor_, node);
    return kTreeOk;
  }
  // AddChild below parent instead of the cursor node; the cursor does not move.
  [[nodiscard]] int32_t AddChildTo(Node* parent, Argument value) {
    if (value == nullptr || parent == nullptr) return kTreeBadArgument;
    Node* node = NewNode(ValueOf(value));
    if (node == nullptr) return kTreeNoMemory;
    LinkAsLastChild(parent, node);
    return kTreeOk;
  }
  // AddChild for a held value that the new node takes over instead of copying; value is left as
  // its move leaves it. The cursor does not move.
  [[nodiscard]] int32_t AddChildTaking(Value& value) {
    static_assert(!std::is_pointer_v<Value>, "pointer values are added with AddChild");
    if (cursor_ == nullptr) return kTreeNoCursor;
    Node* node = NewNode(std::move(value));
    if (node == nullptr) return kTreeNoMemory;
    LinkAsLastChild(cursor_, node);
    return kTreeOk;
  }
  // Makes the first node the root, or appends a node after the last sibling of the cursor node
  // and moves the cursor onto it. 1 at the root, which can have no sibling.
  [[nodiscard]] int32_t AddSibling(Argument value) {
    if (value == nullptr) return kTreeBadArgument;
    return AddSiblingValue(ValueOf(value));
  }
  // Removes every descendant of node; 0 also for a null node or a node without children.
  [[nodiscard]] int32_t DeleteChildren(Node* node) {
    if (node != nullptr) DestroyBelow(node);
    return kTreeOk;
  }
  // Removes the child at index (a negative index counts as 0) of the cursor node with all its
  // descendants. The cursor does not move.
  [[nodiscard]] int32_t DeleteChild(int32_t index) {
    if (cursor_ == nullptr) return kTreeNoCursor;
    Node* child = cursor_->firstChild_;
    for (int32_t i = 0; child != nullptr && i < index; ++i) child = child->next_;
    if (child == nullptr) return kTreeBadArgument;
    Remove(child);
    return kTreeOk;
  }
  // Removes a node of the cursor's sibling list with all its descendants: index -1 the cursor
  // node, i >= 0 the i-th sibling. The cursor moves to the removed node's next sibling, else its
  // previous sibling, else its parent.
  [[nodiscard]] int32_t DeleteSibling(int32_t index) {
    if (root_ == nullptr) return kTreeOk;
    if (cursor_ == nullptr) return kTreeNoCursor;
    uint32_t n = 0;
    // The cursor is there, so the count is had.
    static_cast<void>(CountSiblings(&n));
    if (index < -1 || (index >= 0 && static_cast<uint32_t>(index) >= n)) return kTreeBadArgument;
    Node* node = cursor_;
    if (index >= 0) {
      node = FirstOf(cursor_);
      for (int32_t i = 0; i < index; ++i) node = node->next_;
    }
    Node* after = node->next_ ? node->next_ : node->previous_ ? node->previous_ : node->parent_;
    Remove(node);
    cursor_ = after;
    return kTreeOk;
  }
  // Removes every node.
  int32_t Clear() {
    if (arena_ != nullptr && std::is_trivially_destructible_v<Value>) {
      // The arena frees the nodes with the rest of the load.
      root_ = nullptr;
      cursor_ = nullptr;
      count_ = 0;
      free_ = nullptr;
      arenaNodes_ = nullptr;
      arenaNodesLeft_ = 0;
      return kTreeOk;
    }
    // Deleting from the root, which is there, cannot fail.
    if (GoRoot() == kTreeOk) static_cast<void>(DeleteSibling(0));
    root_ = nullptr;
    cursor_ = nullptr;
    return kTreeOk;
  }
  // Rebuilds this tree as a copy of other, walking it in pre-order; other's cursor ends on its
  // last node. kTreeOk, or kTreeNoMemory when a node could not be allocated (this tree then holds
  // the nodes copied before).
  [[nodiscard]] int32_t CopyFrom(Tree& other) {
    if (&other == this) return kTreeOk;
    Clear();
    if (other.GoRoot() != kTreeOk) return kTreeOk;
    Placer placer;
    uint32_t depth = 0;
    do {
      if (!Place(&placer, other.cursor_->value_, depth)) return kTreeNoMemory;
    } while (other.Advance(&depth));
    return kTreeOk;
  }

 private:
  // The state of placing pre-order records one after the other.
  struct Placer {
    uint32_t previous = 0;
  };

  static Value ValueOf(Argument value) {
    if constexpr (std::is_pointer_v<Value>) {
      return value;
    } else {
      return *value;
    }
  }

  static Node* FirstOf(Node* node) {
    if (node->parent_ != nullptr) return node->parent_->firstChild_;
    while (node->previous_ != nullptr) node = node->previous_;
    return node;
  }
  static Node* LastOf(Node* node) {
    if (node->parent_ != nullptr) return node->parent_->lastChild_;
    while (node->next_ != nullptr) node = node->next_;
    return node;
  }

  // The nodes of a large tree come from chunks of kChunkNodes nodes, freed together once the last
  // of their nodes is gone: a document of a million nodes then costs a few thousand allocations,
  // and destroying it as many frees. The first kPooledFrom nodes of a tree are allocated one by
  // one, so a small tree costs no chunk.
  static constexpr uint32_t kPooledFrom = 64;
  static constexpr uint32_t kChunkNodes = 256;
  struct Chunk {
    Chunk* next;
  };
  // The nodes follow the chunk's header, at the first offset their alignment allows.
  static constexpr std::size_t kNodesOffset =
      (sizeof(Chunk) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
  static Node* ChunkNodes(Chunk* chunk) {
    return reinterpret_cast<Node*>(reinterpret_cast<unsigned char*>(chunk) + kNodesOffset);
  }
  // A freed place of a chunk, linked to the next one.
  struct FreePlace {
    FreePlace* next;
  };

  enum Storage : uint8_t { kOwnBlock, kInChunk, kInArena };

  void* NodeStorage(uint8_t* storage) {
    if (arena_ != nullptr) {
      *storage = kInArena;
      if (free_ != nullptr) {
        FreePlace* place = free_;
        free_ = place->next;
        place->~FreePlace();
        return place;
      }
      // The nodes come from the arena kChunkNodes at a time, so that they lie together, apart
      // from the elements and strings of the load: a walk over siblings then touches few pages.
      if (arenaNodesLeft_ == 0) {
        arenaNodes_ =
            static_cast<Node*>(arena_->Allocate(kChunkNodes * sizeof(Node), LoadArena::kObjects));
        if (arenaNodes_ == nullptr) return nullptr;
        arenaNodesLeft_ = kChunkNodes;
      }
      --arenaNodesLeft_;
      return arenaNodes_++;
    }
    *storage = count_ >= kPooledFrom ? kInChunk : kOwnBlock;
    if (*storage == kOwnBlock) return MemoryAllocate(sizeof(Node));
    if (free_ != nullptr) {
      FreePlace* place = free_;
      free_ = place->next;
      place->~FreePlace();
      ++pooledLive_;
      return place;
    }
    if (chunks_ == nullptr || chunkUsed_ == kChunkNodes) {
      auto* chunk = static_cast<Chunk*>(MemoryAllocate(kNodesOffset + kChunkNodes * sizeof(Node)));
      if (chunk == nullptr) return nullptr;
      chunk->next = chunks_;
      chunks_ = chunk;
      chunkUsed_ = 0;
    }
    ++pooledLive_;
    return ChunkNodes(chunks_) + chunkUsed_++;
  }
  template <typename V>
  Node* NewNode(V&& value) {
    uint8_t where = kOwnBlock;
    void* storage = NodeStorage(&where);
    if (storage == nullptr) return nullptr;
    Node* node = new (storage) Node(std::forward<V>(value));
    node->storage_ = where;
    return node;
  }
  void DeleteNode(Node* node) {
    const uint8_t where = node->storage_;
    node->~Node();
    --count_;
    if (where == kOwnBlock) {
      MemoryFree(node);
      return;
    }
    // A freed place of a chunk or of the arena is taken again by the next node.
    free_ = new (static_cast<void*>(node)) FreePlace{free_};
    if (where == kInChunk && --pooledLive_ == 0) FreeChunks();
  }
  void FreeChunks() {
    while (chunks_ != nullptr) {
      Chunk* next = chunks_->next;
      MemoryFree(chunks_);
      chunks_ = next;
    }
    free_ = nullptr;
    chunkUsed_ = 0;
  }

  void LinkAsLastChild(Node* parent, Node* node) {
    node->parent_ = parent;
    if (parent->firstChild_ == nullptr) {
      parent->firstChild_ = node;
    } else {
      Node* last = parent->lastChild_;
      last->next_ = node;
      node->previous_ = last;
    }
    parent->lastChild_ = node;
    ++count_;
  }

  template <typename V>
  [[nodiscard]] int32_t AddSiblingValue(V&& value) {
    Node* node = NewNode(std::forward<V>(value));
    if (node == nullptr) return kTreeNoMemory;
    if (root_ == nullptr) {
      root_ = node;
      cursor_ = node;
      ++count_;
      return kTreeOk;
    }
    if (cursor_ == nullptr || cursor_ == root_) {
      ++count_;  // DeleteNode counts it off again
      DeleteNode(node);
      return cursor_ == nullptr ? kTreeNoCursor : kTreeIsRoot;
    }
    Node* last = LastOf(cursor_);
    last->next_ = node;
    node->previous_ = last;
    node->parent_ = last->parent_;
    if (node->parent_ != nullptr) node->parent_->lastChild_ = node;
    ++count_;
    cursor_ = node;
    return kTreeOk;
  }

  // Places the next pre-order record of the given depth: a sibling at the same depth, the first
  // child one level deeper (however much deeper the depth is), or a sibling of an ancestor. False
  // when the node could not be allocated; the records after it would land in the wrong places.
  template <typename V>
  [[nodiscard]] bool Place(Placer* placer, V&& value, uint32_t depth) {
    if (depth == placer->previous) return AddSiblingValue(std::forward<V>(value)) != kTreeNoMemory;
    if (depth > placer->previous) {
      placer->previous = depth;
      if (GoFirstChild() != kTreeNoChild) {
        return AddSiblingValue(std::forward<V>(value)) != kTreeNoMemory;
      }
      Node* node = NewNode(std::forward<V>(value));
      if (node == nullptr) return false;
      LinkAsLastChild(cursor_, node);
      // The cursor's node has the child just linked.
      static_cast<void>(GoFirstChild());
      return true;
    }
    // Climbing stops at the root: further steps would fail and change nothing.
    for (uint32_t up = placer->previous - depth; up > 0 && GoParent() == kTreeOk; --up) {
    }
    placer->previous = depth;
    return AddSiblingValue(std::forward<V>(value)) != kTreeNoMemory;
  }

  // One pre-order step from the cursor, keeping *depth (the cursor node's ancestors) up to date
  // without walking to the root. False at the last node, where the cursor stays.
  [[nodiscard]] bool Advance(uint32_t* depth) {
    Node* node = cursor_;
    if (node->firstChild_ != nullptr) {
      cursor_ = node->firstChild_;
      ++*depth;
      return true;
    }
    uint32_t climbed = 0;
    while (node->next_ == nullptr) {
      if (node->parent_ == nullptr) return false;
      node = node->parent_;
      ++climbed;
    }
    cursor_ = node->next_;
    *depth -= climbed;
    return true;
  }

  // Destroys every descendant of top, leaves first, without recursion. A cursor on a destroyed
  // node moves up to top rather than dangle.
  void DestroyBelow(Node* top) {
    Node* node = top->firstChild_;
    while (node != nullptr) {
      while (node->firstChild_ != nullptr) node = node->firstChild_;
      // node is a leaf and the first child of its parent.
      Node* parent = node->parent_;
      Node* next = node->next_;
      parent->firstChild_ = next;
      if (next != nullptr) {
        next->previous_ = nullptr;
      } else {
        parent->lastChild_ = nullptr;
      }
      if (cursor_ == node) cursor_ = top;
      DeleteNode(node);
      node = next != nullptr ? next : (parent == top ? nullptr : parent);
    }
  }

  // Unlinks node from its sibling list and destroys it with all its descendants.
  void Remove(Node* node) {
    DestroyBelow(node);
    if (node->previous_ != nullptr) node->previous_->next_ = node->next_;
    if (node->next_ != nullptr) node->next_->previous_ = node->previous_;
    if (node->parent_ != nullptr && node->parent_->firstChild_ == node) {
      node->parent_->firstChild_ = node->next_;
    }
    if (node->parent_ != nullptr && node->parent_->lastChild_ == node) {
      node->parent_->lastChild_ = node->previous_;
    }
    if (node == root_) root_ = nullptr;
    if (cursor_ == node) cursor_ = nullptr;
    DeleteNode(node);
  }

  uint32_t count_ = 0;
  Node* root_ = nullptr;
  Node* cursor_ = nullptr;
  Chunk* chunks_ = nullptr;
  uint32_t chunkUsed_ = 0;       // places taken in the newest chunk
  FreePlace* free_ = nullptr;    // freed places of the chunks
  uint32_t pooledLive_ = 0;      // nodes living in chunks
  LoadArena* arena_ = nullptr;   // where the nodes come from, when set
  Node* arenaNodes_ = nullptr;   // the next place of the arena's block of nodes
  uint32_t arenaNodesLeft_ = 0;  // places left in that block
};

}  // namespace cncfs
