// FunctionParameterArchive.h: the archive layout of the parameter record of
// shader functions.
#ifndef GV_FUNCTION_FUNCTIONPARAMETERARCHIVE_H
#define GV_FUNCTION_FUNCTIONPARAMETERARCHIVE_H

#include "foundation/FunctionParameter.h"

#include "persistence/Archive.h"
#include "persistence/ArchiveBounds.h"

#include <boost/serialization/string.hpp>
#include <boost/serialization/unique_ptr.hpp>

namespace boost {
namespace serialization {

// "InputModifier", "DefaultValueAvailable" (one bool), "pType" (a
// polymorphic pointer, possibly null) and "Name". Loading replaces every
// field, the type included.
template <class Archive>
void serialize(Archive &archive, SFunctionParameter &parameter,
               const unsigned int /*version*/) {
  archive &make_nvp("InputModifier", parameter.InputModifier);
  bool defaultValueAvailable = parameter.DefaultValueAvailable != 0;
  archive &make_nvp("DefaultValueAvailable", defaultValueAvailable);
  if constexpr (Archive::is_loading::value)
    parameter.DefaultValueAvailable = defaultValueAvailable ? 1 : 0;
  archive &make_nvp("pType", parameter.pType);
  SerializeStringField(archive, "Name", parameter.Name);
}

} // namespace serialization
} // namespace boost

#endif
