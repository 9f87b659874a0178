// Root.cpp: the root component and its archive layout.
#include "framework/Root.h"

#include "framework/ComponentArchive.h"
#include "framework/Context.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"

#include <algorithm>

// Sets up the top of a component tree together with the root context it owns. The constructor ties
// the context to this component, defines it without a parent and raises it; a CCausalException
// while raising is logged, so construction still completes. DestroyContexts spares this context,
// and the destructor deletes it once the children are gone.
CRoot::CRoot(const std::string &name) : CParentComponent(name) {
  m_pRootContext = new CContext();
  m_pRootContext->SetComponent(this);
  m_pRootContext->Define(nullptr);
  try {
    m_pRootContext->RaiseState(ORVCS_DEPENDENCIES_COMPILED);
  } catch (CCausalException &exception) {
    GetLogger().LogWarning(exception.FormatCauses());
  }
}

void CRoot::DestroyContexts() {
  const CChildArray &children = GetChildren();
  for (std::size_t i = 0; i < children.size(); ++i)
    children[i].Child->DestroyContexts();
  // Release changes the list being searched, so no iterator is kept and each round looks again
  // from the end.
  for (;;) {
    const std::vector<CContext *> &contexts = GetContexts();
    auto last = std::find_if(
        contexts.rbegin(), contexts.rend(),
        [this](CContext *context) { return context != m_pRootContext; });
    if (last == contexts.rend())
      break;
    CContext *context = *last;
    context->Release();
  }
  if (m_pRootContext)
    m_pRootContext->ReleaseChildContexts();
}

CRoot::~CRoot() {
  DeleteAllChildren();
  if (m_pRootContext) {
    m_pRootContext->ReleaseChildContexts();
    // Lowered while this object is still a whole CRoot, since the base destructor runs only after
    // this body.
    m_pRootContext->LowerState(ORVCS_CREATED);
    delete m_pRootContext;
    m_pRootContext = nullptr;
  }
}

template <class Archive>
void CRoot::serialize(Archive &archive, const unsigned int /*version*/) {
  if constexpr (Archive::is_loading::value) {
    CUpdateScope scope;
    archive &boost::serialization::make_nvp(
        "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  } else {
    archive &boost::serialization::make_nvp(
        "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  }
}

GV_REGISTER_COMPONENT("Root", CRoot);
