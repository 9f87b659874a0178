// InterpolatorPacking.cpp: the packed and per-source layouts of the data
// carried by an interpolator, and the partition table.
#include "shader/InterpolatorPacking.h"

#include "shader/IdentifierTable.h"
#include "shader/InterpolatorParameter.h"

#include "framework/DataSourceContext.h"

#include "foundation/CausalException.h"
#include "foundation/Type.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace {

// Lays out what an interpolator carries between two stages and adds matching identifiers and
// descriptions to both. AlignDataSourcesToInterpolators picks the layout from the parameter's
// mode: CPackedLayout cuts the data sources into pieces and fits them into registers, guided by
// the partitions of a register's scalar count, while the per-source path gives a source a
// parameter of its own. Both paths find the two ends with GetSides, create declarations with
// Declare and store them with AppendDescriptions. The sending stage's table must already number
// the sources, because both paths look them up there and throw when a needed one is missing.
const char kAlignText[] =
    "Failed to align data sources to interpolator parameters.";

// The two ends: the receiving one (Output clear) and the sending one.
struct SInterpolatorSides {
  CInterpolatorParameterContext *pInput = nullptr;
  CInterpolatorParameterContext *pOutput = nullptr;
};

// Works from either end, since compiled ends name each other as endpoint. Needs a compiled
// parameter: before that the endpoint may be null, and the result would hold a null side.
SInterpolatorSides GetSides(CInterpolatorParameterContext *parameter) {
  CInterpolatorParameterContext *endpoint = parameter->GetEndpointContext();
  if (parameter->IsSending())
    return {endpoint, parameter};
  return {parameter, endpoint};
}

// The declarations of one parameter on both sides, tested input side
// first.
struct SDeclarationPair {
  std::unique_ptr<CParameterDeclaration> pSending;
  std::unique_ptr<CParameterDeclaration> pReceiving;
};

CParameterDeclaratorContext *GetDeclarator(CInterpolatorParameterContext *side,
                                           const std::string &language) {
  CParameterDeclaratorContext *declarator =
      side->GetDeclaratorContext(language);
  if (!declarator)
    throw CCausalException(
        kAlignText,
        "The interpolator parameter context at " + side->GetPathString() +
            " is supposed to provide a parameter for the shading language " +
            language +
            " but it does not possess a parameter declarator for this "
            "language.");
  return declarator;
}

void CheckDeclaration(const CParameterDeclaration *declaration,
                      CInterpolatorParameterContext *side,
                      CParameterDeclaratorContext *declarator) {
  if (!declaration)
    throw CCausalException(
        kAlignText, "The interpolator parameter context at " +
                        side->GetPathString() +
                        " is supposed to provide a parameter using the "
                        "declarator " +
                        declarator->GetPathString() +
                        " but this declarator has failed to provide it.");
}

// Builds both declarations for one parameter index, so the two stages agree on where the data
// travels. Both declarators are fetched before anything is created, and the null checks come after
// both creations. If both sides fail, the error names the receiving one.
SDeclarationPair Declare(const SInterpolatorSides &sides,
                         const std::string &language,
                         const SIdentifier &sending,
                         const SIdentifier &receiving, std::uint32_t index) {
  CParameterDeclaratorContext *input = GetDeclarator(sides.pInput, language);
  CParameterDeclaratorContext *output = GetDeclarator(sides.pOutput, language);
  SDeclarationPair pair;
  pair.pSending =
      output->CreateDeclaration(sending, sides.pOutput, index, nullptr);
  pair.pReceiving =
      input->CreateDeclaration(receiving, sides.pInput, index, nullptr);
  CheckDeclaration(pair.pReceiving.get(), sides.pInput, input);
  CheckDeclaration(pair.pSending.get(), sides.pOutput, output);
  return pair;
}

// Appends the sending and the receiving description of one parameter.
void AppendDescriptions(SInterpolatorStage &sending,
                        SInterpolatorStage &receiving,
                        SDeclarationPair declarations, int sendingIdentifier,
                        int receivingIdentifier, std::uint32_t index,
                        std::vector<SInterpolatorComponentMap> sendingMap,
                        std::vector<SInterpolatorComponentMap> receivingMap) {
  sending.Descriptions.push_back(std::make_unique<CInterpolatorDescription>(
      true, std::move(declarations.pSending), sendingIdentifier,
      static_cast<int>(index), std::move(sendingMap)));
  receiving.Descriptions.push_back(std::make_unique<CInterpolatorDescription>(
      false, std::move(declarations.pReceiving), receivingIdentifier,
      static_cast<int>(index), std::move(receivingMap)));
}

