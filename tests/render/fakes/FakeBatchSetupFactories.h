// FakeBatchSetupFactories.h: batch-setup factory contexts that translate the
// settings of two back ends: a Direct3D 11-like one, which throws for a
// setting class it does not know, and a Direct3D 9-like one, which returns
// null. The setup data they make record what was applied.
#ifndef GV_TESTS_RENDER_FAKES_FAKEBATCHSETUPFACTORIES_H
#define GV_TESTS_RENDER_FAKES_FAKEBATCHSETUPFACTORIES_H

#include "render/BatchSettingFactory.h"
#include "render/BatchSetupContextData.h"

#include "tests/render/fakes/FakeDevice.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

// The state of one batch: one setting per class the factory knows, its
// default until an effective setting of the class is applied.
class CFakeBatchSetupData : public CBatchSetupContextData {
public:
  bool IsValid() const override { return Valid; }

  // The state's setting of class T; null for a class the factory does not
  // know.
  template <class T> const T *Get() const {
    auto found = State.find(std::type_index(typeid(T)));
    return found == State.end() ? nullptr
                                : static_cast<const T *>(found->second.get());
  }

  bool Valid = true;
  std::map<std::type_index, std::unique_ptr<CBatchSetting>> State;
  // Copies of the effective settings, in the order they were applied.
  std::vector<std::unique_ptr<CBatchSetting>> Applied;
};

// Builds the batch's chain, reduces it to its effective settings and
// applies them to the defaults of the known classes. Compiles only under a
// fake device context.
class CFakeBatchSetupFactoryBase : public CBatchSetupFactoryContext {
public:
  typedef void (*CTranslation)(CFakeBatchSetupData &, const CBatchSetting &);

  bool DoCompile() override;
  // Null for a context that is not a batch-set context.
  CBatchSetupContextData *CreateBatchSetupData(CContext *batchContext) override;

  // The paths of the batch contexts asked for, in call order.
  std::vector<std::string> Requests;
  // Data made from here on are invalid.
  bool MakeInvalid = false;

protected:
  // A setting of a class not in the table: throw, or give false for null.
  virtual bool Unknown(const CBatchSetting &setting, CContext *batch) = 0;

  CBatchSettingTranslationTable<CTranslation> m_table;
};

// Knows blending, culling, surface removal, clipping and stencil; any other
// class throws CCausalException.
class CFakeD3D11BatchSetupFactoryContext : public CFakeBatchSetupFactoryBase {
public:
  CFakeD3D11BatchSetupFactoryContext();

protected:
  bool Unknown(const CBatchSetting &setting, CContext *batch) override;
};

// Knows surface removal, stencil, culling, blending, multisampling and
// colour output; any other class gives null.
class CFakeD3D9BatchSetupFactoryContext : public CFakeBatchSetupFactoryBase {
public:
  CFakeD3D9BatchSetupFactoryContext();

protected:
  bool Unknown(const CBatchSetting &setting, CContext *batch) override;
};

// A fake device whose "BatchSetupFactory" makes X; whoever adds it
// references its "Window" and "DefaultShaderPipeline".
template <class X>
std::unique_ptr<CFakeDevice> MakeFakeDevice(const std::string &name) {
  auto device = std::make_unique<CFakeDevice>(
      name, std::set<std::string>{"BatchSetupFactory"});
  device->AddChild(std::make_unique<CFactoryTemplate<X>>("BatchSetupFactory"));
  return device;
}

#endif
