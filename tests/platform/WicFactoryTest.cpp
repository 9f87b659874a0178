// WicFactoryTest.cpp: creating the imaging factories, component information,
// live-object counts and failure injection into the factory.
#include "tests/platform/WicTestSupport.h"

#include <functional>
#include <string>

using namespace wictest;
using platform::testing::LiveWicObjects;

namespace {

// {01234567-89AB-CDEF-0123-456789ABCDEF}
constexpr CLSID kUnknownClass = {
    0x01234567,
    0x89ab,
    0xcdef,
    {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};

} // namespace

// Plain TEST rather than the fixture, so no factory exists beforehand and the live counts in this
// test start at zero.
TEST(WicFactory, BothClassesWithoutComInitialisation) {
  // Nothing in this process initialises COM.
  void *v2 = nullptr, *v1 = nullptr, *again = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IWICImagingFactory2,
                             &v2),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory1, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, &v1),
            S_OK);
  EXPECT_EQ(LiveWicObjects(platform::testing::WO_FACTORY), 2u);

  auto *factory2 = static_cast<IWICImagingFactory2 *>(v2);
  auto *factory1 = static_cast<IWICImagingFactory *>(v1);
  // IWICImagingFactory2 derives from IWICImagingFactory, so the version-2 object answers for both
  // with one pointer. The successful query adds a reference, which the Release two lines below
  // gives back, leaving 1.
  ASSERT_EQ(factory2->QueryInterface(IID_IWICImagingFactory, &again), S_OK);
  EXPECT_EQ(again, v2);
  EXPECT_EQ(factory2->Release(), 1u);
  // The output starts as a non-null marker, so the check for nullptr proves that the refused query
  // wrote to it instead of leaving it alone.
  again = reinterpret_cast<void *>(1);
  EXPECT_EQ(factory1->QueryInterface(IID_IWICImagingFactory2, &again),
            E_NOINTERFACE);
  EXPECT_EQ(again, nullptr);

  EXPECT_EQ(factory2->AddRef(), 2u);
  EXPECT_EQ(factory2->Release(), 1u);
  EXPECT_EQ(factory2->Release(), 0u);
  // A single Release must bring the version-1 factory to 0. This also shows that the refused query
  // above took no reference.
  EXPECT_EQ(factory1->Release(), 0u);
  EXPECT_EQ(LiveWicObjects(), 0u);
}

TEST(WicFactory, FailureAnswers) {
  // One row per refused creation. `outer` decides whether the loop passes a real outer object, and
  // `name` identifies the row when a check fails.
  struct Case {
    const char *name;
    const CLSID *clsid;
    bool outer;
    DWORD context;
    const IID *iid;
    HRESULT expected;
  } cases[] = {
      {"v1 refuses v2 interface", &CLSID_WICImagingFactory1, false,
       CLSCTX_INPROC_SERVER, &IID_IWICImagingFactory2, E_NOINTERFACE},
      {"outer object", &CLSID_WICImagingFactory2, true, CLSCTX_INPROC_SERVER,
       &IID_IWICImagingFactory, CLASS_E_NOAGGREGATION},
      {"unknown class", &kUnknownClass, false, CLSCTX_INPROC_SERVER,
       &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"out-of-process only", &CLSID_WICImagingFactory2, false,
       CLSCTX_LOCAL_SERVER, &IID_IWICImagingFactory, REGDB_E_CLASSNOTREG},
      {"not an interface of it", &CLSID_WICImagingFactory2, false,
       CLSCTX_INPROC_SERVER, &IID_IWICBitmap, E_NOINTERFACE},
  };
  // The aggregation row needs a real object to pass as the outer one. CLSCTX_ALL contains the
  // in-process bit, so this creation succeeds, while the row asking for CLSCTX_LOCAL_SERVER alone
  // is refused.
  IUnknown *outer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_ALL,
                             IID_IUnknown, reinterpret_cast<void **>(&outer)),
            S_OK);
  for (const Case &c : cases) {
    // Reset to a non-null marker for each row, since every refusal must also null the output.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer ? outer : nullptr, c.context,
                               *c.iid, &out),
              c.expected)
        << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
  }
  // The loop passes a valid output address in each row, so the null output pointer is tried
  // separately; it has its own answer, E_POINTER.
  EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
            E_POINTER);
  // Reaching 0 with one Release shows that the refused aggregation kept no reference to the outer
  // object.
  EXPECT_EQ(outer->Release(), 0u);
  EXPECT_EQ(LiveWicObjects(), 0u);
}