// A run of consecutive scalar components of one data source.
struct SDataSourcePiece {
  CDataSourceContext *pDataSource;
  std::uint32_t FirstComponent;
};

// One packed register while it is being filled. The two identifiers are positions in the sending
// and receiving stage's variable lists. Used must not exceed Capacity, because Free() subtracts
// unsigned numbers and would wrap to a huge value; components are placed in order from 0, so Used
// is also the next free position.
struct SInterpolatorRegister {
  int SendingIdentifier = -1;
  int ReceivingIdentifier = -1;
  std::vector<SInterpolatorComponentMap> vSendingMap;
  std::vector<SInterpolatorComponentMap> vReceivingMap;
  std::uint32_t Capacity = 0;
  std::uint32_t Used = 0;

  std::uint32_t Free() const { return Capacity - Used; }
};

// Components over all registers of the data source's type; none for a
// type without a fixed register count.
std::uint32_t CountDataSourceComponents(const CDataSourceContext &source) {
  const std::unique_ptr<CType> type = source.CreateValueType();
  return type ? type->CountComponents() : 0;
}

// Packs the data sources into as few registers as their component total allows. An object serves a
// single Align call, because the totals and buckets build up in its members. The steps depend on
// each other: pieces give the register count, registers must exist before pieces are placed, and
// placing fills the maps that the descriptions take over.
class CPackedLayout {
public:
  CPackedLayout(CInterpolatorParameterContext *parameter,
                SInterpolatorStage &sending, SInterpolatorStage &receiving)
      : m_pParameter(parameter), m_sending(sending), m_receiving(receiving) {}

  void Align(const std::vector<CDataSourceContext *> &dataSources,
             const std::string &language);

private:
  void MakePieces(const std::vector<CDataSourceContext *> &dataSources);
  void CheckRegisterCount() const;
  void MakeRegisters();
  void FillExactly();
  void PlaceRemainingPieces();
  // Places `count` components of the piece after the register's used ones.
  void Place(const SDataSourcePiece &piece, std::uint32_t count,
             SInterpolatorRegister &target);
  SInterpolatorRegister &ChooseRegister(std::uint32_t size);

  CInterpolatorParameterContext *m_pParameter;
  SInterpolatorStage &m_sending;
  SInterpolatorStage &m_receiving;
  std::uint32_t m_nScalar = 0;
  std::uint32_t m_nTotal = 0;
  std::uint32_t m_nRegister = 0;
  // Bucket k holds pieces of exactly k components.
  std::vector<std::vector<SDataSourcePiece>> m_vBucket;
  std::vector<SInterpolatorRegister> m_vRegister;
};

void CPackedLayout::Align(const std::vector<CDataSourceContext *> &dataSources,
                          const std::string &language) {
  m_nScalar =
      static_cast<const CInterpolatorParameter *>(m_pParameter->GetComponent())
          ->GetScalarCount();
  // With zero scalars nothing is carried; returning here also keeps MakePieces from dividing by
  // zero.
  if (m_nScalar == 0)
    return;
  if (m_nScalar > 4)
    throw CCausalException(
        kAlignText, "The interpolator parameter context at " +
                        m_pParameter->GetPathString() +
                        " intends to transport " + std::to_string(m_nScalar) +
                        " scalars, but a register holds at most 4 scalars.");
  MakePieces(dataSources);
  // Checked before the first identifier is added, so too many data sources are refused while both
  // stages are still unchanged.
  CheckRegisterCount();
  // The receiving stage copies the register components into these.
  for (CDataSourceContext *source : dataSources)
    m_receiving.Table.AddIdentifier(m_receiving.vIdentifier, source, 1);
  MakeRegisters();
  FillExactly();
  PlaceRemainingPieces();
  const SInterpolatorSides sides = GetSides(m_pParameter);
  // Descriptions come last because they take over the finished maps. By now no more identifiers
  // are appended, so the references into the two variable lists stay valid during Declare.
  for (std::uint32_t i = 0; i < m_nRegister; ++i) {
    SInterpolatorRegister &target = m_vRegister[i];
    SDeclarationPair declarations = Declare(
        sides, language, m_sending.vIdentifier[target.SendingIdentifier],
        m_receiving.vIdentifier[target.ReceivingIdentifier], i);
    AppendDescriptions(m_sending, m_receiving, std::move(declarations),
                       target.SendingIdentifier, target.ReceivingIdentifier, i,
                       std::move(target.vSendingMap),
                       std::move(target.vReceivingMap));
  }
}

