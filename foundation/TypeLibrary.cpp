// TypeLibrary.cpp: the type lookup interface of HLSL library files.
#include "foundation/TypeLibrary.h"

CTypeLibrary::~CTypeLibrary() = default;
