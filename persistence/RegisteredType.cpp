// RegisteredType.cpp: the registry of serializable classes and the walks that
// register them with archives.
#include "persistence/RegisteredType.h"

#include "persistence/ArchiveBounds.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>

CRegisteredTypeBase::CRegisteredTypeBase() { GetRegistry().insert(this); }

CRegisteredTypeBase::~CRegisteredTypeBase() { GetRegistry().erase(this); }

CRegisteredTypeBase::CRegistry &CRegisteredTypeBase::GetRegistry() {
  static CRegistry registry;
  return registry;
}

void RegisterAllTypes(boost::archive::polymorphic_oarchive &archive) {
  for (const CRegisteredTypeBase *type : CRegisteredTypeBase::GetRegistry())
    type->RegisterPolymorphicOArchive(archive);
}

void RegisterAllTypes(boost::archive::polymorphic_iarchive &archive) {
  for (const CRegisteredTypeBase *type : CRegisteredTypeBase::GetRegistry())
    type->RegisterPolymorphicIArchive(archive);
}

void RegisterAllTypes(boost::archive::binary_oarchive &archive) {
  for (const CRegisteredTypeBase *type : CRegisteredTypeBase::GetRegistry())
    type->RegisterBinaryOArchive(archive);
}

void RegisterAllTypes(boost::archive::binary_iarchive &archive) {
  for (const CRegisteredTypeBase *type : CRegisteredTypeBase::GetRegistry())
    type->RegisterBinaryIArchive(archive);
  // Every class the engine reads through a pointer is numbered, so an
  // archive written the same way holds no class name.
  if (auto *checked = dynamic_cast<CBinaryInputArchive *>(&archive))
    checked->NoteAllTypesRegistered();
}
