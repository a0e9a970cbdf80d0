/*
 * Drives the program's windows without a user and writes each one as a PNG into a folder.
 * RunScreenshots first installs automatic answers for message boxes and file dialogs, then
 * pictures the project window, its menus, the reports and the help. It hands over to
 * SaveProjectWindows only when an analysis exists. PickSamples chooses the files and procedures
 * shown there, and the pictures go through Save, SaveAsIs or SaveWithMenu. The number in a
 * picture's name is its identity, not the order in which it is taken.
 */
#include "app/desktop_screenshots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "engine/code_page.h"
#include "engine/tables.h"
#include "platform/file_dialogs.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "platform/text.h"
#include "ui/about_box.h"
#include "ui/archive_window.h"
#include "ui/ask_list_files.h"
#include "ui/complexity_list.h"
#include "ui/constants_window.h"
#include "ui/file_data.h"
#include "ui/find_proc.h"
#include "ui/frx_form.h"
#include "ui/graph_viewer.h"
#include "ui/help_window.h"
#include "ui/hypertext_form.h"
#include "ui/hypertext_options.h"
#include "ui/ident_data.h"
#include "ui/list_idents.h"
#include "ui/list_procs.h"
#include "ui/list_select.h"
#include "ui/main_window_logic.h"
#include "ui/msg_form.h"
#include "ui/ol_tree.h"
#include "ui/output_format.h"
#include "ui/proc_data.h"
#include "ui/project_window.h"
#include "ui/super_window.h"
#include "ui/xmessage_form.h"

