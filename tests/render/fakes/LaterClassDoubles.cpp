// LaterClassDoubles.cpp: the doubles and the instances of their bindings.
#include "tests/render/fakes/LaterClassDoubles.h"

#include "render/Renderer.h"

#include "framework/ComponentArchive.h"
#include "framework/NamedBinding.h"
#include "framework/TypedBinding.h"

// The renderer's table binds classes that the doubles stand for, so the
// renderer is registered with the archives here.
GV_REGISTER_COMPONENT("Renderer", CRenderer);
