// Saved analysis files (PROJECT.anl): writing them, reading them, and taking
// unchanged files from them during an analysis instead of parsing them.
//
// Layout: one text line, then binary data (integers little-endian):
//
//   "Analysis 3.0 Korvalin" CR LF    the header line (CheckAnalysisHeader)
//   "KANL"                           4 bytes
//   format                           u32, 1
//   index size                       u64
//   index check                      16 bytes: a 128-bit fingerprint of the index
//   index                            records (below), index size bytes
//   parts                            the sections and blocks the index places,
//                                    to the end of the file
//
// A record is a tag byte, the length of its payload (varint) and the payload.
// In a payload, an unsigned number is a varint (LEB128: seven bits a byte,
// low bits first, the high bit set on every byte but the last), a signed
// number a varint of its zigzag form ((v << 1) ^ (v >> 63)), a flag one byte
// 0 or 1, a float its 4 bytes (IEEE single), a text its length (varint) and
// its bytes, a list its length (varint) and its elements. A part is placed
// by Offset (from the first byte after the index), Length and Check (a
// 128-bit fingerprint of its bytes, 16 bytes). The index holds:
//
//   'S' a file section, one per file, in ascending order of path compared
//       without regard to case: Path, ModTime (seconds since 1970, UTC),
//       Size, Chain (text), Content (text), Offset, Length, Check
//   'R' after the sections, when the references were kept: Fingerprint
//       (text), FileCount, Phase1Key (text); then per file
//   'Q' File, Path, RefCount, Offset, Length, Check of its block
//   'L' after them, when the liveness was kept: ProcCount, Offset, Length,
//       Check of its part: a byte per procedure, 1 live, 0 not
//
// A part is records one after the other, to its end.
// A section's records (what parsing the file, phase 1, produced):
//   'N' counts of the P G L C D X A Y E records   'B' <F> before the parse
//   'A' Path UpToDate <F> per library entered     'F' <F> after the parse
//   'P' <P>   'G' <I>   'L' <I>   'C' <C>   'D' <D>   'X' <X>   'Y' <Y>   'E' <E>
//   'T' lines bytes (what the file added to the totals)
// A block's records (what resolving the file, phase 2, added):
//   'r' <R> per reference   'p' index <P> per procedure record it changed
//   'u' file per dependency 'f' <F> without UsedBy/Uses when it changed
//   't' lines bytes
//
// The records, field by field: their lists in engine/record_fields.h, in
// order, without the fields marked kNotSaved and with those marked
// kSavedLast at the end (left out where a record is written without them);
// a VB5/6 project (VBVersion 5 or more) adds the fields marked kVB5Only after
// all others. Indices into the tables are written as they stand.
//
// Nothing of a file is used unless its header line, frame and index check
// are sound; a part is used only when its check is sound and every record
// reads back whole. A file of the older text layout (versions 2.x) or of an
// unknown format is not used, and every file of the project is then parsed,
// as for a file that does not describe it. A loaded file is kept open and
// its parts read from it when used, so that it never stands whole in memory
// and a file put in its place meanwhile is not read.
//
// A file is up to date when its section is found (path compared without
// regard to case) and its modification time and size are those saved. Its
// section is used instead of parsing it only when, in addition, its bytes
// are those it was parsed from (Content, a fingerprint of them: a file
// changed within the same second to the same size is still parsed), and the
// tables before it are those its parse saw when the section was written:
// the run keeps a chain fingerprint that starts from the project record, the
// platform's folders and the file table as the project file gave them, and
// takes in every file's records in table order (a parse depends on what came
// before it: a Declare of a name already public elsewhere is dropped, a
// library already entered is reused). Chain is the chain before the file. A
// file touched but unchanged parses to the same records, so the chain still
// agrees after it; a changed file is parsed with every file after it.
//
// The blocks are used only when the tables at the start of phase 2 are
// those of the saving run: when every file on disk came from its section
// (the chain then took in every record phase 1 left), a fingerprint of the
// chain, the keyword list and the table limits equals the saved one
// (Phase1Key); otherwise a fingerprint of every table equals the saved one
// (Fingerprint). A file is then restored from its block when its phase 1
// came from its section, and resolved from its source otherwise. A save checks itself first: the
// sections and the blocks, applied to the tables the runs started from, must give the tables the
// runs produced, or they are not written. The liveness is used instead of
// walking the calls only when the blocks were usable and no file was
// resolved from its source (the tables at the end of phase 2 are then the
// saving run's), for the same number of procedures.
//
// Used by RunAnalysis (through SavedResults, which a session implements with
// the Take*/Note* hooks below), OpenProject and the CLI.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/analysis.h"
#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