namespace korvalin {
namespace {

// Pending layout and paint events run before the grab, so the picture shows the widget's present
// state. The outcome goes to stderr, and false means the file could not be written.
bool SaveAsIs(QWidget* w, const QString& dir, const QString& name) {
  QApplication::processEvents();
  const QPixmap pm = w->grab();
  const QString path = dir + "/" + name + ".png";
  const bool ok = pm.save(path);
  std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

// The window as it opens, and a window the user can make larger also at
// half as large again (NAME-large), then back at its size.
bool Save(QWidget* w, const QString& dir, const QString& name) {
  // A null widget gives false, so callers can pass the result of a Show function straight in.
  if (!w) return false;
  if (!w->isVisible()) w->show();
  if (!SaveAsIs(w, dir, name)) return false;
  const QSize size = w->size();
  // A 400 x 300 window becomes 600 x 450, unless its maximum size is smaller. A fixed-size window
  // is bounded back to its own size, and the next test then leaves without a second picture.
  const QSize large = (size * 3 / 2).boundedTo(w->maximumSize());
  if (large.width() <= size.width() && large.height() <= size.height()) return true;
  w->resize(large);
  const bool ok = SaveAsIs(w, dir, name + "-large");
  w->resize(size);
  QApplication::processEvents();
  return ok;
}

// A picture of the window with one of its menus pulled down beside it.
void SaveWithMenu(ProjectWindow& w, QMenu* menu, const QString& dir, const QString& name) {
  // The menu is grabbed without ever being popped up, so nothing else brings its entries up to
  // date or gives it a size. Hence the refresh and adjustSize before the grab.
  w.RefreshMenu(menu);
  const QPixmap window = w.grab();
  menu->adjustSize();
  const QPixmap drop = menu->grab();
  // In the window's pixels: at a scale of 2 the picture has twice as many.
  const qreal dpr = window.devicePixelRatio();
  const QSizeF w_size = window.deviceIndependentSize(), d_size = drop.deviceIndependentSize();
  // The sum is in device-independent units and is scaled to real pixels last. With a window of 800
  // x 600, a menu of 200 x 300 and a ratio of 2, the width is 800 + 200 + 8 = 1008, so the pixmap
  // is 2016 x 1200.
  QPixmap both(
      (QSizeF(w_size.width() + d_size.width() + 8, std::max(w_size.height(), d_size.height())) *
       dpr)
          .toSize());
  // Set before painting, so that the painter's coordinates are the same units as w_size and the
  // menu lands 8 units right of the window.
  both.setDevicePixelRatio(dpr);
  both.fill(Qt::darkGray);
  QPainter p(&both);
  p.drawPixmap(0, 0, window);
  p.drawPixmap(QPointF(w_size.width() + 8, 0), drop);
  p.end();
  const QString path = dir + "/" + name + ".png";
  std::fprintf(stderr, "%s %s\n", both.save(path) ? "wrote" : "could not write", qPrintable(path));
}

// The project's files and procedures the pictures show: one file of each
// kind, the file with the most procedures, the procedure with the longest
// name, so that the widest entries of the project are in the pictures.
struct Samples {
  // Files and procedures are counted from 1, so 0 in any of these fields means none was found and
  // the picture is skipped or a fallback used.
  int32_t Form = 0;
  int32_t Module = 0;
  int32_t Class = 0;
  int32_t Pictures = 0;  // an .frx file
  int32_t MostProcs = 0;
  int32_t LongestProc = 0;
};

Samples PickSamples(const Analysis& a) {
  Samples s;
  // Starting at -1 lets the first file win even with no procedures, so MostProcs is 0 only when
  // there are no files. On a tie the earlier file stays.
  int32_t most = -1;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& r = a.Files[f];
    if (r.IsForm && !s.Form) s.Form = f;
    if (r.IsClass && !s.Class) s.Class = f;
    if (r.IsSource && !r.IsForm && !r.IsClass && !s.Module) s.Module = f;
    if (!s.Pictures && FromAnsi(r.Path).endsWith(".frx", Qt::CaseInsensitive)) s.Pictures = f;
    int32_t procs = 0;
    for (int32_t p = 1; p <= a.ProcCount; ++p)
      if (a.Procs[p].FileIdx == f) ++procs;
    if (procs > most) {
      most = procs;
      s.MostProcs = f;
    }
  }
  size_t longest = 0;
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    const ProcRecord& r = a.Procs[p];
    // Declaration sections and DLL procedures are passed over. A name must be strictly longer to
    // replace the choice, so the first of equal length is kept.
    if (r.IsDeclarations || r.IsDLL || r.Name.size() <= longest) continue;
    longest = r.Name.size();
    s.LongestProc = p;
  }
  return s;
}

// The detail windows, the list and search dialogs, the viewers and the
// tools on the analysed project.
void SaveProjectWindows(ProjectWindow& w, const QString& dir) {
  Analysis& a = w.analysis();
  const Settings& settings = w.settings();
  const Samples s = PickSamples(a);

  if (s.Form) Save(ShowFileData(&w, a, settings, s.Form), dir, "20-filedata-form");
  if (s.Module) Save(ShowFileData(&w, a, settings, s.Module), dir, "21-filedata-module");
  if (s.Class) Save(ShowFileData(&w, a, settings, s.Class), dir, "22-filedata-class");
  if (s.MostProcs) Save(ShowFileData(&w, a, settings, s.MostProcs), dir, "23-filedata-most-procs");
  if (s.LongestProc) Save(ShowProcData(&w, a, settings, s.LongestProc), dir, "24-procdata");
  {
    // The call graph from the live procedure that calls the most others.
    int32_t caller = 0;
    for (int32_t p = 1; p <= a.ProcCount; ++p) {
      // Only a higher count replaces the choice: with live procedures calling 3, 5 and 5 others,
      // the second is taken.
      if (a.Procs[p].IsLive &&
          (caller == 0 || a.Procs[p].CallCount() > a.Procs[caller].CallCount()))
        caller = p;
    }
    GraphOptions options;
    options.Procedures = true;
    options.From = caller;
    options.Dead = true;
    if (GraphViewer* g = ShowGraphViewer(&w, a, settings, options)) {
      g->FitButton()->click();
      Save(g, dir, "27-graphviewer");
      // The second picture exists only when the viewer offers its button for this graph. Fit is
      // clicked again because the first fit was made before the offer was taken.
      if (g->OfferButton()->isVisible()) {
        g->OfferButton()->click();
        g->FitButton()->click();
        Save(g, dir, "28-graphviewer-depth");
      }
      g->close();
    }
  }
  Save(ShowIdentData(&w, a, settings, w.channel().DullGray), dir, "25-identdata");
  if (s.Pictures) Save(ShowFrxForm(&w, a, s.Pictures), dir, "26-frxform");

  {
    // Each dialog lives in its own block, so it is destroyed before the next one is built.
    AskListFilesDialog d(&w, {});
    Save(&d, dir, "30-asklistfiles");
  }
  {
    AskListFilesOptions o;
    o.DullGray = true;
    AskListFilesDialog d(&w, o);
    Save(&d, dir, "31-asklistfiles-gray");
  }
  {
    ListPrcsDialog d(&w, {});
    Save(&d, dir, "32-listprcs");
  }
  {
    ListIdentsDialog d(&w, {});
    Save(&d, dir, "33-listidents");
  }
  {
    OutputFormatDialog d(&w, {});
    Save(&d, dir, "34-outputformat");
  }
  {
    FindProcOptions o;
    o.Text = "*";
    o.HasList = true;
    FindProcDialog d(&w, a, o);
    Save(&d, dir, "35-find");
  }
  {
    ProcListDialog d(&w, a, ProcListMode::Complexity);
    d.Min()->setText("2");
    d.FillList();
    Save(&d, dir, "36-proclist-complexity");
  }
  {
    ProcListDialog d(&w, a, ProcListMode::Loops);
    d.Min()->setText("1");
    d.FillList();
    Save(&d, dir, "37-proclist-loops");
  }
  {
    ListSelectOptions o;
    o.Caption = "Procedures that call Form_Load";
    // The rows are just the first 12 procedures that are not declarations, whatever the caption
    // says. Each row pairs a name with its procedure index.
    for (int32_t p = 1; p <= a.ProcCount && o.Rows.size() < 12; ++p)
      if (!a.Procs[p].IsDeclarations) o.Rows.push_back({a.Procs[p].Name, p});
    ListSelectDialog d(&w, o);
    Save(&d, dir, "38-listselect");
  }

  if (a.AnalysisPhase >= 2) {
    Save(ShowCallTree(&w, a, w.channel(), w, settings, CallTreeKind::AllProcedures), dir,
         "40-oltree-procedures");
    Save(ShowCallTree(&w, a, w.channel(), w, settings, CallTreeKind::FileTree), dir,
         "41-oltree-files");
  }
  // Without a plain module the form is offered as the file instead. A target whose File is 0 gives
  // no picture.
  const HypertextTarget t = DecideHypertext(a, s.LongestProc, s.Module ? s.Module : s.Form);
  if (t.File) {
    ShowHyperText(&w, a, settings, t.File, t.Proc);
    Save(CurrentHyperTextForm(), dir, "42-hypertext");
  }
  // A project in another code page: the first procedure with letters
  // outside ASCII in the lines the window shows first, to show them as
  // written.
  if (a.ProjectInfo.CodePage != kDefaultCodePage && a.AnalysisPhase >= 2) {
    for (int32_t p = 1; p <= a.ProcCount; ++p) {
      if (a.Procs[p].IsDeclarations || a.Procs[p].IsDLL) continue;
      std::vector<std::string> lines;
      if (!ReadShownLines(a, p, lines, nullptr)) continue;
      // Only the first 20 lines count, since letters further down would not be in the picture.
      if (lines.size() > 20) lines.resize(20);
      const bool letters = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        // The high bit marks a byte outside ASCII: 0xE9 & 0x80 is 0x80, while 'A' (0x41) gives 0.
        // The test works whether char is signed or not.
        return std::any_of(l.begin(), l.end(), [](char c) { return (c & 0x80) != 0; });
      });
      if (!letters) continue;
      ShowHyperText(&w, a, settings, a.Procs[p].FileIdx, p);
      Save(CurrentHyperTextForm(), dir, "42-hypertext-code-page");
      break;
    }
  }
  {
    HypertextColors colors = DefaultHypertextColors();
    HypertextOptions d(&w, colors, settings);
    d.SelectType(0);
    Save(&d, dir, "43-hypertext-options-normal");
    d.SelectType(1);
    Save(&d, dir, "44-hypertext-options-call");
  }
  ClearHyperText();

  if (SuperWindow* super = ShowSuperWindow(&w, a, w.channel(), w, &settings)) {
    Save(super, dir, "50-super");
    // The procedures too, when a group filled it.
    if (super->model().Tables.SuperProjectCount > 0) {
      super->ListOption(1)->click();
      Save(super, dir, "50-super-procedures");
      super->ListOption(0)->click();
    }
  }
  {
    ArchiveDialogOptions o;
    o.InTerminal = false;
    ArchiveDialog d(&w, a, o);
    Save(&d, dir, "51-archive");
  }
  if (a.AnalysisPhase >= 2) {
    ConstantsModuleDialog d(&w, a, "");
    Save(&d, dir, "52-constants-module");
  }
}

}  // namespace

