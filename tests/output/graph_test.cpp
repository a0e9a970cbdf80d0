// Call graphs (output/graph): the DOT text of a small project compared with
// a hand-written expectation, quoting, depth limits, and the SVG that
// Graphviz draws parsed back (nodes and edges counted).
#include "output/graph.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "engine/analysis.h"
#include "engine/project_reader.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

using test::CrLf;
using test::TempDir;

// Procedures: 1 (declarations) A, 2 Main, 3 Helper, 4 Unused (dead),
// 5 (declarations) B, 6 Work, 7 GetTickCount (DLL of USER, file 3).
// Calls: Main -> Helper, Work; Helper -> GetTickCount; Unused -> Work.
struct Project {
  // Kept as a member because the command-line test goes on running the program inside this
  // directory after the analysis is done.
  TempDir dir{"korvalin-graph"};
  Analysis a;
  Project() {
    // The order here fixes the file numbers that the tests expect: A.BAS is f1, B.BAS is f2, and
    // the DLL comes after them as f3.
    dir.Write("G.MAK", CrLf({"A.BAS", "B.BAS"}));
    // Adding, removing or moving a Sub renumbers the procedures after it, and the ids p2 to p7 are
    // written out in nearly every expectation below.
    dir.Write("A.BAS", CrLf({"Declare Function GetTickCount Lib \"User\" () As Long",
                             "Sub Main ()", "    Helper", "    Work", "End Sub", "Sub Helper ()",
                             "    x = GetTickCount()", "End Sub", "Sub Unused ()", "    Work",
                             "End Sub"}));
    dir.Write("B.BAS", CrLf({"Sub Work ()", "End Sub"}));
    RecordingHost host;
    a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
    a.Env.StateDirectory = dir.File("state");
    a.ProjectInfo.ProjectPath = dir.File("G.MAK");
    // GoogleTest's ASSERT macros return from the function and so cannot be used in a constructor.
    // A failed read is recorded here and the analysis still runs.
    EXPECT_TRUE(ReadProjectFile(a, host));
    RunAnalysis(a, host);
  }
};

// Shared by the procedure graph and the file graph, whose expectations differ only after these
// lines.
const char* const kHead =
    "digraph \"G.MAK\" {\n"
    "  graph [rankdir=LR, fontname=\"Helvetica\", fontsize=10];\n"
    "  node [fontname=\"Helvetica\", fontsize=10, shape=box, style=\"rounded\"];\n";

TEST(Graph, ProcedureGraphOfTheLiveProcedures) {
  Project p;
  GraphOptions options;
  options.Procedures = true;
  // Unused and its call to Work are absent because Dead is not set, and the declaration entries 1
  // and 5 get no node. File labels are in lower case while procedure names keep theirs. The empty
  // style on p7 overrides the rounded default set in the head.
  EXPECT_EQ(std::string(kHead) +
                "  subgraph \"cluster_f1\" {\n"
                "    label=\"a.bas\";\n"
                "    \"p2\" [label=\"Main\"];\n"
                "    \"p3\" [label=\"Helper\"];\n"
                "  }\n"
                "  subgraph \"cluster_f2\" {\n"
                "    label=\"b.bas\";\n"
                "    \"p6\" [label=\"Work\"];\n"
                "  }\n"
                "  subgraph \"cluster_f3\" {\n"
                "    label=\"user\";\n"
                "    \"p7\" [label=\"GetTickCount\", shape=component, style=\"\"];\n"
                "  }\n"
                "  \"p2\" -> \"p3\";\n"
                "  \"p2\" -> \"p6\";\n"
                "  \"p3\" -> \"p7\";\n"
                "}\n",
            GraphDot(BuildGraph(p.a, options)));
}

TEST(Graph, DeadProceduresDrawnGreyAndDashed) {
  Project p;
  GraphOptions options;
  options.Procedures = true;
  options.Dead = true;
  const std::string dot = GraphDot(BuildGraph(p.a, options));
  // The closing brace is part of the text searched for, so p4 must directly follow p3 and be the
  // last node of its cluster.
  EXPECT_NE(std::string::npos,
            dot.find("    \"p3\" [label=\"Helper\"];\n"
                     "    \"p4\" [label=\"Unused\", color=gray50, fontcolor=gray50, "
                     "style=\"rounded,dashed\"];\n  }\n"))
      << dot;
  // Matching through the final brace shows that the dead caller's edge comes last and that nothing
  // follows it.
  EXPECT_NE(std::string::npos, dot.find("  \"p3\" -> \"p7\";\n  \"p4\" -> \"p6\";\n}\n")) << dot;
}

