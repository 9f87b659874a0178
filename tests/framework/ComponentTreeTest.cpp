// ComponentTreeTest.cpp: names, re-parenting, adding, replacing and deleting
// children, references, path resolution, descriptions and tree listings.
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/framework/ComponentDoubles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testdoubles::CRecordingComponent;

// Pins down the rules of the component tree, mostly on small trees under a CRoot on the stack.
// Parents own their children, so the plain pointers kept by the tests are valid only until a
// replacement, a deletion or the end of the root. Where a call detaches a component, the test
// wraps it in a unique_ptr to take ownership back. Several tests end by checking that the update
// manager's nesting is zero again, which shows that refused and early-ending calls also close the
// updates they open.
CPlainParentComponent *AddFolder(CParentComponent &parent,
                                 const std::string &name) {
  auto folder = std::make_unique<CPlainParentComponent>(name);
  CPlainParentComponent *raw = folder.get();
  EXPECT_TRUE(parent.AddChild(std::move(folder)));
  return raw;
}

// Reads the names from the child entries, not from the children, so an entry that was not updated
// after a rename would show up here. The order is that of the parent's own list.
std::vector<std::string> ChildNames(const CParentComponent &parent) {
  std::vector<std::string> names;
  for (const SChildEntry &entry : parent.GetChildren())
    names.push_back(entry.Name);
  return names;
}

TEST(ComponentNames, Rules) {
  // "Parents" passes because only the exact word "Parent" is reserved; it is the path step that
  // leads upwards.
  for (const char *name : {"A", "_", "a1_B", "Base01", "Parents"})
    EXPECT_TRUE(IsValidComponentName(name)) << name;
  // The last name is a single byte above 127: letters outside ASCII are refused.
  for (const char *name : {"", "Parent", "1a", "a-b", "a b", "A/B", "\xE9"})
    EXPECT_FALSE(IsValidComponentName(name)) << name;

  // A leading digit gets an underscore put in front of it and is kept, while the space and the dot
  // are each replaced by one.
  EXPECT_EQ(MakeValidComponentName("3d model.x"), "_3d_model_x");
  EXPECT_EQ(MakeValidComponentName(""), "");
  // Replacement works by bytes: the accented letter takes two bytes in UTF-8 and so becomes two
  // underscores.
  EXPECT_EQ(MakeValidComponentName("a\xC3\xA9"), "a__");

  EXPECT_EQ(FormatBaseName(0), "Base0");
  // The largest 32-bit unsigned value must come out whole and without a sign.
  EXPECT_EQ(FormatBaseName(4294967295u), "Base4294967295");
  for (const char *name : {"Base0", "Base10", "Base12"})
    EXPECT_TRUE(IsBaseReferenceName(name)) << name;
  // The number must be written as FormatBaseName writes it: at least one digit, no leading zero
  // except for 0 itself, nothing after it, and a capital B.
  for (const char *name : {"Base01", "Base", "Base00", "base0", "Base1a"})
    EXPECT_FALSE(IsBaseReferenceName(name)) << name;
}

TEST(ComponentTree, SetNameKeepsTheChildrenSorted) {
  CRoot root("R");
  CPlainParentComponent *a = AddFolder(root, "A");
  CPlainParentComponent *b = AddFolder(root, "B");
  AddFolder(root, "C");

  // Setting the name it already has succeeds; a component does not clash with itself.
  EXPECT_TRUE(a->SetName("A"));
  for (const char *name : {"Parent", "", "1a", "a-b"}) {
    EXPECT_FALSE(a->SetName(name)) << name;
    EXPECT_EQ(a->GetName(), "A");
  }
  // A sibling's name: both keep theirs.
  EXPECT_FALSE(a->SetName("B"));
  EXPECT_EQ(a->GetName(), "A");
  EXPECT_EQ(b->GetName(), "B");

  EXPECT_TRUE(a->SetName("D"));
  // The renamed child moves from first to last place, so the list has to be re-sorted and not just
  // relabelled.
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(FindChild(&root, "D"), a);
  EXPECT_EQ(FindChild(&root, "A"), nullptr);
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
}

