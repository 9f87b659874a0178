// BatchSetupContext.cpp: the batch-setup context and its typed binding.
#include "render/BatchSetupContext.h"

#include "framework/TypedBinding.h"

template class CTypedBinding<CBatchSetupContext, CComponent>;

CBatchSetupContext::~CBatchSetupContext() = default;

bool CBatchSetupContext::DoCompile() { return true; }

void CBatchSetupContext::DoDecompile() {}

bool CBatchSetupContext::DoRegister() { return true; }

void CBatchSetupContext::DoUnregister() {}
