// GloamviewQuicksave.cpp: the quick-save file of the demonstration's
// application context.
#include "demo/GloamviewContext.h"

#include <istream>
#include <ostream>

void CGloamviewContext::SaveQuicksave(std::ostream &) {}

void CGloamviewContext::LoadQuicksave(std::istream &) {}

void CGloamviewContext::StoreQuicksaveFile() {}

void CGloamviewContext::LoadQuicksaveFile() {}
