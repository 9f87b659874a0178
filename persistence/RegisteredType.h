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
  // Ordered by the address of the registration objects, for membership; the
  // walks below register the classes in the order of their names instead.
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
  // The class the object registers, for listings of the registry and the
  // order of the walks below.
  const std::type_info &GetRegisteredType() const { return m_type; }

  // The registry, created on the first call and destroyed at process exit
  // after every registration object.
  static CRegistry &GetRegistry();

  CRegisteredTypeBase(const CRegisteredTypeBase &) = delete;
  CRegisteredTypeBase &operator=(const CRegisteredTypeBase &) = delete;

protected:
  // type: the class the object registers.
  explicit CRegisteredTypeBase(const std::type_info &type);

private:
  const std::type_info &m_type;
};

// Walk the registry and register each class with the archive, in the order of
// the classes' type names (typeid's name; objects of one class by address):
// an order that every process of the build shares, however the linker laid
// out the registration objects. A writing and a reading archive of one stream
// must both be registered before the first pointer travels.
void RegisterAllTypes(boost::archive::polymorphic_oarchive &archive);
void RegisterAllTypes(boost::archive::polymorphic_iarchive &archive);
void RegisterAllTypes(boost::archive::binary_oarchive &archive);
// An engine binary input archive (CBinaryInputArchive), which refuses every
// class name, is told that its classes are numbered.
void RegisterAllTypes(boost::archive::binary_iarchive &archive);

#endif
