// SamplerValueTest.cpp: the shader type a sampler value reports for each
// kind of texture and forced format, the sampler data context's compile and
// value, and a sampler over a pooled depth-stencil texture.
#include "render/SamplerValue.h"

#include "image/3DTextureBase.h"
#include "image/DepthStencilTexture.h"
#include "image/Sampler.h"
#include "render/ReadWriteTextureValue.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/SamplerType.h"

#include "tests/render/FakeEngineTree.h"
#include "tests/render/fakes/FakeTextureData.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Nothing forced: the texture's own format applies.
const SVectorType kNotForced(ORVST_UNSIGNED_CHAR_NORMALIZED, 0);

using testsupport::ContextOf;

const CBindingTable &NoBindings() {
  static CBindingTable table;
  return table;
}

// A 2D output texture without a device; compiling takes the data given.
class CTest2DTexture : public C2DOutputTexture {
public:
  class CContextType : public C2DTextureBaseContext {
  public:
    // Hands the context the pointer given to the component's constructor, so a compile needs no
    // device and the test decides what the sampler will see. The result of SetContextData is the
    // result of the compile.
    bool DoCompile() override {
      return SetContextData(
          static_cast<CTest2DTexture *>(GetComponent())->Data);
    }
    void DoDecompile() override { ForgetContextData(); }
  };

  CTest2DTexture(C2DTextureContextData *data, bool multisampled,
                 std::uint32_t sampleCount)
      : C2DOutputTexture("Texture"), Data(data) {
    // The flag and the sample count are set independently, so a test can give 4 samples with the
    // flag clear and show which of the two picks the type.
    Multisampled = multisampled;
    nSample = sampleCount;
  }
  const CBindingTable &GetBindingTable() const override { return NoBindings(); }
  // DoCompile casts its component to CTest2DTexture without a check. That holds because this
  // method makes the context for a component of this very class.
  CContext *CreateContext() override { return new CContextType(); }

  C2DTextureContextData *Data;
};

// A 3D texture without a device whose data are there once compiled.
class CTest3DTexture : public CTextureBase {
public:
  class CContextType : public C3DTextureBaseContext {
  public:
    // There is no DoCompile here: the data appear from the state alone, null below ORVCS_COMPILED
    // and the constructor's pointer from there on.
    const CTextureBaseContextData *GetTextureData() const override {
      return GetState() >= ORVCS_COMPILED
                 ? static_cast<CTest3DTexture *>(GetComponent())->Data
                 : nullptr;
    }
  };

  explicit CTest3DTexture(C3DTextureContextData *data)
      : CTextureBase("Texture"), Data(data) {}
  const CBindingTable &GetBindingTable() const override { return NoBindings(); }
  CContext *CreateContext() override { return new CContextType(); }

  C3DTextureContextData *Data;
};

// "/Scene/Texture" and "/Scene/Sampler" reading it (or no texture when
// none is given).
class CSamplerTree {
public:
  // The update scope stays open while the tree is put together and closes when the constructor
  // returns, so a test starts with a finished tree.
  CSamplerTree(std::unique_ptr<CComponent> texture, SVectorType forced)
      : m_root("Root") {
    CUpdateScope scope;
    auto scene = std::make_unique<CPlainParentComponent>("Scene");
    // Must be read before the move below: a moved-from unique_ptr is null, and the sampler's path
    // is chosen after that move.
    const bool withTexture = texture != nullptr;
    if (withTexture)
      scene->AddChild(std::move(texture));
    // The path starts at the sampler: "Parent" is "/Scene", so "Parent/Texture" leads to
    // "/Scene/Texture".
    auto sampler = std::make_unique<CSampler>(
        "Sampler", CComponentPath(withTexture ? "Parent/Texture" : ""), forced);
    // Taken before ownership passes to the scene. The pointer stays good for as long as m_root
    // holds the tree.
    m_pSampler = sampler.get();
    scene->AddChild(std::move(sampler));
    m_root.AddChild(std::move(scene));
  }