TEST(Graph, FromAProcedureOrFileWithADepth) {
  Project p;
  struct Case {
    bool procedures;
    // A procedure number or a file number, depending on the flag before it; 0 starts from no
    // particular one and gives the whole graph.
    int32_t from;
    // The number of calls followed from the start; -1 sets no limit. From Main, depth 1 reaches p3
    // and p6, while p7 is two calls away and needs a greater depth.
    int32_t depth;
    std::set<std::string> nodes;
    // Only edges between drawn nodes count, so depth 0 leaves none. Calls are followed from caller
    // to callee: starting at f2 gives no edge, although f1 calls into it.
    size_t edges;
  } cases[] = {
      {true, 2, 1, {"p2", "p3", "p6"}, 2},
      {true, 2, 0, {"p2"}, 0},
      {true, 2, -1, {"p2", "p3", "p6", "p7"}, 3},
      {true, 4, -1, {"p4", "p6"}, 1},  // a dead start is drawn; what it calls too
      {true, 3, 5, {"p3", "p7"}, 1},
      {false, 0, -1, {"f1", "f2", "f3"}, 2},
      {false, 2, -1, {"f2"}, 0},
      {false, 1, 0, {"f1"}, 0},
  };
  for (const Case& c : cases) {
    GraphOptions options;
    options.Procedures = c.procedures;
    options.From = c.from;
    options.Depth = c.depth;
    const Graph g = BuildGraph(p.a, options);
    std::set<std::string> nodes;
    for (const GraphNode& n : g.Nodes) nodes.insert(n.Id);
    EXPECT_EQ(c.nodes, nodes) << c.from << "/" << c.depth;
    EXPECT_EQ(c.edges, g.Edges.size()) << c.from << "/" << c.depth;
  }
}

TEST(Graph, FileGraph) {
  Project p;
  // Default options give the file graph. The call from Main to Work becomes f1 to f2, and the one
  // from Helper to GetTickCount becomes f1 to f3; calls within A.BAS draw no edge from f1 to
  // itself.
  EXPECT_EQ(std::string(kHead) +
                "  \"f1\" [label=\"a.bas\"];\n"
                "  \"f2\" [label=\"b.bas\"];\n"
                "  \"f3\" [label=\"user\", shape=component, style=\"\"];\n"
                "  \"f1\" -> \"f2\";\n"
                "  \"f1\" -> \"f3\";\n"
                "}\n",
            GraphDot(BuildGraph(p.a, GraphOptions{})));
}

TEST(Graph, QuotingOfNames) {
  // A carriage return and line feed together become one escaped newline. The UTF-8 literal is
  // split before "dulo" because a hex escape would otherwise take the d as another digit.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Main", "\"Main\""},
      {"a\"b", "\"a\\\"b\""},
      {"c:\\vb\\x", "\"c:\\\\vb\\\\x\""},
      {"two\r\nlines", "\"two\\nlines\""},
      {"} -> {", "\"} -> {\""},
      {"M\xC3\xB3" "dulo", "\"M\xC3\xB3" "dulo\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, DotQuoted(c.in)) << c.in;
}

TEST(Graph, NamesFromWindows1252BecomeUtf8) {
  Analysis a;
  a.ProjectInfo.ProjectPath = "/p/P.MAK";
  // Entries are numbered from 1, so the vectors hold one more element than the counts and element
  // 0 stays blank.
  a.Files.resize(2);
  a.FileCount = 1;
  a.Files[1].Path = "/p/M\xD3" "DULO.BAS";  // Windows-1252 Ó
  a.Files[1].IsSource = true;
  a.Procs.resize(2);
  a.ProcCount = 1;
  a.Procs[1].Name = "Cami\xF3n";
  a.Procs[1].FileIdx = 1;
  // Without this the procedure would count as dead and be left out, since Dead is not set below.
  a.Procs[1].IsLive = true;
  GraphOptions options;
  options.Procedures = true;
  const std::string dot = GraphDot(BuildGraph(a, options));
  // The file label is put in lower case as well as converted: byte D3 becomes the small letter, C3
  // B3 in UTF-8. The procedure name below is only converted.
  EXPECT_NE(std::string::npos, dot.find("label=\"m\xC3\xB3" "dulo.bas\"")) << dot;
  EXPECT_NE(std::string::npos, dot.find("label=\"Cami\xC3\xB3n\"")) << dot;
}

TEST(Graph, SvgFromGraphvizHasEveryNodeAndEdge) {
  if (!test::OnPath("dot")) GTEST_SKIP() << "Graphviz's dot is not installed";
  Project p;
  GraphOptions options;
  options.Procedures = true;
  options.Dead = true;
  std::string svg, err;
  ASSERT_TRUE(RenderGraphToBytes(GraphDot(BuildGraph(p.a, options)), "svg", svg, &err)) << err;
  // Graphviz puts a node's id in its title, not its label, so the captures are p2 and the like.
  const std::regex node("<g id=\"node[0-9]+\" class=\"node\">\\s*<title>([^<]*)</title>");
  const std::regex edge("<g id=\"edge[0-9]+\" class=\"edge\">\\s*<title>([^<]*)</title>");
  std::set<std::string> nodes, edges;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), node); it != std::sregex_iterator();
       ++it)
    nodes.insert((*it)[1]);
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), edge); it != std::sregex_iterator();
       ++it)
    edges.insert((*it)[1]);
  EXPECT_EQ((std::set<std::string>{"p2", "p3", "p4", "p6", "p7"}), nodes);
  // Graphviz writes the arrow in an edge title as character entities, hence the escaped text
  // between the ids.
  EXPECT_EQ((std::set<std::string>{"p2&#45;&gt;p3", "p2&#45;&gt;p6", "p3&#45;&gt;p7",
                                   "p4&#45;&gt;p6"}),
            edges);
  // Three clusters, one per file.
  size_t clusters = 0;
  // Stepping one past each match keeps find from returning the same position forever.
  for (size_t pos = 0; (pos = svg.find("class=\"cluster\"", pos)) != std::string::npos; ++pos)
    ++clusters;
  EXPECT_EQ(3u, clusters);

  TempDir out;
  ASSERT_TRUE(RenderGraph("digraph { a -> b }", "png", out.File("g.png"), &err)) << err;
  // A result of 0 from rfind with position 0 means that the file begins with these bytes.
  EXPECT_EQ(0u, test::ReadAll(out.File("g.png")).rfind("\x89PNG", 0));
  EXPECT_FALSE(RenderGraph("digraph { a -> ", "svg", out.File("bad.svg"), &err));
  EXPECT_NE(std::string::npos, err.find("dot")) << err;
  // The graph is valid here, so the refusal can only come from the format.
  EXPECT_FALSE(RenderGraphToBytes("digraph {}", "gif", svg, &err));
}

