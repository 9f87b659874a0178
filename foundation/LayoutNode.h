// LayoutNode.h: one node of the register layout tree that a shader type
// describes its constant-buffer layout with.
#ifndef GV_FOUNDATION_LAYOUTNODE_H
#define GV_FOUNDATION_LAYOUTNODE_H

#include "foundation/ShaderScalarType.h"

#include <cstdint>
#include <vector>

// A leaf has a scalar type other than ORVSST_VOID and no children; a
// composite node sums its children's component counts and keeps a scalar type
// only while all children agree on it.
struct SLayoutNode {
  ORV_SHADER_SCALAR_TYPE ScalarType = ORVSST_VOID;
  std::uint32_t ComponentCount = 0;
  std::uint32_t ByteOffset = 0; // from the start of the described value
  std::vector<SLayoutNode> Children;
  bool Continuation = false; // set on every matrix column but the last

  // An empty composite node.
  SLayoutNode() = default;
  // A leaf.
  SLayoutNode(ORV_SHADER_SCALAR_TYPE scalarType, std::uint32_t componentCount,
              std::uint32_t byteOffset, bool continuation = false)
      : ScalarType(scalarType), ComponentCount(componentCount),
        ByteOffset(byteOffset), Continuation(continuation) {}

  bool IsLeaf() const { return ScalarType != ORVSST_VOID && Children.empty(); }

  // Appends a child and folds its scalar type and count into this node.
  // Returns false, and changes nothing, when this node is a leaf.
  bool AddChild(const SLayoutNode &child);
};

#endif
