// ConstantManagerContext.cpp: the constant-manager context and its binding.
#include "render/ConstantManagerContext.h"

#include "framework/TypedBinding.h"

template class CTypedBinding<CConstantManagerContext, CComponent>;

CConstantManagerContext::~CConstantManagerContext() = default;
