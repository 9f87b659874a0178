// BatchSet.h: batch sets, the components a renderer draws, and their
// contexts, which form the batch tree: each registered batch-set context
// joins the subset list of its superset's context.
#ifndef GV_RENDER_BATCHSET_H
#define GV_RENDER_BATCHSET_H

#include "render/BatchSetupContext.h"
#include "render/DeviceContext.h"

#include "framework/BindingTable.h"
#include "framework/Collection.h"
#include "framework/Context.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBatchContext;
class CBatchSetContext;

extern template class CTypedBinding<CDeviceContext, CComponent>;
extern template class CTypedBinding<CBatchSetContext, CComponent>;

// Names its superset, device and batch setup, all optional. Its contexts
// are registered: that is when they join the batch tree. Archives hold the
// CParentComponent part as "BaseType".
class CBatchSet : public CParentComponent {
public:
  class CBatchSetTable : public CBindingTable {
  public:
    CBatchSetTable();
    CTypedBinding<CDeviceContext, CComponent> Device;
    CTypedBinding<CBatchSetContext, CComponent> Superset;
    CTypedBinding<CBatchSetupContext, CComponent> BatchSetup;
  };

  ~CBatchSet() override = 0;

  static CBatchSetTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  bool RequiresRegistration() const override;
  // The name is not empty.
  bool IsValid() const override;

protected:
  explicit CBatchSet(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CBatchSet)

extern template class CCollection<CBatchSet>;

class CBatchSetContext : public CContext {
public:
  // Leaves the superset it joined, if any, and makes the subsets that joined
  // it forget it, so that neither keeps a pointer to a deleted context.
  ~CBatchSetContext() override;

