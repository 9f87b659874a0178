// Value.cpp: the value interface.
#include "foundation/Value.h"

CValue::~CValue() = default;
