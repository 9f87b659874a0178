// HLSLTypeName.h: the conversion of HLSL type names, as they appear in
// function signatures, structure members and library files, into types.
#ifndef GV_FOUNDATION_HLSLTYPENAME_H
#define GV_FOUNDATION_HLSLTYPENAME_H

#include "foundation/Type.h"

#include <memory>
#include <string>

class CTypeLibrary;

// Parses `typeText` (an HLSL type name) followed by `arrayText` (the array
// declarator that followed a variable's name, or ""). Recognises the scalar,
// vector and matrix names, the sampler pair names, the template forms
// PointStream/LineStream/TriangleStream<T>, RWTexture2D<T> and
// Texture2DMS<T,n>, and otherwise the types that `library` declares (when
// given). An array text that makes no valid array is dropped. Returns none
// when nothing matches; logs nothing.
std::unique_ptr<CType> ParseHLSLTypeName(const std::string &typeText,
                                         const std::string &arrayText,
                                         const CTypeLibrary *library);

#endif