TEST(ComponentTree, ChildOrderIsByteOrder) {
  CRoot root("R");
  for (const char *name : {"b", "Part2", "Part10", "Part", "_x", "B"})
    AddFolder(root, name);
  // Capitals come before the underscore, and that before small letters. Digits compare one by one,
  // so Part10 precedes Part2, and a prefix such as Part precedes its longer forms.
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"B", "Part", "Part10",
                                                        "Part2", "_x", "b"}));
}

TEST(ComponentTree, SetParentRefusals) {
  CRoot root("R");
  CPlainParentComponent *a = AddFolder(root, "A");
  CPlainParentComponent *child = AddFolder(*a, "Child");

  // Under its own child: refused, and A is left detached; the caller owns
  // it then.
  EXPECT_FALSE(a->SetParent(child));
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(FindChild(&root, "A"), nullptr);
  // Nobody else owns the detached A now, so this pointer frees it at the end of the test, together
  // with Child, which is still below it.
  std::unique_ptr<CComponent> owned(a);
  EXPECT_EQ(child->GetParent(), a);

  // The root never moves.
  CPlainParentComponent other("Other");
  EXPECT_FALSE(root.SetParent(&other));
  EXPECT_EQ(root.GetParent(), nullptr);
  EXPECT_TRUE(other.GetChildren().empty());

  // A name clash leaves the component detached.
  CPlainParentComponent *b = AddFolder(root, "B");
  auto clash = std::make_unique<CPlainParentComponent>("B");
  CPlainParentComponent *site = AddFolder(root, "Site");
  ASSERT_TRUE(clash->SetParent(site));
  // The root already has a B. The move fails after clash has left Site, so the unique_ptr is its
  // only owner again.
  EXPECT_FALSE(clash->SetParent(&root));
  EXPECT_EQ(clash->GetParent(), nullptr);
  EXPECT_EQ(FindChild(&root, "B"), b);

  // Moving and detaching.
  EXPECT_TRUE(b->SetParent(site));
  EXPECT_EQ(b->GetPathString(), "/Site/B");
  // Moving to the present parent counts as success and changes nothing the test can see.
  EXPECT_TRUE(b->SetParent(site));
  EXPECT_TRUE(b->SetParent(nullptr));
  std::unique_ptr<CComponent> detached(b);
  // Without a root at the top there is no absolute path, and the result is empty.
  EXPECT_EQ(b->GetPathString(), "");
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
}

TEST(ComponentTree, AddChildReplacesAndRefuses) {
  std::vector<std::string> destroyed;
  CRoot root("R");
  EXPECT_TRUE(root.AddChild(
      std::make_unique<CRecordingComponent>("Light", &destroyed)));
  auto replacement = std::make_unique<CRecordingComponent>("Light", &destroyed);
  CComponent *raw = replacement.get();
  EXPECT_TRUE(root.AddChild(std::move(replacement)));
  // A single entry shows that the old Light was deleted and the replacement was not.
  EXPECT_EQ(destroyed, std::vector<std::string>{"Light"});
  EXPECT_EQ(FindChild(&root, "Light"), raw);
  EXPECT_EQ(root.GetChildren().size(), 1u);

  // Adding a child that already is this parent's keeps it.
  EXPECT_TRUE(root.AddChildPointer(raw));
  EXPECT_EQ(FindChild(&root, "Light"), raw);

  // Refused children are deleted: an empty name, a root.
  destroyed.clear();
  EXPECT_FALSE(
      root.AddChild(std::make_unique<CRecordingComponent>("", &destroyed)));
  // The one recorded name is empty: the refused component was destroyed once, by the call that
  // took it over.
  EXPECT_EQ(destroyed, std::vector<std::string>{""});
  EXPECT_FALSE(root.AddChild(nullptr));
  EXPECT_FALSE(root.AddChild(std::make_unique<CRoot>("Other")));
  EXPECT_EQ(ChildNames(root), std::vector<std::string>{"Light"});
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
}