struct Settings;

inline constexpr const char* kAnalysisCorruptMessage =
    "The analysis file is corrupt. Reanalyzing the project from scratch.";
inline constexpr const char* kAnalysisOldVersionMessage =
    "Korvalin cannot load analyses saved with older versions of Korvalin. Reanalyzing the project "
    "from scratch.";

enum class AnalysisHeader { Valid, Corrupt, OldVersion };

// The first token is the text before the first blank, line feed or hyphen,
// trimmed; the second runs to the next such separator. Valid when the first
// is "Analysis" and the second's leading number is at least 2.1.
AnalysisHeader CheckAnalysisHeader(const std::string& first_line);
// The leading number of a text (0 when it has none), as Basic's Val reads it.
double LeadingNumber(const std::string& text);

// PROJECT.anl beside the project file (the case of an existing file kept).
std::string AnalysisFileFor(const std::string& project_path);

// The modification time as written in a section heading, and back.
std::string FormatFileTime(int64_t seconds_since_epoch);
bool ParseFileTime(const std::string& text, int64_t& seconds_since_epoch);

// Where the parts of a loaded analysis file are read from: the file itself,
// kept open, or bytes in memory.
class SavedAnalysisSource {
 public:
  SavedAnalysisSource() = default;
  SavedAnalysisSource(const SavedAnalysisSource&) = delete;
  SavedAnalysisSource& operator=(const SavedAnalysisSource&) = delete;
  ~SavedAnalysisSource();
  bool Open(const std::string& path, std::string* err);
  void Hold(std::string bytes);
  uint64_t Size() const { return size_; }
  // Bytes offset..offset+length; false when they cannot all be read.
  bool Read(uint64_t offset, uint64_t length, std::string& out) const;

 private:
  int fd_ = -1;
  std::string bytes_;
  uint64_t size_ = 0;
};

// Where a part lies: from the first byte after the index.
struct SavedPart {
  uint64_t Offset = 0, Length = 0;
  std::string Check;
};

// A file section or a block of references, as the index gives it.
struct SavedFileSection {
  std::string Path;
  int64_t ModTime = 0;
  int64_t Size = -1;
  std::string Chain;    // the chain fingerprint before the file
  std::string Content;  // the fingerprint of the file's bytes
  SavedPart Part;
  bool Used = false;
};

struct SavedRefsBlock {
  int32_t File = 0;
  std::string Path;
  int64_t RefCount = 0;
  SavedPart Part;
};

// What one phase-1 capture of a file produced, ready to be written.
struct CapturedFile {
  bool Ok = false;
  int64_t ModTime = 0;
  int64_t Size = -1;
  std::string Chain, Content;
  std::string Records;
};

struct CapturedRefs {
  bool Ok = false;
  std::string Records;
  int64_t RefsFrom = 0;  // the first of its references in the table
  int64_t RefCount = 0;
};

// Record counts of the tables, taken before a file is parsed or resolved.
struct TableSizes {
  int32_t Files = 0, Procs = 0, GlobalIdents = 0, LocalIdents = 0, Controls = 0, DLLProcs = 0,
          GlobalProcs = 0, Refs = 0, Types = 0, Events = 0;
  int64_t TotalLines = 0, TotalBytes = 0;
};

// One analysis run's link to a saved analysis: the sections read from a
// file (Loading) and the records captured for writing one (Capturing). A
// session that does neither restores nothing and keeps nothing.
struct SavedAnalysisSession : SavedResults {
  void BeginPhase1(const Analysis& a) override;
  void NoteFileBytes(int32_t file, std::string_view bytes) override;
  bool RestoreFilePhase1(Analysis& a, EngineHost& host, int32_t file) override;
  void NoteFilePhase1(const Analysis& a, int32_t file) override;
  void BeginPhase2(const Analysis& a) override;
  bool RestoreFilePhase2(Analysis& a, EngineHost& host, int32_t file) override;
  void NoteFilePhase2(const Analysis& a, int32_t file) override;
  void EndPhase2(const Analysis& a) override;
  bool TakesPart() const override { return Loading || Capturing; }
  bool RestoresFiles() const override { return Loading; }
  int32_t RestoreFilesPhase1(Analysis& a, EngineHost& host,
                             const std::function<bool(int32_t)>& done) override;
  int32_t RestoreFilesPhase2(Analysis& a, EngineHost& host,
                             const std::function<bool(int32_t)>& done) override;
  bool RestoreLiveness(Analysis& a) override;
  void NoteLiveness(const Analysis& a) override;

