// The file and procedure graphs, their DOT text and the Graphviz run.
#include "output/graph.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

#include "engine/atomic_file.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"
#include "output/channel.h"
#include "output/reports.h"

// POSIX leaves this declaration to the program. RunDot hands it to posix_spawnp so that dot runs
// with this process's environment.
extern char** environ;

namespace korvalin {

namespace {

// Which records are in the graph: all, or those reached from `from` within
// `depth` steps along `next`.
template <typename Next>
std::vector<char> Reached(int32_t count, int32_t from, int32_t depth, Next next) {
  // Records count from 1, so slot 0 is spare. With `from` 0 every slot is set and no walk is
  // needed.
  std::vector<char> in(static_cast<size_t>(count) + 1, from == 0 ? 1 : 0);
  if (from == 0) return in;
  std::deque<std::pair<int32_t, int32_t>> queue{{from, 0}};
  // A record is marked when it is queued, not when it is taken out, so a cycle cannot queue it
  // twice. The walk is breadth first, so the first visit is also the one with the fewest steps,
  // which the depth test relies on.
  in[static_cast<size_t>(from)] = 1;
  while (!queue.empty()) {
    auto [node, d] = queue.front();
    queue.pop_front();
    // A record at the limit stays in the graph but is not followed further. Depth 0 gives the
    // start alone, depth 1 adds its direct targets, and a negative depth sets no limit.
    if (depth >= 0 && d >= depth) continue;
    for (int32_t to : next(node)) {
      if (to < 1 || to > count || in[static_cast<size_t>(to)]) continue;
      in[static_cast<size_t>(to)] = 1;
      queue.emplace_back(to, d + 1);
    }
  }
  return in;
}

}  // namespace

Graph BuildGraph(const Analysis& a, const GraphOptions& options) {
  Graph g;
  g.Procedures = options.Procedures;
  g.Name = DisplayUtf8(FileNameOf(a.ProjectInfo.ProjectPath));
  if (options.Procedures) {
    auto keep = [&](int32_t p) {
      const ProcRecord& proc = a.Procs[p];
      if (proc.IsDeclarations) return false;
      // The starting procedure is drawn even when dead.
      return options.Dead || proc.IsLive || p == options.From;
    };
    // An index that is not valid falls back to 0 and so draws the whole project, not an empty
    // graph.
    const int32_t from = ValidProc(a, options.From) ? options.From : 0;
    const std::vector<char> in =
        Reached(a.ProcCount, from, options.Depth, [&](int32_t p) -> const std::vector<int32_t>& {
          // The lambda returns a reference to avoid copying Calls, so the empty list must outlive
          // the call. A procedure that is not kept leads nowhere: whatever is reached only through
          // it stays out.
          static const std::vector<int32_t> kNone;
          return keep(p) ? a.Procs[p].Calls : kNone;
        });
    // Maps a record index to its position in g.Nodes, SIZE_MAX meaning not drawn. If only
    // procedures 2 and 7 are drawn, node_of[7] is 1 while the node's Id is "p7".
    std::vector<size_t> node_of(static_cast<size_t>(a.ProcCount) + 1, SIZE_MAX);
    for (int32_t p = 1; p <= a.ProcCount; ++p) {
      // Reached also marks procedures that are called but not kept, so the test is repeated here.
      if (!in[static_cast<size_t>(p)] || !keep(p)) continue;
      const ProcRecord& proc = a.Procs[p];
      GraphNode n;
      n.Id = "p" + std::to_string(p);
      n.Label = ReportTextToUtf8(ProcedureDisplayName(proc), a.ProjectInfo.CodePage);
      n.File = proc.FileIdx;
      n.FileLabel = ReportTextToUtf8(FileDisplayName(a, proc.FileIdx), a.ProjectInfo.CodePage);
      n.Proc = p;
      n.Dead = !proc.IsLive;
      n.DLL = proc.IsDLL;
      node_of[static_cast<size_t>(p)] = g.Nodes.size();
      g.Nodes.push_back(std::move(n));
    }
    // Edges need a second pass, because a callee with a higher index has no entry in node_of until
    // all nodes exist.
    for (const GraphNode& n : g.Nodes) {
      for (int32_t callee : a.Procs[n.Proc].Calls) {
        if (!ValidProc(a, callee) || node_of[static_cast<size_t>(callee)] == SIZE_MAX) continue;
        g.Edges.push_back(
            {node_of[static_cast<size_t>(n.Proc)], node_of[static_cast<size_t>(callee)]});
      }
    }
  } else {
    const int32_t from = ValidFile(a, options.From) ? options.From : 0;
    // Unlike the procedure walk, this one follows files of every kind and filters afterwards, so a
    // source file reached through an undrawn file still appears, though without an edge from it.
    const std::vector<char> in =
        Reached(a.FileCount, from, options.Depth,
                [&](int32_t f) -> const std::vector<int32_t>& { return a.Files[f].Uses; });
    std::vector<size_t> node_of(static_cast<size_t>(a.FileCount) + 1, SIZE_MAX);
    for (int32_t f = 1; f <= a.FileCount; ++f) {
      if (!in[static_cast<size_t>(f)]) continue;
      const FileRecord& file = a.Files[f];
      if (!file.IsSource && !file.IsDLL) continue;
      GraphNode n;
      n.Id = "f" + std::to_string(f);
      n.Label = ReportTextToUtf8(FileDisplayName(a, f), a.ProjectInfo.CodePage);
      n.File = f;
      n.DLL = file.IsDLL;
      // Only a library can be dead here, when no file uses it.
      n.Dead = file.IsDLL && file.UsedByCount() == 0;
      node_of[static_cast<size_t>(f)] = g.Nodes.size();
      g.Nodes.push_back(std::move(n));
    }
    for (const GraphNode& n : g.Nodes) {
      for (int32_t used : a.Files[n.File].Uses) {
        if (!ValidFile(a, used) || node_of[static_cast<size_t>(used)] == SIZE_MAX) continue;
        g.Edges.push_back(
            {node_of[static_cast<size_t>(n.File)], node_of[static_cast<size_t>(used)]});
      }
    }
  }
  return g;
}

std::string DotQuoted(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      // The two characters \n are dot's own line break. Dropping the carriage return makes a CR LF
      // pair one break.
      out += "\\n";
    } else if (c == '\r') {
      continue;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

// The defaults are a rounded box; a DLL node is a component, a dead one grey
// and dashed.
std::string NodeStatement(const GraphNode& n) {
  std::string s = DotQuoted(n.Id) + " [label=" + DotQuoted(n.Label);
  if (n.DLL) s += ", shape=component";
  if (n.Dead) {
    s += ", color=gray50, fontcolor=gray50, style=";
    // A node's style replaces the default one instead of adding to it, so "rounded" has to be
    // repeated for a dashed box.
    s += n.DLL ? "\"dashed\"" : "\"rounded,dashed\"";
  } else if (n.DLL) {
    // Clears the inherited "rounded", which is meant for the box shape.
    s += ", style=\"\"";
  }
  return s + "];\n";
}

}  // namespace

std::string GraphDot(const Graph& g) {
  std::string out = "digraph " + DotQuoted(g.Name) + " {\n";
  out += "  graph [rankdir=LR, fontname=\"Helvetica\", fontsize=10];\n";
  out += "  node [fontname=\"Helvetica\", fontsize=10, shape=box, style=\"rounded\"];\n";
  if (g.Procedures) {
    // One cluster per file, in the order the files' first nodes come.
    std::vector<int32_t> files;
    for (const GraphNode& n : g.Nodes) {
      if (std::find(files.begin(), files.end(), n.File) == files.end()) files.push_back(n.File);
    }
    for (int32_t f : files) {
      bool open = false;
      // A file's nodes need not be adjacent, so all nodes are scanned again for each file. The
      // cluster opens at the first match, whose FileLabel names it.
      for (const GraphNode& n : g.Nodes) {
        if (n.File != f) continue;
        if (!open) {
          // Graphviz draws a frame around a subgraph only when its name starts with "cluster".
          out += "  subgraph " + DotQuoted("cluster_f" + std::to_string(f)) + " {\n";
          out += "    label=" + DotQuoted(n.FileLabel) + ";\n";
          open = true;
        }
        out += "    " + NodeStatement(n);
      }
      out += "  }\n";
    }
  } else {
    for (const GraphNode& n : g.Nodes) out += "  " + NodeStatement(n);
  }
  // Edges follow at the top level, after every node has been placed, so that naming a node here
  // cannot pull it into another file's cluster.
  for (const GraphEdge& e : g.Edges) {
    out += "  " + DotQuoted(g.Nodes[e.From].Id) + " -> " + DotQuoted(g.Nodes[e.To].Id) + ";\n";
  }
  out += "}\n";
  return out;
}

namespace {

// A private temporary file holding `text`; its path, or "" with `err`.
std::string WriteTemporary(const std::string& text, const char* suffix, std::string* err) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvalin-graph-XXXXXX" + suffix;
  // mkstemps writes the chosen name over the X characters, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = mkstemps(buf.data(), static_cast<int>(std::strlen(suffix)));
  if (fd < 0) {
    if (err) *err = std::string("Cannot create a temporary file: ") + std::strerror(errno) + ".";
    return "";
  }
  size_t done = 0;
  // write may take only part of the data, so the loop goes on from `done`. Empty text skips the
  // loop and leaves an empty file.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The message is built before close and unlink, which could change errno.
      if (err) *err = std::string("Cannot write a temporary file: ") + std::strerror(errno) + ".";
      close(fd);
      unlink(buf.data());
      return "";
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return buf.data();
}

// dot -T<format> -o <out> <in>, waited for.
bool RunDot(const std::string& format, const std::string& in, const std::string& out,
            std::string* err) {
  std::vector<std::string> args = {"dot", "-T" + format, "-o", out, in};
  std::vector<char*> argv;
  // The pointers refer to the strings in `args`, which must stay unchanged until the spawn call
  // returns.
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "dot", nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns its error code, so the message uses `rc` and not errno.
  if (rc != 0) {
    if (err) {
      *err = std::string("Cannot start Graphviz's dot program: ") + std::strerror(rc) +
             " (install the graphviz package).";
    }
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait, so EINTR tries again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      if (err) *err = std::string("Lost the dot program: ") + std::strerror(errno) + ".";
      return false;
    }
  }
  // Exit status 127 is how a spawn that failed only in the child is reported, so it gets the
  // message for a missing program.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (err) {
      *err = WIFEXITED(status) && WEXITSTATUS(status) == 127
                 ? "Cannot start Graphviz's dot program (install the graphviz package)."
                 : "Graphviz's dot program failed on the graph.";
    }
    return false;
  }
  return true;
}

}  // namespace

