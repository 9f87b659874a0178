// NamedCollection.cpp: numbered element names, and the named collection of
// parent components with its archive layout.
#include "framework/CollectionArchive.h"

#include <boost/regex.hpp>

bool IsNumberedName(const std::string &name, const std::string &prefix) {
  static const boost::regex number("[1-9][0-9]+");
  return name.size() > prefix.size() &&
         name.compare(0, prefix.size(), prefix) == 0 &&
         boost::regex_match(name.begin() +
                                static_cast<std::ptrdiff_t>(prefix.size()),
                            name.end(), number);
}

template class CNamedCollection<CParentComponent>;
GV_INSTANTIATE_ARCHIVES(CNamedCollection<CParentComponent>);
