// CPUFunction.h: CPU implementations of shader functions, whose typed
// parameter members register themselves in declaration order.
//
// Implementations compute with matrices as their shader twins do: element
// At(r, c) of a matrix value is m_rc of a matrix that points multiply as row
// vectors (p' = p * M, translation in row 3), and a product A * B applies A
// first. They neither read nor write a value transposed.
#ifndef GV_FUNCTION_CPUFUNCTION_H
#define GV_FUNCTION_CPUFUNCTION_H

#include "foundation/Value.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

// The base of every CPU implementation. A derived class declares exactly its
// parameters as members (P<T> outputs first, then P<T const> inputs, in the
// order of the definition's parameters) and computes the outputs in
// Evaluate. The parameters register with the object under construction
// through s_pCurrentFunction; create implementations with Create, which ends
// the registration even when a derived constructor throws or forgets to.
// Non-copyable: vpParameter points into the object. Main thread only.
class CCPUFunction {
public:
  // One parameter member; it registers with the implementation under
  // construction, if any.
  class CUntypedParameter {
  public:
    CUntypedParameter(const CUntypedParameter &) = delete;
    CUntypedParameter &operator=(const CUntypedParameter &) = delete;

    // A new value of the parameter's value class with all elements zero,
    // owned by the caller.
    virtual std::unique_ptr<CValue> CreateValue() const = 0;

    // True when `value` is exactly of the class that CreateValue makes.
    bool IsOfValueClass(const CValue &value) const {
      return typeid(value) == *m_pValueClass;
    }

    // True for an input (P<T const>), false for an output (P<T>).
    const bool bInput;
    // The value bound by the last Call, or null. Not owned. Outputs write
    // through it, so the values bound to outputs must not be const objects.
    const CValue *pValue = nullptr;

  protected:
    CUntypedParameter(bool input, const std::type_info &valueClass);
    // Parameters die with the implementation that holds them.
    ~CUntypedParameter() = default;

  private:
    const std::type_info *m_pValueClass;
  };

  // An output parameter: typed writable access to the bound value.
  template <class T> class P;

  CCPUFunction(const CCPUFunction &) = delete;
  CCPUFunction &operator=(const CCPUFunction &) = delete;
  // Frees only the list; ends a registration still open for this object.
  virtual ~CCPUFunction();

  // Computes the outputs from the inputs through the bound values. Allocates
  // nothing and keeps no state between calls.
  virtual void Evaluate() = 0;

  // Binds argument i to parameter i (null where the list is shorter; entries
  // beyond the parameter count are ignored), then runs Evaluate. Allocates
  // nothing and makes no virtual call on the values.
  void Call(std::span<const CValue *const> arguments);

  // The parameter members in declaration order; not owned.
  const std::vector<CUntypedParameter *> &GetParameters() const {
    return vpParameter;
  }
  std::uint32_t GetParameterCount() const {
    return static_cast<std::uint32_t>(vpParameter.size());
  }
  // The parameter at `index`, or null at or beyond the parameter count.
  CUntypedParameter *GetParameter(std::uint32_t index) const {
    return index < vpParameter.size() ? vpParameter[index] : nullptr;
  }

  // The implementation under construction, or null.
  static CCPUFunction *GetCurrentFunction() { return s_pCurrentFunction; }

  // Constructs a C from `arguments` and ends the parameter registration,
  // also when the constructor throws.
  template <class C, class... A>
  static std::unique_ptr<C> Create(A &&...arguments) {
    struct SEndRegistration {
      ~SEndRegistration() { EndParameterRegistration(); }
    } end;
    return std::make_unique<C>(std::forward<A>(arguments)...);
  }

protected:
  // Empties the list and opens the registration for this object.
  CCPUFunction();

  // The last step of a derived constructor: later parameter objects
  // register nowhere.
  static void EndParameterRegistration() { s_pCurrentFunction = nullptr; }

private:
  // Appends `parameter` to the implementation under construction, if any.
  static void RegisterCPUFunctionParameter(CUntypedParameter *parameter);

  std::vector<CUntypedParameter *> vpParameter;
  static CCPUFunction *s_pCurrentFunction;
};

template <class T> class CCPUFunction::P : public CUntypedParameter {
public:
  P() : CUntypedParameter(false, typeid(T)) {}

  T &Get() const {
    assert(pValue && "an output parameter is read without a bound value");
    return const_cast<T &>(static_cast<const T &>(*pValue));
  }
  T &operator*() const { return Get(); }
  T *operator->() const { return &Get(); }
  // Overwrites every element of the bound value.
  P &operator=(const T &value) {
    Get() = value;
    return *this;
  }

  std::unique_ptr<CValue> CreateValue() const override {
    return std::make_unique<T>();
  }
};

// An input parameter: typed read-only access to the bound value.
template <class T> class CCPUFunction::P<T const> : public CUntypedParameter {
public:
  P() : CUntypedParameter(true, typeid(T)) {}

  const T &Get() const {
    assert(pValue && "an input parameter is read without a bound value");
    return static_cast<const T &>(*pValue);
  }
  const T &operator*() const { return Get(); }
  const T *operator->() const { return &Get(); }

  std::unique_ptr<CValue> CreateValue() const override {
    return std::make_unique<T>();
  }
};

#endif
