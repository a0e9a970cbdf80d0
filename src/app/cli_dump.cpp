// korvalin-cli dump PROJECT: every table of the analysis as one JSON
// document on standard output.
//
// The top-level object holds ProjectInfo (an object), the tables Files,
// Procs, GlobalIdents, LocalIdents, PublicIdents, Refs, DLLProcs, Controls,
// GlobalProcIndex and FreqKeywords (arrays in table order, index 1 first),
// then AnalysisPhase, UserBreak, TotalLines and TotalBytes. Each record is an
// object keyed by its fields' names; texts are trimmed of trailing blanks and
// converted from Windows-1252 to UTF-8; index lists are arrays of numbers; a
// DLL record's procedure part is an object under "Proc". The command writes
// the document one record a line.
//
// The fields and tables that only VB5 and VB6 projects fill (ProjectName,
// ProjectType, Startup; a file's FormKind, IsExposed and Implements; IsFriend;
// IsWithEvents and EnumType; the Types and Events tables) are written for
// those projects only, so that a VB3 or VB4 project's document stays as it
// always was.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/tables.h"
#include "engine/text_routines.h"

namespace korvalin::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string Text(const std::string& s) {
  return DisplayUtf8(TrimRight(s));
}

Json FileJson(const FileRecord& f) {
  Json j;
  j["Path"] = Text(f.Path);
  j["FirstProc"] = f.FirstProc;
  j["UsedBy"] = f.UsedBy;
  j["UsedByCount"] = f.UsedByCount();
  j["Uses"] = f.Uses;
  j["UsesCount"] = f.UsesCount();
  j["IsSource"] = f.IsSource;
  j["IsDLL"] = f.IsDLL;
  j["IsForm"] = f.IsForm;
  j["IsClass"] = f.IsClass;
  j["FirstControl"] = f.FirstControl;
  j["LastControl"] = f.LastControl;
  j["HasOptionExplicit"] = f.HasOptionExplicit;
  j["HasMinButton"] = f.HasMinButton;
  j["IsMDIChild"] = f.IsMDIChild;
  j["IsMDIForm"] = f.IsMDIForm;
  j["OnCallPath"] = f.OnCallPath;
  j["FormName"] = Text(f.FormName);
  j["ModuleName"] = Text(f.ModuleName);
  j["SavedAsBinary"] = f.SavedAsBinary;
  j["FormatVersion"] = f.FormatVersion;
  j["FirstModuleIdent"] = f.FirstModuleIdent;
  j["ModuleIdentCount"] = f.ModuleIdentCount;
  j["UpToDate"] = f.UpToDate;
  j["CodeLines"] = f.CodeLines;
  return j;
}

Json ProcJson(const ProcRecord& p) {
  Json j;
  j["Name"] = Text(p.Name);
  j["StartLine"] = p.StartLine;
  j["FilePos"] = p.FilePos;
  j["LineCount"] = p.LineCount;
  j["FileIdx"] = p.FileIdx;
  j["IsGlobal"] = p.IsGlobal;
  j["IsFunction"] = p.IsFunction;
  j["IsDeclarations"] = p.IsDeclarations;
  j["IsDLL"] = p.IsDLL;
  j["PropertyKind"] = p.PropertyKind;
  j["Calls"] = p.Calls;
  j["CallCount"] = p.CallCount();
  j["FirstLocal"] = p.FirstLocal;
  j["LastLocal"] = p.LastLocal;
  j["Complexity"] = p.Complexity;
  j["MaxLoopDepth"] = p.MaxLoopDepth;
  j["IsLive"] = p.IsLive;
  j["OnCallPath"] = p.OnCallPath;
  return j;
}

Json IdentJson(const IdentRec& r) {
  Json j;
  j["Name"] = Text(r.Name);
  j["TypeName"] = Text(r.TypeName);
  j["TypeFile"] = r.TypeFile;
  j["TypeKind"] = r.TypeKind;
  j["IsConst"] = r.IsConst;
  j["IsGlobal"] = r.IsGlobal;
  j["NameSuffix"] = Text(r.NameSuffix);
  j["FileIdx"] = r.FileIdx;
  j["ProcIdx"] = r.ProcIdx;
  j["ParamKind"] = r.ParamKind;
  j["AssignCount"] = r.AssignCount;
  j["ReadCount"] = r.ReadCount;
  j["OrigIndex"] = r.OrigIndex;
  return j;
}

Json RefJson(const RefRecord& r) {
  Json j;
  j["Proc"] = r.Proc;
  j["IsLocal"] = r.IsLocal;
  j["Ident"] = r.Ident;
  j["IsRead"] = r.IsRead;
  return j;
}