  bool Loading = false;
  bool Capturing = false;
  // Loading: unchanged files are taken many at once (RestoreFilesPhase1 and
  // RestoreFilesPhase2); off, one by one (the tests compare the two).
  bool AtOnce = true;

  // Loading: the file, and where its sections and blocks lie in it.
  std::shared_ptr<SavedAnalysisSource> Source;
  uint64_t PartsAt = 0;       // the first byte after the index
  std::string PartBytes;      // the part under way
  bool NothingSaved = false;  // the file describes no file: all are parsed
  std::vector<SavedFileSection> Sections;
  std::unordered_map<std::string, size_t> SectionByPath;  // lower-case path
  bool RefsAvailable = false;                             // the file kept the references
  std::string RefsFingerprint;
  int32_t RefsFileCount = 0;
  std::string RefsPhase1Key;
  std::unordered_map<int32_t, SavedRefsBlock> RefsByFile;
  bool RefsUsable = false;  // decided at the start of phase 2
  // The procedures' liveness, when the file kept it: by procedure, for
  // that many procedures.
  bool LiveAvailable = false;
  int32_t LiveProcCount = 0;
  SavedPart LivePart;
  bool Phase2ReadSources = false;  // a file was resolved from its source

  // Capturing.
  std::vector<CapturedFile> Files;                  // by file index
  // By file: the fingerprint of the bytes phase 1 parsed, while a file is
  // under way (empty: not read).
  std::vector<std::string> ParsedContent;
  std::vector<CapturedRefs> Refs;                   // by file index
  std::string Fingerprint;                          // of the tables at the start of phase 2
  std::string Phase1Key;                            // of what made them (see saved_analysis.cpp)
  std::shared_future<std::string> FingerprintTask;  // Fingerprint while it is taken
  bool RefsCaptured = false;    // phase 2 ran over every file and its blocks check out
  std::string Live;             // by procedure (from 1): 1 live, 0 not; empty: not kept
  bool Phase1Verified = false;  // the sections rebuild phase 1's tables
  std::shared_ptr<Analysis> Phase1Start, Phase2Start;  // for those checks

  // Counts of the run, for the user and the tests.
  int32_t FilesRestored = 0;
  int32_t FilesParsed = 0;
  int32_t FilesResolvedFromSaved = 0;
  int32_t FilesResolved = 0;

  // Phase 1's chain fingerprint (see saved_analysis.cpp).
  std::string Chain;
  bool ChainBroken = false;
  std::vector<uint8_t> Restored;  // by file: phase 1 came from its section
  std::vector<int64_t> Sizes;     // by file: its size when phase 1 came to it, -1: not on disk
  int32_t FilesOnDisk = 0;

  // Working state of the file under way.
  TableSizes Start;
  ProjectRecord StartProject;
  FileRecord StartFile;
  std::vector<int32_t> StartProcs;  // phase 2: the file's procedures
  std::vector<ProcRecord> StartProcRecords;
  bool StartLocalMessageShown = false;
  bool StartRefMessageShown = false;
  int64_t StartModTime = 0;
  int64_t StartSize = -1;
  std::string_view StartRecords;  // phase 1: the records the file was restored from
  std::string ContentBytes;       // a file's bytes while their fingerprint is taken
};

// Reads an analysis file. False, with the reason, when the file cannot be
// read or its header line is not valid; the session is then unused. A file
// whose header line passes but whose frame, check or records do not (an
// older layout, a truncated or damaged file) gives a session without
// sections, and true: every file is parsed, without a word to the user.
bool LoadSavedAnalysis(const std::string& path, SavedAnalysisSession& session,
                       std::string* err = nullptr);
bool LoadSavedAnalysisBytes(std::string bytes, SavedAnalysisSession& session,
                            std::string* err = nullptr);

