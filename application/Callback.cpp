// Callback.cpp: the two callback instances of the application shell.
#include "application/Callback.h"

#include "application/CallbackArchive.h"

template class CCallback<void (*)(CContext &)>;
template class CCallback<void (*)(CContext &, SSize, SSize)>;
template class CCallbackContext<void (*)(CContext &)>;
template class CCallbackContext<void (*)(CContext &, SSize, SSize)>;

GV_INSTANTIATE_ARCHIVES(CCallback<void (*)(CContext &)>);
GV_INSTANTIATE_ARCHIVES(CCallback<void (*)(CContext &, SSize, SSize)>);
