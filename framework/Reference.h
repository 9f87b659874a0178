// Reference.h: a leaf component that stands for the context found at a path
// in the context tree.
#ifndef GV_FRAMEWORK_REFERENCE_H
#define GV_FRAMEWORK_REFERENCE_H

#include "framework/Component.h"
#include "framework/ContextPath.h"

// The path is read from the reference's own context (relative) or from the
// root context (absolute); its elements are component names and "Parent".
// Archives hold the CComponent part as "BaseType", then "Path".
class CReference : public CComponent {
public:
  // The name through SetName, then a copy of the path's elements and flag.
  explicit CReference(const std::string &name,
                      const CComponentPath &path = CComponentPath());
  ~CReference() override;

  // The component description, then "Context path: ", the path and "\n".
  std::string Describe() const override;
  // A new CReferenceContext.
  CContext *CreateContext() override;

  const CContextPath &GetPath() const { return m_path; }

private:
  GV_DECLARE_SERIALIZE();

  CContextPath m_path;
};

GV_EXPORT_KEY(CReference)

#endif
