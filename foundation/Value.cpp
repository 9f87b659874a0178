// Value.cpp: the value interface.
#include "foundation/Value.h"
#include "persistence/Archive.h"

CValue::~CValue() { ForgetLoadedObject(this); }

template <class Archive>
void CValue::serialize(Archive & /*archive*/, const unsigned int /*version*/) {}

GV_INSTANTIATE_ARCHIVES(CValue);