TEST(WicFactory, InjectedFailureReachesEachClass) {
  using platform::testing::FailNextCall;
  void *out = nullptr;
  // Without a third argument the failure hits the very next call that matches the name. The class
  // in parentheses limits it to version 2.
  FailNextCall("CoCreateInstance(CLSID_WICImagingFactory2)", E_OUTOFMEMORY);
  EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IWICImagingFactory2,
                             &out),
            E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
  // The version-1 class is not affected: the engine's fallback works.
  FailNextCall("CoCreateInstance(CLSID_WICImagingFactory2)", E_FAIL);
  ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory1, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                             &out),
            S_OK);
  // Each factory that is created successfully is released at once, because the count at the end
  // must be zero.
  static_cast<IUnknown *>(out)->Release();
  FailNextCall("CoCreateInstance(CLSID_WICImagingFactory1)", E_NOTIMPL);
  EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory1, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                             &out),
            E_NOTIMPL);
  // The bare function name matches both classes, and the third argument is the number of matching
  // calls to let through first. The version-1 creation below is that one call and succeeds; the
  // version-2 creation after it fails.
  FailNextCall("CoCreateInstance", REGDB_E_CLASSNOTREG, 1);
  ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory1, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                             &out),
            S_OK);
  static_cast<IUnknown *>(out)->Release();
  EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                             &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(LiveWicObjects(), 0u);
  // Drops whatever is still armed, so that it cannot hit a call in a later test.
  platform::testing::ClearInjectedFailures();
}

// Gives these tests the WicTest fixture under their own suite name. The fixture's `factory` stays
// alive during each test, so a live count of 1 means that nothing else is left.
class WicFactoryMethods : public WicTest {};

TEST_F(WicFactoryMethods, InjectedFailureReachesEachMethod) {
  BYTE pixels[4] = {1, 2, 3, 4};
  CRef<IWICBitmap> source;
  MakeBitmap(1, 1, GUID_WICPixelFormat32bppBGRA, pixels, 4, source);
  // `kind` is the name under which the failure is armed. `call` hides the differing parameters of
  // the factory methods behind one signature, so the loop can treat them alike.
  struct Case {
    const char *kind;
    std::function<HRESULT(IUnknown **)> call;
  } cases[] = {
      {"IWICImagingFactory::CreateBitmapFromMemory",
       [&](IUnknown **out) {
         // The casts in these lambdas rely on each COM interface deriving singly from IUnknown, so
         // that both pointer types hold the same address.
         return factory->CreateBitmapFromMemory(
             1, 1, GUID_WICPixelFormat32bppBGRA, 4, 4, pixels,
             reinterpret_cast<IWICBitmap **>(out));
       }},
      {"IWICImagingFactory::CreateComponentInfo",
       [&](IUnknown **out) {
         return factory->CreateComponentInfo(
             GUID_WICPixelFormat32bppBGRA,
             reinterpret_cast<IWICComponentInfo **>(out));
       }},
      {"IWICImagingFactory::CreateBitmapScaler",
       [&](IUnknown **out) {
         return factory->CreateBitmapScaler(
             reinterpret_cast<IWICBitmapScaler **>(out));
       }},
      {"IWICImagingFactory::CreateFormatConverter",
       [&](IUnknown **out) {
         return factory->CreateFormatConverter(
             reinterpret_cast<IWICFormatConverter **>(out));
       }},
      {"IWICImagingFactory::CreateBitmapFromSource",
       [&](IUnknown **out) {
         // `source` is captured by reference and read when the lambda runs, so it must stay set
         // until the loop has finished.
         return factory->CreateBitmapFromSource(
             source.Get(), WICBitmapCacheOnDemand,
             reinterpret_cast<IWICBitmap **>(out));
       }},
  };
  for (const Case &c : cases) {
    // Skipping one call lets a single rule cover both halves: the first call must succeed, which
    // proves the arguments valid, and the second must fail through the injection alone.
    platform::testing::FailNextCall(c.kind, E_OUTOFMEMORY, 1);
    IUnknown *out = nullptr;
    ASSERT_EQ(c.call(&out), S_OK) << c.kind;
    out->Release();
    // The first object has been released, so the variable is free to carry a non-null marker that
    // the failing call must overwrite.
    out = reinterpret_cast<IUnknown *>(1);
    EXPECT_EQ(c.call(&out), E_OUTOFMEMORY) << c.kind;
    EXPECT_EQ(out, nullptr) << c.kind;
  }
  source.Reset();
  EXPECT_EQ(LiveWicObjects(), 1u); // the factory
}

