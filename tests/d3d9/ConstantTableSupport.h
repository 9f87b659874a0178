// ConstantTableSupport.h: reading constant tables as the constant-table
// tests and the shader fuzz target do: bytes handed out as the compiler's
// constant table object, a shader description whose stages hold the setup
// data the constants are matched against, and one parse with its failure
// as text. Header only, so that the fuzz target needs no test library.
#ifndef GV_TESTS_D3D9_CONSTANTTABLESUPPORT_H
#define GV_TESTS_D3D9_CONSTANTTABLESUPPORT_H

#include "d3d9/ConstantTableD3D9.h"

#include "shader/ShaderDescription.h"
#include "shader/ShaderStageParameterDescription.h"

#include "foundation/CausalException.h"
#include "foundation/MatrixType.h"
#include "foundation/SamplerType.h"
#include "foundation/VectorType.h"

#include <d3dx9.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace d3d9test {

// Bytes as the compiler's constant table object hands them out.
class CBytesConstantTable : public ID3DXConstantTable {
public:
  explicit CBytesConstantTable(std::string bytes) : m_bytes(std::move(bytes)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  LPVOID STDMETHODCALLTYPE GetBufferPointer() override {
    return m_bytes.data();
  }
  DWORD STDMETHODCALLTYPE GetBufferSize() override {
    return static_cast<DWORD>(m_bytes.size());
  }

private:
  std::string m_bytes;
};

// A description with the stages "Vertex" and "Fragment" and the setup data
// uses added to them.
class CConstantDescription {
public:
  CConstantDescription() {
    for (const char *name : {"Vertex", "Fragment"}) {
      Description.vpStage.push_back(
          std::make_unique<SShaderStageDescription>());
      Description.vpStage.back()->Name = name;
    }
  }
  // A setup data use of the stage named `stage` whose value has the type
  // (none: a value without type); returns its use index.
  std::uint32_t Add(const std::string &stage, const std::string &name,
                    std::unique_ptr<CType> type) {
    const std::uint32_t index = stage == "Vertex" ? 0 : 1;
    SShaderStageDescription &s = *Description.vpStage[index];
    s.vIdentifier.emplace_back(name, 0, std::move(type));
    s.vpParameterDescription.push_back(
        std::make_unique<CShaderInputDescription>(
            nullptr, static_cast<int>(s.vIdentifier.size() - 1), 0));
    Description.vSetupDataUse.push_back(
        {index,
         static_cast<std::uint32_t>(s.vpParameterDescription.size() - 1)});
    return static_cast<std::uint32_t>(Description.vSetupDataUse.size() - 1);
  }

  SShaderDescription Description;
};

inline std::unique_ptr<CType> Float4Type() {
  return std::make_unique<CVectorType>(4, ORVSST_FLOAT);
}
inline std::unique_ptr<CType> Matrix4x4Type() {
  return std::make_unique<CMatrixType>(4, 4, ORVSST_FLOAT);
}
inline std::unique_ptr<CType> Sampler2DType() {
  return std::make_unique<C2DSamplerType>(CVectorType(4, ORVSST_FLOAT), 0);
}

// Parses the table of the stage into `parsed`: "" when it parses (the
// parser's result in *result, if given), else the exception's causes.
inline std::string ParseConstantTableCauses(SConstantTableD3D9 &parsed,
                                            ID3DXConstantTable &table,
                                            const SShaderDescription &values,
                                            const std::string &stage,
                                            bool *result = nullptr) {
  try {
    const bool done = ParseConstantTableD3D9(parsed, &table, values, stage);
    if (result)
      *result = done;
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  return "";
}

} // namespace d3d9test

#endif