TEST(ComponentTree, AddingAnAncestorChangesNothing) {
  std::vector<std::string> destroyed;
  CRoot root("R");
  // Builds /A/P/A, with the inner A named like the outer one. Adding the outer A to P would
  // therefore meet a name clash as well as a cycle.
  auto *a = new CRecordingComponent("A", &destroyed);
  ASSERT_TRUE(root.AddChildPointer(a));
  auto *p = new CRecordingComponent("P", &destroyed);
  ASSERT_TRUE(a->AddChildPointer(p));
  auto *namedA = new CRecordingComponent("A", &destroyed);
  ASSERT_TRUE(p->AddChildPointer(namedA));

  // The refusal must come before any replacement, otherwise namedA would already be deleted when
  // the cycle is noticed.
  EXPECT_FALSE(p->AddChildPointer(a));
  // The tree already owns these pointers, so the unique_ptr is a second owner on purpose. The call
  // must let go of an ancestor, or of the parent itself, without deleting it; the empty destroyed
  // list proves that it does.
  EXPECT_FALSE(p->AddChild(std::unique_ptr<CComponent>(p)));
  EXPECT_FALSE(p->AddChildWithUniqueName(std::unique_ptr<CComponent>(a)));
  EXPECT_FALSE(p->AddChildWithUniqueName(std::unique_ptr<CComponent>(p)));
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(a->GetParent(), &root);
  EXPECT_EQ(p->GetParent(), a);
  EXPECT_EQ(FindChild(p, "A"), namedA);
  EXPECT_EQ(namedA->GetPathString(), "/A/P/A");

  // A root without a name is invalid, yet as an ancestor it is refused
  // without being deleted.
  CRoot unnamed("");
  auto *child = new CPlainParentComponent("Child");
  ASSERT_TRUE(unnamed.AddChildPointer(child));
  // The unnamed root lives on the stack, so deleting it like other refused children would be
  // fatal. The ancestor check has to win over the name check.
  EXPECT_FALSE(child->AddChildPointer(&unnamed));
  EXPECT_EQ(child->GetParent(), &unnamed);
}

TEST(ComponentTree, ReplacingTheAncestorOfTheNewChildKeepsTheNewChild) {
  std::vector<std::string> destroyed;
  CRoot root("R");
  auto *x = new CRecordingComponent("X", &destroyed);
  ASSERT_TRUE(root.AddChildPointer(x));
  auto *inner = new CRecordingComponent("Y", &destroyed);
  ASSERT_TRUE(x->AddChildPointer(inner));
  ASSERT_TRUE(inner->SetName("X"));

  // The child to be replaced, /X, is the parent of the new one, /X/X. The inner X must leave its
  // parent before that parent is deleted, or it would die along with it and "X" would be recorded
  // twice.
  EXPECT_TRUE(root.AddChildPointer(inner));
  EXPECT_EQ(destroyed, std::vector<std::string>{"X"});
  EXPECT_EQ(FindChild(&root, "X"), inner);
  EXPECT_EQ(inner->GetParent(), &root);
}

TEST(ComponentTree, AddChildWithUniqueName) {
  CRoot root("R");
  AddFolder(root, "Light");
  auto second = std::make_unique<CPlainParentComponent>("Light");
  CComponent *secondRaw = second.get();
  EXPECT_TRUE(root.AddChildWithUniqueName(std::move(second)));
  EXPECT_EQ(secondRaw->GetName(), "Light_000");
  EXPECT_TRUE(root.AddChildWithUniqueName(
      std::make_unique<CPlainParentComponent>("Light")));
  EXPECT_EQ(ChildNames(root),
            (std::vector<std::string>{"Light", "Light_000", "Light_001"}));
  // The number of a taken numbered name is replaced.
  EXPECT_TRUE(root.AddChildWithUniqueName(
      std::make_unique<CPlainParentComponent>("Light_000")));
  // Light_000 is cut back to Light before a number is sought. 000 and 001 are taken, so it becomes
  // Light_002 and not Light_000_000.
  EXPECT_NE(FindChild(&root, "Light_002"), nullptr);
  // A child of this parent stays as it is.
  EXPECT_TRUE(
      root.AddChildPointer(secondRaw) &&
      root.AddChildWithUniqueName(std::unique_ptr<CComponent>(secondRaw)));
  // Its own name does not count as taken, so it is not renumbered to Light_003.
  EXPECT_EQ(secondRaw->GetName(), "Light_000");
  EXPECT_FALSE(
      root.AddChildWithUniqueName(std::make_unique<CPlainParentComponent>("")));
  EXPECT_FALSE(root.AddChildWithUniqueName(std::make_unique<CRoot>("Light")));
  // Light and the numbers 000 to 002 remain; the two refused children left nothing behind.
  EXPECT_EQ(root.GetChildren().size(), 4u);
}

