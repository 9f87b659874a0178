// ArchiveNumberCheck.h: the class and object numbers an input archive reads,
// checked before Boost trusts them.
//
// Boost numbers the classes and the tracked objects of an archive in the
// order it meets them and keeps both tables to itself. A pointer's stored
// object number that names an earlier object makes Boost hand back that
// object's address, whatever its class and whoever owns it; a stored class
// number past the end of its class table, followed by a class name, makes
// it write past the table's end. The engine's input archives
// (persistence/ArchiveBounds.h) let this check follow the numbers as they
// are read:
//
// - Object numbers are counted exactly as Boost counts them (one more for
//   each number that is not an earlier one). A pointer whose object number
//   is an earlier object's fails: every pointer the engine stores owns the
//   object it points to, so a shared object only comes from a damaged
//   archive. (An earlier object's number where an object is read in place
//   is left to Boost, which then skips the object.)
// - The polymorphic archives pass every class they give a number to through
//   NoteClass, so the check knows Boost's class table: a class name is
//   accepted only with the table's next number, for a class that has none
//   yet and that the archive can read through a pointer.
// - The binary archive's class table is out of reach (layouts call Boost's
//   non-virtual paths), so a class number that comes with a class name
//   cannot be checked against it, and the binary archive refuses every
//   class name. Its archives that hold pointers are written and read with
//   every registered class numbered first (RegisterAllTypes), which leaves
//   no class name to write; the error of one written otherwise says whether
//   the reader had numbered its classes.
#ifndef GV_PERSISTENCE_ARCHIVENUMBERCHECK_H
#define GV_PERSISTENCE_ARCHIVENUMBERCHECK_H

#include <boost/archive/basic_archive.hpp>

#include <cstdint>
#include <set>
#include <string>

namespace boost {
namespace serialization {
class extended_type_info;
} // namespace serialization
namespace archive {
namespace detail {
class basic_iserializer;
class basic_pointer_iserializer;
} // namespace detail
} // namespace archive
} // namespace boost

class CArchiveNumberCheck {
public:
  // How Boost finds the pointer serializer of a class named in the archive.
  typedef const boost::archive::detail::basic_pointer_iserializer *(
      *TPointerFinder)(const boost::serialization::extended_type_info &);

  // kind as the error texts name the archive ("binary", "text", ...);
  // classesNoted when the archive passes every class Boost numbers through
  // NoteClass and every pointer read through NotePointerRead.
  CArchiveNumberCheck(std::string kind, bool classesNoted);

  // Every registered class has its number (RegisterAllTypes).
  void NoteAllTypesRegistered() { m_bAllTypesRegistered = true; }
  // Boost gives the class of serializer a number unless it has one.
  void NoteClass(const boost::archive::detail::basic_iserializer &serializer);
  // A pointer read starts: the pointer's own class (null when abstract) and
  // how a class named in the archive is found.
  void NotePointerRead(
      const boost::archive::detail::basic_pointer_iserializer *declared,
      TPointerFinder finder);

  // A pointer's class number: below -1 fails; any other but the null
  // pointer's starts a pointer, whose object number (if any) comes next.
  void CheckClassId(const boost::archive::class_id_type &id);
  // The name of a class that the last class number introduces.
  void CheckClassName(const char *name);
  // An object number; an earlier object's fails when it is a pointer's.
  void CheckObjectId(const boost::archive::object_id_type &id);

private:
  struct SClassLess {
    bool
    operator()(const boost::serialization::extended_type_info *left,
               const boost::serialization::extended_type_info *right) const;
  };
  typedef std::set<const boost::serialization::extended_type_info *, SClassLess>
      CClassSet;

  std::string m_kind;
  bool m_bClassesNoted;
  bool m_bAllTypesRegistered = false;
  // Boost's class table when the classes are noted.
  CClassSet m_classes;
  const boost::archive::detail::basic_pointer_iserializer *m_pDeclared =
      nullptr;
  TPointerFinder m_finder = nullptr;
  std::int64_t m_nClassId = -1;
  bool m_bPointerPending = false;
  std::uint64_t m_nObjectCount = 0;
};

#endif
