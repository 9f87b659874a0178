// StageSetting.h: CStageSetting, which names the earliest pipeline stage in
// which a shader function may run, and its context.
#ifndef GV_FUNCTION_STAGESETTING_H
#define GV_FUNCTION_STAGESETTING_H

#include "framework/Component.h"
#include "framework/Context.h"

#include "persistence/String.h"

#include <string>

// No bindings, no registration. Archives hold the CComponent part as
// "BaseType", then "EarliestStage"; a stage setting read from an archive is
// named "StageSetting" with the stage "Batch" until its fields are read.
class CStageSetting : public CComponent {
public:
  CStageSetting(const std::string &stageName, const std::string &name);
  ~CStageSetting() override;

  // A new CStageSettingContext.
  CContext *CreateContext() override;

  std::string GetEarliestStage() const { return m_earliestStage; }

private:
  GV_DECLARE_SERIALIZE();

  CString m_earliestStage;
};

GV_EXPORT_KEY(CStageSetting)

// Compiles and registers without doing anything.
class CStageSettingContext : public CContext {
public:
  // The stage name of the context's CStageSetting; empty while the context
  // has no component.
  std::string GetEarliestStage() const;
};

#endif
