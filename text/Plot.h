// Plot.h: plots and graphs, the scene instantiators of the plot and graph
// definitions: a plot supplies its domain and screen origin, a graph placed
// inside a plot supplies the curve it draws.
#ifndef GV_TEXT_PLOT_H
#define GV_TEXT_PLOT_H

#include "framework/PathInstantiator.h"

#include "foundation/VectorValue.h"

#include <memory>
#include <string>

// Instantiates "/Definition/Plot/Plot", which draws the axes, labels and
// graph geometry of the domain. Children: the domain under its own name
// (the definition looks for "Domain"), given the children "Size" (a
// CDomainSize) and "Transform" (a CDomainTransform), and the float2
// constant "Origin", the viewport-space position of the plot origin.
// Archives hold the CPathInstantiator part as "BaseType"; loading constructs
// it named "Plot" with the origin (0, 0) and no domain.
class CPlot : public CPathInstantiator {
public:
  explicit CPlot(const std::string &name = "Plot");
  // Takes the domain (any component; null for none). Children the
  // framework refuses are left out.
  CPlot(const std::string &name, std::unique_ptr<CComponent> domain,
        const CVectorValue<2, 4> &origin);
  ~CPlot() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CPlot)

// Instantiates "/Definition/Plot/Graph" inside a plot instance; the graph
// supplies "YCoordinate" (and may replace "Color"). No children of its own.
// Archives hold the CPathInstantiator part as "BaseType"; loading constructs
// it named "Graph".
class CGraph : public CPathInstantiator {
public:
  explicit CGraph(const std::string &name = "Graph");
  ~CGraph() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CGraph)

#endif
