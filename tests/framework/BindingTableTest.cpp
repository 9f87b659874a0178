// BindingTableTest.cpp: numbering of bindings across chains of tables, the
// per-class static tables, and the plain binding.
#include "framework/BindingTable.h"
#include "framework/ContextBinding.h"
#include "framework/PlainParentComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Three classes that declare bindings, each table based on the one above.
class CBaseDouble : public CPlainParentComponent {
public:
  class CBaseDoubleTable : public CBindingTable {
  public:
    CBaseDoubleTable()
        : CBindingTable(nullptr),
          Window("Window", false, ORVCS_COMPILED, false) {
      AddBinding(&Window);
    }
    CContextBinding Window;
  };

  CBaseDouble() : CPlainParentComponent("Base") {}
  static CBaseDoubleTable &GetStaticBindingTable() {
    static CBaseDoubleTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
};

class CMiddleDouble : public CBaseDouble {
public:
  class CMiddleDoubleTable : public CBindingTable {
  public:
    CMiddleDoubleTable()
        : CBindingTable(&CBaseDouble::GetStaticBindingTable()),
          Device("Device", false, ORVCS_COMPILED, false),
          File("File", true, ORVCS_RESOLVED, true) {
      AddBinding(&Device);
      AddBinding(&File);
    }
    CContextBinding Device;
    CContextBinding File;
  };

  static CMiddleDoubleTable &GetStaticBindingTable() {
    static CMiddleDoubleTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
};

class CLeafDouble : public CMiddleDouble {
public:
  class CLeafDoubleTable : public CBindingTable {
  public:
    CLeafDoubleTable()
        : CBindingTable(&CMiddleDouble::GetStaticBindingTable()),
          A("A", false, ORVCS_DEFINED, false),
          B("B", true, ORVCS_CREATED, false),
          C("C", false, ORVCS_DEPENDENCIES_COMPILED, false) {
      AddBinding(&A);
      AddBinding(&B);
      AddBinding(&C);
    }
    CContextBinding A;
    CContextBinding B;
    CContextBinding C;
  };