TEST_F(WicFactoryMethods, ComponentInfoOfEveryFormat) {
  struct Expect {
    const GUID *format;
    UINT bits;
    BOOL transparency;
  } table[] = {
      {&GUID_WICPixelFormat128bppRGBAFloat, 128, TRUE},
      {&GUID_WICPixelFormat128bppRGBFloat, 128, FALSE},
      {&GUID_WICPixelFormat96bppRGBFloat, 96, FALSE},
      {&GUID_WICPixelFormat32bppGrayFloat, 32, FALSE},
      {&GUID_WICPixelFormat64bppRGBAHalf, 64, TRUE},
      {&GUID_WICPixelFormat16bppGrayHalf, 16, FALSE},
      {&GUID_WICPixelFormat64bppRGBA, 64, TRUE},
      {&GUID_WICPixelFormat32bppRGBA1010102, 32, TRUE},
      {&GUID_WICPixelFormat32bppRGBA1010102XR, 32, TRUE},
      {&GUID_WICPixelFormat32bppBGRA, 32, TRUE},
      {&GUID_WICPixelFormat32bppBGR, 32, FALSE},
      {&GUID_WICPixelFormat24bppBGR, 24, FALSE},
      {&GUID_WICPixelFormat16bppBGR565, 16, FALSE},
      {&GUID_WICPixelFormat16bppBGRA5551, 16, TRUE},
      {&GUID_WICPixelFormat16bppGray, 16, FALSE},
      {&GUID_WICPixelFormat8bppGray, 8, FALSE},
      {&GUID_WICPixelFormat8bppAlpha, 8, TRUE},
      {&GUID_WICPixelFormatBlackWhite, 1, FALSE},
  };
  // A format added to kAllFormats makes this fail until the table gets a row for it.
  ASSERT_EQ(std::size(table), std::size(kAllFormats));
  for (const Expect &e : table) {
    CRef<IWICComponentInfo> info;
    ASSERT_EQ(factory->CreateComponentInfo(*e.format, info.Out()), S_OK);
    CRef<IWICPixelFormatInfo> v1;
    CRef<IWICPixelFormatInfo2> v2;
    // The bit count is read through the older interface and transparency through the newer one, so
    // both views of the same object are exercised.
    ASSERT_EQ(info->QueryInterface(IID_IWICPixelFormatInfo, v1.OutVoid()),
              S_OK);
    ASSERT_EQ(info->QueryInterface(IID_IWICPixelFormatInfo2, v2.OutVoid()),
              S_OK);
    UINT bits = 0;
    // 2 is neither TRUE nor FALSE, and no row expects 0 bits, so a getter that reports success
    // without writing its result is caught.
    BOOL transparency = 2;
    EXPECT_EQ(v1->GetBitsPerPixel(&bits), S_OK);
    EXPECT_EQ(v2->SupportsTransparency(&transparency), S_OK);
    // The pointer difference gives the row's position in the table, which is easier to trace than
    // a GUID.
    EXPECT_EQ(bits, e.bits) << "format index " << (&e - table);
    EXPECT_EQ(transparency, e.transparency) << "format index " << (&e - table);
  }
}

