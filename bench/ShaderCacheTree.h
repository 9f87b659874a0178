// ShaderCacheTree.h: the engine tree of the shader cache benchmarks: a
// test device whose shader factory makes shaders without compiling, the
// HLSL shader code manager, a second one whose shaders the cache holds
// none of, and a pack of 256 outputs on the simple pipeline, output i
// colouring with a gain of the define value i. Every output is compiled,
// so that the cache holds 256 entries.
#ifndef GV_BENCH_SHADERCACHETREE_H
#define GV_BENCH_SHADERCACHETREE_H

#include "framework/Root.h"

#include "tests/shader/fakes/ShaderDeviceDoubles.h"

#include <vector>

class CComponent;
class CShaderCodeManagerContext;
class CShaderOutput;
class CShaderOutputCollection;
class CShaderOutputContext;
struct SShaderDescription;

namespace benchcache {

constexpr int kOutputCount = 256;
// The output whose shader the second code manager makes: the cache has no
// entry of that manager, so every compile through it misses.
constexpr int kMissingOutput = kOutputCount / 2;

class CCacheTree {
public:
  CCacheTree();

  CShaderOutputContext *Output(int i);
  CShaderCodeManagerContext *Manager();
  CShaderCodeManagerContext *MissManager();
  shaderdoubles::CTestShaderFactoryContext *Factory();

private:
  CRoot m_root{"Root"};
  CShaderOutputCollection *m_pOutputs = nullptr;
  CComponent *m_pManager = nullptr;
  CComponent *m_pMissManager = nullptr;
  CComponent *m_pFactory = nullptr;
  std::vector<CShaderOutput *> m_vpOutput;
};

// The tree, made on first use.
CCacheTree &Tree();

// The description of the output the second code manager makes, made once.
const SShaderDescription &MissedDescription();

} // namespace benchcache

#endif
