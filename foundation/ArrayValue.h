// ArrayValue.h: a value holding a vector of values of one class V (the
// system uses float4 elements).
#ifndef GV_FOUNDATION_ARRAYVALUE_H
#define GV_FOUNDATION_ARRAYVALUE_H

#include "foundation/ArrayType.h"
#include "foundation/TextFormat.h"
#include "foundation/TypedValue.h"
#include "foundation/VectorValue.h"
#include "persistence/Serializable.h"

#include <typeinfo>
#include <vector>

template <class V> class CArrayValue : public CTypedValue<V::kElementType> {
public:
  CArrayValue() = default;
  explicit CArrayValue(std::vector<V> entries) : m_vEntry(std::move(entries)) {
    Repoint();
  }
  CArrayValue(const CArrayValue &other)
      : CTypedValue<V::kElementType>(other), m_vEntry(other.m_vEntry) {
    Repoint();
  }
  CArrayValue &operator=(const CArrayValue &other) {
    m_vEntry = other.m_vEntry;
    Repoint();
    return *this;
  }

  std::uint32_t GetElementCount() const {
    return static_cast<std::uint32_t>(m_vEntry.size());
  }
  const std::vector<V> &GetElements() const { return m_vEntry; }
  V &GetElement(std::uint32_t i) { return m_vEntry[i]; }
  const V &GetElement(std::uint32_t i) const { return m_vEntry[i]; }
  void SetElements(std::vector<V> entries) {
    m_vEntry = std::move(entries);
    Repoint();
  }
  // New elements are 0.
  void Resize(std::uint32_t count) {
    m_vEntry.resize(count);
    Repoint();
  }

  // An array of the element class's type with the suffix "[n]".
  std::unique_ptr<CType> GetType() const override {
    return std::make_unique<CArrayType>(
        V().GetType(),
        FormatString(true, "[%d]", static_cast<int>(m_vEntry.size())));
  }
  // "{}" when empty, otherwise "{e0,e1,...}".
  std::string ToString() const override {
    if (m_vEntry.empty())
      return "{}";
    std::string text = "{";
    for (const V &entry : m_vEntry)
      text += entry.ToString() + ",";
    text.back() = '}';
    return text;
  }
  std::uint32_t GetRegisterCount() const override {
    return V::kRegisterCount * GetElementCount();
  }
  bool CopyFrom(const CValue &other) override {
    if (typeid(other) != typeid(*this))
      return false;
    m_vEntry = static_cast<const CArrayValue &>(other).m_vEntry;
    Repoint();
    return true;
  }
  std::unique_ptr<CValue> Clone() const override {
    return std::make_unique<CArrayValue>(*this);
  }
  // Register i is register i mod c of element i / c, c being the element
  // class's register count; zeros beyond the last register.
  SRegisterValue GetRegister(std::uint32_t index) const override {
    if (index >= GetRegisterCount())
      return SRegisterValue();
    return m_vEntry[index / V::kRegisterCount].GetRegister(index %
                                                           V::kRegisterCount);
  }

private:
  // The storage pointer follows the vector's first element.
  void Repoint() {
    this->m_pEntry = m_vEntry.empty() ? nullptr : m_vEntry.front().GetEntries();
  }

  std::vector<V> m_vEntry;

public:
  // "CArrayValue<key of V>", the export key.
  static std::string GetCArrayValueTypeName() {
    return "CArrayValue<" + std::string(boost::serialization::guid<V>()) + ">";
  }

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_BUILT_KEY(GetCArrayValueTypeName, CArrayValue<CVectorValue<4, 4>>);

#endif
