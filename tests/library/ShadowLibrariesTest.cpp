// ShadowLibrariesTest.cpp: the shadow-map library builders against one
// table of calls and the definitions they build, and the libraries of the
// default engine tree.
#include "tests/library/support/DefaultTree.h"

#include "library/MomentShadowMapLibraries.h"
#include "library/ShadowMapLibraries.h"
#include "library/SoftShadowMapLibraries.h"

#include "image/Sampler.h"
#include "image/SamplerSetting.h"

#include "render/BatchSetup.h"

#include "function/Function.h"
#include "function/StageSetting.h"

#include "framework/DataSource.h"
#include "framework/Reference.h"
#include "framework/Root.h"

#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A reference's path as its builder gave it: relative to the component
// that holds the reference (it is stored one "Parent" step longer).
std::string BuilderPath(const CReference &reference) {
  // The path is turned into text first because the "Parent" step is removed by comparing
  // characters, not by walking path elements. ToString is expected to join the steps with '/', the
  // same form the table's strings use, such as "Parent/ShadowMapSampler/SamplerData".
  const std::string stored = reference.GetPath().ToString();
  // Exactly one leading "Parent/" (seven characters) is dropped, so a path that the builder itself
  // began with "Parent" keeps that step: stored "Parent/Parent/SampleShadowMap/OutShadowMapDepth"
  // becomes "Parent/SampleShadowMap/OutShadowMapDepth". Stored "Parent/AverageBlockerDepth"
  // becomes "AverageBlockerDepth". A path shorter than seven characters, or one starting with '/',
  // fails the comparison and comes back unchanged; compare at position 0 is valid even for an
  // empty string.
  return stored.compare(0, 7, "Parent/") == 0 ? stored.substr(7) : stored;
}

// Turns one setting of a sampler's setup into a short text that DescribeSampler can sort and join.
// The concrete class is found by trying casts in turn, since the setup hands out its settings
// through the common CBatchSetting base. The texts must keep the exact spelling used inside the
// braces of the table rows, because the comparison is plain string equality.
std::string SettingText(const CBatchSetting &setting) {
  // The two filters are printed as the raw numbers of their enumerators and the anisotropy as an
  // unsigned number, giving for example "Interpolation(0,0,1)" or "Interpolation(1,1,1)".
  // Reordering the enumerators would change this text and fail the rows even if the builders
  // stayed the same. The casts to int match the %d conversions, which cannot take a scoped
  // enumeration directly.
  if (const auto *s =
          dynamic_cast<const CTextureInterpolationSetting *>(&setting))
    return FormatString(true, "Interpolation(%d,%d,%u)",
                        static_cast<int>(s->MinificationFilter),
                        static_cast<int>(s->MagnificationFilter),
                        s->MaxAnisotropy);
  // The threshold mode is again printed as its enumerator number. In the table "Threshold(3)"
  // appears for PCF and Poisson rows whose last argument is true and for both PCSS rows, while
  // "PCF(9, false)" and "Poisson(1, 0.0, false)" have no threshold entry at all, so the presence
  // of this text is part of what those pairs of rows tell apart.
  if (const auto *s = dynamic_cast<const CTextureThresholdSetting *>(&setting))
    return FormatString(true, "Threshold(%d)", static_cast<int>(s->Mode));
  // Mip-map mode, printed as a number like the others. The soft moment rows have a setup with
  // interpolation alone, so a mip-map setting added to their samplers would show up here as an
  // extra entry and break the match.
  if (const auto *s = dynamic_cast<const CMipMapSetting *>(&setting))
    return FormatString(true, "MipMap(%d)", static_cast<int>(s->Mode));
  // A setting of another class still leaves a trace instead of vanishing. No expected row contains
  // this text, so a builder that adds such a setting fails the comparison; to accept one, give its
  // class a branch above and extend the rows. Two different unknown settings would both read the
  // same here.
  return "other setting";
}

// "name : sampler <texture> <forced word> <setup>", the setup's settings
// in name order (a setup holds one setting per class, kept by class).
std::string DescribeSampler(const CSampler &sampler) {
  // Stays in place when the sampler has no child called "Texture" or when that child is not a
  // reference. No row of the table contains this placeholder, so either situation ends in a
  // mismatch that names the cause in the printed line.
  std::string texture = "<no texture>";
  // Kept when there is no "SamplerSetup" child. This is an expected result for many rows, for
  // instance the samplers of the hard moment, exponential and convolution libraries, which must
  // stay distinct from a setup that exists but holds nothing; the latter prints as "{}".
  std::string setup = "no setup";
  // Collects children the loop has no rule for. It is appended at the very end of the line, so it
  // is empty for a sampler that matches the table and otherwise shows exactly which child was not
  // foreseen.
  std::string others;
  // The children are told apart by name rather than by class, and each branch writes into its own
  // string. The final line therefore has a fixed layout, texture before setup, whatever order the
  // children come in; just the unexpected names keep the order of the child list.
  for (const SChildEntry &entry : sampler.GetChildren()) {
    // The texture is a link to an image elsewhere in the tree, not an owned child, so what is
    // compared is the path it points along, for example
    // "Parent/ShadowMapSource/ProcessedShadowMap1" for the second sampler of a split library.
    if (entry.Name == "Texture") {
      // A "Texture" child of another class leaves the placeholder set above untouched. The cast
      // thus checks the kind of child as well as giving access to its path.
      if (const auto *reference = dynamic_cast<const CReference *>(entry.Child))
        texture = BuilderPath(*reference);
    } else if (entry.Name == "SamplerSetup") {
      // The cast may give null when a child carries this name but is not a batch setup. The branch
      // then goes on with an empty list and prints "{}", which matches no row, so the wrong class
      // is reported as a difference instead of crashing the test.
      const auto *batchSetup = dynamic_cast<const CBatchSetup *>(entry.Child);
      // The texts are gathered before they are joined because they have to be sorted first.
      // Writing them straight into the setup string would tie the result to the order in which the
      // setup stores its settings.
      std::vector<std::string> settings;
      // The null test guards the loop alone; the sorting and the braces below run in both cases.
      // The settings are read through pointers that stay owned by the setup, and each is
      // dereferenced at once, so a null entry in the list is not allowed for.
      if (batchSetup)
        for (const CBatchSetting *setting : batchSetup->GetSettings())
          settings.push_back(SettingText(*setting));
      // Sorting by text puts "Interpolation" before "MipMap" before "Threshold", which is the
      // order written in the table, as in "{Interpolation(1,1,1) MipMap(0) Threshold(3)}". New
      // settings in an expected row must follow the same alphabetical order, since this part of a
      // row is compared as it stands and SortedLines reorders whole rows, not the text inside
      // them.
      std::sort(settings.begin(), settings.end());
      // Assigning here replaces the "no setup" default, so from this point on the line says that a
      // setup child exists, however many settings it turns out to have.
      setup = "{";
      // The separator goes in front of each entry but the first: with two settings the result
      // grows from "{" to "{Interpolation(0,0,1)" and then to "{Interpolation(0,0,1) MipMap(0)".
      // No blank is left before the closing brace, which matters because the rows are compared
      // character by character.
      for (std::size_t i = 0; i < settings.size(); ++i)
        setup += (i ? " " : "") + settings[i];
      // Closing the brace outside the loop makes an empty list come out as "{}" and not as a lone
      // "{".
      setup += "}";
    } else if (entry.Name != "SamplerData") {
      // "SamplerData" is passed over on purpose, as the rows do not list it; it is the child that
      // the functions name in paths such as "Parent/ShadowMapSampler/SamplerData". Any name other
      // than the three handled ones is added as " +Name" and makes the line differ from the table,
      // so a new sampler child cannot slip in unnoticed.
      others += " +" + entry.Name;
    }
  }
  // The forced texel type is shown as its packed word with at least four hexadecimal digits, so
  // the value 3 reads "0x0003". Together with the other parts this gives, for the hard library,
  // "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003
  // {Interpolation(0,0,1) MipMap(0)}". The word is what separates the two exponential variance
  // rows, 0x040F for the single and 0x020F for the split library, so it has to stay in the text.
  return sampler.GetName() + " : sampler " + texture + " " +
         FormatString(true, "0x%04X", sampler.ForcedTexelType.ToWord()) + " " +
         setup + others;
}

