// OwningVertexSourceContext.h: the base of the text and plot vertex source
// contexts, which build their own vertex array at each compile and own it
// until the decompile.
#ifndef GV_TEXT_OWNINGVERTEXSOURCECONTEXT_H
#define GV_TEXT_OWNINGVERTEXSOURCECONTEXT_H

#include "geometry/VertexSource.h"

#include <memory>

// Holds an array exactly from a successful compile to the decompile: a
// derived DoCompile builds the array aside and hands it over with
// SetVertexArray only when it succeeds, so a failed compile leaves none.
class COwningVertexSourceContext : public CVertexSourceContext {
public:
  // Deletes an array that is still held.
  ~COwningVertexSourceContext() override;

  // Deletes the array.
  void DoDecompile() override;

protected:
  // Takes the array, deleting one held before.
  void SetVertexArray(std::unique_ptr<CVertexArray> array);
};

#endif
