// ContextBinding.cpp: the plain binding and its departure from its table.
#include "framework/ContextBinding.h"

#include "framework/BindingTable.h"
#include "framework/Context.h"

// Keeps one binding's lookup rules and uses its table index both to leave the table on destruction
// and to find the bound component in a context.
CContextBinding::CContextBinding(const std::string &name, bool optional,
                                 ORV_CONTEXT_STATE requiredState,
                                 bool propagatesChanges)
    : m_name(name), m_bOptional(optional ? 1 : 0),
      m_requiredState(static_cast<std::uint8_t>(requiredState)),
      m_bPropagatesChanges(propagatesChanges ? 1 : 0) {}

// The table pointer and index keep their defaults, so destroying an unattached copy leaves the
// original's table alone.
CContextBinding::CContextBinding(const CContextBinding &other)
    : m_name(other.m_name), m_bOptional(other.m_bOptional),
      m_requiredState(other.m_requiredState),
      m_bPropagatesChanges(other.m_bPropagatesChanges) {}

CContextBinding::~CContextBinding() {
  if (!m_pTable)
    return;
  // Base bindings are numbered first: index 5 with 3 base bindings is own position 2. An index
  // below the base count wraps to a huge value and fails the range check.
  const std::uint32_t position = m_nIndex - m_pTable->GetBaseBindingCount();
  if (position < m_pTable->GetOwnBindings().size())
    m_pTable->RemoveBinding(position, false);
}

void CContextBinding::CheckBoundContext(CContext * /*context*/) const {}

std::string CContextBinding::DescribeType() const { return "CContext"; }

CContextBinding *CContextBinding::Clone() const {
  return new CContextBinding(*this);
}

CComponent *CContextBinding::GetBoundComponent(const CContext *context) const {
  if (!context)
    return nullptr;
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  // Unresolving a context empties this array, so the range check must precede the element reads.
  if (m_nIndex >= bound.size() || !bound[m_nIndex] ||
      bound[m_nIndex]->GetState() == ORVCS_CREATED)
    return nullptr;
  return bound[m_nIndex]->GetComponent();
}