// Cuts a source into full-register pieces plus one remainder and sorts them into buckets by size.
// With 4 scalars per register, a source of 6 components gives a piece of 4 starting at component 0
// and a piece of 2 starting at component 6 / 4 * 4 = 4. A source without components gives no
// piece.
void CPackedLayout::MakePieces(
    const std::vector<CDataSourceContext *> &dataSources) {
  const std::uint32_t n = m_nScalar;
  m_vBucket.assign(n + 1, {});
  for (CDataSourceContext *source : dataSources) {
    const std::uint32_t count = CountDataSourceComponents(*source);
    m_nTotal += count;
    for (std::uint32_t k = 0; k < count / n; ++k)
      m_vBucket[n].push_back({source, k * n});
    if (count % n != 0)
      m_vBucket[count % n].push_back({source, count / n * n});
  }
  // Division rounded up: 9 components at 4 per register give (3 + 9) / 4 = 3 registers, and 8 give
  // 11 / 4 = 2.
  m_nRegister = (n - 1 + m_nTotal) / n;
}

void CPackedLayout::CheckRegisterCount() const {
  const std::int32_t limit =
      static_cast<const CInterpolatorParameter *>(m_pParameter->GetComponent())
          ->GetParameterCount();
  // A negative limit means that the number of registers is not limited; it is tested first because
  // the cast would turn it into a large positive number.
  if (limit < 0 || m_nRegister <= static_cast<std::uint32_t>(limit))
    return;
  throw CCausalException(kAlignText,
                         "The interpolator parameter context at " +
                             m_pParameter->GetPathString() + " can provide " +
                             std::to_string(limit) + " parameters but " +
                             std::to_string(m_nRegister) +
                             " would be needed to transport all data sources.");
}

void CPackedLayout::MakeRegisters() {
  const std::uint32_t n = m_nScalar;
  std::unique_ptr<CType> type = m_pParameter->CreateRegisterType(n);
  m_vRegister.resize(m_nRegister);
  for (std::uint32_t i = 0; i < m_nRegister; ++i) {
    SInterpolatorRegister &target = m_vRegister[i];
    target.Capacity = n;
    // Only the last register can be short.
    if (i == m_nTotal / n) {
      // With 9 components at 4 per register, registers 0 and 1 keep capacity 4 and register 2 gets
      // 9 % 4 = 1. When the total divides evenly, m_nTotal / n equals the register count and the
      // loop never gets here, so no register of capacity 0 is made.
      target.Capacity = m_nTotal % n;
      type = m_pParameter->CreateRegisterType(target.Capacity);
    }
    const std::string name = "Interpolator" + std::to_string(i);
    // Both stages ask for the same name, but each table makes it unique within its own stage, so
    // the final names can differ. The shared index, not the name, ties the two ends together.
    target.SendingIdentifier = m_sending.Table.AddTypedIdentifier(
        m_sending.vIdentifier, type ? type->Clone() : nullptr, 0, name);
    target.ReceivingIdentifier = m_receiving.Table.AddTypedIdentifier(
        m_receiving.vIdentifier, type ? type->Clone() : nullptr, 0, name);
  }
}

// Fills whole registers with pieces that add up to exactly n, so that these pieces are not split.
// Partitions with fewer parts come first, which uses up large pieces before small ones. Each
// filled register consumes n components, so at most m_nTotal / n are filled and a short last
// register is never reached here.
void CPackedLayout::FillExactly() {
  const std::uint32_t n = m_nScalar;
  std::uint32_t next = 0;
  for (const CPartition &partition : GetScalarPartitions(n)) {
    // How often the partition can be served from the buckets. With n = 4, one piece of 2 and five
    // pieces of 1, the partition 2+1+1 allows min(1 / 1, 5 / 2) = 1 register; the three single
    // components left over wait for PlaceRemainingPieces.
    std::uint32_t times = m_nRegister;
    for (std::uint32_t k = 0; k <= n; ++k)
      if (partition[k] > 0)
        times = std::min<std::uint32_t>(
            times,
            static_cast<std::uint32_t>(m_vBucket[k].size()) / partition[k]);
    for (; times > 0; --times, ++next)
      for (std::uint32_t k = 0; k <= n; ++k)
        for (std::uint32_t p = 0; p < partition[k]; ++p) {
          Place(m_vBucket[k].back(), k, m_vRegister[next]);
          m_vBucket[k].pop_back();
        }
  }
}

