// GPUShader.h: CGPUShader, a compiled shader of a back end.
#ifndef GV_RENDER_GPUSHADER_H
#define GV_RENDER_GPUSHADER_H

class CGPUShader {
public:
  virtual ~CGPUShader() = default;
  virtual bool IsValid() const = 0;
};

#endif
