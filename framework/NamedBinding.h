// NamedBinding.h: a component that stands for one element of a named
// collection, chosen by the element's name.
#ifndef GV_FRAMEWORK_NAMEDBINDING_H
#define GV_FRAMEWORK_NAMEDBINDING_H

#include "framework/BindingTable.h"
#include "framework/NamedBindingContext.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBinding.h"

#include <string>

// T is the named collection class. The collection's context is bound
// through the binding "Collection", usually a reference child of that name.
template <class T> class CNamedBinding : public CParentComponent {
public:
  class CNamedBindingTable : public CBindingTable {
  public:
    CNamedBindingTable()
        : Collection("Collection", false, ORVCS_CREATED, false) {
      AddBinding(&Collection);
    }
    CTypedBinding<CContext, T> Collection;
  };

  // Adds the reference child "Collection" to the collection path unless
  // its text is empty.
  CNamedBinding(const std::string &name, const std::string &bindingName,
                const std::string &collectionPath)
      : CParentComponent(name), m_bindingName(bindingName) {
    if (!collectionPath.empty())
      AddReferenceString("Collection", collectionPath);
  }
  ~CNamedBinding() override = default;

  static CNamedBindingTable &GetStaticBindingTable() {
    static CNamedBindingTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
  // A new CNamedBindingContext<T>.
  CContext *CreateContext() override { return new CNamedBindingContext<T>(); }

  const std::string &GetBindingName() const { return m_bindingName; }
  // Only stores the name; the caller marks the component changed.
  void SetBindingName(const std::string &bindingName) {
    m_bindingName = bindingName;
  }

  // "CNamedBinding<key of T>", the export key; T's key is its class name.
  static std::string GetCNamedBindingTypeName() {
    const char *collection = boost::serialization::guid<T>();
    return "CNamedBinding<" + std::string(collection ? collection : "") + ">";
  }

private:
  GV_DECLARE_SERIALIZE();

  CString m_bindingName;
};

template <class T> bool CNamedBindingContext<T>::DoCompile() {
  const auto *component = dynamic_cast<const CNamedBinding<T> *>(
      GetState() == ORVCS_CREATED ? nullptr : GetComponent());
  if (!component)
    return false;
  const std::string &name = component->GetBindingName();
  const auto *collection = dynamic_cast<const T *>(
      CNamedBinding<T>::GetStaticBindingTable().Collection.GetBoundComponent(
          this));
  std::uint32_t position = 0;
  if (collection && collection->FindElementIndex(position, name)) {
    m_nElementIndex = position;
    return true;
  }
  throw CCausalException(
      "Failed to compile the named binding context at " + GetPathString() + ".",
      "The binding table of the collection at " +
          (collection ? collection->GetPathString() : std::string()) +
          " does not have a binding named " + name + ".");
}

#endif
