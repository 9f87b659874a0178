// ThinMatrixRewriter.h: HLSL matrices with one row or one column (float1x1,
// float1x3, float3x1, and the int, uint, bool, half and double forms) in
// terms that glslang's HLSL front end accepts, which knows matrices of two
// to four rows and columns only.
//
// A matrix of one row or one column holds as many values as a vector, and
// stands for one in the rewritten text: a 1xN or Nx1 matrix becomes an
// N-component vector, a 1x1 matrix a scalar. Every use is rewritten to keep
// HLSL's meaning: M[r] of a 3x1 matrix is row r (one value), M[0] of a 1x3
// matrix the whole row; M[r][c] and the swizzles M._m20 and M._31 pick one
// value; mul of a column by a row is the outer product, and integer
// products with a matrix go through helpers (glslang multiplies no integer
// matrices); transpose turns a row into a column. A macro that constructs
// one such matrix ("#define E float3x1(1,2,3)") is used like the value.
// Where the matrix's registers differ from the vector's the declaration
// changes instead:
// - in constant buffers (and loose global uniforms, uniform parameters of
//   the entry point, and structures that a constant buffer holds) a matrix
//   takes one register per column, or per row when row_major: one
//   register becomes an array of one vector (float3 M[1]), several
//   registers an array of one value per register (float M[3]); the
//   reflection reports the declared matrix (see `declarations`);
// - in the signature of the entry point a matrix of one column takes one
//   register per row: the entry point is renamed and a new entry point,
//   appended after the last line, passes each row in a parameter of its own
//   with consecutive semantic indices.
// Line breaks are kept, so messages keep their line numbers. What cannot be
// translated safely is reported in `errors` with its line, and the text is
// then not worth compiling.
#ifndef GV_PLATFORM_SRC_HLSL_THINMATRIXREWRITER_H
#define GV_PLATFORM_SRC_HLSL_THINMATRIXREWRITER_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform::hlsl {

// A matrix of one row or one column as its declaration gave it.
struct ThinMatrixDeclaration {
  std::uint32_t rows = 1;
  std::uint32_t columns = 1;
  bool rowMajor = false;
  bool array = false; // an array of such matrices
};

struct ThinMatrixResult {
  std::string text;
  // The constant-buffer variables ("M") and structure members ("S.M")
  // declared as such matrices.
  std::map<std::string, ThinMatrixDeclaration> declarations;
  // (line, message) of each construct that cannot be translated.
  std::vector<std::pair<int, std::string>> errors;
  // What other texts can use, whose rewriting does not see it: functions
  // that return such a matrix, macros that stand for one and global
  // variables declared as one (`names`), and structure members declared as
  // one (`members`).
  std::set<std::string> names;
  std::set<std::string> members;
};

// Rewrites `text`. `entryPoint` names the entry point when `text` is the
// main text, and is empty for include texts, whose signatures are never
// entry points. Any text gives a result in time linear in its length
// (times the size of the larger constructs); nothing throws but
// std::bad_alloc.
ThinMatrixResult RewriteThinMatrices(const std::string &text,
                                     const std::string &entryPoint);

// The uses in `text` of the names and members that another text declared
// as matrices with one row or one column whose meaning depends on the
// shape, and which the rewriting of `text` therefore cannot translate: a
// subscript, a swizzle or a member after them, or an argument of mul or
// transpose that mentions them. (line, message) of each.
std::vector<std::pair<int, std::string>>
FindForeignThinUses(const std::string &text, const std::set<std::string> &names,
                    const std::set<std::string> &members);

} // namespace platform::hlsl

#endif
