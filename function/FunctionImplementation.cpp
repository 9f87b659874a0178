// FunctionImplementation.cpp: the base of shader function implementations,
// its archive layout and copy, and the order of implementations.
#include "function/FunctionImplementation.h"
#include "function/FunctionParameterArchive.h"

#include "foundation/TypeNames.h"

#include "persistence/DeepCopy.h"
#include "persistence/Vector.h"

#include <typeinfo>

// Holds the name and parameter list common to shader function implementations, and archives,
// copies and orders them. Copying goes through the archive rather than a copy constructor, so a
// derived class is copied by whatever its serialize writes and reads. The comparisons share one
// convention: the return value means equal, and `less` counts only when it is false. They run from
// the name down to the class's own Compare, which is reached only with everything before it equal.
CFunctionImplementation::CFunctionImplementation(const std::string &name)
    : m_Name(name) {}

CFunctionImplementation::~CFunctionImplementation() {
  // Withdraws the note an archive makes of an implementation it constructs, before the object is
  // gone; built objects pass through here too.
  ForgetLoadedObject(this);
}

std::unique_ptr<CFunctionImplementation>
CFunctionImplementation::Clone() const {
  return CopyFunctionImplementation(this);
}

bool CFunctionImplementation::IsValid() const { return !m_Name.empty(); }

std::uint32_t CFunctionImplementation::GetParameterCount() const {
  return static_cast<std::uint32_t>(m_vParameter.size());
}

template <class Archive>
void CFunctionImplementation::serialize(Archive &archive,
                                        const unsigned int /*version*/) {
  // A binary archive stores no field names, so this order is the layout that Clone depends on.
  SerializeStringField(archive, "Name", m_Name);
  archive &boost::serialization::make_nvp("vParameter", m_vParameter);
}

GV_INSTANTIATE_ARCHIVES(CFunctionImplementation);

std::unique_ptr<CFunctionImplementation>
CopyFunctionImplementation(const CFunctionImplementation *implementation) {
  if (!implementation)
    return nullptr;
  return std::unique_ptr<CFunctionImplementation>(
      CopyThroughBinaryArchive(implementation));
}

bool CompareFunctionParameter(const SFunctionParameter &a,
                              const SFunctionParameter &b, bool &less) {
  if (a.InputModifier != b.InputModifier) {
    less = a.InputModifier < b.InputModifier;
    return false;
  }
  const bool defaultA = a.DefaultValueAvailable != 0;
  const bool defaultB = b.DefaultValueAvailable != 0;
  if (defaultA != defaultB) {
    // The flags differ here, so `a` orders first exactly when it has no default.
    less = !defaultA;
    return false;
  }
  // std::string compares its bytes as unsigned characters.
  const int order = a.Name.compare(b.Name);
  if (order != 0) {
    less = order < 0;
    return false;
  }
  if (!a.pType || !b.pType) {
    // With one type missing, the parameter that has a type orders first; with both missing the two
    // are equal.
    less = a.pType && !b.pType;
    return !a.pType && !b.pType;
  }
  return CompareTypes(*a.pType, less, *b.pType);
}

bool CompareFunctionImplementation(const CFunctionImplementation &a,
                                   const CFunctionImplementation &b,
                                   bool &less) {
  less = false;
  const int order = a.GetName().compare(b.GetName());
  if (order != 0) {
    less = order < 0;
    return false;
  }
  if (!CompareTypeInfos(less, typeid(a), typeid(b)))
    return false;
  const std::uint32_t countA = a.GetParameterCount();
  const std::uint32_t countB = b.GetParameterCount();
  // Settling the counts first keeps the loop below inside both lists: 2 parameters order before 3,
  // whatever they are called.
  if (countA != countB) {
    less = countA < countB;
    return false;
  }
  for (std::uint32_t i = 0; i < countA; ++i)
    if (!CompareFunctionParameter(a.GetParameters()[i], b.GetParameters()[i],
                                  less))
      return false;
  // Lets the class's own Compare start from false, whatever the comparisons above wrote.
  less = false;
  return a.Compare(b, less);
}