int RunScreenshots(ProjectWindow& w, const QString& dir, const std::string& project) {
  QDir().mkpath(dir);
  // Nobody is there to answer: every box gets its default button, and the
  // report file dialogs pick files inside DIR.
  SetMessageAnswerer([](const MessageRequest& r) {
    std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
    return DefaultAnswer(r.buttons);
  });
  // The folder is copied into the answerer, which therefore does not depend on the caller's
  // string. An empty default extension gives DIR/report.txt, and requests with the same extension
  // get the same path.
  SetFileDialogAnswerer([dir](const FileDialogRequest& r) {
    FileDialogResult res;
    const std::string ext = r.default_ext.empty() ? "txt" : r.default_ext;
    res.path = ToUtf8(dir) + "/report." + ext;
    res.folder = ToUtf8(dir);
    return res;
  });
  w.show();
  SaveAsIs(&w, dir, "01-project-empty");
  if (!project.empty()) {
    // A project large enough to take a while is pictured while it is
    // analysed too (once, after a third of a second), the gauge part way.
    QElapsedTimer since;
    since.start();
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
      if (!w.IsAnalysing() || since.elapsed() < 300) return;
      // Stopped before the picture is taken, because SaveAsIs processes events and a further tick
      // could otherwise enter here again and write the file twice.
      during.stop();
      SaveAsIs(&w, dir, "02-project-analysing");
    });
    // The ticks arrive only while OpenProject lets events run. An analysis that ends within 300 ms
    // leaves no 02-project-analysing picture.
    during.start(20);
    w.OpenProject(project);
    during.stop();
    Save(&w, dir, "02-project-analysed");
    if (auto* list = w.findChild<QListWidget*>("FileList"); list && list->count() > 0) {
      list->setCurrentRow(0);
      // Setting the current row does not emit itemClicked, so the signal is sent by hand to get
      // what a user's click would cause.
      emit list->itemClicked(list->item(0));
    }
    SaveAsIs(&w, dir, "03-project-selection");
  }
  // Direct children only, so submenus get no picture of their own. Menus without an object name
  // are skipped, as the name is part of the file name.
  for (QMenu* m : w.menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
    if (!m->objectName().isEmpty()) SaveWithMenu(w, m, dir, "04-menu-" + m->objectName());

  // The summary on the plain display, then on the enhanced display.
  w.ClickOutputType(0);
  w.Action("mEnhancedDisplay")->setChecked(false);
  w.RunReport(ReportCommand::Summary);
  if (MsgForm* f = w.PlainDisplay(1)) Save(f, dir, "05-msgform-summary");
  w.Action("mEnhancedDisplay")->setChecked(true);
  w.RunReport(ReportCommand::Summary);
  if (XMessageForm* f = w.EnhancedDisplay(1)) Save(f, dir, "06-xmessageform-summary");
  // Both reports are fetched from enhanced display 1, so the summary has to be saved before this
  // one runs.
  w.RunReport(ReportCommand::Problems);
  if (XMessageForm* f = w.EnhancedDisplay(1)) Save(f, dir, "07-xmessageform-problems");

  PrinterFontDialog font(&w, w.channel().PrinterFont);
  Save(&font, dir, "11-printer-font");
  font.close();
  {
    QMessageBox box(QMessageBox::Information, "Korvalin",
                    QString::fromStdString(CounterExplanation(Counter::Refs, 4.0f)),
                    QMessageBox::Ok, &w);
    Save(&box, dir, "12-counter-message");
  }

  AboutBox about(&w);
  Save(&about, dir, "08-about");
  about.close();
  HelpWindow* help = ShowHelpContext(0, &w);
  Save(help, dir, "09-help-contents");
  help->ShowContext(80);
  Save(help, dir, "10-help-report-to");
  help->close();

  if (w.analysis().AnalysisPhase >= 1) SaveProjectWindows(w, dir);
  return 0;
}

}  // namespace korvalin
