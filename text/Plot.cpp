// Plot.cpp: the children of plots, and the archive layouts of plots and
// graphs.
#include "text/Plot.h"

#include "text/Domain.h"

#include "framework/ComponentArchive.h"
#include "framework/Constant.h"

CPlot::CPlot(const std::string &name)
    : CPlot(name, nullptr, CVectorValue<2, 4>{0.0f, 0.0f}) {}

CPlot::CPlot(const std::string &name, std::unique_ptr<CComponent> domain,
             const CVectorValue<2, 4> &origin)
    : CPathInstantiator(name, CComponentPath("/Definition/Plot/Plot")) {
  // The data sources go in before the domain is handed over: a domain the
  // plot refuses is deleted at once.
  if (auto *parent = dynamic_cast<CParentComponent *>(domain.get())) {
    parent->AddChild(std::make_unique<CDomainSize>("Size"));
    parent->AddChild(std::make_unique<CDomainTransform>("Transform"));
  }
  if (domain)
    AddChild(std::move(domain));
  AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>("Origin", origin));
}

CPlot::~CPlot() = default;

template <class Archive>
void CPlot::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

GV_REGISTER_COMPONENT("Plot", CPlot);

CGraph::CGraph(const std::string &name)
    : CPathInstantiator(name, CComponentPath("/Definition/Plot/Graph")) {}

CGraph::~CGraph() = default;

template <class Archive>
void CGraph::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

GV_REGISTER_COMPONENT("Graph", CGraph);