// Picks a home for a piece of the given size. Comparing with m_nScalar passes over untouched
// full-size registers, while a short last register qualifies from the start. If no such register
// can take the piece whole, the one with the most room is returned, the first of equals, and the
// caller may have to split the piece. Needs at least one register, which holds whenever a piece
// exists.
SInterpolatorRegister &CPackedLayout::ChooseRegister(std::uint32_t size) {
  // The fullest register the piece fits into whole, unless it is empty.
  SInterpolatorRegister *best = nullptr;
  for (SInterpolatorRegister &target : m_vRegister)
    if (target.Free() >= size && target.Free() < m_nScalar &&
        (!best || target.Free() < best->Free()))
      best = &target;
  if (best)
    return *best;
  best = &m_vRegister.front();
  for (SInterpolatorRegister &target : m_vRegister)
    if (target.Free() > best->Free())
      best = &target;
  return *best;
}

// Places what FillExactly left over, largest pieces first, splitting a piece when no register can
// take it whole. Three sources of 3 components at 4 per register give capacities 4, 4 and 1: the
// first two go to registers 0 and 1, and the third is spread as one component in each of the three
// registers.
void CPackedLayout::PlaceRemainingPieces() {
  for (std::uint32_t k = m_nScalar; k > 0; --k)
    while (!m_vBucket[k].empty()) {
      const SDataSourcePiece piece = m_vBucket[k].back();
      m_vBucket[k].pop_back();
      SInterpolatorRegister &target = ChooseRegister(k);
      const std::uint32_t placed = std::min(k, target.Free());
      // The capacities add up to the components, so there is room; a piece
      // without room would be lost from the layout.
      if (placed == 0)
        throw CCausalException(
            kAlignText,
            "The interpolator parameter context at " +
                m_pParameter->GetPathString() +
                " has no register left for the data source at path " +
                piece.pDataSource->GetPathString() +
                ". This is most likely due to a bug in the shader system "
                "itself.");
      Place(piece, placed, target);
      if (placed < k)
        m_vBucket[k - placed].push_back(
            {piece.pDataSource, piece.FirstComponent + placed});
    }
}

// Records the same component pairs for both stages, each with its own variable number. The first
// of a pair is the component within the data source, the second the one within the register: two
// components starting at 4, placed where one is already used, give (4, 1) and (5, 2).
void CPackedLayout::Place(const SDataSourcePiece &piece, std::uint32_t count,
                          SInterpolatorRegister &target) {
  const int sending = m_sending.Table.FindIdentifier(piece.pDataSource);
  const int receiving = m_receiving.Table.FindIdentifier(piece.pDataSource);
  if (sending < 0 || receiving < 0)
    throw CCausalException(
        kAlignText,
        "The interpolator parameter context at " +
            m_pParameter->GetPathString() +
            " is supposed to transport the data source at path " +
            piece.pDataSource->GetPathString() +
            " but this data source is unavailable in one of the involved "
            "stages. This is most likely due to a bug in the shader system "
            "itself.");
  std::vector<std::pair<int, int>> pairs(count);
  for (std::uint32_t q = 0; q < count; ++q)
    pairs[q] = {static_cast<int>(piece.FirstComponent + q),
                static_cast<int>(target.Used + q)};
  // Advanced only after the pairs are computed, because they start at the old value.
  target.Used += count;
  target.vSendingMap.push_back({sending, pairs});
  target.vReceivingMap.push_back({receiving, std::move(pairs)});
}

