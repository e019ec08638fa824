// Trees as compact text in tests: each node's label, its children in parentheses, siblings
// separated by commas, e.g. "root(A(A1,A2),B)". Walked without recursion.
#pragma once

#include <string>

#include "Tree.h"

namespace cncfs::test {

template <typename Value, typename Label>
std::string TreeShape(const Tree<Value>& tree, Label label) {
  std::string shape;
  const TreeNode<Value>* node = tree.Root();
  while (node != nullptr) {
    shape += label(node->GetValue());
    if (node->FirstChild() != nullptr) {
      shape += "(";
      node = node->FirstChild();
      continue;
    }
    while (node != nullptr && node->NextSibling() == nullptr) {
      node = node->Parent();
      if (node != nullptr) shape += ")";
    }
    if (node != nullptr) {
      shape += ",";
      node = node->NextSibling();
    }
  }
  return shape;
}

}  // namespace cncfs::test
