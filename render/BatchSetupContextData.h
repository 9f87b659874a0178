// BatchSetupContextData.h: the back-end render state of one batch, made by
// the back end's batch-setup factory context when the batch compiles.
#ifndef GV_RENDER_BATCHSETUPCONTEXTDATA_H
#define GV_RENDER_BATCHSETUPCONTEXTDATA_H

// Owned by the batch context.
class CBatchSetupContextData {
public:
  virtual ~CBatchSetupContextData() = default;
  // The back end's state objects exist.
  virtual bool IsValid() const = 0;
};

#endif
