// Collection.cpp: the collection of parent components and its archive
// layout.
#include "framework/CollectionArchive.h"

template class CCollection<CParentComponent>;
GV_INSTANTIATE_ARCHIVES(CCollection<CParentComponent>);
