// korvalin-cli graph --files|--procs [--from NAME] [--depth N] [--dead]
// --format dot|svg|png --output FILE PROJECT: the file dependency graph or
// the procedure call graph as Graphviz DOT, or rendered by Graphviz's dot.
// Exit status: 0 written, 1 the picture could not be made or written (or
// --output names a file of the project), 2 a usage or input error (a graph
// over the node limit included).
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/atomic_file.h"
#include "engine/code_page.h"
#include "engine/path_routines.h"
#include "engine/tables.h"
#include "engine/text_routines.h"
#include "output/graph.h"
#include "output/reports.h"
#include "persistence/settings.h"

namespace korvalin::cli {

namespace {

// Option parsing fills a GraphArgs, and RunGraphCommand turns it into one graph. Checks that need
// no project come first, then the load, then the lookup of --from, which needs the project's
// tables. The graph always becomes DOT text; that text is either written as it stands or handed to
// RenderGraph for a picture. Each way out returns the exit status, which the callback passes to
// SetExitCode.
struct GraphArgs {
  std::string project;
  bool files = false;
  bool procs = false;
  std::string from;
  // -1 means no --depth was given. Zero is a valid depth, so later tests compare with >= 0.
  int32_t depth = -1;
  bool dead = false;
  std::string format = "dot";
  std::string output;
  bool force = false;
  size_t max_nodes = kDefaultGraphNodeLimit;
};

int RunGraphCommand(const GraphArgs& args) {
  // The two flags are equal when neither or both are given, so one comparison refuses both cases.
  if (args.files == args.procs) return UsageError("graph: give --files or --procs.");
  if (args.format != "dot" && args.format != "svg" && args.format != "png") {
    return UsageError("graph: --format is dot, svg or png.");
  }
  // The option is required, so parsing already refuses its absence; this catches an empty name.
  if (args.output.empty()) return UsageError("graph: --output FILE is missing.");
  if (args.depth >= 0 && args.from.empty()) {
    return UsageError("graph: --depth needs --from NAME.");
  }

  // --output - is standard output, as in every command.
  const bool to_stdout = args.output == "-";
  if (!to_stdout && !OutputFolderExists("--output", args.output)) return 2;
  Analysis a;
  CliHost host;
  if (!LoadProjectForCli(args.project, a, host)) return 2;
  if (!to_stdout && RefuseToOverwriteProject(a, args.output, args.force)) return 1;

  GraphOptions options;
  options.Procedures = args.procs;
  options.Depth = args.depth;
  options.Dead = args.dead;
  if (!args.from.empty()) {
    options.From =
        args.procs ? FindProcNamed(a, args.from, "graph", true) : FindFileNamed(a, args.from);
    // Zero is the lookups' answer for no match; the project's tables start at index 1, so it
    // cannot be a real procedure or file.
    if (options.From == 0) {
      return UsageError("graph: no " + std::string(args.procs ? "procedure " : "file ") +
                        args.from + " in the project.");
    }
  }
  const Graph graph = BuildGraph(a, options);
  const std::string dot = GraphDot(graph);
  std::string err;
  // Both DOT branches return before the node limit is tested, so a graph of any size can be
  // written as text.
  if (args.format == "dot" && to_stdout) {
    WriteStdout(dot);
    return 0;
  }
  if (args.format == "dot") {
    WriteFailure failure;
    if (!WriteFileAtomically(args.output, dot, &failure)) {
      PrintMessageLine(MsgIcon::Stop, failure.Text());
      return 1;
    }
    return 0;
  }
  // The count is taken from the built graph, after --from and --depth were passed to it, so
  // narrowing the graph can bring it under the limit. The limit itself is still drawn: with
  // --max-nodes 400, 400 nodes pass and 401 are refused.
  if (graph.Nodes.size() > args.max_nodes) {
    return UsageError("graph: the graph has " + std::to_string(graph.Nodes.size()) +
                      " nodes, more than the " + std::to_string(args.max_nodes) +
                      " a picture is drawn for; start from one node (--from NAME --depth N), "
                      "raise --max-nodes, or write --format dot.");
  }
  // A picture for standard output is drawn into a scratch file first.
  ScratchFile scratch;
  if (to_stdout && !scratch.Make(std::string())) {
    PrintMessageLine(MsgIcon::Stop, WriteErrorText("a scratch file", scratch.reason));
    return 1;
  }
  // RenderGraph writes to a path in either case. A named output gets the picture directly, while
  // the scratch file is copied to standard output afterwards.
  const std::string target = to_stdout ? scratch.path : args.output;
  if (!RenderGraph(dot, args.format, target, &err)) {
    PrintMessageLine(MsgIcon::Stop,
                     "Cannot draw " + (to_stdout ? std::string("standard output") : args.output) +
                         ": " + err);
    return 1;
  }
  // The picture is read back whole before anything is written, so a failed read sends no partial
  // picture to standard output.
  if (to_stdout) {
    std::string bytes;
    if (!ReadWholeFile(scratch.path, bytes, &err)) {
      PrintMessageLine(MsgIcon::Stop, WriteErrorText(scratch.path, err));
      return 1;
    }
    WriteStdout(bytes);
  }
  return 0;
}

}  // namespace

void RegisterGraphCommand(CLI::App& app) {
  // Shared with the callback, because CLI11 fills these fields and runs the callback only after
  // this function has returned.
  auto args = std::make_shared<GraphArgs>();
  CLI::App* graph = app.add_subcommand(
      "graph", "File dependency or procedure call graph as DOT, SVG or PNG");
  AddProjectArgument(graph, args->project);
  graph->add_flag("--files", args->files, "the file dependency graph (Uses)");
  graph->add_flag("--procs", args->procs, "the procedure call graph (Calls)");
  graph->add_option("--from", args->from, "start from this procedure (or file) only")
      ->type_name("NAME");
  graph->add_option("--depth", args->depth, "with --from: at most N calls (uses) deep")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  graph->add_flag("--dead", args->dead, "keep dead procedures (drawn grey and dashed)");
  graph->add_option("--format", args->format, "dot, svg or png (default dot)")
      ->type_name("FORMAT");
  graph->add_option("--output", args->output, "the file to write (- standard output)")
      ->required()
      ->type_name("FILE");
  graph->add_flag("--force", args->force, "write even over a file of the project");
  // The field is unsigned, but the range is checked as a signed number, so -1 is refused and not
  // turned into a huge limit. Zero is refused as well.
  graph
      ->add_option("--max-nodes", args->max_nodes,
                   "largest graph drawn as svg or png (default 400)")
      ->type_name("N")
      ->check(CLI::Range(int64_t{1}, std::numeric_limits<int64_t>::max(), "POSITIVE"));
  graph->footer(
      "svg and png are drawn by Graphviz's dot program (package graphviz).\n"
      "--from MODULE.NAME (or FILE.NAME) names the procedure of one file where\n"
      "several have one of that name (Form_Load).\n\n"
      "Example:\n  korvalin-cli graph --procs --format svg --output calls.svg "
      "examples/vb4/INVENTRY.VBP\n\n"
      "Exit status: 0 written, 1 not drawn or not written, 2 usage or input error.");
  graph->callback([args]() { SetExitCode(RunGraphCommand(*args)); });
}

}  // namespace korvalin::cli
