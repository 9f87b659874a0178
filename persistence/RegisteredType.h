// RegisteredType.h: the process-wide registry of serializable classes. Archives
// that write or read polymorphic pointers first register every class of the
// registry, so that both sides give each class the same identifier.
#ifndef GV_PERSISTENCE_REGISTEREDTYPE_H
#define GV_PERSISTENCE_REGISTEREDTYPE_H

#include <set>
#include <typeinfo>

namespace boost {
namespace archive {
class polymorphic_oarchive;
class polymorphic_iarchive;
class binary_oarchive;
class binary_iarchive;
} // namespace archive
} // namespace boost

// One static object per serializable class (CRegisteredType<T>, defined in
// the class's own source file). The constructor enters the object into the
// registry and the destructor takes it out again.
class CRegisteredTypeBase {
public:
  // Ordered by the address of the registration objects: the order carries no
  // meaning, but it is the same for every walk during one run.
  typedef std::set<CRegisteredTypeBase *> CRegistry;

  virtual ~CRegisteredTypeBase();

  // Boost's type registration of the class with the archive: the archive
  // gives the class its next class identifier.
  virtual void RegisterPolymorphicOArchive(
      boost::archive::polymorphic_oarchive &archive) const = 0;
  virtual void RegisterPolymorphicIArchive(
      boost::archive::polymorphic_iarchive &archive) const = 0;
  virtual void
  RegisterBinaryOArchive(boost::archive::binary_oarchive &archive) const = 0;
  virtual void
  RegisterBinaryIArchive(boost::archive::binary_iarchive &archive) const = 0;
  // The class the object registers, for listings of the registry.
  virtual const std::type_info &GetRegisteredType() const = 0;

  // The registry, created on the first call and destroyed at process exit
  // after every registration object.
  static CRegistry &GetRegistry();

  CRegisteredTypeBase(const CRegisteredTypeBase &) = delete;
  CRegisteredTypeBase &operator=(const CRegisteredTypeBase &) = delete;

protected:
  CRegisteredTypeBase();
};

// Walk the registry from its first to its last entry and register each class
// with the archive. A writing and a reading archive of one stream must both
// be registered before the first pointer travels.
void RegisterAllTypes(boost::archive::polymorphic_oarchive &archive);
void RegisterAllTypes(boost::archive::polymorphic_iarchive &archive);
void RegisterAllTypes(boost::archive::binary_oarchive &archive);
// An engine binary input archive (CBinaryInputArchive), which refuses every
// class name, is told that its classes are numbered.
void RegisterAllTypes(boost::archive::binary_iarchive &archive);

#endif