// Reads the analysis file chosen for a run (OpenProject, RunAnalysis with a
// path). A file that cannot be read or whose header is rejected gives its
// message (exclamation icon, OK) and the session stays unused: the project
// is analysed from its sources. An empty file counts as corrupt.
bool OpenSavedAnalysis(const std::string& path, SavedAnalysisSession& session, EngineHost& host);

// RunAnalysis taking unchanged files from the saved analysis file at
// `saved_analysis` (read with OpenSavedAnalysis); empty: none.
void RunAnalysis(Analysis& a, EngineHost& host, const std::string& saved_analysis);

// ---- Hooks of RunAnalysis ---------------------------------------------------

// Phase 1, before file `file` is parsed: matches it with its section (sets
// UpToDate) and, when the section can stand in for the parse, restores the
// file's records from it and returns true; false: parse it.
bool TakeSavedFilePhase1(SavedAnalysisSession& s, Analysis& a, EngineHost& host, int32_t file);
// Phase 1, before the first file: restores at once, on a.Threads threads,
// the longest run of files from the first whose sections stand in for their
// parse, exactly as TakeSavedFilePhase1 would one by one; returns how many.
int32_t TakeSavedFilesPhase1(SavedAnalysisSession& s, Analysis& a, EngineHost& host,
                             const std::function<bool(int32_t)>& done);
// Phase 1, after the file was parsed or restored: captures its records.
void NoteFilePhase1(SavedAnalysisSession& s, const Analysis& a, int32_t file);
// Start of phase 2 (the closing steps of phase 1 done): compares the tables
// with the saved fingerprint; when capturing, takes the fingerprint.
void BeginSavedPhase2(SavedAnalysisSession& s, const Analysis& a);
// Phase 2, before file `file` is resolved: restores its references when it
// is up to date and the saved references are usable; false: resolve it.
bool TakeSavedRefsPhase2(SavedAnalysisSession& s, Analysis& a, EngineHost& host, int32_t file);
// Phase 2, after BeginSavedPhase2: restores at once, on a.Threads threads,
// the longest run of files from the first whose references are usable, as
// TakeSavedRefsPhase2 would one by one; returns how many.
int32_t TakeSavedRefsAtOnce(SavedAnalysisSession& s, Analysis& a, EngineHost& host,
                            const std::function<bool(int32_t)>& done);
// Phase 2, after the file was resolved or restored.
void NoteFilePhase2(SavedAnalysisSession& s, const Analysis& a, int32_t file);
// End of phase 2, every file done.
void EndSavedPhase2(SavedAnalysisSession& s, const Analysis& a);

// The fingerprint of every table as they stand (UpToDate left out).
std::string TablesFingerprint(const Analysis& a);

// ---- Writing ----------------------------------------------------------------

// The analysis file's bytes from a capturing run that completed.
std::string SavedAnalysisBytes(const SavedAnalysisSession& s, const Analysis& a);
// For the tests and the fuzz target, which make damaged files whose damage
// must reach the readers of the records: the file with the check of every
// part its index places, and the index's own check, made to fit its bytes
// as they stand. A file whose frame or index does not read comes back as it
// was.
std::string ResealedSavedAnalysis(std::string file);
// Writes it atomically. Requires: the run captured and completed phase 2.
bool WriteSavedAnalysis(const SavedAnalysisSession& s, const Analysis& a, const std::string& path,
                        std::string* err = nullptr);

// Analyses the project again from its sources with capturing on and writes
// PROJECT.anl beside it. `a` gets the analysis (its Env is used): a window
// passes a scratch Analysis with its Env, and a quiet host, so that its own
// tables and lists stay as they are. False with the reason when the project
// could not be read, the analysis did not complete, or the file could not be
// written. The project is read in the code page an opening would choose
// (`settings` give its [CodePages]; none: only a.Env and the bytes decide),
// since the page decides how names fold and which files are found.
bool SaveAnalysis(Analysis& a, EngineHost& host, const std::string& project_path,
                  std::string& analysis_path, std::string* err = nullptr,
                  const Settings* settings = nullptr);
// The window's "Save analysis": SaveAnalysis for the project `current`
// holds, in tables of its own and without telling any window; `current`
// is left as it is.
bool SaveAnalysisOf(const Analysis& current, std::string& analysis_path,
                    std::string* err = nullptr);

}  // namespace korvalin
