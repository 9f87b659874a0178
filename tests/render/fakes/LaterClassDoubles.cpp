// LaterClassDoubles.cpp: the doubles of the classes built elsewhere.
#include "tests/render/fakes/LaterClassDoubles.h"