  CSamplerContext *Sampler() {
    return dynamic_cast<CSamplerContext *>(ContextOf(m_pSampler));
  }
  // No test adds "SamplerData": that child comes with the sampler. Another name reaches sampler
  // data added by hand. A context of a different class gives null.
  CSamplerDataContext *Data(const std::string &name = "SamplerData") {
    return dynamic_cast<CSamplerDataContext *>(
        ContextOf(FindChild(m_pSampler, name)));
  }

  CRoot m_root;
  CSampler *m_pSampler = nullptr;
};

// Turns a null type into text, so a table row can expect "no type" in the same string column as a
// real name.
std::string TypeName(const std::unique_ptr<CType> &type) {
  return type ? type->GetName() : "<none>";
}

// The first two rows differ only in Multisampled: with 4 samples in both, the flag alone turns the
// sampler pair into "Texture2DMS<float4,4>". The depth-stencil rows give uint for type 4 and float
// for type 3 while nothing is forced, and a forced format wins over the stored one, so type 4
// forced to 1 x float gives "_float".
TEST(SamplerValue, TypesOf2DTextures) {
  struct SCase {
    const char *Name;
    CTexelType Stored;
    bool Multisampled;
    std::uint32_t SampleCount;
    SVectorType Forced;
    const char *Expected;
  } cases[] = {
      {"4 x float, multisampled",
       CTexelType::Color(SVectorType(ORVST_FLOAT, 4)), true, 4, kNotForced,
       "Texture2DMS<float4,4>"},
      {"4 x float, Multisampled clear",
       CTexelType::Color(SVectorType(ORVST_FLOAT, 4)), false, 4, kNotForced,
       "SSamplerTexturePair2D"},
      {"depth-stencil type 4", CTexelType::DepthStencil(4), false, 1,
       kNotForced, "SSamplerTexturePair2D_uint"},
      {"depth-stencil type 3", CTexelType::DepthStencil(3), false, 1,
       kNotForced, "SSamplerTexturePair2D_float"},
      {"forced 2 x half", CTexelType::Color(SVectorType(ORVST_FLOAT, 4)), false,
       1, SVectorType(ORVST_HALF, 2), "SSamplerTexturePair2D_half2"},
      {"forced 1 x float over depth-stencil type 4",
       CTexelType::DepthStencil(4), false, 1, SVectorType::FromWord(0x010F),
       "SSamplerTexturePair2D_float"},
      {"forced 1 x float over depth-stencil type 5",
       CTexelType::DepthStencil(5), false, 1, SVectorType::FromWord(0x010F),
       "SSamplerTexturePair2D_float"},
      // Valid data never have 0 channels; such a format names no type.
      {"stored format of 0 channels",
       CTexelType::Color(SVectorType(ORVST_FLOAT, 0)), false, 1, kNotForced,
       "<none>"},
      {"stored format of 5 channels",
       CTexelType::Color(SVectorType(ORVST_FLOAT, 5)), false, 1, kNotForced,
       "<none>"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Data and tree are new for each row, so no compiled state carries over. The sample count goes
    // to both the data and the texture to keep the two in agreement.
    CFakeTextureData data(nullptr, c.Stored, SSize{4, 4}, c.SampleCount,
                          SFakeViews());
    CSamplerTree tree(
        std::make_unique<CTest2DTexture>(&data, c.Multisampled, c.SampleCount),
        c.Forced);
    CSamplerDataContext *context = tree.Data();
    // The type comes from the texture's data, which this texture hands over in DoCompile, so the
    // context has to be compiled before the type is asked for. The rows with 0 and 5 channels
    // compile as well; they lack only a type.
    ASSERT_EQ(context->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    std::unique_ptr<CType> type = context->CreateValueType();
    EXPECT_EQ(TypeName(type), c.Expected);
    if (type) {
      EXPECT_NE(dynamic_cast<C2DSamplerType *>(type.get()), nullptr);
    }
    // The value gives the same type.
    EXPECT_EQ(TypeName(context->GetValue()->GetType()), c.Expected);
  }
}

TEST(SamplerValue, A3DTextureGivesA3DSamplerType) {
  CFake3DTextureData data(nullptr);
  // Set before the tree compiles. The forced format is kNotForced, so this stored 4 x half is what
  // becomes the "_half4" ending.
  data.TexelType = CTexelType::Color(SVectorType(ORVST_HALF, 4));
  CSamplerTree tree(std::make_unique<CTest3DTexture>(&data), kNotForced);
  CSamplerDataContext *context = tree.Data();
  ASSERT_EQ(context->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  std::unique_ptr<CType> type = context->CreateValueType();
  // Asserted and not merely expected, because the next line dereferences the type.
  ASSERT_NE(dynamic_cast<C3DSamplerType *>(type.get()), nullptr);
  EXPECT_EQ(type->GetName(), "SSamplerTexturePair3D_half4");
}

// Covers three ways of having no type: a value without a sampler context, a sampler that fails to
// resolve, and a resolved sampler whose texture has no data. In each case GetType returns null and
// does not throw.
TEST(SamplerValue, NoTypeWithoutTextureOrData) {
  EXPECT_EQ(CSamplerValue().GetType(), nullptr);

  // A sampler without a texture cannot even resolve.
  CSamplerTree bare(nullptr, kNotForced);
  EXPECT_THROW(bare.Sampler()->RaiseState(ORVCS_RESOLVED), CCausalException);
  EXPECT_EQ(CSamplerValue(bare.Sampler()).GetType(), nullptr);

  // A texture context that is only resolved holds no data yet.
  CFakeTextureData data(nullptr, CTexelType::Color(SVectorType(ORVST_FLOAT, 4)),
                        SSize{4, 4}, 1, SFakeViews());
  CSamplerTree tree(std::make_unique<CTest2DTexture>(&data, false, 1),
                    kNotForced);
  // CTest2DTexture passes its data on in DoCompile, so stopping at ORVCS_RESOLVED leaves a texture
  // that is found but still empty.
  ASSERT_EQ(tree.Sampler()->RaiseState(ORVCS_RESOLVED), ORVCS_RESOLVED);
  EXPECT_EQ(CSamplerValue(tree.Sampler()).GetType(), nullptr);
}

// No state is raised here: construction, cloning and copying work with the context pointer alone,
// so a sampler without a texture will do.
TEST(SamplerValue, PlainValueOperationsCopyAndClone) {
  CSamplerTree tree(nullptr, kNotForced);
  CSamplerContext *sampler = tree.Sampler();
  CSamplerValue value(sampler);
  EXPECT_EQ(value.ToString(), "");
  EXPECT_EQ(value.GetElementType(), ORVSST_VOID);
  EXPECT_EQ(value.GetRegisterCount(), 1u);

  std::unique_ptr<CValue> clone = value.Clone();
  ASSERT_NE(dynamic_cast<CSamplerValue *>(clone.get()), nullptr);
  EXPECT_EQ(static_cast<CSamplerValue *>(clone.get())->GetContext(), sampler);

  CSamplerValue copy;
  EXPECT_TRUE(copy.CopyFrom(value));
  EXPECT_EQ(copy.GetContext(), sampler);
  // A value of another class is refused, and the refusal must leave the target as it was, which
  // the check after it confirms.
  EXPECT_FALSE(copy.CopyFrom(CReadWriteTextureValue()));
  EXPECT_EQ(copy.GetContext(), sampler);
}

TEST(SamplerDataContext, ValueOnlyWhileCompiled) {
  CFakeTextureData data(nullptr, CTexelType::Color(SVectorType(ORVST_FLOAT, 4)),
                        SSize{4, 4}, 1, SFakeViews());
  CSamplerTree tree(std::make_unique<CTest2DTexture>(&data, false, 1),
                    kNotForced);
  CSamplerDataContext *context = tree.Data();
  // Resolving is not enough for a value; it appears with the compile.
  ASSERT_EQ(context->RaiseState(ORVCS_RESOLVED), ORVCS_RESOLVED);
  EXPECT_EQ(context->GetValue(), nullptr);

  ASSERT_EQ(context->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  auto *value = dynamic_cast<const CSamplerValue *>(context->GetValue());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetContext(), tree.Sampler());
  // Only the data context was raised by the test, so the sampler was brought to ORVCS_COMPILED as
  // one of its dependencies.
  EXPECT_EQ(tree.Sampler()->GetState(), ORVCS_COMPILED);

  // Decompiling forgets the sampler.
  context->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(context->GetValue(), nullptr);
  EXPECT_EQ(value->GetContext(), nullptr);
  EXPECT_EQ(context->CreateValueType(), nullptr);
}

TEST(SamplerDataContext, DataNotBoundAsTheSamplersSamplerDataFails) {
  CFakeTextureData data(nullptr, CTexelType::Color(SVectorType(ORVST_FLOAT, 4)),
                        SSize{4, 4}, 1, SFakeViews());
  CSamplerTree tree(std::make_unique<CTest2DTexture>(&data, false, 1),
                    kNotForced);
  {
    CUpdateScope scope;
    // A second sampler data child under the same sampler. The sampler's binding is for the name
    // "SamplerData", so this one has the right class but is not the one bound.
    tree.m_pSampler->AddChild(std::make_unique<CSamplerData>("Other"));
  }
  CSamplerDataContext *other = tree.Data("Other");
  try {
    other->RaiseState(ORVCS_COMPILED);
    FAIL() << "compiled";
  } catch (const CCausalException &exception) {
    // Searches for the text within the formatted causes, so other causes around it do not matter.
    // The path and the reason must still follow each other directly.
    EXPECT_NE(exception.FormatCauses().find(
                  "Failed to compile the sampler data context at "
                  "/Scene/Sampler/Other.\nReason: The sampler data is not "
                  "bound as SamplerData in its parent."),
              std::string::npos)
        << exception.FormatCauses();
  }
  EXPECT_EQ(other->GetValue(), nullptr);
  // The sampler's own data still compiles.
  EXPECT_EQ(tree.Data()->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
}

// Under "/Engine": a fake device, the manager with "Workload0" =
// "/Engine/Renderer", the renderer drawing into the smart depth-stencil
// texture "/Engine/Depth" (type 3, Multisampled clear), and a sampler
// "/Engine/Sampler" reading that texture.
TEST(SamplerValue, SamplerOverAPooledDepthStencilTexture) {
  CFakeEngineTree tree({"Renderer"});
  CPlainParentComponent *engine = tree.m_pEngine;
  CSampler *sampler = nullptr;
  {
    CUpdateScope scope;
    tree.AddRendererInputs();
    tree.AddRenderer("Renderer")
        ->AddReferenceString("DepthStencilTexture", "/Engine/Depth");

    auto depth = std::make_unique<CSmart2DDepthStencilTexture>("Depth");
    // Neither property is set here; both are what a new texture starts with. The expected "_float"
    // name rests on them, so they are asserted before the texture is used.
    ASSERT_EQ(depth->TexelType.DepthStencilType, ORVDST_D24_UNORM_S8_DEPTH);
    ASSERT_FALSE(depth->Multisampled);
    depth->Resolution = SSize{800, 600};
    // The references run both ways: the renderer names this texture as its depth-stencil target,
    // and the texture names the renderer.
    depth->AddReferenceString("Renderer", "/Engine/Renderer");
    depth->AddReferenceString("RenderTargetManager",
                              "/Engine/RenderTargetManager");
    depth->AddReferenceString("Device", "/Engine/Device");
    engine->AddChild(std::move(depth));

    auto samplerComponent = std::make_unique<CSampler>(
        "Sampler", CComponentPath("/Engine/Depth"), kNotForced);
    sampler = samplerComponent.get();
    engine->AddChild(std::move(samplerComponent));
  }

  auto *data = dynamic_cast<CSamplerDataContext *>(
      ContextOf(FindChild(sampler, "SamplerData")));
  ASSERT_NE(data, nullptr);
  // The single raise in this test. Starting from the sampler data, it has to bring the sampler and
  // the depth texture along before a type can be read.
  ASSERT_EQ(data->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  std::unique_ptr<CType> type = data->CreateValueType();
  EXPECT_EQ(TypeName(type), "SSamplerTexturePair2D_float");
  auto *value = dynamic_cast<const CSamplerValue *>(data->GetValue());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetContext(), ContextOf(sampler));
}

} // namespace
