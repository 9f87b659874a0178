// LayoutNode.cpp: building register layout trees.
#include "foundation/LayoutNode.h"

// Builds a layout tree bottom up, since each child is copied in; once child types disagree,
// ScalarType stays ORVSST_VOID.
bool SLayoutNode::AddChild(const SLayoutNode &child) {
  if (IsLeaf())
    return false;
  if (Children.empty())
    ScalarType = child.ScalarType;
  else if (ScalarType != child.ScalarType)
    ScalarType = ORVSST_VOID;
  ComponentCount += child.ComponentCount;
  Children.push_back(child);
  return true;
}