TEST(ComponentTree, DeleteAllChildrenInDescendingNameOrder) {
  std::vector<std::string> destroyed;
  {
    CRoot root("R");
    for (const char *name : {"Part2", "Alpha", "Part10", "Zeta"})
      root.AddChild(std::make_unique<CRecordingComponent>(name, &destroyed));
    auto *deep = new CRecordingComponent("Deep", &destroyed);
    // FindChild returns a CComponent, which cannot take children; the cast is valid because Alpha
    // was made as a CRecordingComponent.
    static_cast<CParentComponent *>(FindChild(&root, "Alpha"))
        ->AddChildPointer(deep);
    root.DeleteAllChildren();
    EXPECT_TRUE(root.GetChildren().empty());
    // This is byte order reversed. Deep follows Alpha because the destructor body of
    // CRecordingComponent records the name before the base classes are destroyed, and with them
    // the children.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"Zeta", "Part2", "Part10",
                                                   "Alpha", "Deep"}));
  }
  // Checked after the inner scope, so that the destruction of the root is covered too.
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
}

TEST(ComponentTree, DestroyingAChildDetachesIt) {
  CRoot root("R");
  CPlainParentComponent *a = AddFolder(root, "A");
  AddFolder(root, "B");
  // The child must take itself out of the root's list, or the root would later delete it a second
  // time.
  delete a;
  EXPECT_EQ(ChildNames(root), std::vector<std::string>{"B"});
}

TEST(ComponentTree, References) {
  CRoot root("R");
  CPlainParentComponent *parent = AddFolder(root, "Holder");

  // A stored path starts at the reference, one level below the holder, so a relative path gets
  // "Parent/" in front: "Sibling/X" becomes "Parent/Sibling/X". An absolute path stays as it is.
  // An empty path and a malformed one both end up as "Parent", the holder itself.
  struct Case {
    const char *name;
    const char *path;
    const char *stored;
  } cases[] = {
      {"Cam", "Sibling/X", "Parent/Sibling/X"},
      {"World", "/World/Camera", "/World/Camera"},
      {"Self", "", "Parent"},
      {"Bad", "a//b", "Parent"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(parent->AddReferenceString(c.name, c.path));
    auto *reference = dynamic_cast<CReference *>(FindChild(parent, c.name));
    // An assertion that stops the test, since the next line dereferences the pointer.
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetPath().ToString(), c.stored);
  }
  EXPECT_TRUE(parent->AddReferenceCString("Null", nullptr));
  EXPECT_EQ(static_cast<CReference *>(FindChild(parent, "Null"))
                ->GetPath()
                .ToString(),
            "Parent");
  // A bad path is accepted above, but a bad name is refused: one is reserved, the other starts
  // with a digit.
  EXPECT_FALSE(parent->AddReference("Parent", CComponentPath("A")));
  EXPECT_FALSE(parent->AddReference("1x", CComponentPath("A")));

  EXPECT_TRUE(parent->AddBaseReference(CComponentPath("A"), 0));
  // The number may leave a gap, as there is no Base1. The path leads from the reference to the
  // holder and on to the holder's parent.
  EXPECT_TRUE(parent->AddParentBaseReference(2));
  EXPECT_EQ(static_cast<CReference *>(FindChild(parent, "Base0"))
                ->GetPath()
                .ToString(),
            "Parent/A");
  EXPECT_EQ(static_cast<CReference *>(FindChild(parent, "Base2"))
                ->GetPath()
                .ToString(),
            "Parent/Parent");

  // A reference replaces a same-named child of any class.
  AddFolder(*parent, "Cam2");
  EXPECT_TRUE(parent->AddReferenceString("Cam2", "/X"));
  EXPECT_NE(dynamic_cast<CReference *>(FindChild(parent, "Cam2")), nullptr);

  // A default reference.
  CReference plain("Reference");
  EXPECT_EQ(plain.GetPath().ToString(), "");
  EXPECT_FALSE(plain.GetPath().IsAbsolute());
}

