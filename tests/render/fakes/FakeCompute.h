// FakeCompute.h: compute-task data of the fake back end, which record each
// dispatch and report the validity a test gives them.
#ifndef GV_TESTS_RENDER_FAKES_FAKECOMPUTE_H
#define GV_TESTS_RENDER_FAKES_FAKECOMPUTE_H

#include "render/ComputeTaskContextData.h"

#include <cstdint>
#include <vector>

class CContext;
class CFakeComputeTaskData;

// One Dispatch call, with the data it was made on.
struct SFakeDispatch {
  const CFakeComputeTaskData *Data;
  std::uint32_t X;
  std::uint32_t Y;
  std::uint32_t Z;
};

// Every Dispatch of every fake compute-task data, in call order; tests clear
// it.
std::vector<SFakeDispatch> &FakeDispatchLog();

// Made by the fake compute-task factory context for a shader output
// context; counts the objects alive.
class CFakeComputeTaskData : public CComputeTaskContextData {
public:
  explicit CFakeComputeTaskData(CContext *shaderOutputContext);
  ~CFakeComputeTaskData() override;

  void Dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) override;
  bool IsValid() const override { return Valid; }

  bool Valid = true;
  CContext *ShaderOutputContext;
  static int &Live();
};

#endif