// "N -> path", "N = value" or the name alone.
std::string DescribeItem(const CComponent &component) {
  // References are tried first and return at once, so a component that is a reference is described
  // by where it points and not by a value it might deliver. Its path goes through BuilderPath,
  // which makes the text independent of the extra stored step: "FragmentDepth ->
  // ComputeShadowMapCoordinate/OutShadowMapDepth".
  if (const auto *reference = dynamic_cast<const CReference *>(&component))
    return component.GetName() + " -> " + BuilderPath(*reference);
  // The stage is written by its name, as in "StageSetting = Fragment" of the base library's
  // ComputeShadowMapCoordinate function. The test reads the earliest stage of the setting and
  // nothing else from it, so a difference in other parts of a stage setting would not show up
  // here.
  if (const auto *stage = dynamic_cast<const CStageSetting *>(&component))
    return component.GetName() + " = " + stage->GetEarliestStage();
  // Covers constants held in the tree, such as the KernelDiameter of the Poisson libraries. A
  // source whose value is null does not return here; it drops through to the bare name below, so
  // the missing value is visible as a missing " = ..." part. The text comes from the value's own
  // ToString, the same call that Diameter uses for the expected side, so both are rounded and
  // formatted alike.
  if (const auto *source = dynamic_cast<const CDataSource *>(&component))
    if (const CValue *value = source->GetValue())
      return component.GetName() + " = " + value->ToString();
  // The fallback for components of other classes and for sources without a value. No entry of the
  // table is a bare name, so reaching this line during a comparison means that the builder
  // produced something the rows do not describe.
  return component.GetName();
}

// "name : definition [its children]".
std::string DescribeFunction(const CFunction &function) {
  // The definition's path is printed in full, without BuilderPath, because it is written from the
  // root: "/Definition/Function/Shadow/SampleShadowMap". The function's own name and its
  // definition can differ, as in "ComputeBlockerSearchAverage0", which is made from
  // "ComputeRectangleAverage_float2", so both are needed to check the function.
  std::string text =
      function.GetName() + " : " + function.GetPath().ToString() + " [";
  // Tells the first child apart so that the separator goes between entries and not before them. A
  // flag is used because the range-based loop has no index to test.
  bool first = true;
  // The children are the inputs that the builder bound or set on this function. They are listed in
  // the order GetChildren yields them and are not sorted here, unlike the lines of the library, so
  // the text in the brackets must follow that order. The rows have them alphabetically, for
  // example "LeftTop; RightBottom; SummedAreaTableSampler; TextureSize".
  for (const SChildEntry &entry : function.GetChildren()) {
    // Each child becomes "name -> path" or "name = value" through DescribeItem, which does not go
    // any deeper: children of a child are not shown. The child pointer is dereferenced without a
    // test, so the list must not hold null.
    text += (first ? "" : "; ") + DescribeItem(*entry.Child);
    // Cleared on each pass; just the first assignment has an effect. A function with two inputs
    // ends up as "A -> p; B -> q" inside the brackets.
    first = false;
  }
  // A function without children ends in "[]", as the row for ScaleShadowIntensity does. That is a
  // meaningful result: inputs the builder left unbound do not appear, so an unexpected binding
  // would show up between the brackets.
  return text + "]";
}

// The library as lines: "= root : instantiated path", then one line per
// child; sorted.
std::vector<std::string> Describe(const CParentComponent &library) {
  // Holds one line for the root and one for each direct child, so a missing or surplus child
  // changes the length of the vector and fails the comparison even if the remaining lines are
  // right.
  std::vector<std::string> lines;
  // Tells a library that instantiates another definition from one that stands alone. Among the
  // rows, just "base" has no instantiated path; the others name either the shadow-map base library
  // or the contact-hardening base library. The cast goes to the base class of the instantiators,
  // so it does not depend on which concrete instantiator a builder returns.
  const auto *instantiator =
      dynamic_cast<const CPathInstantiatorBase *>(&library);
  // For a library that is not an instantiator the path is empty but the separator is still
  // written, which gives "= ShadowMapBaseLibrary : " with a blank at the end. The expected row has
  // the same trailing blank, and an editor that strips it would break the test. What the
  // instantiated definition itself contains is not repeated here, just its path.
  lines.push_back("= " + library.GetName() + " : " +
                  (instantiator ? instantiator->GetPath().ToString() : ""));
  // Only the direct children are walked. Deeper levels appear as far as the helpers print them:
  // the settings of a sampler and the inputs of a function. Everything is read from the library as
  // it was built, without resolving any reference, so this works on a library that has no tree
  // around it.
  for (const SChildEntry &entry : library.GetChildren()) {
    // Samplers and functions get their own formats, and the rest, in the table these are the named
    // outputs such as "ShadowIntensity -> ...", goes to DescribeItem. A sampler or function
    // replaced by a component of another class therefore changes the form of its line, which makes
    // a wrong class visible and not just a wrong name.
    if (const auto *sampler = dynamic_cast<const CSampler *>(entry.Child))
      lines.push_back(DescribeSampler(*sampler));
    else if (const auto *function =
                 dynamic_cast<const CFunction *>(entry.Child))
      lines.push_back(DescribeFunction(*function));
    else
      lines.push_back(DescribeItem(*entry.Child));
  }
  // Sorting removes the order in which the children are stored, so that the rows can be written in
  // the order in which a reader follows the data. The price is that a change in the order of the
  // children alone is not noticed by these tests. Duplicates are kept, so two equal lines do not
  // collapse into one.
  std::sort(lines.begin(), lines.end());
  // The caller compares this with the result of SortedLines. Both sides are ordered by the same
  // default string comparison, so equal sets of lines end up in equal positions.
  return lines;
}

// Brings the expected lines of a table row into the order that Describe produces. The parameter is
// taken by value on purpose: the table is constant and shared by two tests, so the copy is sorted
// and the row keeps the order in which it was written.
std::vector<std::string> SortedLines(std::vector<std::string> lines) {
  // Plain byte order, the same as in Describe. It must stay that way in both functions: with a
  // different comparison on one side, equal contents would end up at different indexes and the
  // vectors would compare as unequal.
  std::sort(lines.begin(), lines.end());
  // Returning the parameter moves the sorted copy out, so the strings are copied once per call,
  // when the argument is passed in.
  return lines;
}

// The Poisson kernel diameter as the library stores it: the product of
// the float sigma and 1.5 (not the decimal it resembles).
std::string Diameter(float sigma) {
  // The multiplication has to be done in float with the same factor as in the library. With 1.2f
  // the stored number is about 1.20000005 and the product is about 1.80000007, one float step
  // above 1.8f, which is about 1.79999995. Writing the literal 1.8f here would therefore describe
  // a neighbouring value. Going through CScalarValue makes the expected text use the formatting
  // that DescribeItem gets from the library's own value.
  return CScalarValue<4>(sigma * 1.5f).ToString();
}

// Gives the builders' results one common type. A builder may return a pointer to a more derived
// class, as BuildPCFPoissonShadowMapLibrary does with CPathInstantiator, while the table stores
// functions that return an owning pointer to CParentComponent. T is deduced from the argument, so
// the rows need not name it; it must be convertible to CParentComponent.
template <class T>
std::unique_ptr<CParentComponent> Own(std::unique_ptr<T> library) {
  // The parameter is a local object, so the return statement treats it as an rvalue and the
  // converting move of unique_ptr applies without an explicit std::move. Ownership passes to the
  // caller, and the library is later deleted through the CParentComponent pointer.
  return library;
}

// One row of the table: a call, the way to make it, and what it must produce. The rows also record
// which arguments matter. An `optimized` value of 2 or -1 is expected to give the same library as
// 0, so 1 is the value in the table that selects the "Optimized" names. Convolution takes half its
// argument as the number of samplers: 8 gives four, 16 gives eight, and 1 and 0 give none.
struct SLibraryCase {
  // A readable label for failure messages; nothing is computed from it, so it has to be kept in
  // step with the lambda by hand. It is a bare pointer and must refer to text that lives as long
  // as the table, which the string literals do.
  const char *Call;
  // The call is stored and not run while the table is set up. Each use makes a new library that
  // belongs to the caller, so the tests cannot influence each other through a shared object, and a
  // builder that fails does so inside the test that names the row.
  std::function<std::unique_ptr<CParentComponent>()> Build;
  // The complete description, in any order, since SortedLines is applied before the comparison.
  // Completeness is needed because a line missing here fails just like a wrong one. The rows hold
  // differences that are easy to overlook: the interpolated uint soft libraries use
  // ComputeIntegerRectangleAverage for the blocker search but ComputeRectangleAverage for the
  // filter region, and split libraries with four moments average two components per sampler, so
  // "float2" appears under a library named "float4".
  std::vector<std::string> Expected;
};

