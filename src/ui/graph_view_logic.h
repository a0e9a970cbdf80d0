// The graph viewer's rules without widgets: which graph it draws for a
// starting point, what it says when the graph is too large to draw and which
// smaller graph it offers then, and which record a node of the drawn picture
// stands for.
//
// Used by the graph viewer window (ui/graph_viewer.h) and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "output/graph.h"

namespace korvalin {

struct GraphViewPlan {
  Graph Drawn;               // the graph to draw (empty when too large)
  bool TooLarge = false;     // the graph asked for has more than the limit's nodes
  size_t NodeCount = 0;      // nodes of the graph asked for
  std::string Message;       // UTF-8: what the window says instead of drawing
  int32_t OfferDepth = -1;   // a depth from the start that fits the limit (-1: none)
};

// The graph of `options` when it has at most `limit` nodes. A larger one is
// not drawn: the plan says so, and when the graph starts from a record it
// offers the deepest graph from that record that fits (at least depth 1).
GraphViewPlan PlanGraphView(const Analysis& a, const GraphOptions& options, size_t limit);

// A node of the SVG that Graphviz wrote: its element id ("node3") and the
// node's name (its <title>, "p7").
struct SvgNode {
  std::string ElementId;
  std::string Name;
};
std::vector<SvgNode> SvgNodes(const std::string& svg);

// "p7" is procedure 7, "f3" file 3; false for other names.
bool ParseNodeName(const std::string& name, bool& is_proc, int32_t& index);

// The window's caption for a graph.
std::string GraphViewCaption(const Analysis& a, const GraphOptions& options);

}  // namespace korvalin
