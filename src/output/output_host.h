// The output channel's view of the outside world: the display windows, the
// printer, the file dialogs that choose a report file, and the hand-over of a
// finished report file to an editor. The channel (output/channel.h) reaches
// all of them only through this interface, so that every report also runs in
// the CLI and in tests.
//
// The desktop program implements it with Qt (MsgForm / XMessageForm windows,
// QPrinter, the save dialog, xdg-open); the CLI prints a display report to
// standard output; tests use tests/support/recording_output_host.h, which
// keeps every call as a line of text.
//
// Texts handed over are bytes in the project's code page, as the reports produce them; a
// window converts them to UTF-8 by the project's code page when it shows them
// (ReportTextToUtf8 in channel.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_host.h"

namespace korvalin {

struct EnhancedLine;

// An RGB colour, 0..255 per component.
struct Rgb {
  int R = 0;
  int G = 0;
  int B = 0;
  bool operator==(const Rgb&) const = default;
};

// The printer of one report job. Positions and widths are in twips
// (1/1440 inch) from the left margin; sizes are in points. Calls may fail
// silently (a missing font keeps the previous one).
class Printer {
 public:
  virtual ~Printer() = default;

  // The whole font at once (name, size, bold, italic), as configured.
  virtual void SetFont(const std::string& name, double size, bool bold, bool italic) = 0;
  virtual void SetFontSize(double size) = 0;
  virtual void SetBold(bool on) = 0;
  virtual void SetItalic(bool on) = 0;
  // Prints text at the print position; end_line moves to the start of the
  // next line (a new page when the page is full), otherwise the position
  // stays right after the text.
  virtual void Print(const std::string& text, bool end_line) = 0;
  virtual double CurrentX() = 0;
  virtual void SetCurrentX(double x) = 0;
  virtual double PrintableWidth() = 0;
  virtual void NewPage() = 0;
  // Ends the job: the last page goes to the printer.
  virtual void EndDoc() = 0;
};

// How opening a report file in an editor ended.
enum class EditorStart {
  Started,
  NoAssociation,  // no program is registered for the extension
  Failed,         // any other failure; error_text says why when known
};

class OutputHost {
 public:
  virtual ~OutputHost() = default;

  // A message box (the channel's own messages: truncation, file errors,
  // editor errors). An empty title means the program's name.
  virtual MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                            MsgButtons buttons) = 0;

  // The selected display number (the first of the DisplayNr buttons 1..3
  // that is on). Read at BeginReport and again at EndReport.
  virtual int SelectedDisplayNumber() = 0;

  // Hourglass pointer on the active window at BeginReport (true) and the
  // default pointer on that same window at EndReport (false).
  virtual void SetBusy(bool busy) = 0;

  // BeginReport to the display: display window n (plain, or enhanced when
  // `enhanced`) is created if needed and its text cleared; it gets the
  // caption and background colour.
  virtual void PrepareDisplay(int n, bool enhanced, const std::string& caption, Rgb background) = 0;
  // EndReport: the plain display window n shows the whole buffer (lines
  // separated by CR LF, Windows-1252), without modality.
  virtual void ShowDisplay(int n, const std::string& text) = 0;
  // EndReport: enhanced display window n shows these lines (index 1..count;
  // slot 0 unused). The lines stay valid until the next report to display n.
  virtual void ShowEnhancedDisplay(int n, const std::vector<EnhancedLine>& lines,
                                   int32_t count) = 0;

  // The printer of the current job (destinations Printer and Debug set its
  // font at BeginReport; only Printer prints).
  virtual Printer& GetPrinter() = 0;

  // The channel changed the destination by itself (after an editor report,
  // or when the output file could not be opened): the window selects the
  // option button of the code (code 5 shows as the Display option).
  virtual void DestinationChanged(int code) = 0;

  // Editor hand-over: open the file with the program associated with its
  // extension, without waiting for it.
  virtual EditorStart OpenWithAssociatedProgram(const std::string& path,
                                                std::string* error_text) = 0;
  // "RTF editor is MS Word": hand the file to the word processor (start it
  // on the file or tell a running one to open it and come to the front).
  // False when that failed; the channel then opens the file with its
  // associated program.
  virtual bool OpenInWordProcessor(const std::string& path) = 0;

  // The "Save as" file format dialog (OutputFormat), preset with format
  // 0..2; false when cancelled.
  virtual bool AskOutputFormat(int& format) = 0;
  // The save-file dialog. `directory` is the folder it starts in and, on OK,
  // receives the folder the user ended in; `ask_overwrite` asks before an
  // existing file is replaced. Filter in the form "Text file (*.txt)|*.txt".
  // False when cancelled.
  virtual bool AskSaveFileName(const std::string& title, const std::string& filter,
                               const std::string& default_extension, bool ask_overwrite,
                               std::string& directory, std::string& file_name) = 0;
};

}  // namespace korvalin