// The first 59 rows are the calls of the standard library, in its order
// and with the Direct3D 11 flag set; the rest are edge cases.
const std::vector<SLibraryCase> &LibraryCases() {
  // clang-format off
  static const std::vector<SLibraryCase> cases = {
    {"base",
     [] { return Own(BuildShadowMapBaseLibrary()); },
     {"= ShadowMapBaseLibrary : ",
      "ApplyWorldToProjectionSpace : /Definition/Function/Transformation/ApplyWorldToProjectionSpace [WorldToProjectionSpace -> Parent/ShadowMapCamera/WorldToProjectionSpace]",
      "ComputeShadowMapCoordinate : /Definition/Function/Shadow/ComputeShadowMapCoordinate [ShadowMapProjectionSpacePosition -> Parent/ApplyWorldToProjectionSpace/ProjectionSpacePosition; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size; StageSetting = Fragment]",
      "ShadowMapTexCoord -> ComputeShadowMapCoordinate/OutShadowMapTexCoord",
      "FragmentDepth -> ComputeShadowMapCoordinate/OutShadowMapDepth",
      "ScaleShadowIntensity : /Definition/Function/Shadow/ScaleShadowIntensity []",
      "ScaledShadowIntensity -> ScaleShadowIntensity/OutShadowIntensity"}},
    {"hard",
     [] { return Own(BuildHardShadowMapLibrary()); },
     {"= HardShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1) MipMap(0)}",
      "SampleShadowMap : /Definition/Function/Shadow/SampleShadowMap [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData]",
      "ComputeHardShadowIntensity : /Definition/Function/Shadow/ComputeHardShadowIntensity [SampledShadowMapDepth -> Parent/SampleShadowMap/OutShadowMapDepth]",
      "ShadowIntensity -> ComputeHardShadowIntensity/OutShadowIntensity"}},
    {"PCF(1, true)",
     [] { return Own(BuildPCFShadowMapLibrary(1, true)); },
     {"= PCFShadowMapLibrary1x1 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensity1x1 : /Definition/Function/Shadow/ComputePCFShadowIntensity1x1 [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensity1x1/OutShadowIntensity"}},
    {"PCF(5, true)",
     [] { return Own(BuildPCFShadowMapLibrary(5, true)); },
     {"= PCFShadowMapLibrary5x5 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensity5x5 : /Definition/Function/Shadow/ComputePCFShadowIntensity5x5 [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensity5x5/OutShadowIntensity"}},
    {"PCF(7, true)",
     [] { return Own(BuildPCFShadowMapLibrary(7, true)); },
     {"= PCFShadowMapLibrary7x7 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensity7x7 : /Definition/Function/Shadow/ComputePCFShadowIntensity7x7 [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensity7x7/OutShadowIntensity"}},
    {"PCF(9, true)",
     [] { return Own(BuildPCFShadowMapLibrary(9, true)); },
     {"= PCFShadowMapLibrary9x9 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensity9x9 : /Definition/Function/Shadow/ComputePCFShadowIntensity9x9 [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensity9x9/OutShadowIntensity"}},
    {"PCF(15, true)",
     [] { return Own(BuildPCFShadowMapLibrary(15, true)); },
     {"= PCFShadowMapLibrary15x15 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensity15x15 : /Definition/Function/Shadow/ComputePCFShadowIntensity15x15 [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensity15x15/OutShadowIntensity"}},
    {"Poisson(1, 0.0, true)",
     [] { return Own(BuildPCFPoissonShadowMapLibrary("1", 0.0f, true)); },
     {"= PCFShadowMapLibraryPoisson1 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensityPoisson : /Definition/Function/Shadow/ComputePCFShadowIntensityPoisson [KernelDiameter = " + Diameter(0.0f) + "; ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensityPoisson/OutShadowIntensity"}},
    {"Poisson(5, 1.2, true)",
     [] { return Own(BuildPCFPoissonShadowMapLibrary("5", 1.2f, true)); },
     {"= PCFShadowMapLibraryPoisson5 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensityPoisson : /Definition/Function/Shadow/ComputePCFShadowIntensityPoisson [KernelDiameter = " + Diameter(1.2f) + "; ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensityPoisson/OutShadowIntensity"}},
    {"Poisson(7, 1.8, true)",
     [] { return Own(BuildPCFPoissonShadowMapLibrary("7", 1.8f, true)); },
     {"= PCFShadowMapLibraryPoisson7 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensityPoisson : /Definition/Function/Shadow/ComputePCFShadowIntensityPoisson [KernelDiameter = " + Diameter(1.8f) + "; ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensityPoisson/OutShadowIntensity"}},
    {"Poisson(9, 2.4, true)",
     [] { return Own(BuildPCFPoissonShadowMapLibrary("9", 2.4f, true)); },
     {"= PCFShadowMapLibraryPoisson9 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensityPoisson : /Definition/Function/Shadow/ComputePCFShadowIntensityPoisson [KernelDiameter = " + Diameter(2.4f) + "; ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensityPoisson/OutShadowIntensity"}},
    {"Poisson(15, 4.3, true)",
     [] { return Own(BuildPCFPoissonShadowMapLibrary("15", 4.3f, true)); },
     {"= PCFShadowMapLibraryPoisson15 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensityPoisson : /Definition/Function/Shadow/ComputePCFShadowIntensityPoisson [KernelDiameter = " + Diameter(4.3f) + "; ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensityPoisson/OutShadowIntensity"}},
    {"Moment(4, 0, true)",
     [] { return Own(BuildMomentShadowMapLibrary(4, 0, true)); },
     {"= _4MomentSplitShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "_4MomentShadowMapSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 no setup",
      "Sample4MomentSplitShadowMap : /Definition/Function/Shadow/Sample4MomentSplitShadowMap [_4MomentShadowMapSampler0 -> Parent/_4MomentShadowMapSampler0/SamplerData; _4MomentShadowMapSampler1 -> Parent/_4MomentShadowMapSampler1/SamplerData]",
      "Compute4MomentShadowIntensity : /Definition/Function/Shadow/Compute4MomentShadowIntensity [_4Moments -> Parent/Sample4MomentSplitShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 0, ORVST_FLOAT, true, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 0, ORVST_FLOAT, true, false)); },
     {"= _4MomentSoftSplitShadowMapLibrary_float4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "SummedAreaTableSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeBlockerSearchAverage1 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/ConvertSplit4MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue; Moments1 -> Parent/ComputeBlockerSearchAverage1/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeFilterRegionAverage1 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/ConvertSplit4MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue; Moments1 -> Parent/ComputeFilterRegionAverage1/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 0, ORVST_UNSIGNED_LONG, true, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 0, ORVST_UNSIGNED_LONG, true, false)); },
     {"= _4MomentSoftSplitShadowMapLibrary_uint4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "SummedAreaTableSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeBlockerSearchAverage1 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/ConvertSplit4MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue; Moments1 -> Parent/ComputeBlockerSearchAverage1/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeFilterRegionAverage1 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/ConvertSplit4MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue; Moments1 -> Parent/ComputeFilterRegionAverage1/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 0, ORVST_FLOAT, true, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 0, ORVST_FLOAT, true, true)); },
     {"= _4MomentInterpolatedSoftSplitShadowMapLibrary_float4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "SummedAreaTableSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeBlockerSearchAverage1 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/ConvertSplit4MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue; Moments1 -> Parent/ComputeBlockerSearchAverage1/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeFilterRegionAverage1 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/ConvertSplit4MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue; Moments1 -> Parent/ComputeFilterRegionAverage1/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 0, ORVST_UNSIGNED_LONG, true, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 0, ORVST_UNSIGNED_LONG, true, true)); },
     {"= _4MomentInterpolatedSoftSplitShadowMapLibrary_uint4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "SummedAreaTableSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeBlockerSearchAverage1 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/ConvertSplit4MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue; Moments1 -> Parent/ComputeBlockerSearchAverage1/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeFilterRegionAverage1 : /Definition/Function/Shadow/ComputeRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/ConvertSplit4MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue; Moments1 -> Parent/ComputeFilterRegionAverage1/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Moment(2, 0, false)",
     [] { return Own(BuildMomentShadowMapLibrary(2, 0, false)); },
     {"= _2MomentShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_2MomentShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample2MomentShadowMap : /Definition/Function/Shadow/Sample2MomentShadowMap [_2MomentShadowMapSampler -> Parent/_2MomentShadowMapSampler/SamplerData]",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/Sample2MomentShadowMap/Out2Moments]",
      "ShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(2, 0, ORVST_FLOAT, false, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(2, 0, ORVST_FLOAT, false, false)); },
     {"= _2MomentSoftShadowMapLibrary_float2 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert2MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch2Moments -> ConvertBlockerSearchMoments/Out2Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert2MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion2Moments -> ConvertFilterRegionMoments/Out2Moments",
      "Compute2MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute2MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute2MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute2MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/FilterRegion2Moments]",
      "FilteredShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(2, 0, ORVST_UNSIGNED_LONG, false, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(2, 0, ORVST_UNSIGNED_LONG, false, false)); },
     {"= _2MomentSoftShadowMapLibrary_uint2 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert2MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch2Moments -> ConvertBlockerSearchMoments/Out2Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert2MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion2Moments -> ConvertFilterRegionMoments/Out2Moments",
      "Compute2MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute2MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute2MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute2MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/FilterRegion2Moments]",
      "FilteredShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(2, 0, ORVST_FLOAT, false, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(2, 0, ORVST_FLOAT, false, true)); },
     {"= _2MomentInterpolatedSoftShadowMapLibrary_float2 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert2MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch2Moments -> ConvertBlockerSearchMoments/Out2Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert2MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion2Moments -> ConvertFilterRegionMoments/Out2Moments",
      "Compute2MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute2MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute2MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute2MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/FilterRegion2Moments]",
      "FilteredShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(2, 0, ORVST_UNSIGNED_LONG, false, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(2, 0, ORVST_UNSIGNED_LONG, false, true)); },
     {"= _2MomentInterpolatedSoftShadowMapLibrary_uint2 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert2MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch2Moments -> ConvertBlockerSearchMoments/Out2Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert2MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion2Moments -> ConvertFilterRegionMoments/Out2Moments",
      "Compute2MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute2MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute2MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute2MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/FilterRegion2Moments]",
      "FilteredShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Moment(4, 0, false)",
     [] { return Own(BuildMomentShadowMapLibrary(4, 0, false)); },
     {"= _4MomentShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample4MomentShadowMap : /Definition/Function/Shadow/Sample4MomentShadowMap [_4MomentShadowMapSampler -> Parent/_4MomentShadowMapSampler/SamplerData]",
      "Compute4MomentShadowIntensity : /Definition/Function/Shadow/Compute4MomentShadowIntensity [_4Moments -> Parent/Sample4MomentShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 0, ORVST_FLOAT, false, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 0, ORVST_FLOAT, false, false)); },
     {"= _4MomentSoftShadowMapLibrary_float4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float4 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert4MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float4 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert4MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 0, ORVST_UNSIGNED_LONG, false, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 0, ORVST_UNSIGNED_LONG, false, false)); },
     {"= _4MomentSoftShadowMapLibrary_uint4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint4 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert4MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint4 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert4MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 0, ORVST_FLOAT, false, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 0, ORVST_FLOAT, false, true)); },
     {"= _4MomentInterpolatedSoftShadowMapLibrary_float4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float4 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert4MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float4 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert4MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 0, ORVST_UNSIGNED_LONG, false, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 0, ORVST_UNSIGNED_LONG, false, true)); },
     {"= _4MomentInterpolatedSoftShadowMapLibrary_uint4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint4 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert4MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_uint4 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert4MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Unbounded(0, false, false)",
     [] { return Own(BuildUnboundedMomentShadowMapLibrary(0, false, false)); },
     {"= _4MomentUnboundedShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample4MomentShadowMap : /Definition/Function/Shadow/Sample4MomentShadowMap [_4MomentShadowMapSampler -> Parent/_4MomentShadowMapSampler/SamplerData]",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/Sample4MomentShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Unbounded(0, false, true)",
     [] { return Own(BuildUnboundedMomentShadowMapLibrary(0, false, true)); },
     {"= _4MomentUnboundedSplitShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "_4MomentShadowMapSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 no setup",
      "Sample4MomentSplitShadowMap : /Definition/Function/Shadow/Sample4MomentSplitShadowMap [_4MomentShadowMapSampler0 -> Parent/_4MomentShadowMapSampler0/SamplerData; _4MomentShadowMapSampler1 -> Parent/_4MomentShadowMapSampler1/SamplerData]",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/Sample4MomentSplitShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Unbounded(0, true, false)",
     [] { return Own(BuildUnboundedMomentShadowMapLibrary(0, true, false)); },
     {"= _4MomentUnboundedSmartBiasShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample4MomentShadowMap : /Definition/Function/Shadow/Sample4MomentShadowMap [_4MomentShadowMapSampler -> Parent/_4MomentShadowMapSampler/SamplerData]",
      "Compute4MomentUnboundedShadowIntensitySmartBias : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensitySmartBias [_4Moments -> Parent/Sample4MomentShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentUnboundedShadowIntensitySmartBias/OutShadowIntensity"}},
    {"Unbounded(0, true, true)",
     [] { return Own(BuildUnboundedMomentShadowMapLibrary(0, true, true)); },
     {"= _4MomentUnboundedSmartBiasSplitShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "_4MomentShadowMapSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 no setup",
      "Sample4MomentSplitShadowMap : /Definition/Function/Shadow/Sample4MomentSplitShadowMap [_4MomentShadowMapSampler0 -> Parent/_4MomentShadowMapSampler0/SamplerData; _4MomentShadowMapSampler1 -> Parent/_4MomentShadowMapSampler1/SamplerData]",
      "Compute4MomentUnboundedShadowIntensitySmartBias : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensitySmartBias [_4Moments -> Parent/Sample4MomentSplitShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentUnboundedShadowIntensitySmartBias/OutShadowIntensity"}},
    {"Moment(4, 1, true)",
     [] { return Own(BuildMomentShadowMapLibrary(4, 1, true)); },
     {"= _4MomentOptimizedSplitShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentOptimizedShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "_4MomentOptimizedShadowMapSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 no setup",
      "Sample4MomentOptimizedSplitShadowMap : /Definition/Function/Shadow/Sample4MomentOptimizedSplitShadowMap [_4MomentOptimizedShadowMapSampler0 -> Parent/_4MomentOptimizedShadowMapSampler0/SamplerData; _4MomentOptimizedShadowMapSampler1 -> Parent/_4MomentOptimizedShadowMapSampler1/SamplerData]",
      "Compute4MomentShadowIntensity : /Definition/Function/Shadow/Compute4MomentShadowIntensity [_4Moments -> Parent/Sample4MomentOptimizedSplitShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 1, ORVST_FLOAT, true, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 1, ORVST_FLOAT, true, false)); },
     {"= _4MomentOptimizedSoftSplitShadowMapLibrary_float4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "SummedAreaTableSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeBlockerSearchAverage1 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/ConvertSplit4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue; OptimizedMoments1 -> Parent/ComputeBlockerSearchAverage1/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeFilterRegionAverage1 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/ConvertSplit4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue; OptimizedMoments1 -> Parent/ComputeFilterRegionAverage1/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 1, ORVST_UNSIGNED_LONG, true, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 1, ORVST_UNSIGNED_LONG, true, false)); },
     {"= _4MomentOptimizedSoftSplitShadowMapLibrary_uint4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "SummedAreaTableSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeBlockerSearchAverage1 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/ConvertSplit4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue; OptimizedMoments1 -> Parent/ComputeBlockerSearchAverage1/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeFilterRegionAverage1 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/ConvertSplit4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue; OptimizedMoments1 -> Parent/ComputeFilterRegionAverage1/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 1, ORVST_FLOAT, true, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 1, ORVST_FLOAT, true, true)); },
     {"= _4MomentOptimizedInterpolatedSoftSplitShadowMapLibrary_float4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "SummedAreaTableSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeBlockerSearchAverage1 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/ConvertSplit4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue; OptimizedMoments1 -> Parent/ComputeBlockerSearchAverage1/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeFilterRegionAverage1 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/ConvertSplit4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue; OptimizedMoments1 -> Parent/ComputeFilterRegionAverage1/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 1, ORVST_UNSIGNED_LONG, true, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 1, ORVST_UNSIGNED_LONG, true, true)); },
     {"= _4MomentOptimizedInterpolatedSoftSplitShadowMapLibrary_uint4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "SummedAreaTableSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeBlockerSearchAverage1 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/ConvertSplit4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue; OptimizedMoments1 -> Parent/ComputeBlockerSearchAverage1/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ComputeFilterRegionAverage1 : /Definition/Function/Shadow/ComputeRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler1/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/ConvertSplit4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue; OptimizedMoments1 -> Parent/ComputeFilterRegionAverage1/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Moment(2, 1, false)",
     [] { return Own(BuildMomentShadowMapLibrary(2, 1, false)); },
     {"= _2MomentOptimizedShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_2MomentOptimizedShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample2MomentOptimizedShadowMap : /Definition/Function/Shadow/Sample2MomentOptimizedShadowMap [_2MomentOptimizedShadowMapSampler -> Parent/_2MomentOptimizedShadowMapSampler/SamplerData]",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/Sample2MomentOptimizedShadowMap/Out2Moments]",
      "ShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(2, 1, ORVST_FLOAT, false, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(2, 1, ORVST_FLOAT, false, false)); },
     {"= _2MomentOptimizedSoftShadowMapLibrary_float2 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert2MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch2Moments -> ConvertBlockerSearchMoments/Out2Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert2MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion2Moments -> ConvertFilterRegionMoments/Out2Moments",
      "Compute2MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute2MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute2MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute2MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/FilterRegion2Moments]",
      "FilteredShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(2, 1, ORVST_UNSIGNED_LONG, false, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(2, 1, ORVST_UNSIGNED_LONG, false, false)); },
     {"= _2MomentOptimizedSoftShadowMapLibrary_uint2 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert2MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch2Moments -> ConvertBlockerSearchMoments/Out2Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert2MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion2Moments -> ConvertFilterRegionMoments/Out2Moments",
      "Compute2MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute2MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute2MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute2MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/FilterRegion2Moments]",
      "FilteredShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(2, 1, ORVST_FLOAT, false, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(2, 1, ORVST_FLOAT, false, true)); },
     {"= _2MomentOptimizedInterpolatedSoftShadowMapLibrary_float2 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert2MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch2Moments -> ConvertBlockerSearchMoments/Out2Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert2MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion2Moments -> ConvertFilterRegionMoments/Out2Moments",
      "Compute2MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute2MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute2MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute2MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/FilterRegion2Moments]",
      "FilteredShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(2, 1, ORVST_UNSIGNED_LONG, false, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(2, 1, ORVST_UNSIGNED_LONG, false, true)); },
     {"= _2MomentOptimizedInterpolatedSoftShadowMapLibrary_uint2 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert2MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch2Moments -> ConvertBlockerSearchMoments/Out2Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_uint2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert2MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion2Moments -> ConvertFilterRegionMoments/Out2Moments",
      "Compute2MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute2MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute2MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute2MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/FilterRegion2Moments]",
      "FilteredShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Moment(4, 1, false)",
     [] { return Own(BuildMomentShadowMapLibrary(4, 1, false)); },
     {"= _4MomentOptimizedShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentOptimizedShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample4MomentOptimizedShadowMap : /Definition/Function/Shadow/Sample4MomentOptimizedShadowMap [_4MomentOptimizedShadowMapSampler -> Parent/_4MomentOptimizedShadowMapSampler/SamplerData]",
      "Compute4MomentShadowIntensity : /Definition/Function/Shadow/Compute4MomentShadowIntensity [_4Moments -> Parent/Sample4MomentOptimizedShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 1, ORVST_FLOAT, false, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 1, ORVST_FLOAT, false, false)); },
     {"= _4MomentOptimizedSoftShadowMapLibrary_float4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float4 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float4 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 1, ORVST_UNSIGNED_LONG, false, false)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 1, ORVST_UNSIGNED_LONG, false, false)); },
     {"= _4MomentOptimizedSoftShadowMapLibrary_uint4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint4 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint4 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 1, ORVST_FLOAT, false, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 1, ORVST_FLOAT, false, true)); },
     {"= _4MomentOptimizedInterpolatedSoftShadowMapLibrary_float4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float4 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float4 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Soft(4, 1, ORVST_UNSIGNED_LONG, false, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(4, 1, ORVST_UNSIGNED_LONG, false, true)); },
     {"= _4MomentOptimizedInterpolatedSoftShadowMapLibrary_uint4 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeIntegerRectangleAverage_uint4 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch4Moments -> ConvertBlockerSearchMoments/Out4Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_uint4 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert4MomentOptimizedToCanonical [OptimizedMoments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion4Moments -> ConvertFilterRegionMoments/Out4Moments",
      "Compute4MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute4MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute4MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute4MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/FilterRegion4Moments]",
      "FilteredShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Unbounded(1, false, false)",
     [] { return Own(BuildUnboundedMomentShadowMapLibrary(1, false, false)); },
     {"= _4MomentOptimizedUnboundedShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentOptimizedShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample4MomentOptimizedShadowMap : /Definition/Function/Shadow/Sample4MomentOptimizedShadowMap [_4MomentOptimizedShadowMapSampler -> Parent/_4MomentOptimizedShadowMapSampler/SamplerData]",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/Sample4MomentOptimizedShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Unbounded(1, false, true)",
     [] { return Own(BuildUnboundedMomentShadowMapLibrary(1, false, true)); },
     {"= _4MomentOptimizedUnboundedSplitShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentOptimizedShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "_4MomentOptimizedShadowMapSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 no setup",
      "Sample4MomentOptimizedSplitShadowMap : /Definition/Function/Shadow/Sample4MomentOptimizedSplitShadowMap [_4MomentOptimizedShadowMapSampler0 -> Parent/_4MomentOptimizedShadowMapSampler0/SamplerData; _4MomentOptimizedShadowMapSampler1 -> Parent/_4MomentOptimizedShadowMapSampler1/SamplerData]",
      "Compute4MomentUnboundedShadowIntensity : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensity [_4Moments -> Parent/Sample4MomentOptimizedSplitShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentUnboundedShadowIntensity/OutShadowIntensity"}},
    {"Unbounded(1, true, false)",
     [] { return Own(BuildUnboundedMomentShadowMapLibrary(1, true, false)); },
     {"= _4MomentOptimizedUnboundedSmartBiasShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentOptimizedShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample4MomentOptimizedShadowMap : /Definition/Function/Shadow/Sample4MomentOptimizedShadowMap [_4MomentOptimizedShadowMapSampler -> Parent/_4MomentOptimizedShadowMapSampler/SamplerData]",
      "Compute4MomentUnboundedShadowIntensitySmartBias : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensitySmartBias [_4Moments -> Parent/Sample4MomentOptimizedShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentUnboundedShadowIntensitySmartBias/OutShadowIntensity"}},
    {"Unbounded(1, true, true)",
     [] { return Own(BuildUnboundedMomentShadowMapLibrary(1, true, true)); },
     {"= _4MomentOptimizedUnboundedSmartBiasSplitShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentOptimizedShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "_4MomentOptimizedShadowMapSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 no setup",
      "Sample4MomentOptimizedSplitShadowMap : /Definition/Function/Shadow/Sample4MomentOptimizedSplitShadowMap [_4MomentOptimizedShadowMapSampler0 -> Parent/_4MomentOptimizedShadowMapSampler0/SamplerData; _4MomentOptimizedShadowMapSampler1 -> Parent/_4MomentOptimizedShadowMapSampler1/SamplerData]",
      "Compute4MomentUnboundedShadowIntensitySmartBias : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensitySmartBias [_4Moments -> Parent/Sample4MomentOptimizedSplitShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentUnboundedShadowIntensitySmartBias/OutShadowIntensity"}},
    {"exponential",
     [] { return Own(BuildExponentialShadowMapLibrary()); },
     {"= ExponentialShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "ExponentialShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x010F no setup",
      "SampleExponentialShadowMap : /Definition/Function/Shadow/SampleExponentialShadowMap [ExponentialShadowMapSampler -> Parent/ExponentialShadowMapSampler/SamplerData]",
      "ComputeExponentialShadowIntensity : /Definition/Function/Shadow/ComputeExponentialShadowIntensity [ExponentialShadowMapSample -> Parent/SampleExponentialShadowMap/OutExponentialShadowMap]",
      "ShadowIntensity -> ComputeExponentialShadowIntensity/OutShadowIntensity"}},
    {"Convolution(8)",
     [] { return Own(BuildConvolutionShadowMapLibrary(8)); },
     {"= ConvolutionShadowMapLibrary8 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ConvolutionShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "ConvolutionShadowMapSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 no setup",
      "ConvolutionShadowMapSampler2 : sampler Parent/ShadowMapSource/ProcessedShadowMap2 0x0003 no setup",
      "ConvolutionShadowMapSampler3 : sampler Parent/ShadowMapSource/ProcessedShadowMap3 0x0003 no setup",
      "SampleConvolutionShadowMap8 : /Definition/Function/Shadow/SampleConvolutionShadowMap8 [ConvolutionShadowMapSampler0 -> Parent/ConvolutionShadowMapSampler0/SamplerData; ConvolutionShadowMapSampler1 -> Parent/ConvolutionShadowMapSampler1/SamplerData; ConvolutionShadowMapSampler2 -> Parent/ConvolutionShadowMapSampler2/SamplerData; ConvolutionShadowMapSampler3 -> Parent/ConvolutionShadowMapSampler3/SamplerData]",
      "ComputeConvolutionShadowIntensity8 : /Definition/Function/Shadow/ComputeConvolutionShadowIntensity8 [pFourierCoefficient -> Parent/SampleConvolutionShadowMap8/pOutFourierCoefficient]",
      "ShadowIntensity -> ComputeConvolutionShadowIntensity8/OutShadowIntensity"}},
    {"Convolution(16)",
     [] { return Own(BuildConvolutionShadowMapLibrary(16)); },
     {"= ConvolutionShadowMapLibrary16 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ConvolutionShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "ConvolutionShadowMapSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 no setup",
      "ConvolutionShadowMapSampler2 : sampler Parent/ShadowMapSource/ProcessedShadowMap2 0x0003 no setup",
      "ConvolutionShadowMapSampler3 : sampler Parent/ShadowMapSource/ProcessedShadowMap3 0x0003 no setup",
      "ConvolutionShadowMapSampler4 : sampler Parent/ShadowMapSource/ProcessedShadowMap4 0x0003 no setup",
      "ConvolutionShadowMapSampler5 : sampler Parent/ShadowMapSource/ProcessedShadowMap5 0x0003 no setup",
      "ConvolutionShadowMapSampler6 : sampler Parent/ShadowMapSource/ProcessedShadowMap6 0x0003 no setup",
      "ConvolutionShadowMapSampler7 : sampler Parent/ShadowMapSource/ProcessedShadowMap7 0x0003 no setup",
      "SampleConvolutionShadowMap16 : /Definition/Function/Shadow/SampleConvolutionShadowMap16 [ConvolutionShadowMapSampler0 -> Parent/ConvolutionShadowMapSampler0/SamplerData; ConvolutionShadowMapSampler1 -> Parent/ConvolutionShadowMapSampler1/SamplerData; ConvolutionShadowMapSampler2 -> Parent/ConvolutionShadowMapSampler2/SamplerData; ConvolutionShadowMapSampler3 -> Parent/ConvolutionShadowMapSampler3/SamplerData; ConvolutionShadowMapSampler4 -> Parent/ConvolutionShadowMapSampler4/SamplerData; ConvolutionShadowMapSampler5 -> Parent/ConvolutionShadowMapSampler5/SamplerData; ConvolutionShadowMapSampler6 -> Parent/ConvolutionShadowMapSampler6/SamplerData; ConvolutionShadowMapSampler7 -> Parent/ConvolutionShadowMapSampler7/SamplerData]",
      "ComputeConvolutionShadowIntensity16 : /Definition/Function/Shadow/ComputeConvolutionShadowIntensity16 [pFourierCoefficient -> Parent/SampleConvolutionShadowMap16/pOutFourierCoefficient]",
      "ShadowIntensity -> ComputeConvolutionShadowIntensity16/OutShadowIntensity"}},
    {"canonical",
     [] { return Own(BuildCanonical2TMSMShadowMapLibrary()); },
     {"= Canonical2TMSMShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_2TMSMShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample2TMSMShadowMap : /Definition/Function/Shadow/Sample2TMSMShadowMap [_2TMSMShadowMapSampler -> Parent/_2TMSMShadowMapSampler/SamplerData]",
      "ComputeCanonical2TMSMShadowIntensity : /Definition/Function/Shadow/ComputeCanonical2TMSMShadowIntensity [pFourierCoefficient -> Parent/Sample2TMSMShadowMap/pOutFourierCoefficient]",
      "ShadowIntensity -> ComputeCanonical2TMSMShadowIntensity/OutShadowIntensity"}},
    {"ExponentialVariance(false)",
     [] { return Own(BuildExponentialVarianceShadowMapLibrary(false)); },
     {"= ExponentialVarianceShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "ExponentialVarianceShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x040F no setup",
      "SampleExponentialVarianceShadowMap : /Definition/Function/Shadow/SampleExponentialVarianceShadowMap [ExponentialVarianceShadowMapSampler0 -> Parent/ExponentialVarianceShadowMapSampler0/SamplerData]",
      "ComputeExponentialVarianceShadowIntensity : /Definition/Function/Shadow/ComputeExponentialVarianceShadowIntensity [ExponentialVarianceVector -> Parent/SampleExponentialVarianceShadowMap/OutExponentialVarianceVector]",
      "ShadowIntensity -> ComputeExponentialVarianceShadowIntensity/OutShadowIntensity"}},
    {"ExponentialVariance(true)",
     [] { return Own(BuildExponentialVarianceShadowMapLibrary(true)); },
     {"= ExponentialVarianceSplitShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "ExponentialVarianceShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x020F no setup",
      "ExponentialVarianceShadowMapSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x020F no setup",
      "SampleExponentialVarianceSplitShadowMap : /Definition/Function/Shadow/SampleExponentialVarianceSplitShadowMap [ExponentialVarianceShadowMapSampler0 -> Parent/ExponentialVarianceShadowMapSampler0/SamplerData; ExponentialVarianceShadowMapSampler1 -> Parent/ExponentialVarianceShadowMapSampler1/SamplerData]",
      "ComputeExponentialVarianceShadowIntensity : /Definition/Function/Shadow/ComputeExponentialVarianceShadowIntensity [ExponentialVarianceVector -> Parent/SampleExponentialVarianceSplitShadowMap/OutExponentialVarianceVector]",
      "ShadowIntensity -> ComputeExponentialVarianceShadowIntensity/OutShadowIntensity"}},
    {"contact-hardening base",
     [] { return Own(BuildContactHardeningShadowMapBaseLibrary()); },
     {"= ContactHardeningShadowMapBaseLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "LightParameter -> ShadowMapCamera/LightParameter",
      "KernelSizeParameter -> ShadowMap/KernelSizeParameter",
      "ShadowMapSize -> ShadowMapSource/ProcessedShadowMap0/Size",
      "ComputeFixedPrecision : /Definition/Function/Shadow/ComputeFixedPrecision []",
      "FixedPrecision -> ComputeFixedPrecision/OutFixedPrecision",
      "EstimatePenumbraSize : /Definition/Function/Shadow/EstimatePenumbraSize [OccluderDepth -> AverageBlockerDepth]",
      "KernelSize -> EstimatePenumbraSize/OutKernelSize",
      "GetBlockerSearchRectangle : /Definition/Function/Shadow/GetBlockerSearchRectangle [SearchRegionCenter -> Parent/ShadowMapTexCoord]",
      "SearchRegionLeftTop -> GetBlockerSearchRectangle/OutSearchRegionLeftTop",
      "SearchRegionRightBottom -> GetBlockerSearchRectangle/OutSearchRegionRightBottom",
      "GetShadowFilterRectangle : /Definition/Function/Shadow/GetShadowFilterRectangle [FilterRegionCenter -> Parent/ShadowMapTexCoord]",
      "FilterRegionLeftTop -> GetShadowFilterRectangle/OutFilterRegionLeftTop",
      "FilterRegionRightBottom -> GetShadowFilterRectangle/OutFilterRegionRightBottom",
      "PickShadowIntensity : /Definition/Function/Shadow/PickShadowIntensity []",
      "ShadowIntensity -> PickShadowIntensity/OutShadowIntensity"}},
    {"PCSS(false)",
     [] { return Own(BuildPCSSShadowMapLibrary(false)); },
     {"= PCSSShadowMapLibrary : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCSSAverageBlockerDepth : /Definition/Function/Shadow/ComputePCSSAverageBlockerDepth [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "AverageBlockerDepth -> ComputePCSSAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> ComputePCSSAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "ComputeIntegerPCSSShadowIntensity : /Definition/Function/Shadow/ComputeIntegerPCSSShadowIntensity [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "FilteredShadowIntensity -> ComputeIntegerPCSSShadowIntensity/OutShadowIntensity"}},
    {"PCSS(true)",
     [] { return Own(BuildPCSSShadowMapLibrary(true)); },
     {"= InterpolatedPCSSShadowMapLibrary : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCSSAverageBlockerDepth : /Definition/Function/Shadow/ComputePCSSAverageBlockerDepth [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "AverageBlockerDepth -> ComputePCSSAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> ComputePCSSAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "ComputePCSSShadowIntensity : /Definition/Function/Shadow/ComputePCSSShadowIntensity [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "FilteredShadowIntensity -> ComputePCSSShadowIntensity/OutShadowIntensity"}},
    {"PCF(9, false)",
     [] { return Own(BuildPCFShadowMapLibrary(9, false)); },
     {"= PCFShadowMapLibrary9x9 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1) MipMap(0)}",
      "ComputePCFShadowIntensity9x9 : /Definition/Function/Shadow/ComputePCFShadowIntensity9x9 [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensity9x9/OutShadowIntensity"}},
    {"Poisson(1, 0.0, false)",
     [] { return Own(BuildPCFPoissonShadowMapLibrary("1", 0.0f, false)); },
     {"= PCFShadowMapLibraryPoisson1 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(0,0,1) MipMap(0)}",
      "ComputePCFShadowIntensityPoisson : /Definition/Function/Shadow/ComputePCFShadowIntensityPoisson [KernelDiameter = " + Diameter(0.0f) + "; ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensityPoisson/OutShadowIntensity"}},
    {"Convolution(1)",
     [] { return Own(BuildConvolutionShadowMapLibrary(1)); },
     {"= ConvolutionShadowMapLibrary1 : /Definition/Shadow/ShadowMapBaseLibrary",
      "SampleConvolutionShadowMap1 : /Definition/Function/Shadow/SampleConvolutionShadowMap1 []",
      "ComputeConvolutionShadowIntensity1 : /Definition/Function/Shadow/ComputeConvolutionShadowIntensity1 [pFourierCoefficient -> Parent/SampleConvolutionShadowMap1/pOutFourierCoefficient]",
      "ShadowIntensity -> ComputeConvolutionShadowIntensity1/OutShadowIntensity"}},
    {"Convolution(0)",
     [] { return Own(BuildConvolutionShadowMapLibrary(0)); },
     {"= ConvolutionShadowMapLibrary0 : /Definition/Shadow/ShadowMapBaseLibrary",
      "SampleConvolutionShadowMap0 : /Definition/Function/Shadow/SampleConvolutionShadowMap0 []",
      "ComputeConvolutionShadowIntensity0 : /Definition/Function/Shadow/ComputeConvolutionShadowIntensity0 [pFourierCoefficient -> Parent/SampleConvolutionShadowMap0/pOutFourierCoefficient]",
      "ShadowIntensity -> ComputeConvolutionShadowIntensity0/OutShadowIntensity"}},
    {"Moment(4, 2, false)",
     [] { return Own(BuildMomentShadowMapLibrary(4, 2, false)); },
     {"= _4MomentShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample4MomentShadowMap : /Definition/Function/Shadow/Sample4MomentShadowMap [_4MomentShadowMapSampler -> Parent/_4MomentShadowMapSampler/SamplerData]",
      "Compute4MomentShadowIntensity : /Definition/Function/Shadow/Compute4MomentShadowIntensity [_4Moments -> Parent/Sample4MomentShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentShadowIntensity/OutShadowIntensity"}},
    {"Moment(2, 0, true)",
     [] { return Own(BuildMomentShadowMapLibrary(2, 0, true)); },
     {"= _2MomentSplitShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_2MomentShadowMapSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "_2MomentShadowMapSampler1 : sampler Parent/ShadowMapSource/ProcessedShadowMap1 0x0003 no setup",
      "Sample2MomentSplitShadowMap : /Definition/Function/Shadow/Sample2MomentSplitShadowMap [_2MomentShadowMapSampler0 -> Parent/_2MomentShadowMapSampler0/SamplerData; _2MomentShadowMapSampler1 -> Parent/_2MomentShadowMapSampler1/SamplerData]",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/Sample2MomentSplitShadowMap/Out2Moments]",
      "ShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"Unbounded(-1, true, false)",
     [] { return Own(BuildUnboundedMomentShadowMapLibrary(-1, true, false)); },
     {"= _4MomentUnboundedSmartBiasShadowMapLibrary : /Definition/Shadow/ShadowMapBaseLibrary",
      "_4MomentShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 no setup",
      "Sample4MomentShadowMap : /Definition/Function/Shadow/Sample4MomentShadowMap [_4MomentShadowMapSampler -> Parent/_4MomentShadowMapSampler/SamplerData]",
      "Compute4MomentUnboundedShadowIntensitySmartBias : /Definition/Function/Shadow/Compute4MomentUnboundedShadowIntensitySmartBias [_4Moments -> Parent/Sample4MomentShadowMap/Out4Moments]",
      "ShadowIntensity -> Compute4MomentUnboundedShadowIntensitySmartBias/OutShadowIntensity"}},
    {"Soft(2, 2, ORVST_FLOAT, false, true)",
     [] { return Own(BuildSoftMomentShadowMapLibrary(2, 2, ORVST_FLOAT, false, true)); },
     {"= _2MomentInterpolatedSoftShadowMapLibrary_float2 : /Definition/Shadow/ContactHardeningShadowMapBaseLibrary",
      "SummedAreaTableSampler0 : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1)}",
      "ComputeBlockerSearchAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> SearchRegionLeftTop; RightBottom -> SearchRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertBlockerSearchMoments : /Definition/Function/Shadow/Convert2MomentToCanonical [Moments0 -> Parent/ComputeBlockerSearchAverage0/OutAverageValue]",
      "BlockerSearch2Moments -> ConvertBlockerSearchMoments/Out2Moments",
      "ComputeFilterRegionAverage0 : /Definition/Function/Shadow/ComputeRectangleAverage_float2 [LeftTop -> FilterRegionLeftTop; RightBottom -> FilterRegionRightBottom; SummedAreaTableSampler -> Parent/SummedAreaTableSampler0/SamplerData; TextureSize -> ShadowMapSize]",
      "ConvertFilterRegionMoments : /Definition/Function/Shadow/Convert2MomentToCanonical [Moments0 -> Parent/ComputeFilterRegionAverage0/OutAverageValue]",
      "FilterRegion2Moments -> ConvertFilterRegionMoments/Out2Moments",
      "Compute2MomentAverageBlockerDepth : /Definition/Function/Shadow/Compute2MomentAverageBlockerDepth []",
      "AverageBlockerDepth -> Compute2MomentAverageBlockerDepth/OutAverageBlockerDepth",
      "BlockerSearchShadowIntensity -> Compute2MomentAverageBlockerDepth/OutBlockerSearchShadowIntensity",
      "Compute2MomentShadowIntensity : /Definition/Function/Shadow/Compute2MomentShadowIntensity [_2Moments -> Parent/FilterRegion2Moments]",
      "FilteredShadowIntensity -> Compute2MomentShadowIntensity/OutShadowIntensity"}},
    {"PCF(3, true)",
     [] { return Own(BuildPCFShadowMapLibrary(3, true)); },
     {"= PCFShadowMapLibrary3x3 : /Definition/Shadow/ShadowMapBaseLibrary",
      "ShadowMapSampler : sampler Parent/ShadowMapSource/ProcessedShadowMap0 0x0003 {Interpolation(1,1,1) MipMap(0) Threshold(3)}",
      "ComputePCFShadowIntensity3x3 : /Definition/Function/Shadow/ComputePCFShadowIntensity3x3 [ShadowMapSampler -> Parent/ShadowMapSampler/SamplerData; ShadowMapSize -> Parent/ShadowMapSource/ProcessedShadowMap0/Size]",
      "ShadowIntensity -> ComputePCFShadowIntensity3x3/OutShadowIntensity"}},
  };
  // clang-format on
  return cases;
}

// Length of the table's leading part that must match the default tree. It adds up as 12 rows for
// the base, hard, PCF and Poisson libraries, 19 moment rows for each of the two `optimized`
// values, and 9 for the exponential, convolution, canonical, exponential variance,
// contact-hardening and PCSS rows: 12 + 38 + 9 = 59. A new standard library needs its row inserted
// before the edge cases and this number raised; a row put after them would not be looked for in
// the tree.
constexpr std::size_t kStandardLibraryCount = 59;

// Runs every builder call of the table on its own, without an engine tree, and compares the full
// description. Edge cases are included here, while the tree test further down uses just the
// leading rows. A failure here points to a builder; one that appears in the tree test alone points
// to how the tree is assembled or to the arguments used there.
TEST(ShadowMapLibraries, BuildersTable) {
  // The tree test reads the leading rows by index up to this count, so the table may grow but must
  // not become shorter than it. The check comes before the loop and ends the test at once, because
  // results from a table that lost its standard rows would say little.
  ASSERT_GE(LibraryCases().size(), kStandardLibraryCount);
  // Goes over all 68 rows, the 59 standard ones and the 9 edge cases. Several edge rows build a
  // library with the same name as a standard one, for example "PCF(9, false)" and "PCF(9, true)"
  // are both PCFShadowMapLibrary9x9; that causes no clash here, as each library exists alone and
  // is gone before the next is built.
  for (const SLibraryCase &c : LibraryCases()) {
    // Adds the call's label to any failure reported until the end of this pass. Without it the
    // output would show two lists of lines but not which row they belong to, and rows that share a
    // library name could not be told apart.
    SCOPED_TRACE(c.Call);
    // The owning pointer keeps the library alive just for this pass. Describe copies everything it
    // reports into strings, so nothing refers to the library once the pass is over.
    const std::unique_ptr<CParentComponent> library = c.Build();
    // Must be a fatal check, because the next statement dereferences the pointer. It ends the
    // whole test, so the rows after a null result are not examined in that run.
    ASSERT_NE(library, nullptr);
    // A mismatch is recorded and the loop goes on, so one run shows all the rows that differ.
    // Since both vectors are sorted, one changed line may move to another position in the
    // printout; compare the lines by their leading name and not by index.
    EXPECT_EQ(Describe(*library), SortedLines(c.Expected));
  }
}

// Checks the stored number itself. The table compares the diameter as text on both sides, and two
// neighbouring floats can print alike if the text has too few digits, so that comparison alone
// would not prove that the library keeps the exact product.
TEST(ShadowMapLibraries, KernelDiameterIsTheFloatProduct) {
  // These are the five sigmas of the standard Poisson rows. Zero gives exactly zero; for each of
  // the other four the float product lies one step away from the float nearest to the decimal
  // result. For 1.8f, for instance, the product is about 2.69999981, while 2.7f is about
  // 2.70000005. That makes them good values for telling a computed diameter from a typed one.
  for (const float sigma : {0.0f, 1.2f, 1.8f, 2.4f, 4.3f}) {
    // The size string is fixed at "9" although the standard rows pair each sigma with its own
    // size. In the table the size shows up in the library's name alone, not in the function's name
    // or its inputs, so one size is enough for looking at the diameter. The pointer stays alive
    // through the pass because all pointers taken below lead into this library.
    const std::unique_ptr<CPathInstantiator> library =
        BuildPCFPoissonShadowMapLibrary("9", sigma, true);
    // The function is fetched by the name that all Poisson rows share. The cast to a parent
    // component is needed to search its children in turn; it does no check at run time, and it
    // relies on this child being a function, which the table test verifies through
    // DescribeFunction. A null pointer stays null through the cast, so a missing child is still
    // caught below.
    const auto *function = static_cast<const CParentComponent *>(
        FindChild(library.get(), "ComputePCFShadowIntensityPoisson"));
    // Has to come before the next lookup, which searches inside this component. A failure means
    // that the function was renamed or not created, which is reported here as itself and not as a
    // wrong diameter.
    ASSERT_NE(function, nullptr);
    // A checked cast this time, since the class is part of what is being tested: the diameter must
    // be a source with a value of its own and not, say, a reference to some other component. A
    // child that does not exist and a child of the wrong class both end up as null.
    const auto *diameter = dynamic_cast<const CDataSource *>(
        FindChild(function, "KernelDiameter"));
    // Guards the call to GetValue that follows. Zero is a legitimate diameter, given by the first
    // sigma, so a missing source has to be detected by the pointer and not by looking at the
    // number.
    ASSERT_NE(diameter, nullptr);
    // The source returns its value through the general CValue type. The cast accepts just the
    // scalar class that Diameter also uses, so a value stored as another type is rejected even if
    // it would print the same digits. A null value gives null here as well.
    const auto *value =
        dynamic_cast<const CScalarValue<4> *>(diameter->GetValue());
    // Separates "no value, or a value of another type" from "wrong number"; without it the
    // comparison below would dereference null.
    ASSERT_NE(value, nullptr);
    // Exact equality is intended: both sides come from the same single float multiplication. A
    // tolerant check such as EXPECT_FLOAT_EQ accepts values up to four float steps apart and would
    // let 1.8f pass for 1.2f * 1.5f, which is just one step away. The sigma is added to the
    // message because this loop has no trace label.
    EXPECT_EQ(value->Get(), sigma * 1.5f) << sigma;
  }
}

// Adds nothing to the fixture it inherits from; it gives the tree test a suite name of its own.
// Google Test does not allow TEST and TEST_F to share a suite name, so this name must stay
// different from ShadowMapLibraries used above. Set-up that all default-tree tests need belongs in
// DefaultTreeTest and not here.
class ShadowLibraryTree : public librarytest::DefaultTreeTest {};

// The standard library holds exactly the libraries of the table's first
// rows, each as the builder makes it with the tree's Direct3D 11 flag.
TEST_F(ShadowLibraryTree, DefinitionShadowHoldsTheStandardLibraries) {
  // Holds the tree for this test. The raw pointers taken below point into what it holds, so it has
  // to be filled before the first lookup and released after the last use.
  CApplicationData data;
  // Assembles the default engine tree under data.pRoot. It runs inside the test body, so the tree
  // is new for this test and is matched by the DeleteTree call at the end.
  librarytest::BuildTree(data);
  // Finds the folder that the builders' own paths refer to: the rows instantiate
  // "/Definition/Shadow/ShadowMapBaseLibrary" and
  // "/Definition/Shadow/ContactHardeningShadowMapBaseLibrary", so the libraries must be stored
  // exactly there for those paths to lead anywhere. The static cast takes the result to be a
  // component with children, and it passes a null result on as null.
  const auto *shadow =
      static_cast<const CParentComponent *>(ResolveComponentPath(
          data.pRoot.get(), CComponentPath("/Definition/Shadow")));
  // Everything below reads the children of this folder, so there is nothing left to compare
  // without it and the check is fatal.
  ASSERT_NE(shadow, nullptr);
  // The names actually present in the tree. A set gives them a fixed order and allows a direct
  // comparison with the expected names at the end. It stores copies of the strings, so it does not
  // depend on the child list after the loop.
  std::set<std::string> libraries;
  // The folder may hold other kinds of components too, so just names that contain "Library" count.
  // The word is searched anywhere in the name and not at its end, because the soft libraries go on
  // after it, as in "_4MomentSoftShadowMapLibrary_uint4", and the convolution and PCF libraries
  // append a number or size. A new library without this word in its name would escape the count.
  for (const SChildEntry &entry : shadow->GetChildren())
    if (entry.Name.find("Library") != std::string::npos)
      libraries.insert(entry.Name);
  // A quick check that finds a surplus library as well as a missing one. It does not stop the
  // test, so the comparison of names further down can still show which one is concerned.
  EXPECT_EQ(libraries.size(), kStandardLibraryCount);

  // Filled with the names that the builders give and not with a typed list, so the names stay
  // defined in one place. Rows with equal names would merge here and leave the set smaller than
  // the number of rows.
  std::set<std::string> expected;
  // Stops before the edge cases. Those must not be looked up: "Convolution(1)" or "PCF(3, true)"
  // build libraries that the tree is not meant to hold, and "PCF(9, false)" has the name of a
  // standard library but another sampler setup, so it would find a component and then fail to
  // match it. The order of the rows within the leading part has no influence on the result.
  for (std::size_t i = 0; i < kStandardLibraryCount; ++i) {
    // The row is taken by reference, which is valid throughout because LibraryCases returns the
    // same static table on each call and nothing changes it.
    const SLibraryCase &c = LibraryCases()[i];
    // Names the row in failure messages for this pass, including those from the fatal check below,
    // which would otherwise just report a null pointer.
    SCOPED_TRACE(c.Call);
    // This separate copy is needed for its name and for nothing else; its contents are already
    // covered by the table test. It is not attached to the tree, so the tree holds just what
    // BuildTree put there, and the copy is released at the end of the pass.
    const std::unique_ptr<CParentComponent> built = c.Build();
    // Added before the lookup, so a library that is missing from the tree is already among the
    // expected names.
    expected.insert(built->GetName());
    // Looks up the tree's version by the builder's name. The checked cast makes a component of
    // that name without children of its own count as not found, so both cases are reported by the
    // check below.
    const auto *inTree = dynamic_cast<const CParentComponent *>(
        FindChild(shadow, built->GetName()));
    // The description needs a valid library, so a missing one ends the test here, with the label
    // of its row in the message.
    ASSERT_NE(inTree, nullptr);
    // Compares the library in the tree with the same lines that the stand-alone builder had to
    // meet. This works because Describe uses the library's name and the paths as they are stored,
    // none of which depends on where the library hangs. It is also where wrong arguments in the
    // tree would show: with the filtering flag off, the PCF samplers would read
    // "{Interpolation(0,0,1) MipMap(0)}" in place of "{Interpolation(1,1,1) MipMap(0)
    // Threshold(3)}".
    EXPECT_EQ(Describe(*inTree), SortedLines(c.Expected));
  }
  // The loop proves that each expected library is in the tree; equality of the two sets adds the
  // other direction, that the tree has no library beyond them. When the count above fails, the two
  // printed sets show the name that makes the difference.
  EXPECT_EQ(libraries, expected);

  // A small helper for the three counts below. Its parameter is generic so that each count can
  // pass its own lambda. It works on the names from the tree, not on the expected ones, and the
  // totals are written as plain numbers, so they hold independently of the builders' names and of
  // the table.
  const auto count = [&](auto predicate) {
    // std::count_if returns a signed type, so the result can be compared with the plain integer
    // literals below without mixing signed and unsigned values.
    return std::count_if(libraries.begin(), libraries.end(), predicate);
  };
  // 19 moment libraries for each value of `optimized`, 24 soft ones.
  EXPECT_EQ(count([](const std::string &name) {
              // The leading underscore marks the moment libraries, whose names begin with the
              // number of moments, such as "_2Moment...". It keeps out
              // "Canonical2TMSMShadowMapLibrary", which starts with a letter. The total is made up
              // of 3 hard moment libraries, 12 soft ones and 4 unbounded ones.
              return name[0] == '_' &&
                     name.find("Optimized") == std::string::npos;
            }),
            19);
  // The counterpart of the count above: the same 3 + 12 + 4 libraries, built with `optimized` set
  // to 1. Both counts together cover 38 of the 59 names; the remaining 21 do not begin with an
  // underscore. Counting the halves separately reveals a library made twice with one value and not
  // at all with the other, which a joint total could hide.
  EXPECT_EQ(count([](const std::string &name) {
              // The marker is searched anywhere in the name because other words may follow it, for
              // example "_4MomentOptimizedInterpolatedSoftSplitShadowMapLibrary_uint4". Each name
              // with a leading underscore falls into exactly one of these two counts, since the
              // conditions on "Optimized" are opposites.
              return name[0] == '_' &&
                     name.find("Optimized") != std::string::npos;
            }),
            19);
  // Overlaps with the two counts above and is not added to them. The number follows from the
  // arguments: three combinations of moments and splitting (2 single, 4 single, 4 split), each
  // with two value types, with and without interpolation, and for two values of `optimized`, that
  // is 3 * 2 * 2 * 2 = 24. The combination of 2 moments and splitting is not among the standard
  // soft rows.
  EXPECT_EQ(count([](const std::string &name) {
              // The word "Soft" is enough to pick these out: the PCSS libraries and the
              // contact-hardening base belong to the same family of filters in the table, but
              // their names do not contain it, so they stay out of the total.
              return name.find("Soft") != std::string::npos;
            }),
            24);
  // Comes last because `shadow` and the pointers found in the loop lead into this tree and must
  // not be used after it. The two name sets are independent copies and do not need the tree. The
  // counts above use non-fatal checks, so a wrong total still lets the test reach this call.
  librarytest::DeleteTree(data);
}

} // namespace
