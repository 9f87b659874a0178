// BatchSetupContext.h: the context of a batch setup, the render-state
// settings that batch sets, batches and samplers bind as "BatchSetup" or
// "SamplerSetup".
#ifndef GV_RENDER_BATCHSETUPCONTEXT_H
#define GV_RENDER_BATCHSETUPCONTEXT_H

#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/TypedBindingDeclaration.h"

// Holds nothing yet: compiling and registering succeed.
class CBatchSetupContext : public CContext {
public:
  ~CBatchSetupContext() override;

  bool DoCompile() override;
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;
};

extern template class CTypedBinding<CBatchSetupContext, CComponent>;

#endif
