// The graph viewer's plan, its SVG nodes and its caption.
#include "ui/graph_view_logic.h"

#include <cstdlib>

#include "output/channel.h"
#include "output/reports.h"

namespace korvalin {

// Builds the full graph first, since only its node count tells whether it fits. The count is taken
// before the graph is moved into the plan. A graph that does not start from a record gets a
// message but no offer.
GraphViewPlan PlanGraphView(const Analysis& a, const GraphOptions& options, size_t limit) {
  GraphViewPlan plan;
  Graph g = BuildGraph(a, options);
  plan.NodeCount = g.Nodes.size();
  if (g.Nodes.size() <= limit) {
    plan.Drawn = std::move(g);
    return plan;
  }
  plan.TooLarge = true;
  plan.Message = "The graph has " + std::to_string(plan.NodeCount) + " nodes, more than the " +
                 std::to_string(limit) + " this window draws.";
  if (options.From == 0) {
    plan.Message += options.Procedures
                        ? " Open it from one procedure to see the procedures it calls."
                        : " Open it from one file to see the files it uses.";
    return plan;
  }
  // The deepest graph from the start that still fits; the node count only
  // grows with the depth, and stops growing at the full graph's depth.
  GraphOptions smaller = options;
  // With a limit of 10 and 4, 9 and 15 nodes at depths 1, 2 and 3, the loop stops at 3 and offers
  // 2. The comparison with the previous count ends it when going deeper adds nothing.
  size_t previous = 0;
  for (int32_t depth = 1;; ++depth) {
    smaller.Depth = depth;
    const size_t n = BuildGraph(a, smaller).Nodes.size();
    if (n > limit || n == previous) break;
    plan.OfferDepth = depth;
    previous = n;
  }
  // If depth 1 is already over the limit, the loop leaves -1, and 1 is offered all the same.
  if (plan.OfferDepth < 1) plan.OfferDepth = 1;
  return plan;
}

std::vector<SvgNode> SvgNodes(const std::string& svg) {
  // Graphviz writes each node as
  //   <g id="node3" class="node">
  //   <title>p7</title>
  std::vector<SvgNode> nodes;
  const std::string open = "<g id=\"";
  size_t pos = 0;
  while ((pos = svg.find(open, pos)) != std::string::npos) {
    const size_t id_start = pos + open.size();
    const size_t id_end = svg.find('"', id_start);
    if (id_end == std::string::npos) break;
    // Moving on before the class test lets "continue" search behind this id instead of finding the
    // same tag again.
    pos = id_end;
    const size_t tag_end = svg.find('>', id_end);
    if (tag_end == std::string::npos) break;
    // The text from the id's closing quote to the end of the tag must match exactly, which skips
    // groups of another class.
    if (svg.compare(id_end, tag_end - id_end, "\" class=\"node\"") != 0) continue;
    const size_t title = svg.find("<title>", tag_end);
    const size_t title_end = title == std::string::npos ? title : svg.find("</title>", title);
    if (title_end == std::string::npos) break;
    nodes.push_back({svg.substr(id_start, id_end - id_start),
                     svg.substr(title + 7, title_end - title - 7)});
  }
  return nodes;
}

bool ParseNodeName(const std::string& name, bool& is_proc, int32_t& index) {
  if (name.size() < 2 || (name[0] != 'p' && name[0] != 'f')) return false;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  // At most nine digits are let through, so the largest index, 999999999, fits an int32_t. "p0"
  // passes the checks but returns false with both outputs already set. Whether the record exists
  // is for the caller to test.
  if (name.size() > 10) return false;
  is_proc = name[0] == 'p';
  index = static_cast<int32_t>(std::strtol(name.c_str() + 1, nullptr, 10));
  return index > 0;
}

// A start outside the table, 0 included, gives the plain title. Depth 0 is still shown; only a
// negative depth leaves the suffix out.
std::string GraphViewCaption(const Analysis& a, const GraphOptions& options) {
  std::string caption = options.Procedures ? "Call graph" : "File graph";
  if (options.Procedures && options.From >= 1 && options.From <= a.ProcCount) {
    caption += ": " + ReportTextToUtf8(ProcedureDisplayName(a.Procs[options.From]),
                                       a.ProjectInfo.CodePage);
  } else if (!options.Procedures && options.From >= 1 && options.From <= a.FileCount) {
    caption += ": " + ReportTextToUtf8(FileDisplayName(a, options.From), a.ProjectInfo.CodePage);
  }
  if (options.Depth >= 0) caption += " (depth " + std::to_string(options.Depth) + ")";
  return caption;
}

}  // namespace korvalin
