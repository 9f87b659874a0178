// DataSource.h: a component that provides one typed value to shaders and to
// the CPU implementations of shader functions.
#ifndef GV_FRAMEWORK_DATASOURCE_H
#define GV_FRAMEWORK_DATASOURCE_H

#include "framework/Component.h"

#include <memory>
#include <string>

class CType;
class CValue;

// Its contexts hand the value and its type to their readers. Archives hold
// its CComponent part as "BaseType".
class CDataSource : public CComponent {
public:
  ~CDataSource() override = 0;

  // The component description, then "Type: ", the name of the value's type
  // ("<unknown>" without one) and "\n".
  std::string Describe() const override;
  // A new CDataSourceContext.
  CContext *CreateContext() override;

  // A new copy of the type of the value, owned by the caller; null when the
  // type is unknown.
  virtual std::unique_ptr<CType> CreateValueType() const = 0;
  // The value held by the component; null here.
  virtual const CValue *GetValue() const;
  // True only for defines, whose value is fixed.
  virtual bool IsDefine() const;

protected:
  // A component without parent, named through SetName: a refused name
  // leaves it unnamed.
  explicit CDataSource(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CDataSource)

#endif
