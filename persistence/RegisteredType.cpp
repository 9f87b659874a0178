// RegisteredType.cpp: the registry of serializable classes and the walks that
// register them with archives.
#include "persistence/RegisteredType.h"

#include "persistence/ArchiveBounds.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>

#include <cstring>
#include <functional>

namespace {

// The walks' order: by the name of the registered class, then by address
// (two objects of one class register it twice, which changes nothing).
struct SRegistryWalkOrder {
  bool operator()(const CRegisteredTypeBase *left,
                  const CRegisteredTypeBase *right) const {
    const int names = std::strcmp(left->GetRegisteredType().name(),
                                  right->GetRegisteredType().name());
    return names != 0 ? names < 0 : std::less<>()(left, right);
  }
};

typedef std::set<const CRegisteredTypeBase *, SRegistryWalkOrder> CWalkOrder;

// Created by the first registration object, as the registry is, so that both
// outlive every registration object.
CWalkOrder &GetWalkOrder() {
  static CWalkOrder order;
  return order;
}

} // namespace

CRegisteredTypeBase::CRegisteredTypeBase(const std::type_info &type)
    : m_type(type) {
  GetRegistry().insert(this);
  GetWalkOrder().insert(this);
}

CRegisteredTypeBase::~CRegisteredTypeBase() {
  GetWalkOrder().erase(this);
  GetRegistry().erase(this);
}

CRegisteredTypeBase::CRegistry &CRegisteredTypeBase::GetRegistry() {
  static CRegistry registry;
  return registry;
}

void RegisterAllTypes(boost::archive::polymorphic_oarchive &archive) {
  for (const CRegisteredTypeBase *type : GetWalkOrder())
    type->RegisterPolymorphicOArchive(archive);
}

void RegisterAllTypes(boost::archive::polymorphic_iarchive &archive) {
  for (const CRegisteredTypeBase *type : GetWalkOrder())
    type->RegisterPolymorphicIArchive(archive);
}

void RegisterAllTypes(boost::archive::binary_oarchive &archive) {
  for (const CRegisteredTypeBase *type : GetWalkOrder())
    type->RegisterBinaryOArchive(archive);
}

void RegisterAllTypes(boost::archive::binary_iarchive &archive) {
  for (const CRegisteredTypeBase *type : GetWalkOrder())
    type->RegisterBinaryIArchive(archive);
  // Every class the engine reads through a pointer is numbered, so an
  // archive written the same way holds no class name.
  if (auto *checked = dynamic_cast<CBinaryInputArchive *>(&archive))
    checked->NoteAllTypesRegistered();
}
