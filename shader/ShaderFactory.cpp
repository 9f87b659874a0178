// ShaderFactory.cpp: the shared part of the shader factories and the dump
// of generated programs.
#include "shader/ShaderFactory.h"

#include "shader/ShadingLanguage.h"

#include "framework/TypedBinding.h"

#include "foundation/Logger.h"
#include "foundation/TextFormat.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <memory>

// Gives the shader factories of the back ends their common binding table and optional "HLSL"
// child, and writes generated programs to disk. The table builds on the one of CFactory, and a
// factory made for a load starts without the child. DumpGeneratedShader stands apart from the
// class: its caller passes in the directory and the counter.
template class CTypedBinding<CHighLevelShadingLanguageContext, CComponent>;

CShaderFactory::CShaderFactoryTable::CShaderFactoryTable()
    : CBindingTable(&CFactory::GetStaticBindingTable()),
      HLSL("HLSL", false, ORVCS_COMPILED, false) {
  AddBinding(&HLSL);
}

CShaderFactory::CShaderFactory(const std::string &name, bool addLanguage)
    : CFactory(name) {
  if (addLanguage)
    AddChild(std::make_unique<CHighLevelShadingLanguage>("HLSL"));
}

CShaderFactory::~CShaderFactory() = default;

CShaderFactory::CShaderFactoryTable &CShaderFactory::GetStaticBindingTable() {
  static CShaderFactoryTable table;
  return table;
}

const CBindingTable &CShaderFactory::GetBindingTable() const {
  return GetStaticBindingTable();
}

boost::filesystem::path
DumpGeneratedShader(const boost::filesystem::path &directory,
                    const std::string &profile, const std::string &text,
                    std::uint32_t &counter) {
  if (directory.empty())
    return {};
  try {
    boost::filesystem::create_directories(directory);
  } catch (const boost::filesystem::filesystem_error &exception) {
    // Not fatal: control goes on to the open below, which then decides the result.
    GetLogger().LogWarning(
        "Failed to create a shader. The shader directory \"" +
        directory.string() + "\" could not be created. The exception is:\n" +
        exception.what());
  }
  // Profile "ps_4_0" with counter 12 gives "ps_4_0_0012.fx", and the next dump gets 13, even if
  // the open fails. An existing file of that name is overwritten.
  const boost::filesystem::path path =
      directory / FormatString(true, "%s_%04u.fx", profile.c_str(), counter++);
  boost::filesystem::ofstream file(path, std::ios::out | std::ios::binary |
                                             std::ios::trunc);
  if (!file)
    return {};
  file << text;
  // Closing flushes the buffered text, so a late write error shows in the stream state tested
  // next.
  file.close();
  // A file cut short must not be compiled in place of the text.
  return file ? path : boost::filesystem::path();
}
