// Each table record's fields, listed once: their names, where they live in
// the record and what an index among them points at. The JSON dump, the
// saved-analysis codec and the tables' fingerprint all walk these lists, so
// a field added to a record in tables.h is added here once and reaches all
// three.
//
// A list follows the record's declaration order, which is the order of the
// dump's keys. The saved-analysis lines write the same fields in the same
// order, except the fields marked kNotSaved (kept elsewhere in the file or
// not kept), those marked kSavedLast (written after the others, and left out
// where a line is written without them) and the VB5/6 fields (kVB5Only, last
// of all).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/tables.h"

namespace korvalin {

// What an index field (or each element of an index list) points at.
enum class IndexOf : uint8_t {
  None,     // not an index
  File,     // Files
  Proc,     // Procs
  Global,   // GlobalIdents
  Local,    // LocalIdents
  Control,  // Controls
  Type,     // Types
  Own,      // the identifier table the record itself belongs to
};

enum FieldFlag : uint8_t {
  kNotSaved = 1,   // not in the saved-analysis record lines
  kSavedLast = 2,  // written after the other fields of a line, optional there
  // Filled by VB5/6 projects only, and written for them only (dump and saved
  // lines, where they come after every other field), so that a VB3 or VB4
  // project's output stays as it always was.
  kVB5Only = 4,
};

template <typename Record, typename Member>
struct Field {
  using RecordType = Record;
  using MemberType = Member;
  const char* name;
  Member Record::*member;
  IndexOf index = IndexOf::None;
  uint8_t flags = 0;
  // An index list's length, a key of its own in the dump ("CallCount").
  const char* count_name = nullptr;

