/*
 * Runs the export from start to end in one blocking call: a folder dialog, a check of the folder,
 * the writing, then one closing message. The writer calls Step on the progress object as it goes,
 * and Step's return value is how Stop reaches it. A cancelled folder dialog ends the command
 * without a message; a refused folder or a failed write shows its reason.
 */
#include "ui/site_export.h"

#include <QApplication>
#include <QProgressDialog>

#include "engine/text_routines.h"
#include "platform/file_dialogs.h"
#include "platform/message_box.h"
#include "site/site_writer.h"
#include "ui/hypertext_form.h"

namespace korvalin {

namespace {

// The progress dialog as the writer's progress: it appears after a moment,
// and its Cancel button stops the export.
class DialogProgress : public SiteProgress {
 public:
  explicit DialogProgress(QWidget* parent)
      : dialog_("Exporting the web site...", "&Stop", 0, 100, parent) {
    dialog_.setWindowTitle("Export as web site");
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(500);
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
  }
  bool Step(int64_t done, int64_t total) override {
    // The dialog counts in int, the writer in 64 bits, so both numbers are capped at 1 << 30: a
    // total of 3,000,000,000 is shown as 1,073,741,824.
    dialog_.setMaximum(static_cast<int>(std::min<int64_t>(total, 1 << 30)));
    dialog_.setValue(static_cast<int>(std::min<int64_t>(done, 1 << 30)));
    QApplication::processEvents();
    return !dialog_.wasCanceled();
  }

 private:
  QProgressDialog dialog_;
};

}  // namespace

void ExportWebSite(QWidget* parent, Analysis& a, const ReportContext& ctx) {
  FileDialogRequest request;
  request.kind = FileDialogKind::Folder;
  request.title = "Export as web site";
  const FileDialogResult chosen = RunFileDialog(parent, request);
  if (chosen.cancelled()) return;
  std::string err;
  if (!CheckSiteFolder(chosen.path, &err)) {
    ShowMessage(parent, DisplayUtf8(err), "", MsgIcon::Exclamation);
    return;
  }
  SiteOptions options;
  options.Colors = CurrentHypertextColors();
  options.Context = ctx;
  SiteResult r;
  {
    // This block ends the progress dialog, then the hourglass, before a message box opens.
    BusyCursor busy;
    DialogProgress progress(parent);
    r = WriteSite(a, chosen.path, options, &progress);
  }
  if (!r.Ok) {
    ShowMessage(parent, DisplayUtf8(r.Error), "", MsgIcon::Exclamation);
    return;
  }
  std::string text = "The web site was written to " + DisplayUtf8(chosen.path) + " (" +
                     std::to_string(r.Pages) + " files, " + std::to_string(r.Bytes / 1024) +
                     " kB); open index.html in a browser.";
  if (r.Cut) text += " Some pages reached their size limit and say where they were cut.";
  ShowMessage(parent, text, "", MsgIcon::Information);
}

}  // namespace korvalin
