// BatchSetupContext.h: the context of a batch setup, the render-state
// settings that batch sets, batches and samplers bind as "BatchSetup" or
// "SamplerSetup".
#ifndef GV_RENDER_BATCHSETUPCONTEXT_H
#define GV_RENDER_BATCHSETUPCONTEXT_H

#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/TypedBindingDeclaration.h"

#include <vector>

class CBatchSetup;

// Compiling and registering succeed without doing anything.
class CBatchSetupContext : public CContext {
public:
  ~CBatchSetupContext() override;

  bool DoCompile() override;
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;

  // Appends the chain of the setup: the chains of the linked setups, from
  // the highest link number down to 0, then the own CBatchSetup. A link
  // back to a setup whose chain is being built is skipped; a setup reached
  // along two links is appended twice.
  void AppendSetupChain(std::vector<CBatchSetup *> &chain) const;

private:
  void AppendSetupChain(std::vector<CBatchSetup *> &chain,
                        std::vector<const CBatchSetupContext *> &path) const;
};

extern template class CTypedBinding<CBatchSetupContext, CComponent>;

#endif
