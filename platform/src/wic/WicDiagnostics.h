// WicDiagnostics.h: the WIC objects' side of the testing API: live-object
// counts by kind and the log of scaler initialisations.
#ifndef GV_PLATFORM_SRC_WIC_WICDIAGNOSTICS_H
#define GV_PLATFORM_SRC_WIC_WICDIAGNOSTICS_H

#include "platform/testing.h"

namespace platform::wic {

// Counts one object of `kind` for as long as it lives; a member of every
// WIC object.
class CLiveWicObject {
public:
  explicit CLiveWicObject(testing::ORV_WIC_OBJECT kind);
  ~CLiveWicObject();
  CLiveWicObject(const CLiveWicObject &) = delete;
  CLiveWicObject &operator=(const CLiveWicObject &) = delete;

private:
  testing::ORV_WIC_OBJECT m_kind;
};

void RecordWicScale(const testing::SWicScaleRecord &record);

} // namespace platform::wic

#endif
