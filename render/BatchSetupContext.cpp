// BatchSetupContext.cpp: the batch-setup context, its typed binding and the
// chain of a setup.
#include "render/BatchSetupContext.h"

#include "render/BatchSetup.h"

#include "framework/TypedBinding.h"

#include <algorithm>

template class CTypedBinding<CBatchSetupContext, CComponent>;

CBatchSetupContext::~CBatchSetupContext() = default;

bool CBatchSetupContext::DoCompile() { return true; }

void CBatchSetupContext::DoDecompile() {}

bool CBatchSetupContext::DoRegister() { return true; }

void CBatchSetupContext::DoUnregister() {}

void CBatchSetupContext::AppendSetupChain(
    std::vector<CBatchSetup *> &chain) const {
  std::vector<const CBatchSetupContext *> path;
  AppendSetupChain(chain, path);
}

void CBatchSetupContext::AppendSetupChain(
    std::vector<CBatchSetup *> &chain,
    std::vector<const CBatchSetupContext *> &path) const {
  auto *setup = dynamic_cast<CBatchSetup *>(
      GetState() == ORVCS_CREATED ? nullptr : GetComponent());
  if (!setup)
    return;
  path.push_back(this);
  const auto &links = setup->GetBindingTable().GetOwnBindings();
  const std::vector<CContext *> &bound = GetBoundContexts();
  for (auto link = links.rbegin(); link != links.rend(); ++link) {
    const std::uint32_t index = (*link)->GetIndex();
    const auto *linked = dynamic_cast<const CBatchSetupContext *>(
        index < bound.size() ? bound[index] : nullptr);
    if (linked && std::find(path.begin(), path.end(), linked) == path.end())
      linked->AppendSetupChain(chain, path);
  }
  path.pop_back();
  chain.push_back(setup);
}
