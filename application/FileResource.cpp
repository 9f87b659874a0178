// FileResource.cpp: the output file resource, base of the image file output.
#include "application/FileResource.h"

#include "application/FileResourceArchive.h"

template class CFileResource<CParentComponent, 2>;

GV_INSTANTIATE_ARCHIVES(CFileResource<CParentComponent, 2>);
