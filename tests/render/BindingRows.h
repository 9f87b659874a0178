// BindingRows.h: a class table read as rows of name, optionality, required
// state and described type, and their comparison with expected rows.
#ifndef GV_TESTS_RENDER_BINDINGROWS_H
#define GV_TESTS_RENDER_BINDINGROWS_H

#include "framework/BindingTable.h"
#include "framework/ContextBinding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct SBindingRow {
  std::string Name;
  bool Optional;
  ORV_CONTEXT_STATE Required;
  std::string Type;
};

// The table's bindings in order; each must know its own index.
inline std::vector<SBindingRow> Rows(const CBindingTable &table) {
  std::vector<SBindingRow> rows;
  for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i) {
    const CContextBinding *binding = table.GetBinding(i);
    EXPECT_EQ(binding->GetIndex(), i);
    rows.push_back({binding->GetName(), binding->IsOptional(),
                    binding->GetRequiredState(), binding->DescribeType()});
  }
  return rows;
}

inline void ExpectRows(const CBindingTable &table,
                       const std::vector<SBindingRow> &expected) {
  const std::vector<SBindingRow> rows = Rows(table);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(rows[i].Name, expected[i].Name);
    EXPECT_EQ(rows[i].Optional, expected[i].Optional);
    EXPECT_EQ(rows[i].Required, expected[i].Required);
    EXPECT_EQ(rows[i].Type, expected[i].Type);
  }
}

#endif