Json DLLProcJson(const DLLProcRecord& d) {
  Json j;
  j["ExportName"] = Text(d.ExportName);
  j["Proc"] = ProcJson(d.Proc);
  j["DeclFile"] = d.DeclFile;
  j["DeclText"] = Text(d.DeclText);
  return j;
}

Json ControlJson(const ControlRecord& c) {
  Json j;
  j["Name"] = Text(c.Name);
  j["DisplayName"] = Text(c.DisplayName);
  j["TypeName"] = Text(c.TypeName);
  j["Index"] = c.Index;
  j["IsArrayMember"] = c.IsArrayMember;
  j["Level"] = c.Level;
  j["PictureFile"] = Text(c.PictureFile);
  j["PictureOffset"] = c.PictureOffset;
  j["PictureProperty"] = Text(c.PictureProperty);
  return j;
}

// The VB5/6 fields, appended to a record's object.
void AddVB5FileFields(Json& j, const FileRecord& f) {
  j["FormKind"] = f.FormKind;
  j["IsExposed"] = f.IsExposed;
  Json names = Json::array();
  for (const std::string& n : f.Implements) names.push_back(Text(n));
  j["Implements"] = std::move(names);
}

void AddVB5IdentFields(Json& j, const IdentRec& r) {
  j["IsWithEvents"] = r.IsWithEvents;
  j["EnumType"] = r.EnumType;
}

Json TypeJson(const TypeRecord& t) {
  Json j;
  j["Name"] = Text(t.Name);
  j["FileIdx"] = t.FileIdx;
  j["IsGlobal"] = t.IsGlobal;
  j["IsEnum"] = t.IsEnum;
  j["StartLine"] = t.StartLine;
  j["FirstMember"] = t.FirstMember;
  j["LastMember"] = t.LastMember;
  return j;
}

Json EventJson(const EventRecord& e) {
  Json j;
  j["Name"] = Text(e.Name);
  j["FileIdx"] = e.FileIdx;
  j["StartLine"] = e.StartLine;
  j["IsGlobal"] = e.IsGlobal;
  j["RaiseCount"] = e.RaiseCount;
  return j;
}

Json GlobalProcJson(const GlobalProcEntry& e) {
  Json j;
  j["LowerName"] = Text(e.LowerName);
  j["ProcIdx"] = e.ProcIdx;
  return j;
}

Json ProjectInfoJson(const ProjectRecord& p) {
  Json info;
  info["ProjectPath"] = Text(p.ProjectPath);
  info["Title"] = Text(p.Title);
  info["HasTitle"] = p.HasTitle;
  info["IconForm"] = Text(p.IconForm);
  info["VBVersion"] = p.VBVersion;
  info["ModuleCount"] = p.ModuleCount;
  info["ProductName"] = Text(p.ProductName);
  info["VersionText"] = Text(p.VersionText);
  if (p.VBVersion >= 5.0f) {
    info["ProjectName"] = Text(p.ProjectName);
    info["ProjectType"] = Text(p.ProjectType);
    info["Startup"] = Text(p.Startup);
  }
  return info;
}

// The record writers of one analysis: with the VB5/6 fields for such a
// project.
struct RecordWriters {
  bool vb5;
  Json File(const FileRecord& f) const {
    Json j = FileJson(f);
    if (vb5) AddVB5FileFields(j, f);
    return j;
  }
  Json Proc(const ProcRecord& p) const {
    Json j = ProcJson(p);
    if (vb5) j["IsFriend"] = p.IsFriend;
    return j;
  }
  Json Ident(const IdentRec& r) const {
    Json j = IdentJson(r);
    if (vb5) AddVB5IdentFields(j, r);
    return j;
  }
};

// Records 1..count of a 1-based table.
template <typename Record, typename ToJson>
Json TableJson(const std::vector<Record>& table, int32_t count, ToJson to_json) {
  Json arr = Json::array();
  for (int32_t i = 1; i <= count && i < static_cast<int32_t>(table.size()); ++i)
    arr.push_back(to_json(table[i]));
  return arr;
}

}  // namespace