// korvalin-cli graph as a program.
TEST(GraphCli, ExitCodesAndFiles) {
  Project p;
  p.dir.Write("empty.ini", "");
  auto run = [&](const std::string& args) {
    // File names in the arguments are relative to the project directory. Standard error goes to a
    // file there, which each run overwrites.
    const std::string cmd = "cd " + test::ShellQuote(p.dir.Path()) + " && " +
                            test::ShellQuote(KORVALIN_CLI_PATH) + " --ini empty.ini graph " + args +
                            " >/dev/null 2>err";
    // std::system returns a wait status, from which the exit code must be extracted. A shell ended
    // by a signal gives -1, which no case expects.
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  struct Case {
    const char* args;
    int rc;
  } cases[] = {
      {"--procs --output g.dot G.MAK", 0},
      {"--files --output f.dot G.MAK", 0},
      {"--procs --from Main --depth 1 --output d.dot G.MAK", 0},
      {"--output g.dot G.MAK", 2},                  // neither --files nor --procs
      {"--files --procs --output g.dot G.MAK", 2},  // both
      {"--procs --depth 1 --output g.dot G.MAK", 2},  // --depth without --from
      {"--procs --from Nobody --output g.dot G.MAK", 2},
      {"--procs --format gif --output g.gif G.MAK", 2},
      {"--procs G.MAK", 2},                          // no --output
      {"--procs --output A.BAS G.MAK", 1},           // a file of the project
      {"--procs --format svg --max-nodes 3 --output big.svg G.MAK", 2},  // 4 nodes
      {"--procs --output g.dot MISSING.MAK", 2},
  };
  // The streamed message is evaluated only when the comparison fails, after the run, so it shows
  // that run's own errors.
  for (const Case& c : cases) EXPECT_EQ(c.rc, run(c.args)) << c.args << test::ReadAll(p.dir.File("err"));
  // The first case wrote g.dot, and later failing cases name the same output; it must still hold a
  // graph after them.
  EXPECT_EQ(0u, test::ReadAll(p.dir.File("g.dot")).rfind("digraph \"G.MAK\" {\n", 0));
  EXPECT_NE(std::string::npos, test::ReadAll(p.dir.File("d.dot")).find("\"p2\" -> \"p6\";"));
  // GetTickCount is two calls from Main, beyond the depth of 1 given for d.dot.
  EXPECT_EQ(std::string::npos, test::ReadAll(p.dir.File("d.dot")).find("\"p7\""));
  // The refused run named this source as its output, so its first line must have survived.
  EXPECT_EQ(0u, test::ReadAll(p.dir.File("A.BAS")).rfind("Declare Function", 0));
  EXPECT_FALSE(std::filesystem::exists(p.dir.File("big.svg")));
  if (test::OnPath("dot")) {
    // The live graph has exactly four nodes, p2, p3, p6 and p7, so a limit equal to the count is
    // accepted.
    EXPECT_EQ(0, run("--procs --format svg --max-nodes 4 --output ok.svg G.MAK"));
    EXPECT_NE(std::string::npos, test::ReadAll(p.dir.File("ok.svg")).find("<svg"));
  }
}

}  // namespace
}  // namespace korvalin