// Gives a source its own parameter, declared directly as the source's variable on both sides, so
// the component maps stay empty. Unlike the packed layout, no temporaries are needed in the
// receiving stage.
void AlignDataSourcesPerSource(
    CInterpolatorParameterContext *parameter, SInterpolatorStage &sending,
    SInterpolatorStage &receiving,
    const std::vector<CDataSourceContext *> &dataSources,
    const std::string &language) {
  const SInterpolatorSides sides = GetSides(parameter);
  std::uint32_t offset = 0;
  for (CDataSourceContext *source : dataSources) {
    const std::unique_ptr<CType> type = source->CreateValueType();
    // A missing type counts as an unknown register count. It has to be refused, since the indices
    // of the sources that follow depend on it.
    const std::int32_t count = type ? type->GetRegisterCount() : -1;
    if (count < 0)
      throw CCausalException(
          "Failed to align data to interpolators.",
          "The number of registers needed for the data source context at "
          "path " +
              source->GetPathString() + " could not be determined.");
    const int sent = sending.Table.FindIdentifier(source);
    if (sent < 0)
      throw CCausalException(kAlignText,
                             "No identifier was found for the data source "
                             "context at path " +
                                 source->GetPathString() + ".");
    // The outgoing parameter now declares the data source's variable.
    sending.vIdentifier[sent].Kind = 0;
    const int received =
        receiving.Table.AddIdentifier(receiving.vIdentifier, source, 0);
    SDeclarationPair declarations =
        Declare(sides, language, sending.vIdentifier[sent],
                receiving.vIdentifier[received], offset);
    AppendDescriptions(sending, receiving, std::move(declarations), sent,
                       received, offset, {}, {});
    // Indices count registers, not sources: sources of 1, 4 and 2 registers get the indices 0, 1
    // and 5.
    offset += static_cast<std::uint32_t>(count);
  }
}

} // namespace

void AlignDataSourcesToInterpolators(
    CInterpolatorParameterContext *parameter, SInterpolatorStage sending,
    SInterpolatorStage receiving,
    const std::vector<CDataSourceContext *> &dataSources,
    const std::string &language) {
  // Compiling is what checks that the two ends name each other and agree on scalars, mode and
  // count. The layouts read these from this one parameter and apply them to both ends.
  if (parameter->GetState() < ORVCS_COMPILED)
    throw CCausalException(
        kAlignText, "The interpolator parameter context at " +
                        parameter->GetPathString() + " is not compiled.");
  const auto *component =
      static_cast<const CInterpolatorParameter *>(parameter->GetComponent());
  switch (component->GetMode()) {
  case ORVIM_PACKED:
    CPackedLayout(parameter, sending, receiving).Align(dataSources, language);
    return;
  case ORVIM_PER_SOURCE:
    AlignDataSourcesPerSource(parameter, sending, receiving, dataSources,
                              language);
    return;
  }
  // Any other mode carries nothing.
}

// Fixes the largest part and recurses on the rest with one part fewer and no part above that size,
// so a partition turns up once. For c = 4, a = 2, b = 3, largest 2 leaves 2 and gives 2+2, and
// largest 3 leaves 1 and gives 3+1; largest 1 finds nothing, since one more part of size 1 cannot
// cover the remaining 3.
std::vector<CPartition> GeneratePartitions(std::uint32_t c, std::uint32_t a,
                                           std::uint32_t b) {
  std::vector<CPartition> result;
  if (c == 0) {
    // Zero has exactly one partition, the empty one. Returning it, rather than an empty list, is
    // what lets the recursion complete a partition.
    result.emplace_back(b + 1, 0);
    return result;
  }
  const std::uint64_t capacity = std::uint64_t{a} * b;
  if (capacity < c)
    return result;
  if (capacity == c) {
    result.emplace_back(b + 1, 0);
    result.back()[b] = a;
    return result;
  }
  for (std::uint32_t largest = 1; largest <= std::min(b, c); ++largest)
    for (CPartition &rest : GeneratePartitions(c - largest, a - 1, largest)) {
      // The recursive result has only largest + 1 entries, so it is widened to the length that
      // this call promises.
      rest.resize(b + 1, 0);
      ++rest[largest];
      result.push_back(std::move(rest));
    }
  return result;
}

// For 4 this gives the order 4, 2+2, 3+1, 2+1+1, 1+1+1+1. Of the two-part ones, 2+2 comes first
// because its count of ones is 0 and that of 3+1 is 1.
bool LessPartition(const CPartition &a, const CPartition &b) {
  const std::uint64_t partsA = std::accumulate(a.begin(), a.end(), 0ull);
  const std::uint64_t partsB = std::accumulate(b.begin(), b.end(), 0ull);
  if (partsA != partsB)
    return partsA < partsB;
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

const std::vector<CPartition> &GetScalarPartitions(std::uint32_t n) {
  // Entries never move once made, so the references handed out stay valid.
  static std::map<std::uint32_t, std::vector<CPartition>> table;
  const auto found = table.find(n);
  if (found != table.end())
    return found->second;
  // Passing n for both limits excludes no partition, as n has at most n parts and none larger than
  // n.
  std::vector<CPartition> partitions = GeneratePartitions(n, n, n);
  std::sort(partitions.begin(), partitions.end(), LessPartition);
  return table.emplace(n, std::move(partitions)).first->second;
}
