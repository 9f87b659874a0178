// NamedBindingContext.h: the context of a named binding, which finds the
// position of its element in the bound collection.
#ifndef GV_FRAMEWORK_NAMEDBINDINGCONTEXT_H
#define GV_FRAMEWORK_NAMEDBINDINGCONTEXT_H

#include "framework/Context.h"

#include <cstdint>

// T is the named collection class. ElementIndex is valid once the context
// is compiled; it is found again at each compilation.
template <class T> class CNamedBindingContext : public CContext {
public:
  // Finds the element; throws CCausalException when the collection has no
  // element of the binding's name (NamedBinding.h).
  bool DoCompile() override;

  std::uint32_t GetElementIndex() const { return m_nElementIndex; }

private:
  std::uint32_t m_nElementIndex = 0;
};

#endif
