// ComputeTaskContextData.h: the back-end neutral part of the data through
// which a compute task runs its shader.
#ifndef GV_RENDER_COMPUTETASKCONTEXTDATA_H
#define GV_RENDER_COMPUTETASKCONTEXTDATA_H

#include <cstdint>

class CComputeTaskContextData {
public:
  virtual ~CComputeTaskContextData() = default;
  // Runs the compute shader with its setup and sampler states on
  // x × y × z thread groups; nothing when HasThreadGroups is false.
  virtual void Dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) = 0;
  virtual bool IsValid() const = 0;
};

#endif