TEST_F(WicFactoryMethods, ComponentInfoAnswersOnlyItsInterfaces) {
  CRef<IWICComponentInfo> info;
  ASSERT_EQ(
      factory->CreateComponentInfo(GUID_WICPixelFormat32bppBGR, info.Out()),
      S_OK);
  for (const IID *iid : {&IID_IUnknown, &IID_IWICComponentInfo,
                         &IID_IWICPixelFormatInfo, &IID_IWICPixelFormatInfo2}) {
    void *out = nullptr;
    ASSERT_EQ(info->QueryInterface(*iid, &out), S_OK);
    // All four interfaces must share one address, which is why the reference added by the query
    // can be dropped through `info` on the next line.
    EXPECT_EQ(out, static_cast<void *>(info.Get()));
    info->Release();
  }
  for (const IID *iid :
       {&IID_IWICBitmapSource, &IID_IWICImagingFactory, &IID_IWICBitmapLock}) {
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(info->QueryInterface(*iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  // Only the reference held by `info` may remain: the successful queries were balanced and the
  // refused ones must not have added any.
  EXPECT_EQ(RefCount(info.Get()), 1u);

  CRef<IWICComponentInfo> missing;
  // CreateComponentInfo takes a plain GUID, so the unknown class id also serves as an id that no
  // component has.
  EXPECT_EQ(factory->CreateComponentInfo(kUnknownClass, missing.Out()),
            WINCODEC_ERR_COMPONENTNOTFOUND);
  EXPECT_EQ(missing.Get(), nullptr);
  // A null output is E_INVALIDARG here, unlike CoCreateInstance, which answers E_POINTER.
  EXPECT_EQ(factory->CreateComponentInfo(GUID_WICPixelFormat8bppGray, nullptr),
            E_INVALIDARG);
}

TEST(WicGuids, PixelFormatsAndInterfacesAreDistinct) {
  // CLSID, IID and pixel format ids are all the GUID type, so one list can hold them and a clash
  // between different kinds is found too.
  std::vector<const GUID *> all(std::begin(kAllFormats), std::end(kAllFormats));
  for (const GUID *g :
       {&CLSID_WICImagingFactory1, &CLSID_WICImagingFactory2,
        &IID_IWICImagingFactory, &IID_IWICImagingFactory2,
        &IID_IWICBitmapSource, &IID_IWICBitmap, &IID_IWICBitmapLock,
        &IID_IWICBitmapScaler, &IID_IWICFormatConverter, &IID_IWICComponentInfo,
        &IID_IWICPixelFormatInfo, &IID_IWICPixelFormatInfo2})
    all.push_back(g);
  // Starting `j` after `i` compares each pair once and never an id with itself. Two equal ids
  // would make the lookups by GUID ambiguous.
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = i + 1; j < all.size(); ++j)
      EXPECT_FALSE(IsEqualGUID(*all[i], *all[j])) << i << " and " << j;
}

TEST_F(WicFactoryMethods, LiveObjectsCountedByKind) {
  using namespace platform::testing;
  BYTE pixels[8] = {};
  CRef<IWICBitmap> bitmap;
  MakeBitmap(2, 1, GUID_WICPixelFormat32bppBGRA, pixels, 8, bitmap);
  CRef<IWICBitmapScaler> scaler;
  CRef<IWICFormatConverter> converter;
  CRef<IWICComponentInfo> info;
  CRef<IWICBitmapLock> lock;
  ASSERT_EQ(factory->CreateBitmapScaler(scaler.Out()), S_OK);
  ASSERT_EQ(factory->CreateFormatConverter(converter.Out()), S_OK);
  ASSERT_EQ(
      factory->CreateComponentInfo(GUID_WICPixelFormat8bppGray, info.Out()),
      S_OK);
  // A null rectangle locks the whole bitmap.
  ASSERT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, lock.Out()), S_OK);
  for (ORV_WIC_OBJECT kind :
       {WO_FACTORY, WO_BITMAP, WO_BITMAP_LOCK, WO_BITMAP_SCALER,
        WO_FORMAT_CONVERTER, WO_COMPONENT_INFO})
    EXPECT_EQ(LiveWicObjects(kind), 1u) << kind;
  // One object of each of the six kinds, the fixture's factory included. The total shows that no
  // further object, such as a hidden helper, is counted.
  EXPECT_EQ(LiveWicObjects(), 6u);
  scaler.Reset();
  converter.Reset();
  info.Reset();
  bitmap.Reset(); // the lock keeps the bitmap
  EXPECT_EQ(LiveWicObjects(WO_BITMAP), 1u);
  // The lock held the last reference to the bitmap, so releasing it ends both objects and leaves
  // the factory.
  lock.Reset();
  EXPECT_EQ(LiveWicObjects(), 1u);
}
