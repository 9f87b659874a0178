// Room.cpp: the room's combined light and archive layout.
#include "library/Room.h"

#include "library/CombinedLight.h"

#include "framework/ComponentArchive.h"

#include <memory>

// Gives a room its combined light as a child when it is constructed and finds that child by name
// on each request. No pointer is kept, so a light that was replaced, removed or loaded from an
// archive needs no further bookkeeping.
CRoom::CRoom(const std::string &name) : CParentComponent(name) {
  AddChild(std::make_unique<CCombinedLight>("LightSource"));
}

CRoom::~CRoom() = default;

CCombinedLight *CRoom::GetLightSource() const {
  return dynamic_cast<CCombinedLight *>(FindChild(this, "LightSource"));
}

template <class Archive>
void CRoom::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  archive &boost::serialization::make_nvp("Visible", m_bVisible);
}

GV_REGISTER_COMPONENT("Room", CRoom);