TEST(ComponentTree, PathsAndResolution) {
  CRoot root("R");
  CPlainParentComponent *engine = AddFolder(root, "Engine");
  CPlainParentComponent *application = AddFolder(*engine, "Application");

  EXPECT_EQ(root.GetPathString(), "/");
  EXPECT_EQ(application->GetPathString(), "/Engine/Application");
  EXPECT_EQ(application->GetRoot(), &root);
  EXPECT_EQ(BuildComponentPath(nullptr).ToString(), "");
  EXPECT_TRUE(BuildComponentPath(&root).IsAbsolute());

  // On failure, lastReached is the last component found and failed is the step that broke.
  // "Parent/Missing/X" from Application reaches Engine and stops at "Missing", so X is not tried.
  // On success, lastReached equals the result and failed is empty.
  struct Case {
    const char *path;
    CComponent *result;
    CComponent *lastReached;
    const char *failed;
  } cases[] = {
      {"", application, application, ""},
      {"/", &root, &root, ""},
      {"/Engine/Application", application, application, ""},
      {"Parent/Parent", &root, &root, ""},
      {"Parent/Application", application, application, ""},
      {"Parent/Missing/X", nullptr, engine, "Missing"},
      {"Parent/Parent/Parent", nullptr, &root, "Parent"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    CComponent *lastReached = nullptr;
    std::string failed;
    EXPECT_EQ(ResolveComponentPath(application, CComponentPath(c.path),
                                   &lastReached, &failed),
              c.result);
    EXPECT_EQ(lastReached, c.lastReached);
    EXPECT_EQ(failed, c.failed);
  }
  // "Parent" from the root.
  CComponent *lastReached = nullptr;
  std::string failed;
  EXPECT_EQ(ResolveComponentPath(&root, CComponentPath("Parent"), &lastReached,
                                 &failed),
            nullptr);
  EXPECT_EQ(lastReached, &root);
  EXPECT_EQ(failed, "Parent");
  // A reference is a leaf.
  root.AddReferenceString("Ref", "Engine");
  EXPECT_EQ(ResolveComponentPath(&root, CComponentPath("Ref/Parent")), &root);
  EXPECT_EQ(ResolveComponentPath(&root, CComponentPath("Ref/X")), nullptr);

  // A tree whose top is not a root.
  CPlainParentComponent top("Top");
  CPlainParentComponent *below = AddFolder(top, "Below");
  EXPECT_EQ(below->GetPathString(), "");
  EXPECT_EQ(below->GetRoot(), nullptr);
  EXPECT_EQ(ResolveComponentPath(below, CComponentPath("/Engine"), &lastReached,
                                 &failed),
            nullptr);
  EXPECT_EQ(lastReached, below);
  // An absolute path needs a root at the top. Without one the start counts as last reached, and
  // the failed step is given as "Root", a word that is not in the path.
  EXPECT_EQ(failed, "Root");
  // Relative steps work without a root, and both output pointers may be null.
  EXPECT_EQ(
      ResolveComponentPath(below, CComponentPath("Parent"), nullptr, nullptr),
      &top);
  // Without a start nothing is reached.
  lastReached = below;
  EXPECT_EQ(
      ResolveComponentPath(nullptr, CComponentPath(""), &lastReached, &failed),
      nullptr);
  EXPECT_EQ(lastReached, nullptr);
}

// A class derived from CRoot still counts as a root.
class CDerivedRoot : public CRoot {
public:
  CDerivedRoot() : CRoot("Derived") {}
};

TEST(ComponentTree, DerivedRootsAreRootsButMayMove) {
  CDerivedRoot root;
  CPlainParentComponent *a = AddFolder(root, "A");
  EXPECT_EQ(a->GetPathString(), "/A");
  EXPECT_EQ(a->GetRoot(), &root);
  EXPECT_EQ(ResolveComponentPath(a, CComponentPath("/A")), a);

  // Only the class CRoot itself is refused a parent.
  CPlainParentComponent folder("Folder");
  auto derived = std::make_unique<CDerivedRoot>();
  EXPECT_TRUE(folder.AddChild(std::move(derived)));
  EXPECT_EQ(folder.GetChildren().size(), 1u);
}

TEST(ComponentTree, DescribeAndListTree) {
  CRoot root("R");
  CPlainParentComponent *a = AddFolder(root, "A");
  AddFolder(*a, "B");
  std::string small;
  root.ListTree(small, nullptr, "", "");
  EXPECT_EQ(small, " R (class CRoot)\n 1. A (class CPlainParentComponent)\n"
                   "  1.1. B (class CPlainParentComponent)\n");
  root.AddChild(std::make_unique<CDefinitionParentComponent>("Definition"));
  a->AddReferenceString("Ref", "B");

  std::string tree;
  root.ListTree(tree, nullptr, "", "");
  EXPECT_EQ(tree, " R (class CRoot)\n"
                  " 1. A (class CPlainParentComponent)\n"
                  "  1.1. B (class CPlainParentComponent)\n"
                  "  1.2. Ref (class CReference)\n"
                  " 2. Definition (class CDefinitionParentComponent)\n");

  const std::string pointer = FormatPointer(a);
  // The two characters "0x" and sixteen hex digits, padded with zeros so that the width is the
  // same for small addresses.
  ASSERT_EQ(pointer.size(), 18u);
  EXPECT_EQ(pointer.substr(0, 2), "0x");
  EXPECT_EQ(pointer.find_first_not_of("0123456789ABCDEF", 2),
            std::string::npos);
  EXPECT_EQ(FormatPointer(nullptr), "0x0000000000000000");
  EXPECT_EQ(a->Describe(), "Pointer: " + pointer +
                               "\nType: class CPlainParentComponent\n"
                               "Name: A\nPath: /A\n");
  const CComponent *ref = FindChild(a, "Ref");
  // A reference adds one line to the common description, with its path as stored, counted from
  // itself.
  EXPECT_EQ(ref->Describe(), "Pointer: " + FormatPointer(ref) +
                                 "\nType: class CReference\nName: Ref\n"
                                 "Path: /A/Ref\nContext path: Parent/B\n");

  std::string details;
  std::string subtree;
  // The given indent and number start the listing. Children extend both: one more space, and "3."
  // grows to "3.1.".
  a->ListTree(subtree, &details, "  ", "3.");
  EXPECT_EQ(subtree, "  3. A (class CPlainParentComponent)\n"
                     "   3.1. B (class CPlainParentComponent)\n"
                     "   3.2. Ref (class CReference)\n");
  EXPECT_EQ(details.substr(0, 5), "3. A\n");
  // The details follow the tree order without its indent, and an empty line separates one
  // description from the next heading.
  EXPECT_NE(details.find(a->Describe() + "\n3.1. B\n"), std::string::npos);

  EXPECT_FALSE(root.IsDefinitionParent());
  EXPECT_TRUE(static_cast<CParentComponent *>(FindChild(&root, "Definition"))
                  ->IsDefinitionParent());
}

TEST(ComponentTree, InvalidConstructorNameLeavesTheComponentInvalid) {
  // The constructor does not throw on a bad name but leaves it empty; a later valid SetName
  // repairs the component.
  CPlainParentComponent invalid("1x");
  EXPECT_EQ(invalid.GetName(), "");
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_TRUE(invalid.SetName("Valid"));
  EXPECT_TRUE(invalid.IsValid());
}

} // namespace