bool RenderGraphToBytes(const std::string& dot_text, const std::string& format, std::string& bytes,
                        std::string* err) {
  if (format != "svg" && format != "png") {
    if (err) *err = "Unknown picture format " + format + ".";
    return false;
  }
  const std::string in = WriteTemporary(dot_text, ".dot", err);
  if (in.empty()) return false;
  // Creates the empty output file first, which reserves a unique name for dot to overwrite.
  const std::string out = WriteTemporary("", ("." + format).c_str(), err);
  if (out.empty()) {
    unlink(in.c_str());
    return false;
  }
  // The picture is read only after dot succeeds, and both temporary files are removed either way.
  const bool ok = RunDot(format, in, out, err) && ReadWholeFile(out, bytes, err);
  unlink(in.c_str());
  unlink(out.c_str());
  return ok;
}

bool RenderGraph(const std::string& dot_text, const std::string& format,
                 const std::string& output_path, std::string* err) {
  std::string bytes;
  // The picture is complete in memory before the output is touched, so a failed dot run leaves an
  // existing file as it was.
  if (!RenderGraphToBytes(dot_text, format, bytes, err)) return false;
  WriteFailure failure;
  if (WriteFileAtomically(output_path, bytes, &failure)) return true;
  if (err) *err = failure.Text();
  return false;
}

}  // namespace korvalin
