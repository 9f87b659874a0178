// NamedCollection.h: a collection whose elements may have names of their
// own, and are found by name.
#ifndef GV_FRAMEWORK_NAMEDCOLLECTION_H
#define GV_FRAMEWORK_NAMEDCOLLECTION_H

#include "framework/Collection.h"

#include "foundation/TextFormat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// True when the name is the prefix followed by a number of two or more
// digits without a leading zero (prefix + "[1-9][0-9]+", whole text).
bool IsNumberedName(const std::string &name, const std::string &prefix);

// An element without a name of its own is called the default-name prefix
// followed by its index. Archives hold the CCollection<T> part as
// "BaseType", then "DefaultNamePrefix" and the element names as
// "BindingList"; reading rebuilds the name map and the element bindings.
template <class T> class CNamedCollection : public CCollection<T> {
public:
  ~CNamedCollection() override = default;

  // CreateNamedElementBinding with GetChildName of the index.
  CContextBinding *CreateElementBinding(std::uint32_t index) override {
    return CreateNamedElementBinding(GetChildName(index));
  }
  // A new binding of that name, owned by the caller.
  virtual CContextBinding *
  CreateNamedElementBinding(const std::string &name) = 0;

  // The element's own name, else the prefix followed by the index ("%u").
  std::string GetChildName(std::uint32_t index) const {
    if (index < m_vElementName.size() && !m_vElementName[index].empty())
      return m_vElementName[index];
    return m_defaultNamePrefix + std::to_string(index);
  }

  // Appends an element with the name, or without a name of its own for the
  // empty name. A name that is not a valid component name, is a numbered
  // element name or names an element already is refused with false.
  bool AddElement(const std::string &name);

  // The position of the element with the name, or of the unnamed element
  // whose default name it is (numbers of two or more digits only). False,
  // position untouched, for any other name.
  bool FindElementIndex(std::uint32_t &position, const std::string &name) const;

  // True for the prefix followed by a number of two or more digits without
  // a leading zero: names an element may not take.
  bool IsNumberedElementName(const std::string &name) const {
    return IsNumberedName(name, m_defaultNamePrefix);
  }

  // Makes the component a child (replacing a child of its name) and the
  // last element under its name; an element of that name is removed first,
  // so re-adding moves it to the end. A null child, or one with a numbered
  // element name or that AddChild refuses, gives false; the child is then
  // deleted.
  bool AddNamedChild(std::unique_ptr<CParentComponent> child);

  // Removes the element's name, moves the later names one place forward
  // and makes the element bindings from the index on again. False, nothing
  // changed, for an index not below the number of stored names.
  bool RemoveElement(std::uint32_t index);

  const std::string &GetDefaultNamePrefix() const {
    return m_defaultNamePrefix;
  }
  // Indexed by element position; may be shorter than the element count, and
  // an empty entry means no name of its own.
  const std::vector<std::string> &GetElementNames() const {
    return m_vElementName;
  }

protected:
  // The prefix as MakeValidComponentName makes it; no elements.
  CNamedCollection(const std::string &name, const std::string &prefix)
      : CCollection<T>(name),
        m_defaultNamePrefix(MakeValidComponentName(prefix)) {}

private:
  GV_DECLARE_SERIALIZE();

  std::string m_defaultNamePrefix;
  std::vector<std::string> m_vElementName;
  std::map<std::string, std::uint32_t> m_nameMap;
};

template <class T>
bool CNamedCollection<T>::AddElement(const std::string &name) {
  if (!name.empty() && (!IsValidComponentName(name) ||
                        IsNumberedElementName(name) || m_nameMap.count(name)))
    return false;
  const std::uint32_t n = this->GetElementCount();
  if (m_vElementName.size() < n + std::size_t(1))
    m_vElementName.resize(n + std::size_t(1));
  // A name left from an element that shrinking removed names this position
  // no longer.
  auto stale = m_nameMap.find(m_vElementName[n]);
  if (stale != m_nameMap.end() && stale->second == n)
    m_nameMap.erase(stale);
  m_vElementName[n] = name;
  if (!name.empty())
    m_nameMap[name] = n;
  this->SetCount(n + 1);
  return true;
}

template <class T>
bool CNamedCollection<T>::FindElementIndex(std::uint32_t &position,
                                           const std::string &name) const {
  const std::uint32_t count = this->GetElementCount();
  auto named = m_nameMap.find(name);
  if (named != m_nameMap.end()) {
    // Names of elements that shrinking removed find nothing.
    if (named->second >= count)
      return false;
    position = named->second;
    return true;
  }
  if (!IsNumberedElementName(name))
    return false;
  std::string digits = name.substr(m_defaultNamePrefix.size());
  std::uint32_t index = 0;
  // A number too large for 32 bits is not read and leaves the text.
  ExtractUnsigned(digits, index);
  if (!digits.empty() || index >= count ||
      (index < m_vElementName.size() && !m_vElementName[index].empty()))
    return false;
  position = index;
  return true;
}

template <class T>
bool CNamedCollection<T>::AddNamedChild(
    std::unique_ptr<CParentComponent> child) {
  if (!child)
    return false;
  const std::string name = child->GetName();
  if (IsNumberedElementName(name))
    return false;
  if (!this->AddChild(std::move(child)))
    return false;
  std::uint32_t position = 0;
  if (FindElementIndex(position, name))
    RemoveElement(position);
  AddElement(name);
  return true;
}

template <class T>
bool CNamedCollection<T>::RemoveElement(std::uint32_t index) {
  if (index >= m_vElementName.size())
    return false;
  auto own = m_nameMap.find(m_vElementName[index]);
  if (own != m_nameMap.end() && own->second == index)
    m_nameMap.erase(own);
  m_vElementName.erase(m_vElementName.begin() + index);
  for (std::size_t i = index; i < m_vElementName.size(); ++i) {
    auto later = m_nameMap.find(m_vElementName[i]);
    if (later != m_nameMap.end() && later->second == i + 1)
      later->second = static_cast<std::uint32_t>(i);
  }
  const std::uint32_t count = this->GetElementCount();
  if (index < count) {
    this->SetCount(index);
    this->SetCount(count - 1);
  }
  return true;
}

extern template class CNamedCollection<CParentComponent>;

#endif