Json AnalysisJson(const Analysis& a) {
  const RecordWriters w{IsVB5OrLater(a)};
  auto file = [&w](const FileRecord& f) { return w.File(f); };
  auto proc = [&w](const ProcRecord& p) { return w.Proc(p); };
  auto ident = [&w](const IdentRec& r) { return w.Ident(r); };
  Json doc;
  doc["ProjectInfo"] = ProjectInfoJson(a.ProjectInfo);
  doc["Files"] = TableJson(a.Files, a.FileCount, file);
  doc["Procs"] = TableJson(a.Procs, a.ProcCount, proc);
  doc["GlobalIdents"] = TableJson(a.GlobalIdents, a.GlobalIdentCount, ident);
  doc["LocalIdents"] = TableJson(a.LocalIdents, a.LocalIdentCount, ident);
  doc["PublicIdents"] = TableJson(a.PublicIdents, a.PublicIdentCount, ident);
  doc["Refs"] = TableJson(a.Refs, a.RefCount, RefJson);
  doc["DLLProcs"] = TableJson(a.DLLProcs, a.DLLProcCount, DLLProcJson);
  doc["Controls"] = TableJson(a.Controls, a.ControlCount, ControlJson);
  doc["GlobalProcIndex"] = TableJson(a.GlobalProcIndex, a.GlobalProcCount, GlobalProcJson);
  if (w.vb5) {
    doc["Types"] = TableJson(a.Types, a.TypeCount, TypeJson);
    doc["Events"] = TableJson(a.Events, a.EventCount, EventJson);
  }
  Json keywords = Json::array();
  for (const std::string& k : a.FreqKeywords) keywords.push_back(Text(k));
  doc["FreqKeywords"] = std::move(keywords);
  doc["AnalysisPhase"] = a.AnalysisPhase;
  doc["UserBreak"] = a.UserBreak;
  doc["TotalLines"] = a.TotalLines;
  doc["TotalBytes"] = a.TotalBytes;
  return doc;
}

namespace {

// Writes the document one record a line, without building it whole: a large
// project's tables would take many times their size as one JSON value.
template <typename Record, typename ToJson>
void WriteTable(std::ostream& out, const char* name, const std::vector<Record>& table,
                int32_t count, ToJson to_json) {
  out << ",\n" << Json(name).dump() << ": [";
  for (int32_t i = 1; i <= count && i < static_cast<int32_t>(table.size()); ++i)
    out << (i == 1 ? "\n" : ",\n") << to_json(table[i]).dump();
  out << "\n]";
}

}  // namespace

void WriteAnalysisJson(std::ostream& out, const Analysis& a) {
  const RecordWriters w{IsVB5OrLater(a)};
  auto file = [&w](const FileRecord& f) { return w.File(f); };
  auto proc = [&w](const ProcRecord& p) { return w.Proc(p); };
  auto ident = [&w](const IdentRec& r) { return w.Ident(r); };
  out << "{\n\"ProjectInfo\": " << ProjectInfoJson(a.ProjectInfo).dump();
  WriteTable(out, "Files", a.Files, a.FileCount, file);
  WriteTable(out, "Procs", a.Procs, a.ProcCount, proc);
  WriteTable(out, "GlobalIdents", a.GlobalIdents, a.GlobalIdentCount, ident);
  WriteTable(out, "LocalIdents", a.LocalIdents, a.LocalIdentCount, ident);
  WriteTable(out, "PublicIdents", a.PublicIdents, a.PublicIdentCount, ident);
  WriteTable(out, "Refs", a.Refs, a.RefCount, RefJson);
  WriteTable(out, "DLLProcs", a.DLLProcs, a.DLLProcCount, DLLProcJson);
  WriteTable(out, "Controls", a.Controls, a.ControlCount, ControlJson);
  WriteTable(out, "GlobalProcIndex", a.GlobalProcIndex, a.GlobalProcCount, GlobalProcJson);
  if (w.vb5) {
    WriteTable(out, "Types", a.Types, a.TypeCount, TypeJson);
    WriteTable(out, "Events", a.Events, a.EventCount, EventJson);
  }
  Json keywords = Json::array();
  for (const std::string& k : a.FreqKeywords) keywords.push_back(Text(k));
  out << ",\n\"FreqKeywords\": " << keywords.dump();
  out << ",\n\"AnalysisPhase\": " << Json(a.AnalysisPhase).dump();
  out << ",\n\"UserBreak\": " << Json(a.UserBreak).dump();
  out << ",\n\"TotalLines\": " << Json(a.TotalLines).dump();
  out << ",\n\"TotalBytes\": " << Json(a.TotalBytes).dump() << "\n}\n";
}

void RegisterDumpCommand(CLI::App& app) {
  auto project = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("dump", "Analyse a project and print every table as JSON");
  cmd->add_option("PROJECT", *project, "The .vbp, .mak or .anl file")->required();
  cmd->callback([project] {
    Analysis a;
    CliHost host;
    if (!LoadProjectForCli(*project, a, host)) {
      SetExitCode(1);
      return;
    }
    WriteAnalysisJson(std::cout, a);
    std::cout.flush();
    SetExitCode(std::cout ? 0 : 1);
  });
}

}  // namespace korvalin::cli