  const Member& Of(const Record& r) const { return r.*member; }
  Member& Of(Record& r) const { return r.*member; }
};

template <typename Record, typename Member>
constexpr Field<Record, Member> MakeField(const char* name, Member Record::*member,
                                          IndexOf index = IndexOf::None, uint8_t flags = 0,
                                          const char* count_name = nullptr) {
  return {name, member, index, flags, count_name};
}

// The field list of each record, found by the record's type:
// RecordFields<ProcRecord>() and so on.
template <typename Record>
constexpr auto RecordFields();

template <>
constexpr auto RecordFields<ProjectRecord>() {
  using R = ProjectRecord;
  return std::tuple{
      MakeField("ProjectPath", &R::ProjectPath),
      MakeField("Title", &R::Title),
      MakeField("HasTitle", &R::HasTitle),
      MakeField("IconForm", &R::IconForm),
      MakeField("VBVersion", &R::VBVersion),
      MakeField("ModuleCount", &R::ModuleCount),
      MakeField("ProductName", &R::ProductName),
      MakeField("VersionText", &R::VersionText),
      // The tables' fingerprint takes these in a line of their own.
      MakeField("ProjectName", &R::ProjectName, IndexOf::None, kVB5Only | kNotSaved),
      MakeField("ProjectType", &R::ProjectType, IndexOf::None, kVB5Only | kNotSaved),
      MakeField("Startup", &R::Startup, IndexOf::None, kVB5Only | kNotSaved),
  };
}

template <>
constexpr auto RecordFields<FileRecord>() {
  using R = FileRecord;
  return std::tuple{
      MakeField("Path", &R::Path, IndexOf::None, kNotSaved),
      MakeField("FirstProc", &R::FirstProc, IndexOf::Proc),
      MakeField("UsedBy", &R::UsedBy, IndexOf::File, kSavedLast, "UsedByCount"),
      MakeField("Uses", &R::Uses, IndexOf::File, kSavedLast, "UsesCount"),
      MakeField("IsSource", &R::IsSource),
      MakeField("IsDLL", &R::IsDLL),
      MakeField("IsForm", &R::IsForm),
      MakeField("IsClass", &R::IsClass),
      MakeField("FirstControl", &R::FirstControl, IndexOf::Control),
      MakeField("LastControl", &R::LastControl, IndexOf::Control),
      MakeField("HasOptionExplicit", &R::HasOptionExplicit),
      MakeField("HasMinButton", &R::HasMinButton),
      MakeField("IsMDIChild", &R::IsMDIChild),
      MakeField("IsMDIForm", &R::IsMDIForm),
      MakeField("OnCallPath", &R::OnCallPath),
      MakeField("FormName", &R::FormName),
      MakeField("ModuleName", &R::ModuleName),
      MakeField("SavedAsBinary", &R::SavedAsBinary),
      MakeField("FormatVersion", &R::FormatVersion),
      MakeField("FirstModuleIdent", &R::FirstModuleIdent, IndexOf::Global),
      MakeField("ModuleIdentCount", &R::ModuleIdentCount),
      MakeField("UpToDate", &R::UpToDate, IndexOf::None, kNotSaved),
      MakeField("CodeLines", &R::CodeLines),
      MakeField("FormKind", &R::FormKind, IndexOf::None, kVB5Only),
      MakeField("IsExposed", &R::IsExposed, IndexOf::None, kVB5Only),
      MakeField("Implements", &R::Implements, IndexOf::None, kVB5Only),
      MakeField("Callbacks", &R::Callbacks, IndexOf::None, kVB5Only),
  };
}

template <>
constexpr auto RecordFields<ProcRecord>() {
  using R = ProcRecord;
  return std::tuple{
      MakeField("Name", &R::Name),
      MakeField("StartLine", &R::StartLine),
      MakeField("FilePos", &R::FilePos),
      MakeField("LineCount", &R::LineCount),
      MakeField("FileIdx", &R::FileIdx, IndexOf::File),
      MakeField("IsGlobal", &R::IsGlobal),
      MakeField("IsFunction", &R::IsFunction),
      MakeField("IsDeclarations", &R::IsDeclarations),
      MakeField("IsDLL", &R::IsDLL),
      MakeField("PropertyKind", &R::PropertyKind),
      MakeField("Calls", &R::Calls, IndexOf::Proc, 0, "CallCount"),
      MakeField("FirstLocal", &R::FirstLocal, IndexOf::Local),
      MakeField("LastLocal", &R::LastLocal, IndexOf::Local),
      MakeField("Complexity", &R::Complexity),
      MakeField("MaxLoopDepth", &R::MaxLoopDepth),
      MakeField("IsLive", &R::IsLive),
      MakeField("OnCallPath", &R::OnCallPath),
      MakeField("IsFriend", &R::IsFriend, IndexOf::None, kVB5Only),
  };
}

template <>
constexpr auto RecordFields<IdentRec>() {
  using R = IdentRec;
  return std::tuple{
      MakeField("Name", &R::Name),
      MakeField("TypeName", &R::TypeName),
      MakeField("TypeFile", &R::TypeFile, IndexOf::File),
      MakeField("TypeKind", &R::TypeKind),
      MakeField("IsConst", &R::IsConst),
      MakeField("IsGlobal", &R::IsGlobal),
      MakeField("NameSuffix", &R::NameSuffix),
      MakeField("FileIdx", &R::FileIdx, IndexOf::File),
      MakeField("ProcIdx", &R::ProcIdx, IndexOf::Proc),
      MakeField("ParamKind", &R::ParamKind),
      MakeField("AssignCount", &R::AssignCount),
      MakeField("ReadCount", &R::ReadCount),
      MakeField("OrigIndex", &R::OrigIndex, IndexOf::Own),
      MakeField("IsWithEvents", &R::IsWithEvents, IndexOf::None, kVB5Only),
      MakeField("EnumType", &R::EnumType, IndexOf::Type, kVB5Only),
  };
}

template <>
constexpr auto RecordFields<TypeRecord>() {
  using R = TypeRecord;
  return std::tuple{
      MakeField("Name", &R::Name),
      MakeField("FileIdx", &R::FileIdx, IndexOf::File),
      MakeField("IsGlobal", &R::IsGlobal),
      MakeField("IsEnum", &R::IsEnum),
      MakeField("StartLine", &R::StartLine),
      MakeField("FirstMember", &R::FirstMember, IndexOf::Global),
      MakeField("LastMember", &R::LastMember, IndexOf::Global),
  };
}

template <>
constexpr auto RecordFields<EventRecord>() {
  using R = EventRecord;
  return std::tuple{
      MakeField("Name", &R::Name),
      MakeField("FileIdx", &R::FileIdx, IndexOf::File),
      MakeField("StartLine", &R::StartLine),
      MakeField("IsGlobal", &R::IsGlobal),
      MakeField("RaiseCount", &R::RaiseCount),
  };
}

// Ident indexes LocalIdents or GlobalIdents as IsLocal says; the list leaves
// it a plain number and the readers place it.
template <>
constexpr auto RecordFields<RefRecord>() {
  using R = RefRecord;
  return std::tuple{
      MakeField("Proc", &R::Proc, IndexOf::Proc),
      MakeField("IsLocal", &R::IsLocal),
      MakeField("Ident", &R::Ident),
      MakeField("IsRead", &R::IsRead),
  };
}

template <>
constexpr auto RecordFields<DLLProcRecord>() {
  using R = DLLProcRecord;
  return std::tuple{
      MakeField("ExportName", &R::ExportName),
      MakeField("Proc", &R::Proc, IndexOf::None, kSavedLast),
      MakeField("DeclFile", &R::DeclFile, IndexOf::File),
      MakeField("DeclText", &R::DeclText),
  };
}

template <>
constexpr auto RecordFields<ControlRecord>() {
  using R = ControlRecord;
  return std::tuple{
      MakeField("Name", &R::Name),
      MakeField("DisplayName", &R::DisplayName),
      MakeField("TypeName", &R::TypeName),
      MakeField("Index", &R::Index),
      MakeField("IsArrayMember", &R::IsArrayMember),
      MakeField("Level", &R::Level),
      MakeField("PictureFile", &R::PictureFile),
      MakeField("PictureOffset", &R::PictureOffset),
      MakeField("PictureProperty", &R::PictureProperty),
  };
}

template <>
constexpr auto RecordFields<GlobalProcEntry>() {
  using R = GlobalProcEntry;
  return std::tuple{
      MakeField("LowerName", &R::LowerName),
      MakeField("ProcIdx", &R::ProcIdx, IndexOf::Proc),
  };
}

// Calls `visit(field)` for every field of the record's list, in order.
template <typename Record, typename Visit>
constexpr void ForEachField(Visit&& visit) {
  std::apply([&](const auto&... field) { (visit(field), ...); }, RecordFields<Record>());
}

// The fields of a record that is itself a field (DLLProcRecord::Proc).
template <typename T>
constexpr bool kIsRecord = false;
template <>
inline constexpr bool kIsRecord<ProcRecord> = true;

}  // namespace korvalin
