// ShadingLanguage.h: the shading-language components, tags under a shader
// factory whose compiled context the factory requires.
#ifndef GV_SHADER_SHADINGLANGUAGE_H
#define GV_SHADER_SHADINGLANGUAGE_H

#include "framework/Context.h"
#include "framework/ParentComponent.h"

#include <boost/serialization/assume_abstract.hpp>

#include <string>

class CShadingLanguageContext : public CContext {
public:
  ~CShadingLanguageContext() override;
};

// Archives hold the CParentComponent part as "BaseType".
class CShadingLanguage : public CParentComponent {
public:
  ~CShadingLanguage() override = 0;

protected:
  explicit CShadingLanguage(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CShadingLanguage)

class CHighLevelShadingLanguageContext : public CShadingLanguageContext {
public:
  ~CHighLevelShadingLanguageContext() override;
};

// HLSL. Archives hold the CShadingLanguage part as "BaseType".
class CHighLevelShadingLanguage : public CShadingLanguage {
public:
  explicit CHighLevelShadingLanguage(const std::string &name = "HLSL");
  ~CHighLevelShadingLanguage() override;

  // A new CHighLevelShadingLanguageContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CHighLevelShadingLanguage)

#endif