  static CLeafDoubleTable &GetStaticBindingTable() {
    static CLeafDoubleTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
};

CContextBinding *NewBinding(const char *name) {
  return new CContextBinding(name, false, ORVCS_RESOLVED, false);
}

std::vector<std::uint32_t> Indices(const CBindingTable &table) {
  std::vector<std::uint32_t> indices;
  for (const CContextBinding *binding : table.GetOwnBindings())
    indices.push_back(binding->GetIndex());
  return indices;
}

TEST(BindingTable, ClassTablesNumberAcrossTheHierarchy) {
  CLeafDouble leaf;
  const CBindingTable &table = leaf.GetBindingTable();
  EXPECT_EQ(&table, &CLeafDouble::GetStaticBindingTable());
  EXPECT_EQ(table.GetBindingCount(), 6u);
  EXPECT_EQ(table.GetBaseBindingCount(), 3u);
  const char *names[] = {"Window", "Device", "File", "A", "B", "C"};
  for (std::uint32_t i = 0; i < 6; ++i) {
    ASSERT_NE(table.GetBinding(i), nullptr);
    EXPECT_EQ(table.GetBinding(i)->GetName(), names[i]);
    EXPECT_EQ(table.GetBinding(i)->GetIndex(), i);
  }
  EXPECT_EQ(table.GetBinding(6), nullptr);
  EXPECT_EQ(table.GetBinding(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(CLeafDouble::GetStaticBindingTable().C.GetIndex(), 5u);
  EXPECT_EQ(CLeafDouble::GetStaticBindingTable().C.GetTable(), &table);

  // The middle table sees only its chain; components without bindings of
  // their own share the empty root table.
  EXPECT_EQ(CMiddleDouble::GetStaticBindingTable().GetBinding(3), nullptr);
  EXPECT_EQ(
      CMiddleDouble::GetStaticBindingTable().GetDerivedTables(),
      std::vector<CBindingTable *>{&CLeafDouble::GetStaticBindingTable()});
  CPlainParentComponent plain("Plain");
  EXPECT_EQ(&plain.GetBindingTable(), &CComponent::GetStaticBindingTable());
  EXPECT_EQ(plain.GetBindingTable().GetBindingCount(), 0u);
}

TEST(BindingTable, ChangesRenumberEveryTableBelow) {
  CBindingTable base;
  for (const char *name : {"B0", "B1", "B2"})
    base.AddBinding(NewBinding(name));
  CBindingTable middle(&base);
  middle.AddBinding(NewBinding("M0"));
  CBindingTable leaf(&middle);
  leaf.AddBinding(NewBinding("L0"));
  EXPECT_EQ(Indices(middle), std::vector<std::uint32_t>{3});
  EXPECT_EQ(Indices(leaf), std::vector<std::uint32_t>{4});

  base.AddBinding(NewBinding("B3"));
  EXPECT_EQ(Indices(middle), std::vector<std::uint32_t>{4});
  EXPECT_EQ(Indices(leaf), std::vector<std::uint32_t>{5});
  EXPECT_EQ(leaf.GetBinding(3)->GetName(), "B3");

  // A binding destroyed in its table leaves it; the later ones move down.
  delete base.GetOwnBindings()[1];
  EXPECT_EQ(Indices(base), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(base.GetBinding(1)->GetName(), "B2");
  EXPECT_EQ(Indices(leaf), std::vector<std::uint32_t>{4});

  // Removing without deleting hands the binding back, detached.
  CContextBinding *removed = base.GetOwnBindings()[0];
  base.RemoveBinding(0, false);
  EXPECT_EQ(removed->GetTable(), nullptr);
  EXPECT_EQ(removed->GetIndex(), 0u);
  EXPECT_EQ(Indices(middle), std::vector<std::uint32_t>{2});
  EXPECT_TRUE(middle.AddBinding(removed));
  EXPECT_EQ(Indices(middle), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(Indices(leaf), std::vector<std::uint32_t>{4});
  base.RemoveBinding(7, true);

  base.Clear();
  EXPECT_TRUE(base.GetOwnBindings().empty());
  EXPECT_EQ(Indices(middle), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(Indices(leaf), std::vector<std::uint32_t>{2});
}

TEST(BindingTable, AddBindingRefusals) {
  CBindingTable first;
  CBindingTable second;
  first.AddBinding(NewBinding("X"));
  CContextBinding *taken = NewBinding("Y");
  ASSERT_TRUE(first.AddBinding(taken));
  EXPECT_FALSE(second.AddBinding(taken));
  EXPECT_FALSE(first.AddBinding(taken));
  EXPECT_EQ(taken->GetTable(), &first);
  EXPECT_EQ(taken->GetIndex(), 1u);
  EXPECT_FALSE(first.AddBinding(nullptr));
  EXPECT_TRUE(second.GetOwnBindings().empty());
}

TEST(BindingTable, SetBaseTable) {
  CBindingTable a;
  a.AddBinding(NewBinding("A0"));
  CBindingTable b(&a);
  b.AddBinding(NewBinding("B0"));
  CBindingTable c(&b);
  c.AddBinding(NewBinding("C0"));

  EXPECT_TRUE(b.SetBaseTable(&a));
  EXPECT_FALSE(b.SetBaseTable(&b));
  // Cycles through longer chains are refused as well, and change nothing.
  EXPECT_FALSE(a.SetBaseTable(&b));
  EXPECT_FALSE(a.SetBaseTable(&c));
  EXPECT_EQ(a.GetBaseTable(), nullptr);
  EXPECT_TRUE(a.GetDerivedTables() == std::vector<CBindingTable *>{&b});
  EXPECT_EQ(Indices(c), std::vector<std::uint32_t>{2});

  // Moving a table renumbers it and the tables below it.
  CBindingTable other;
  for (const char *name : {"O0", "O1", "O2"})
    other.AddBinding(NewBinding(name));
  EXPECT_TRUE(b.SetBaseTable(&other));
  EXPECT_TRUE(a.GetDerivedTables().empty());
  EXPECT_EQ(Indices(b), std::vector<std::uint32_t>{3});
  EXPECT_EQ(Indices(c), std::vector<std::uint32_t>{4});
  EXPECT_TRUE(b.SetBaseTable(nullptr));
  EXPECT_EQ(Indices(c), std::vector<std::uint32_t>{1});
}

TEST(BindingTable, DestroyingABaseMakesRootTables) {
  auto base = std::make_unique<CBindingTable>();
  base->AddBinding(NewBinding("B0"));
  base->AddBinding(NewBinding("B1"));
  CBindingTable first(base.get());
  first.AddBinding(NewBinding("F0"));
  CBindingTable second(base.get());
  second.AddBinding(NewBinding("S0"));
  CBindingTable below(&second);
  below.AddBinding(NewBinding("X0"));
  EXPECT_EQ(Indices(below), std::vector<std::uint32_t>{3});

  base.reset();
  EXPECT_EQ(first.GetBaseTable(), nullptr);
  EXPECT_EQ(second.GetBaseTable(), nullptr);
  EXPECT_EQ(Indices(first), std::vector<std::uint32_t>{0});
  EXPECT_EQ(Indices(second), std::vector<std::uint32_t>{0});
  EXPECT_EQ(Indices(below), std::vector<std::uint32_t>{1});
}

TEST(ContextBinding, FieldsCopiesAndType) {
  CContextBinding binding("Image", true, ORVCS_COMPILATION_STARTED, true);
  EXPECT_EQ(binding.GetName(), "Image");
  EXPECT_TRUE(binding.IsOptional());
  EXPECT_EQ(binding.GetRequiredState(), ORVCS_COMPILATION_STARTED);
  EXPECT_TRUE(binding.PropagatesChanges());
  EXPECT_EQ(binding.GetTable(), nullptr);
  EXPECT_EQ(binding.GetIndex(), 0u);
  EXPECT_EQ(binding.DescribeType(), "CContext");
  binding.CheckBoundContext(nullptr);

  CBindingTable table;
  table.AddBinding(NewBinding("First"));
  table.AddBinding(&binding);
  std::unique_ptr<CContextBinding> clone(binding.Clone());
  EXPECT_EQ(clone->GetName(), "Image");
  EXPECT_TRUE(clone->IsOptional());
  EXPECT_EQ(clone->GetRequiredState(), ORVCS_COMPILATION_STARTED);
  EXPECT_TRUE(clone->PropagatesChanges());
  EXPECT_EQ(clone->GetTable(), nullptr);
  EXPECT_EQ(clone->GetIndex(), 0u);
  CContextBinding copy(binding);
  EXPECT_EQ(copy.GetTable(), nullptr);
  EXPECT_FALSE(CContextBinding("X", false, ORVCS_CREATED, false).IsOptional());
  table.RemoveBinding(1, false);
}

} // namespace
