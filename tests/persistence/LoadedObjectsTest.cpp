// LoadedObjectsTest.cpp: objects of a class that names its
// TLoadedObjectBase are noted when an input archive constructs them through
// a pointer, forget themselves when destroyed, and a read that fails
// half-way leaves nothing behind once the noted objects are deleted. A class
// with a construction hook of its own keeps it.
#include "persistence/LoadedObjects.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <sstream>
#include <string>

namespace {

int g_alive = 0;

// A shape owns the shape read into it.
class CShape {
public:
  using TLoadedObjectBase = CShape;

  CShape() { ++g_alive; }
  CShape(const CShape &) = delete;
  CShape &operator=(const CShape &) = delete;
  virtual ~CShape() {
    delete m_Inner;
    --g_alive;
    ForgetLoadedObject(this);
  }

  int m_Value = 0;
  CShape *m_Inner = nullptr;

  template <class Archive> void serialize(Archive &archive, unsigned int) {
    archive &boost::serialization::make_nvp("Value", m_Value);
    archive &boost::serialization::make_nvp("Inner", m_Inner);
  }
};

class CSquare : public CShape {
  friend class boost::serialization::access;
  template <class Archive> void serialize(Archive &archive, unsigned int) {
    archive &boost::serialization::base_object<CShape>(*this);
  }
};

// Constructed by a hook of its own, which the constrained one must not
// replace.
class CHookedSquare : public CShape {
public:
  explicit CHookedSquare(int value) { m_Value = value; }

private:
  friend class boost::serialization::access;
  template <class Archive> void serialize(Archive &archive, unsigned int) {
    archive &boost::serialization::base_object<CShape>(*this);
  }
};

} // namespace

namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, CHookedSquare *square, const unsigned int) {
  ::new (square) CHookedSquare(7);
}
} // namespace serialization
} // namespace boost

namespace {

// A square holding a square (hooked: one constructed by its own hook).
std::string WriteNested(bool hooked) {
  std::ostringstream stream;
  {
    boost::archive::binary_oarchive archive(stream);
    archive.register_type<CSquare>();
    archive.register_type<CHookedSquare>();
    const std::unique_ptr<CShape> outer = std::make_unique<CSquare>();
    outer->m_Value = 1;
    outer->m_Inner =
        hooked ? static_cast<CShape *>(new CHookedSquare(2)) : new CSquare;
    outer->m_Inner->m_Value = 2;
    const CShape *written = outer.get();
    archive << written;
  }
  return stream.str();
}

CShape *Read(const std::string &bytes) {
  std::istringstream stream(bytes);
  boost::archive::binary_iarchive archive(stream);
  archive.register_type<CSquare>();
  archive.register_type<CHookedSquare>();
  CShape *shape = nullptr;
  archive >> shape;
  return shape;
}

TEST(LoadedObjects, CompleteReadNotesEveryConstructedObjectUntilForgotten) {
  const std::size_t mark = GetLoadedObjectCount();
  std::unique_ptr<CShape> shape(Read(WriteNested(false)));
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(shape->m_Inner, nullptr);
  EXPECT_EQ(shape->m_Inner->m_Value, 2);
  EXPECT_EQ(GetLoadedObjectCount(), mark + 2);
  ForgetLoadedObjects(mark);
  EXPECT_EQ(GetLoadedObjectCount(), mark);
  shape.reset();
  EXPECT_EQ(g_alive, 0);
}

TEST(LoadedObjects, DestroyedObjectForgetsItself) {
  const std::size_t mark = GetLoadedObjectCount();
  std::unique_ptr<CShape> shape(Read(WriteNested(false)));
  ASSERT_EQ(GetLoadedObjectCount(), mark + 2);
  shape.reset();
  EXPECT_EQ(GetLoadedObjectCount(), mark);
  EXPECT_EQ(g_alive, 0);
}

TEST(LoadedObjects, FailedReadLeavesNothingOnceDeleted) {
  const std::string whole = WriteNested(false);
  // Cut inside the inner shape's null pointer: both shapes are constructed,
  // the inner one is not yet stored in the outer one.
  const std::string cut = whole.substr(0, whole.size() - 1);
  const std::size_t mark = GetLoadedObjectCount();
  EXPECT_THROW(Read(cut), boost::archive::archive_exception);
  EXPECT_EQ(GetLoadedObjectCount(), mark + 2);
  EXPECT_EQ(g_alive, 2);
  DeleteLoadedObjects(mark);
  EXPECT_EQ(GetLoadedObjectCount(), mark);
  EXPECT_EQ(g_alive, 0);
}

TEST(LoadedObjects, ClassWithItsOwnHookKeepsIt) {
  const std::size_t mark = GetLoadedObjectCount();
  std::unique_ptr<CShape> shape(Read(WriteNested(true)));
  ASSERT_NE(shape->m_Inner, nullptr);
  EXPECT_EQ(shape->m_Inner->m_Value, 2);
  // Only the outer square went through the constrained hook.
  EXPECT_EQ(GetLoadedObjectCount(), mark + 1);
  ForgetLoadedObjects(mark);
  shape.reset();
  EXPECT_EQ(g_alive, 0);
}

} // namespace
