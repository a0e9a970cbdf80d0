#include "engine/resolver.h"

#include <algorithm>
#include <exception>

#include "engine/analysis.h"
#include "engine/error_text.h"
#include "engine/path_routines.h"
#include "engine/source_lexer.h"
#include "engine/text_helpers.h"
#include "engine/text_routines.h"
#include "engine/vb5_entry_points.h"

namespace korvalin {

// ---------------------------------------------------------------------------
// The resolver.

namespace {

Scope ModuleScopeOf(const Resolver& r, int32_t file, bool stop_here, bool member_only) {
  Scope s;
  s.Kind = kModuleScope;
  s.Index = file;
  if (file > 0 && file < static_cast<int32_t>(r.Idx->FileFirstProc.size())) {
    s.FirstProc = r.Idx->FileFirstProc[file];
    s.LastProc = r.Idx->FileLastProc[file];
  }
  s.StopHere = stop_here;
  s.MemberOnly = member_only;
  return s;
}

void EraseScope(Resolver& r, size_t at) {
  if (at >= r.Scopes.size()) return;
  r.Scopes.erase(r.Scopes.begin() + static_cast<std::ptrdiff_t>(at));
  for (int32_t& w : r.WithBlocks)
    if (w > static_cast<int32_t>(at)) --w;
}

// The identifier's typed-object member scope: which file, and whether a
// member follows.
struct MemberInfo {
  bool has_member = false;
  bool indexed = false;          // x(3).member
  std::string_view member_name;  // for indexed members, lower case without "."
};

MemberInfo MemberOf(const Resolver& r, bool has_dot) {
  MemberInfo m;
  if (has_dot) {
    m.has_member = true;
    return m;
  }
  std::string_view rest = r.Rest;
  if (rest.empty() || rest[0] != '(') return m;
  int depth = 0;
  size_t i = 0;
  for (; i < rest.size(); ++i) {
    if (rest[i] == '(')
      ++depth;
    else if (rest[i] == ')' && --depth == 0)
      break;
  }
  if (i >= rest.size() || i + 1 >= rest.size() || rest[i + 1] != '.') return m;
  const size_t start = i + 2;
  const size_t end = IdentifierEnd(rest, start);
  if (end == start || rest[start] == '.') return m;
  m.has_member = true;
  m.indexed = true;
  m.member_name = rest.substr(start, end - start);
  return m;
}

// Pushes the member scope of an object-typed identifier.
void PushMemberScope(Resolver& r, const IdentRec& ident, const MemberInfo& member) {
  if (ident.TypeKind != kObjectType || !member.has_member || ident.TypeFile <= 0) return;
  if (!member.indexed) {
    r.Scopes.push_back(ModuleScopeOf(r, ident.TypeFile, true, false));
  } else {
    Scope s;
    s.Kind = kPendingMemberScope;
    s.Index = ident.TypeFile;
    s.MemberName.assign(member.member_name);
    r.Scopes.push_back(std::move(s));
  }
}

// The property procedure chosen for a matched property name: the first of
// the same name in the same file whose kind fits the use; 0 when none.
int32_t ChooseProperty(const Resolver& r, int32_t proc) {
  const Analysis& a = *r.A;
  bool assign = IsAssignmentTarget(r, false);
  const ProcRecord& matched = a.Procs[proc];
  int32_t first = 0, last = 0;
  int32_t file = matched.FileIdx;
  if (file > 0 && file < static_cast<int32_t>(r.Idx->FileFirstProc.size())) {
    first = r.Idx->FileFirstProc[file];
    last = r.Idx->FileLastProc[file];
  }
  for (int32_t p = first; p > 0 && p <= last; ++p) {
    const ProcRecord& q = a.Procs[p];
    if (q.PropertyKind == kNotProperty || !EqualsNoCase(q.Name, matched.Name)) continue;
    bool fits = assign ? (q.PropertyKind == kPropertyLet || q.PropertyKind == kPropertySet)
                       : q.PropertyKind == kPropertyGet;
    if (fits) return p;
  }
  return 0;
}

// Looks a name (its number in the directory) up in one module scope.
WordMatch LookupInModule(Resolver& r, const Scope& s, int32_t name_id, const MemberInfo& member,
                         bool& member_pushed, bool& ended) {
  const Analysis& a = *r.A;
  const NameInfo& info = r.Idx->Info[name_id];
  WordMatch m;
  int32_t id = r.Idx->OwnModuleIdent(s.Index, name_id);
  if (id == 0) id = info.PublicIdent;
  if (id != 0) {
    m.Kind = kMatchModuleIdent;
    m.Target = id;
    member_pushed = member.has_member && a.GlobalIdents[id].TypeKind == kObjectType;
    return m;
  }
  int32_t p = r.Idx->OwnModuleProc(s.Index, name_id);
  if (p != 0 && (p < s.FirstProc || p > s.LastProc)) p = 0;
  if (p == 0) return m;
  if (info.AnyProperty && a.Procs[p].PropertyKind != kNotProperty) {
    p = ChooseProperty(r, p);
    if (p == 0) {
      ended = true;
      return m;
    }
  }
  // The scope's procedures are those of its file.
  m.Kind = s.Index == r.File ? kMatchSameModuleProc : kMatchOtherModuleProc;
  m.Target = p;
  m.TargetFile = s.Index;
  return m;
}

void RecordMatch(Resolver& r, const WordMatch& m) {
  Analysis& a = *r.Recorder->Tables;
  EngineHost& host = *r.Recorder->Host;
  // Each file is analysed once and each procedure once, so "the file (the
  // procedure) that last recorded this dependency (call)" tells a repeat,
  // which the table operations would drop anyway.
  std::vector<int32_t>& dependency_seen = r.Recorder->DependencySeen;
  std::vector<int32_t>& call_seen = r.Recorder->CallSeen;
  FileMatches* apart = r.Recorder->Apart;
  auto depend = [&](int32_t to_file) {
    if (to_file <= 0 || to_file > a.FileCount || to_file == r.File) return;
    if (static_cast<size_t>(to_file) < dependency_seen.size()) {
      if (dependency_seen[to_file] == r.File) return;
      dependency_seen[to_file] = r.File;
    }
    if (apart)
      apart->Dependencies.push_back(to_file);
    else
      AddFileDependency(a, r.File, to_file);
  };
  // Apart, a local's count is the file's own; a module-level identifier's is
  // counted when the reference is entered.
  auto reference = [&](bool is_local, int32_t ident) {
    const bool is_read = !IsAssignmentTarget(r, false);
    if (!apart) {
      AddReference(a, host, r.Proc, is_local, ident, is_read);
      return;
    }
    if (ident <= 0 || ident > (is_local ? a.LocalIdentCount : a.GlobalIdentCount)) return;
    if (is_local) {
      IdentRec& id = a.LocalIdents[ident];
      if (is_read)
        ++id.ReadCount;
      else
        ++id.AssignCount;
    }
    apart->Refs.push_back(
        RefRecord{.Proc = r.Proc, .Ident = ident, .IsLocal = static_cast<uint8_t>(is_local),
                  .IsRead = static_cast<uint8_t>(is_read)});
  };
  auto call = [&](int32_t callee) {
    if (static_cast<size_t>(callee) < call_seen.size()) {
      if (call_seen[callee] == r.Proc) return;
      call_seen[callee] = r.Proc;
    }
    AddCall(a, r.Proc, callee);
  };
  switch (m.Kind) {
    case kMatchOtherModuleProc:
      call(m.Target);
      depend(m.TargetFile);
      break;
    case kMatchSameModuleProc:
      call(m.Target);
      break;
    case kMatchModule:
      depend(m.Target);
      break;
    case kMatchModuleIdent:
      reference(false, m.Target);
      depend(a.GlobalIdents[m.Target].FileIdx);
      break;
    case kMatchLocalIdent:
      reference(true, m.Target);
      break;
    default:
      break;
  }
}

}  // namespace

void BeginFile(Resolver& r, int32_t file) {
  if (MatchRecorder* rec = r.Recorder) {
    // Sized once per run: an entry of 0 names no procedure and no file.
    if (rec->CallSeen.size() < static_cast<size_t>(r.A->ProcCount) + 1)
      rec->CallSeen.assign(static_cast<size_t>(r.A->ProcCount) + 1, 0);
    if (rec->DependencySeen.size() < static_cast<size_t>(r.A->FileCount) + 1)
      rec->DependencySeen.assign(static_cast<size_t>(r.A->FileCount) + 1, 0);
  }
  r.File = file;
  r.Scopes.clear();
  r.WithBlocks.clear();
  r.Metrics = MetricsState{};
  Scope global;
  global.Kind = kGlobalScope;
  r.Scopes.push_back(global);
  r.Scopes.push_back(ModuleScopeOf(r, file, false, false));
  Scope proc;
  proc.Kind = kProcScope;
  proc.Index = r.A->Files[file].FirstProc;
  r.Proc = proc.Index;
  r.Scopes.push_back(proc);
  // "Me" stands for this file's module name, looked up like any module name.
  r.MeFile = r.Idx->ModuleFile(LowerCase(Trim(r.A->Files[file].ModuleName)));
}

void BeginProcedure(Resolver& r, int32_t proc) {
  // The procedure scope is the third entry; everything above it goes.
  if (r.Scopes.size() > 2) r.Scopes.resize(2);
  Scope s;
  s.Kind = kProcScope;
  s.Index = proc;
  r.Scopes.push_back(s);
  r.WithBlocks.clear();
  r.Proc = proc;
  r.Metrics.LoopDepth = 0;
}

bool IsAssignmentTarget(const Resolver& r, bool has_member) {
  if (!r.StartOfStatement) return false;
  std::string_view s = TrimBlanksLeft(r.Rest);
  // The member-path scan (an "=" before the first blank, or right after it)
  // applies only to a word followed by a member ("x." whose "." phase 2 took
  // off the line, read here as ".member...") and to a text that itself begins
  // with ".". Other words take the "(" rule below, so name(i + 1) = value,
  // with blanks inside the parentheses, is an assignment: the scan would stop
  // at the blank after "(i" and say no.
  if (has_member || (!s.empty() && s[0] == '.')) {
    size_t from = has_member ? 0 : 1;
    for (size_t i = from; i < s.size(); ++i) {
      if (s[i] == '=') return true;
      if (s[i] == ' ' || s[i] == '\t') {
        std::string_view after = TrimBlanksLeft(s.substr(i));
        return !after.empty() && after[0] == '=';
      }
    }
    return false;
  }
  if (s.empty()) return false;
  if (s[0] == '=') return true;
  if (s[0] == '(') {
    // name(index) = value: the text after the first ")" decides.
    size_t close = s.find(')');
    if (close == std::string_view::npos) return false;
    std::string_view after = TrimBlanksLeft(s.substr(close + 1));
    return !after.empty() && after[0] == '=';
  }
  return false;
}

WordMatch ResolveWord(Resolver& r, std::string_view word, bool has_dot) {
  const Analysis& a = *r.A;
  const LookupIndexes& idx = *r.Idx;
  // 1. Frequent keywords (a word with an appended "." is looked for with it).
  // One probe gives the word's number; 0: no name of the project.
  int32_t full_id = idx.Names.Find(word);
  if (!has_dot) {
    if (idx.Info[full_id].IsFreqKeyword) return {};
  } else if (!idx.DottedFreqKeywords.empty()) {
    r.DottedWord.assign(word);
    r.DottedWord.push_back('.');
    for (const std::string& k : idx.DottedFreqKeywords)
      if (k == r.DottedWord) return {};
  }
  // 2. Does a member follow?
  MemberInfo member = MemberOf(r, has_dot);

  bool top_is_with = !r.Scopes.empty() && r.Scopes.back().Kind == kWithScope;
  size_t with_at = r.Scopes.size() - 1;

  // 3. Walk the scopes from the top. Module scopes look a "." word up
  // without its "."; the other scopes take the word as it is.
  int32_t bare_id = !word.empty() && word[0] == '.' ? idx.Names.Find(word.substr(1)) : full_id;
  const NameInfo& full = idx.Info[full_id];
  WordMatch m;
  bool member_pushed = false;  // an identifier match whose type gives a member scope
  bool ended = false;
  int32_t module_member_file = 0;  // kind 2 with a member
  size_t erase_at = static_cast<size_t>(-1);
  for (size_t i = r.Scopes.size(); i-- > 0;) {
    const Scope& s = r.Scopes[i];
    std::string_view w = word;
    switch (s.Kind) {
      case kGlobalScope: {
        if (w.empty()) break;
        int32_t p = full.GlobalProc;
        if (p != 0) {
          if (full.AnyProperty && a.Procs[p].PropertyKind != kNotProperty) {
            p = ChooseProperty(r, p);
            if (p == 0) {
              ended = true;
              break;
            }
          }
          m.Kind = kMatchOtherModuleProc;
          m.Target = p;
          m.TargetFile = full.GlobalProcFile;  // a chosen property is in the same file
          break;
        }
        int32_t f = w == "me" ? r.MeFile : full.ModuleFile;
        if (f != 0) {
          m.Kind = kMatchModule;
          m.Target = f;
          if (member.has_member) module_member_file = f;
        }
        break;
      }
      case kModuleScope: {
        if (!w.empty() && w[0] == '.')
          w.remove_prefix(1);
        else if (s.MemberOnly)
          break;
        if (w.empty() || bare_id == 0) break;
        m = LookupInModule(r, s, bare_id, member, member_pushed, ended);
        break;
      }
      case kProcScope: {
        int32_t id = full.HasLocal ? idx.LocalIdent(a, s.Index, full_id) : 0;
        if (id != 0) {
          m.Kind = kMatchLocalIdent;
          m.Target = id;
          member_pushed = member.has_member && a.LocalIdents[id].TypeKind == kObjectType;
        }
        break;
      }
      case kWithScope:
        break;
      case kPendingMemberScope: {
        std::string_view bare = w;
        if (!bare.empty() && bare[0] == '.') bare.remove_prefix(1);
        if (bare != s.MemberName) continue;
        Scope module = ModuleScopeOf(r, s.Index, true, false);
        erase_at = i;
        if (bare_id != 0) m = LookupInModule(r, module, bare_id, member, member_pushed, ended);
        ended = true;  // looked up from the member's module only
        break;
      }
    }
    if (s.StopHere && erase_at == static_cast<size_t>(-1)) erase_at = i;
    if (m.Kind != kNoMatch || ended || s.StopHere || erase_at != static_cast<size_t>(-1)) break;
  }
  if (erase_at != static_cast<size_t>(-1)) {
    EraseScope(r, erase_at);
    if (top_is_with && erase_at < with_at) --with_at;
  }

  // 4. The first word after With decides the block's scope.
  if (top_is_with && with_at < r.Scopes.size() && r.Scopes[with_at].Kind == kWithScope) {
    int32_t file = 0;
    if (m.Kind == kMatchModule)
      file = m.Target;
    else if (m.Kind == kMatchModuleIdent && a.GlobalIdents[m.Target].TypeKind == kObjectType)
      file = a.GlobalIdents[m.Target].TypeFile;
    if (file > 0) {
      r.Scopes[with_at] = ModuleScopeOf(r, file, false, true);
    } else {
      EraseScope(r, with_at);
      for (auto it = r.WithBlocks.rbegin(); it != r.WithBlocks.rend(); ++it)
        if (*it == static_cast<int32_t>(with_at)) {
          *it = -1;  // this block has no scope
          break;
        }
    }
  }

  // Member scopes for the next word.
  if (module_member_file != 0)
    r.Scopes.push_back(ModuleScopeOf(r, module_member_file, true, false));
  if (member_pushed) {
    const IdentRec& ident =
        m.Kind == kMatchLocalIdent ? a.LocalIdents[m.Target] : a.GlobalIdents[m.Target];
    PushMemberScope(r, ident, member);
  }

  // 5. Record.
  if (r.Recorder) RecordMatch(r, m);
  return m;
}

namespace {

// Whether the text before `at` is empty or ends with ":" (blanks aside).
bool IsStatementStart(std::string_view line, size_t at) {
  while (at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t')) --at;
  return at == 0 || line[at - 1] == ':';
}

}  // namespace

void AnalyzeLine(Resolver& r, std::string_view line) {
  r.Line = line;
  size_t pos = 0;
  bool first = true;
  bool state_for_next = true;  // the first word is at the start of a statement
  // A resolver that only looks (the hypertext viewer) counts into its own
  // record, never into the tables.
  ProcRecord& proc = r.Recorder ? r.Recorder->Tables->Procs[r.Proc] : r.LookOnlyCounts;
  for (;;) {
    std::string_view w = NextIdentifierAt(line, pos);
    if (w.empty()) break;
    size_t start = static_cast<size_t>(w.data() - line.data());
    bool has_dot = false;
    if (pos < line.size() && line[pos] == '.') {
      has_dot = true;
      ++pos;
    }
    r.Rest = line.substr(pos);
    r.StartOfStatement = state_for_next;
    state_for_next = false;
    bool was_first = first;
    first = false;
    // A Rem statement is a comment to the end of the line, like "'": its
    // words are neither names nor keywords.
    if (!has_dot && w == "rem" && IsStatementStart(line, start)) break;

    WordEvent ev;
    bool keyword = false;
    if (has_dot) {
      r.Metrics.PrevWasExit = false;
    } else {
      bool after_exit = r.Metrics.PrevWasExit;
      std::string_view next;
      if (w == "select" || w == "end") {
        size_t peek = pos;
        next = NextIdentifierAt(line, peek);
        if (w == "end" && next == "with") {
          pos = peek;
          r.Rest = line.substr(pos);
          if (!r.WithBlocks.empty()) {
            int32_t at = r.WithBlocks.back();
            r.WithBlocks.pop_back();
            if (at >= 0) EraseScope(r, static_cast<size_t>(at));
          }
        }
      }
      if (CountMetricsWord(proc, r.Metrics, w, was_first, next)) {
        keyword = true;
        if (w == "for" && was_first && !after_exit) state_for_next = true;
      } else if (w == "with") {
        keyword = true;
        r.WithBlocks.push_back(static_cast<int32_t>(r.Scopes.size()));
        Scope s;
        s.Kind = kWithScope;
        r.Scopes.push_back(s);
      } else if (w == "end") {
        keyword = true;
      } else if (w == "set" || w == "let") {
        keyword = true;
        if (r.StartOfStatement) state_for_next = true;
      }
    }
    if (!keyword) {
      ev.Match = ResolveWord(r, w, has_dot);
      if (has_dot && ev.Match.Kind != kNoMatch && IsAssignmentTarget(r, true))
        state_for_next = true;
      if (r.OnWord) {
        ev.Start = start;
        ev.Length = w.size();
        ev.IsAssignment = IsAssignmentTarget(r, false);
        r.OnWord(ev);
      }
    }
  }
}

bool AnalyzeFilePhase2(MatchRecorder& recorder, const LookupIndexes& idx, int32_t file,
                       const FailureHandler* on_failure, std::string* buffer) {
  const Analysis& a = *recorder.Tables;
  EngineHost& host = *recorder.Host;
  if (!ValidFile(a, file)) return true;
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);
  const FileRecord& f = a.Files[file];
  if (!f.IsSource || f.SavedAsBinary) return true;
  int32_t first = 0, last = 0;
  FileProcRange(a, file, first, last);
  if (first == 0) return true;
  std::string own_bytes;
  std::string& bytes = buffer ? *buffer : own_bytes;
  if (!a.Fs->ReadWholeFile(f.Path, bytes)) return true;
  const std::atomic<bool>* stop = recorder.Stop;

