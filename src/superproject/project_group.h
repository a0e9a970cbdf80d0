// Project groups (.vbg): several projects that Visual Basic 5 and 6 open
// together, opened here as a Super Project of their projects. Each member
// project is analysed, its Super Project data file written, and the data
// files read as the members of a new Super Project, so that the Super
// Project window and its report compare the group's projects. The CLI's
// `super --group` and the desktop's File > Open on a .vbg call this; the
// analysis itself is the caller's (a callback), since it belongs to the
// program that opens projects.
//
// The group file is text, lines ended by CR LF (LF alone is read too):
//
//   line 1            "VBGROUP 5.0" (VB5 and VB6 both write 5.0)
//   StartupProject=   the project that runs when the group runs
//   Project=          each other project
//
// in any order; keys are matched without regard to case, other lines are
// passed over. A path is relative to the group's folder, or a DOS path, and
// is found whatever the case of its folders and name. A group names a few
// projects: the file is read up to a bound, and at most as many projects as
// a Super Project has member columns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"
#include "superproject/super_model.h"

namespace korvalin {

// The largest group file read, and the most projects taken from one.
constexpr int64_t kMaxGroupFileBytes = 1 << 20;
constexpr int32_t kMaxGroupProjects = 50;

struct ProjectGroup {
  std::string GroupFile;              // the path it was read from
  std::vector<std::string> Named;     // each project as the group names it
  std::vector<std::string> Projects;  // the same as host paths, each project once
  int32_t Startup = 0;                // 1-based index of StartupProject, 0 none
  int32_t Dropped = 0;                // projects beyond kMaxGroupProjects
};

// Whether the path names a group file (extension .vbg, in any case).
bool IsProjectGroupFile(const std::string& path);

// Reads a group file's text; `dir` is the group's folder. False with a
// sentence in *err when the text is no group (its first line is not
// "VBGROUP ...").
bool ParseProjectGroup(std::string_view bytes, const EnvironmentPaths& env, const std::string& dir,
                       ProjectGroup& g, std::string* err);
// Reads the group file at `path` (found whatever its case); false with the
// reason in *err when it cannot be read, is larger than kMaxGroupFileBytes or
// is no group.
bool ReadProjectGroup(const std::string& path, const EnvironmentPaths& env, ProjectGroup& g,
                      std::string* err);

// The data file of member `project`: PROJECT.sud beside it (as the saved
// analysis PROJECT.anl is), or, with `data_dir`, NAME.sud in that folder, made
// unique among `taken` (NAME-2.sud, ...; two groups' projects are often all
// called Project1).
std::string GroupDataFile(const std::string& project, const std::string& data_dir,
                          const std::vector<std::string>& taken);

// Analyses the project file and returns its analysis, which stays the
// caller's and is read before the next call (nullptr: the project could not
// be read). The callback shows its own messages. An analysis stopped by the
// user (UserBreak) stops the whole group.
using AnalyseGroupMember = std::function<const Analysis*(const std::string& project)>;

// Opens the group as a new Super Project of `m` (the caller has asked
// AskToSave): the tables emptied, each project analysed and its data file
// written (GroupDataFile), then the data files read as the members in the
// group's order, each in the code page its analysis read it in. The
// start-up project is analysed last, so that a program that shows the
// analysis it was handed ends with the one the group starts with. A
// project that is missing is named in a warning (exclamation box) and
// passed over; one that cannot be analysed or whose data file cannot be
// written is passed over after its message; the others are still read. A
// data file beside its project that is a symbolic link leading out of the
// project's folder is not written through (a warning says so).
// The Super Project has no file of its own
// (Save As gives it one) and is not marked modified: the group file holds
// it. Returns the number of members read.
int32_t OpenProjectGroup(SuperModel& m, EngineHost& host, const ProjectGroup& g,
                         const std::string& data_dir, const AnalyseGroupMember& analyse);

}  // namespace korvalin
