// Call graphs as pictures: the file dependency graph (Uses) and the procedure
// call graph (Calls) as Graphviz DOT text, and the rendering of DOT into SVG
// or PNG by Graphviz's `dot` program.
//
// The graph holds what the call-tree reports walk: files follow Uses,
// procedures follow Calls, declarations sections are left out. Procedures
// are grouped in one cluster per file; dead procedures are drawn grey and
// dashed; DLL procedures and libraries have a shape of their own. Node ids
// are "f<file index>" and "p<procedure index>", so a viewer can map a node of
// the rendered picture back to its record.
//
// DOT layout written by GraphDot (one statement a line, LF line ends, UTF-8):
//   digraph "NAME" {
//     graph [rankdir=LR, fontname="Helvetica", fontsize=10];
//     node [fontname="Helvetica", fontsize=10, shape=box, style="rounded"];
//     subgraph "cluster_f3" {            (procedure graphs: one per file)
//       label="FILE";
//       "p7" [label="NAME"];             (attributes for dead and DLL nodes)
//     }
//     "p7" -> "p9";
//   }
// Every name is quoted, with '"' and '\' escaped and line breaks as "\n".
//
// The CLI and the desktop's graph viewer call these functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables.h"

namespace korvalin {

struct GraphOptions {
  bool Procedures = false;  // the call graph; else the file dependency graph
  int32_t From = 0;         // a procedure (or file) index to start from; 0: the whole project
  int32_t Depth = -1;       // from `From`, at most this many steps; -1: no limit
  bool Dead = false;        // keep dead procedures (drawn grey and dashed)
};

struct GraphNode {
  std::string Id;     // "f3", "p7"
  std::string Label;  // UTF-8
  int32_t File = 0;   // the file (a procedure's own file; for a DLL procedure its library)
  std::string FileLabel;  // the display name of File (procedure graphs' clusters)
  int32_t Proc = 0;   // 0 for a file node
  bool Dead = false;
  bool DLL = false;
};

struct GraphEdge {
  size_t From = 0;  // indices into Graph::Nodes
  size_t To = 0;
};

struct Graph {
  std::string Name;
  bool Procedures = false;
  std::vector<GraphNode> Nodes;
  std::vector<GraphEdge> Edges;
};

// The graph the options ask for. Nodes are in table order, edges in the
// order of each node's Uses or Calls.
Graph BuildGraph(const Analysis& a, const GraphOptions& options);
// The DOT text of a graph (layout above).
std::string GraphDot(const Graph& g);
// A text as a DOT quoted string, quotes included.
std::string DotQuoted(const std::string& utf8);

// Node numbers up to which a picture stays readable and quick to lay out.
constexpr size_t kDefaultGraphNodeLimit = 400;

// Runs Graphviz `dot` (looked up on PATH, started without a shell) on the
// DOT text and writes the picture in `format` ("svg" or "png") to
// `output_path`, replacing it atomically. False with `err` when `dot` is
// missing or fails.
bool RenderGraph(const std::string& dot_text, const std::string& format,
                 const std::string& output_path, std::string* err);
// The same into memory.
bool RenderGraphToBytes(const std::string& dot_text, const std::string& format,
                        std::string& bytes, std::string* err);

}  // namespace korvalin