  Resolver r;
  r.A = &a;
  r.Idx = &idx;
  r.Recorder = &recorder;
  BeginFile(r, file);
  BeginProcedure(r, first);
  int32_t next = first + 1;
  int32_t first_start = a.Procs[first].StartLine;

  std::string_view text(bytes);
  size_t pos = CodeStartOffset(f, text);
  // The code is read in lower case; blanks and line ends are not changed by
  // that, so the lines fall where they did.
  if (pos < bytes.size()) FoldLowerBuffer(bytes.data() + pos, bytes.size() - pos);
  std::string_view raw;
  int32_t line_no = 0;
  bool go_on = true;
  const bool vb5 = IsVB5OrLater(a);
  while (go_on && NextLine(text, pos, raw)) {
    ++line_no;
    if (line_no <= first_start) continue;  // up to the first header, included
    std::string_view line = NormalizeLineView(raw);
    if (line.empty() || line[0] == '\'') continue;
    // VB5/6 write attributes of members among the code ("Attribute
    // Value.VB_UserMemId = 0"): they name, they do not use.
    if (vb5 && line.size() > 10 && line.substr(0, 10) == "attribute ") continue;
    if (stop ? stop->load(std::memory_order_relaxed) : a.UserBreak) break;
    bool header = false;
    while (next <= last && a.Procs[next].StartLine <= line_no) {
      BeginProcedure(r, next);
      ++next;
      header = true;
    }
    if (header) continue;
    for (;;) {
      try {
        RunAnalysisFaultHook("AnalyzeFilePhase2");
        AnalyzeLine(r, line);
        break;
      } catch (...) {
        if (!on_failure) break;
        MsgResult answer = (*on_failure)(ExceptionText(std::current_exception()));
        if (answer == MsgResult::Retry) continue;
        if (answer == MsgResult::Abort) go_on = false;
        break;
      }
    }
    // The user interface runs its events once per line, as in phase 1 (the
    // host's contract); UserBreak is looked at before the next line.
    host.ProcessEvents();
  }
  if (recorder.Apart)
    recorder.Apart->GaugeBytes = static_cast<int64_t>(bytes.size());
  else
    host.GaugeAdd(static_cast<int64_t>(bytes.size()));
  return go_on;
}

}  // namespace korvalin
