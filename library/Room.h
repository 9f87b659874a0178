// Room.h: the scene component that groups the lights of one part of the
// world.
#ifndef GV_LIBRARY_ROOM_H
#define GV_LIBRARY_ROOM_H

#include "framework/ParentComponent.h"

#include <string>

class CCombinedLight;

// Owns the CCombinedLight "LightSource", which collects the room's light
// sources; shaders light a surface through the path of that combined
// light. Programs add their lights, cameras and shadow maps as further
// children. It declares no bindings of its own. Archives hold the
// CParentComponent part, with the children, as "BaseType", then "Visible"
// (one byte); loading constructs it named "Room".
class CRoom : public CParentComponent {
public:
  // Not visible, with the child "LightSource" without light sources.
  explicit CRoom(const std::string &name = "Room");
  ~CRoom() override;

  // Makes the room visible.
  void SetVisible() { m_bVisible = true; }
  bool IsVisible() const { return m_bVisible; }

  // The child "LightSource"; null when there is none or it is of another
  // class.
  CCombinedLight *GetLightSource() const;

private:
  GV_DECLARE_SERIALIZE();

  bool m_bVisible = false;
};

GV_EXPORT_KEY(CRoom)

#endif
