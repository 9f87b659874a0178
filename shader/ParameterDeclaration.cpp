// ParameterDeclaration.cpp: the out-of-line destructor of the declaration
// root.
#include "shader/ParameterDeclaration.h"

CParameterDeclaration::~CParameterDeclaration() = default;
