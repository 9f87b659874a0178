// ArchiveNumberCheck.cpp: the class and object numbers of input archives.
#include "persistence/ArchiveNumberCheck.h"

#include "persistence/ArchiveBounds.h"

#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/serialization/extended_type_info.hpp>

#include <utility>

namespace {

using boost::archive::archive_exception;

[[noreturn]] void Refuse(archive_exception::exception_code code,
                         const std::string &kind, const std::string &rest) {
  throw CArchiveBoundException(code, "The " + kind + " archive " + rest);
}

} // namespace

bool CArchiveNumberCheck::SClassLess::operator()(
    const boost::serialization::extended_type_info *left,
    const boost::serialization::extended_type_info *right) const {
  return *left < *right;
}

CArchiveNumberCheck::CArchiveNumberCheck(std::string kind, bool classesNoted)
    : m_kind(std::move(kind)), m_bClassesNoted(classesNoted) {}

void CArchiveNumberCheck::NoteClass(
    const boost::archive::detail::basic_iserializer &serializer) {
  m_classes.insert(&serializer.get_eti());
}

void CArchiveNumberCheck::NotePointerRead(
    const boost::archive::detail::basic_pointer_iserializer *declared,
    TPointerFinder finder) {
  m_pDeclared = declared;
  m_finder = finder;
}

void CArchiveNumberCheck::CheckClassId(
    const boost::archive::class_id_type &id) {
  const std::int64_t number = static_cast<int>(id);
  // Boost indexes its class table with the stored number unchecked; the
  // only negative one an archive can hold is the null pointer's.
  if (number < -1)
    throw CArchiveBoundException(m_kind, number);
  m_nClassId = number;
  m_bPointerPending = number != -1;
  // A number past the table introduces a new class; Boost reads its name
  // only for a polymorphic or abstract pointer. For another pointer the
  // class was numbered when the read began, so the number is no class's.
  if (m_bClassesNoted &&
      number >= static_cast<std::int64_t>(m_classes.size()) && m_pDeclared &&
      !m_pDeclared->get_basic_serializer().is_polymorphic())
    throw CArchiveBoundException(m_kind, number);
}

void CArchiveNumberCheck::CheckClassName(const char *name) {
  const std::string number = std::to_string(m_nClassId);
  const std::string named = "names the class " + std::string(name);
  // Boost then takes the number for the named class's entry of its class
  // table, written past the table's end unless the number is the next one;
  // without the table in view, no number that comes with a name is safe.
  if (!m_bClassesNoted)
    Refuse(archive_exception::unregistered_class, m_kind,
           named + " for the class number " + number +
               (m_bAllTypesRegistered
                    ? ", but every class it can read was numbered before it "
                      "was read."
                    : ", which it cannot check: its classes were not "
                      "numbered before it was read."));
  const boost::serialization::extended_type_info *type =
      name[0] ? boost::serialization::extended_type_info::find(name) : nullptr;
  // Boost refuses a name no class has (unregistered_class).
  if (!type)
    return;
  const boost::archive::detail::basic_pointer_iserializer *pointer =
      m_finder ? m_finder(*type) : nullptr;
  if (!pointer)
    Refuse(archive_exception::unregistered_class, m_kind,
           named + ", which it cannot read through a pointer.");
  if (m_nClassId != static_cast<std::int64_t>(m_classes.size()))
    Refuse(archive_exception::unregistered_class, m_kind,
           named + " for the class number " + number +
               "; the next class number is " +
               std::to_string(m_classes.size()) + ".");
  if (!m_classes.insert(&pointer->get_basic_serializer().get_eti()).second)
    Refuse(archive_exception::unregistered_class, m_kind,
           named + " for the class number " + number +
               ", but the class has a number already.");
}

void CArchiveNumberCheck::CheckObjectId(
    const boost::archive::object_id_type &id) {
  const std::uint64_t number = static_cast<unsigned int>(id);
  const bool pointer = m_bPointerPending;
  m_bPointerPending = false;
  // Boost takes any number from the count on as a new object's.
  if (number >= m_nObjectCount) {
    ++m_nObjectCount;
    return;
  }
  if (pointer)
    Refuse(archive_exception::pointer_conflict, m_kind,
           "holds a pointer to the object number " + std::to_string(number) +
               ", an object it has read before; each of its pointers must "
               "own an object of its own.");
}
