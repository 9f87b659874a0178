// ParameterDeclaration.cpp: the out-of-line destructors of the declaration
// roots.
#include "shader/ParameterDeclaration.h"

CParameterDeclaration::~CParameterDeclaration() = default;

CParameterCodeDeclaration::~CParameterCodeDeclaration() = default;