  // Appends the batch contexts to draw this frame.
  virtual void CollectBatches(std::vector<CBatchContext *> &batches) = 0;
  // Accepts a subset into the batch tree.
  virtual bool AddSubset(CBatchSetContext *subset) = 0;
  virtual bool RemoveSubset(CBatchSetContext *subset) = 0;
  // True when the context keeps a list of the subsets that joined it, so
  // that a subset it does not find when that subset leaves is an error;
  // false here. A collection, which empties its element list at decompile
  // (possibly before its elements leave), answers false.
  virtual bool ListsSubsets() const;
  // True when CollectBatches appends the same batches for as long as the
  // context stays registered, and it registers and unregisters through
  // RegisterWithSuperset and UnregisterFromSuperset: the superset it
  // joined may then keep those batches. False here.
  virtual bool HasFixedBatches() const;

protected:
  // Registration with the superset: throws CCausalException when the
  // "Superset" chain leads back to this context; a chain that loops
  // elsewhere ends where it meets a context again. True without a superset,
  // else the superset's AddSubset.
  bool RegisterWithSuperset();
  // RemoveSubset of the superset this context joined (not of whatever
  // "Superset" binds now); true when it joined none. A superset that lists
  // its subsets and does not find this one gets an error logged.
  bool UnregisterFromSuperset();

public:
  // The context bound to "Superset" when the component is a batch set.
  CBatchSetContext *GetSuperset() const;
  // The superset that accepted this context when it registered, until it
  // unregisters; null otherwise.
  CBatchSetContext *GetJoinedSuperset() const { return m_pJoinedSuperset; }

private:
  CBatchSetContext *m_pJoinedSuperset = nullptr;
  // The subsets whose joined superset this context is.
  std::vector<CBatchSetContext *> m_vJoinedSubsets;
};

// Orders subsets by their component names, byte-wise, a prefix first.
bool SubsetNameLess(const std::string &a, const std::string &b);

// Keeps its registered subsets of class T sorted by component name; equal
// names stay in registration order. A subset renamed while listed moves to
// the end of the run of its new name, as if it registered now: the context
// listens to the name changes of its subsets from AddSubset to
// RemoveSubset. Gathering keeps the batches of the subsets with fixed
// batches in one list, built at the first gather after the subset list
// changed, and asks only the other subsets each time.
template <class T> class CTypedBatchSetContext : public CBatchSetContext {
public:
  ~CTypedBatchSetContext() override = default;

  bool DoCompile() override { return true; }
  void DoDecompile() override {}
  bool DoRegister() override { return RegisterWithSuperset(); }
  void DoUnregister() override { UnregisterFromSuperset(); }
  bool ListsSubsets() const override { return true; }

  // A listed subset's name change moves it; other events, and the name
  // changes of contexts that are not listed subsets, go to CContext.
  void HandleContextEvent(CContext *sender, std::uint16_t mask) override {
    if ((mask & ORVCE_NAME_CHANGED) && MoveRenamedSubset(sender)) {
      mask = static_cast<std::uint16_t>(mask & ~ORVCE_NAME_CHANGED);
      if (mask == 0)
        return;
    }
    CBatchSetContext::HandleContextEvent(sender, mask);
  }

  // Every subset's CollectBatches, in list order.
  void CollectBatches(std::vector<CBatchContext *> &batches) override {
    if (!m_bPlanned)
      PlanGathering();
    auto from = m_vKept.cbegin();
    for (const SAskedSubset &asked : m_vAsked) {
      const auto to = m_vKept.cbegin() + asked.KeptBefore;
      batches.insert(batches.end(), from, to);
      asked.Subset->CollectBatches(batches);
      from = to;
    }
    batches.insert(batches.end(), from, m_vKept.cend());
  }

  // Inserts after every subset of an equal name and listens to its name
  // changes; false for null or a context of another class.
  bool AddSubset(CBatchSetContext *subset) override {
    T *typed = dynamic_cast<T *>(subset);
    if (!typed)
      return false;
    InsertByName(typed);
    subset->ConnectListener(this, ORVCE_NAME_CHANGED);
    m_bPlanned = false;
    return true;
  }

  // Erases the first occurrence, found by address whatever the subset's
  // name is now; false when the subset is not listed. Stops listening to
  // it once it is no longer listed.
  bool RemoveSubset(CBatchSetContext *subset) override {
    m_bPlanned = false;
    auto at = Find(m_vSubsets.begin(), subset);
    if (!subset || at == m_vSubsets.end())
      return false;
    m_vSubsets.erase(at);
    if (Find(m_vSubsets.begin(), subset) == m_vSubsets.end())
      DisconnectContextListener(subset->GetPlaceContext()->GetListeners(), this,
                                ORVCE_NAME_CHANGED);
    return true;
  }

  const std::vector<T *> &GetSubsets() const { return m_vSubsets; }

protected:
  std::vector<T *> m_vSubsets;

private:
  // The first listed occurrence of the subset from `from` on.
  typename std::vector<T *>::iterator
  Find(typename std::vector<T *>::iterator from,
       const CBatchSetContext *subset) {
    return std::find_if(from, m_vSubsets.end(), [subset](const T *listed) {
      return static_cast<const CBatchSetContext *>(listed) == subset;
    });
  }

  // Inserts the subset after every subset of an equal name.
  void InsertByName(T *subset) {
    const std::string name = subset->GetComponentName();
    auto at =
        std::upper_bound(m_vSubsets.begin(), m_vSubsets.end(), name,
                         [](const std::string &n, const T *s) {
                           return SubsetNameLess(n, s->GetComponentName());
                         });
    m_vSubsets.insert(at, subset);
  }

  // Moves every listed subset that the sender stands for (the subset
  // itself, or the context holding a generated subset's place) to its new
  // name's place; false when none is listed.
  bool MoveRenamedSubset(const CContext *sender) {
    std::vector<T *> renamed;
    std::erase_if(m_vSubsets, [&](T *listed) {
      const CContext *place = listed->GetPlaceContext();
      if (static_cast<const CContext *>(listed) != sender && place != sender)
        return false;
      renamed.push_back(listed);
      return true;
    });
    for (T *subset : renamed)
      InsertByName(subset);
    if (!renamed.empty())
      m_bPlanned = false;
    return !renamed.empty();
  }

  // A subset asked at each gather, after the kept batches before it.
  struct SAskedSubset {
    std::size_t KeptBefore;
    T *Subset;
  };

  // Keeps the batches of each registered subset with fixed batches that
  // joined this context; the others are asked.
  void PlanGathering() {
    m_vKept.clear();
    m_vAsked.clear();
    for (T *subset : m_vSubsets) {
      if (subset->HasFixedBatches() && subset->GetState() == ORVCS_REGISTERED &&
          subset->GetJoinedSuperset() == this)
        subset->CollectBatches(m_vKept);
      else
        m_vAsked.push_back({m_vKept.size(), subset});
    }
    m_bPlanned = true;
  }

  std::vector<CBatchContext *> m_vKept;
  std::vector<SAskedSubset> m_vAsked;
  bool m_bPlanned = false;
};

extern template class CTypedBatchSetContext<CBatchSetContext>;

// The context of a CCollection<CBatchSet>: the T contexts bound at the
// element bindings, each of which must name this context as its superset.
template <class T> class CBatchSetCollectionContext : public CBatchSetContext {
public:
  ~CBatchSetCollectionContext() override = default;

  // Builds the element list; throws CCausalException, leaving it empty,
  // for an element with another superset or one bound twice.
  bool DoCompile() override {
    m_vElements.clear();
    const std::string text =
        "Failed to compile the batch set collection context at " +
        GetPathString() + ".";
    const auto &bindings = GetComponent()->GetBindingTable().GetOwnBindings();
    const std::vector<CContext *> &bound = GetBoundContexts();
    for (std::uint32_t i = 0; i < bindings.size(); ++i) {
      const std::uint32_t index = bindings[i]->GetIndex();
      T *element =
          index < bound.size() ? dynamic_cast<T *>(bound[index]) : nullptr;
      if (element && element->GetSuperset() != this) {
        m_vElements.clear();
        throw CCausalException(
            text, FormatString(true,
                               "The bound subset with index %u does not have "
                               "this context set as superset.",
                               i));
      }
      m_vElements.push_back(element);
    }
    std::sort(m_vElements.begin(), m_vElements.end(), std::less<T *>());
    auto twice = std::adjacent_find(m_vElements.begin(), m_vElements.end());
    if (twice != m_vElements.end()) {
      const std::string path = *twice ? (*twice)->GetPathString() : "";
      m_vElements.clear();
      throw CCausalException(text, "The batch set context at " + path +
                                       " is bound to the collection at two "
                                       "different indices.");
    }
    return true;
  }
  void DoDecompile() override { m_vElements.clear(); }
  bool DoRegister() override { return RegisterWithSuperset(); }
  void DoUnregister() override { UnregisterFromSuperset(); }

  // Whether the subset is a bound element.
  bool AddSubset(CBatchSetContext *subset) override { return Contains(subset); }
  bool RemoveSubset(CBatchSetContext *subset) override {
    return Contains(subset);
  }

  const std::vector<T *> &GetElements() const { return m_vElements; }

protected:
  bool Contains(CBatchSetContext *subset) const {
    T *typed = dynamic_cast<T *>(subset);
    return typed && std::binary_search(m_vElements.begin(), m_vElements.end(),
                                       typed, std::less<T *>());
  }

  std::vector<T *> m_vElements;
};

// A batch set that gathers what its subsets gather. Archives hold the
// CBatchSet part as "BaseType".
class CSimpleBatchSet : public CBatchSet {
public:
  explicit CSimpleBatchSet(const std::string &name);
  ~CSimpleBatchSet() override;

  // A new CTypedBatchSetContext<CBatchSetContext>.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CSimpleBatchSet)

#endif
