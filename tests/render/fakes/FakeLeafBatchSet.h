// FakeLeafBatchSet.h: a leaf batch set whose context appends the batch
// pointers it was given, for gathering without real batches.
#ifndef GV_TESTS_RENDER_FAKES_FAKELEAFBATCHSET_H
#define GV_TESTS_RENDER_FAKES_FAKELEAFBATCHSET_H

#include "render/BatchSet.h"

#include <boost/container/small_vector.hpp>

#include <string>
#include <vector>

// The pointers are handed on, never dereferenced. Not archived.
class CFakeLeafBatchSet : public CBatchSet {
public:
  CFakeLeafBatchSet(const std::string &name,
                    const std::vector<CBatchContext *> &batches);
  ~CFakeLeafBatchSet() override;

  // A new CFakeLeafBatchSetContext.
  CContext *CreateContext() override;

  std::vector<CBatchContext *> Batches;
};

// Takes the component's pointers at compile, kept inside the context so
// that gathering touches no other memory; registers with its superset and
// accepts no subsets.
class CFakeLeafBatchSetContext : public CBatchSetContext {
public:
  bool DoCompile() override;
  void DoDecompile() override;
  bool DoRegister() override { return RegisterWithSuperset(); }
  void DoUnregister() override { UnregisterFromSuperset(); }

  // Appends Batches.
  void CollectBatches(std::vector<CBatchContext *> &batches) override;
  // FixedBatches, true unless a test lets Batches change while the leaf
  // stays registered.
  bool HasFixedBatches() const override { return FixedBatches; }
  bool AddSubset(CBatchSetContext *) override { return false; }
  bool RemoveSubset(CBatchSetContext *) override { return false; }

  boost::container::small_vector<CBatchContext *, 2> Batches;
  bool FixedBatches = true;
};

#endif
