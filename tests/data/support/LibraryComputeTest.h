// LibraryComputeTest.h: a fixture that runs the functions of one library
// file in the harness's compute programs on the GL executor (each program
// compiled once per test), with textures to feed them: plain ones of given
// texels, read-write ones to write into, and their texels read back as
// numbers.
#ifndef GV_TESTS_DATA_SUPPORT_LIBRARYCOMPUTETEST_H
#define GV_TESTS_DATA_SUPPORT_LIBRARYCOMPUTETEST_H

#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"

#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace datatest {

class LibraryComputeTest : public GlDeviceTest {
protected:
  using Row = std::vector<float>;

  void Load(const std::filesystem::path &file) {
    m_library = LoadLibraryFile(file);
    ASSERT_NE(m_library, nullptr) << file;
  }
  const CFXFile &Library() const { return *m_library; }

  // The function's outputs for each input row (see RunCompute for the
  // slots of the textures, samplers and read-write textures).
  std::vector<Row>
  Run(const std::string &name, const std::vector<Row> &inputs,
      const std::vector<ID3D11ShaderResourceView *> &textures,
      const std::vector<ID3D11SamplerState *> &samplers = {},
      const std::vector<ID3D11UnorderedAccessView *> &uavs = {}) {
    const CFunctionDefinition *definition = FunctionOf(*m_library, name);
    EXPECT_NE(definition, nullptr) << name;
    if (!definition || inputs.empty())
      return {};
    for (const Row &row : inputs)
      EXPECT_EQ(row.size(), InputElementCount(*definition)) << name;
    std::vector<std::uint8_t> &code = m_programs[name];
    if (code.empty()) {
      const SCompiled compiled =
          CompileProgram(WrapFunction(*m_library, name, EStage::Compute),
                         EStage::Compute, DataIncludeDirectory());
      EXPECT_TRUE(compiled.bCompiled) << name << "\n" << compiled.Messages;
      code = compiled.Code;
    }
    std::string failure;
    auto outputs = RunCompute(m_device.Get(), m_context.Get(), code, inputs,
                              OutputElementCount(*definition), &failure,
                              textures, samplers, uavs);
    EXPECT_EQ(outputs.size(), inputs.size()) << name << ": " << failure;
    return outputs;
  }

  struct STexture : SDeviceTexture {
    int Width = 0, Height = 0;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
  };

  // A texture of 32-bit float texels (rows packed), or, without texels, an
  // empty read-write one of the format.
  STexture Texture(int width, int height, DXGI_FORMAT format,
                   const std::vector<float> *texels = nullptr) {
    STexture t;
    static_cast<SDeviceTexture &>(t) =
        MakeTexture(width, height, format, texels ? texels->data() : nullptr,
                    texels ? UINT(texels->size() / height * sizeof(float)) : 0,
                    texels == nullptr);
    t.Width = width;
    t.Height = height;
    t.Format = format;
    return t;
  }

  // The texture's channel values, texel by texel, for four-channel UNORM8,
  // UNORM16 and float formats and one- and two-channel float ones.
  std::vector<double> Read(const STexture &t) {
    const std::vector<BYTE> bytes = ReadBack(t.Texture.Get());
    const bool unorm8 = t.Format == DXGI_FORMAT_R8G8B8A8_UNORM;
    const bool unorm16 = t.Format == DXGI_FORMAT_R16G16B16A16_UNORM;
    const std::size_t size = unorm8 ? 1 : unorm16 ? 2 : 4;
    std::vector<double> values(bytes.size() / size);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (unorm8) {
        values[i] = bytes[i] / 255.0;
      } else if (unorm16) {
        std::uint16_t v = 0;
        std::memcpy(&v, &bytes[i * 2], 2);
        values[i] = v / 65535.0;
      } else {
        float v = 0;
        std::memcpy(&v, &bytes[i * 4], 4);
        values[i] = v;
      }
    }
    return values;
  }

  // A sampler state of the filter and address modes (U; V and W), with
  // the border colour `border` in every channel.
  d3dtest::Ref<ID3D11SamplerState> Sampler(D3D11_FILTER filter,
                                           D3D11_TEXTURE_ADDRESS_MODE u,
                                           D3D11_TEXTURE_ADDRESS_MODE v,
                                           float border = 0.0f) {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = filter;
    desc.AddressU = u;
    desc.AddressV = desc.AddressW = v;
    desc.MaxAnisotropy = 1;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    std::fill(std::begin(desc.BorderColor), std::end(desc.BorderColor), border);
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    d3dtest::Ref<ID3D11SamplerState> sampler;
    EXPECT_EQ(m_device->CreateSamplerState(&desc, sampler.Out()), S_OK);
    return sampler;
  }

private:
  std::unique_ptr<CFXFile> m_library;
  std::map<std::string, std::vector<std::uint8_t>> m_programs;
};

} // namespace datatest

#endif
