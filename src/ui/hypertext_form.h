// The hypertext viewer `HyperTextForm`: the source text of one procedure, or
// of a file's declarations section, with every call, identifier and module
// name that the analysis resolved drawn as a link in its text type's colour.
// Moving the mouse over a link describes it in the status labels, a left
// click goes to its declaration, a right click offers the declaration, the
// highlight and the references. The viewer keeps a history of 50 places
// (Back), lists the callers of the shown procedure, opens the procedure
// finder and the procedure details.
//
// There is one viewer per program run. Its history, current place and
// highlight outlive the window and are emptied only by ClearHyperText (a
// project is opened). The colours are loaded once (LoadHypertextOptions at
// start-up, else on first use) and changed by the options dialog.
//
// Every caller goes through ShowHyperText.
#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/tables.h"
#include "persistence/settings.h"
#include "ui/hypertext_model.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;

namespace korvalin {

class HyperTextView;

// Shows hypertext of file `file` at procedure `proc` (a file's declarations
// section when `proc` is 0 or not of that file), with `highlight` (an
// identifier's name; empty clears the highlight). A file that is not a
// source file saved as text gives the message "Only Basic files saved as
// text can be viewed as hypertext" and nothing else happens.
void ShowHyperText(QWidget* parent, Analysis& a, const Settings& settings, int32_t file,
                   int32_t proc, const std::string& highlight = "");
// The same with the highlighted identifier known (only its occurrences are
// highlighted, not every identifier of the same name).
void ShowHyperTextHighlighting(QWidget* parent, Analysis& a, const Settings& settings, int32_t file,
                               int32_t proc, const Highlight& highlight);
// A project is being opened: empties the history and closes the viewer.
void ClearHyperText();
// Loads the colours from the settings (at start-up).
void LoadHypertextOptions(const Settings& settings);
// The colours in use.
const HypertextColors& CurrentHypertextColors();
// The Options menu's "&Hypertext options...": the options dialog, modal. True
// when closed with OK; an open viewer then shows its text again in the new
// colours.
bool ShowHypertextOptions(QWidget* parent, const Settings& settings);
// What "&Procedure details" opens instead of the procedure details window
// (ui/proc_data.h), for a caller that wants to route it; empty: that window.
void SetProcDetailsHandler(std::function<void(int32_t proc)> handler);
// The viewer when it is open, else null.
class HyperTextForm;
HyperTextForm* CurrentHyperTextForm();
// The history (for tests).
const HypertextHistory& HyperTextHistory();

class HyperTextForm : public QMainWindow {
  Q_OBJECT

 public:
  HyperTextForm(QWidget* parent, Analysis& a, Settings settings);
  ~HyperTextForm() override;

  // Takes the requested place as current and shows it.
  void UpdateIt();
  void ShowCurrentProcedure();

  // The user's actions, as the controls and menus run them.
  void ChooseFile(int32_t file);  // a click on FileList
  void ChooseProc(int32_t proc);  // a click on ProcList
  void GoBack();
  void ShowCalledBy(int32_t proc);
  void FindProcedure();
  void ShowDetails();
  void CopyAll();
  void ShowOptions();
  void ClickLink(int link_index);
  // The popup of a link, filled as a right click fills it (not shown).
  QMenu* PrepareLinkPopup(int link_index);
  // Mouse over the text at a point of the text area.
  void MouseAt(const QPoint& pos);

  const HyperPage& Page() const { return page_; }
  int32_t CurrentFile() const;
  int32_t CurrentProc() const;
  QComboBox* FileList() const { return file_list_; }
  QComboBox* ProcList() const { return proc_list_; }
  QScrollBar* VScroll() const { return vscroll_; }
  QScrollBar* HScroll() const { return hscroll_; }
  QLabel* LinkDescr() const { return link_descr_; }
  QLabel* LinkFile() const { return link_file_; }
  QWidget* HyperText() const;
  QAction* Action(const QString& name) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class HyperTextView;
  void BuildMenus();
  void LayoutControls();
  void FillFileList();
  void FillProcList(int32_t file);
  void UpdateScrollRanges();
  void ShowPlace(int32_t file, int32_t proc, const Highlight* highlight);
  bool HandleScrollKey(QKeyEvent* key);

  Analysis& a_;
  Settings settings_;
  HyperPage page_;
  bool busy_ = false;
  int32_t proc_list_file_ = -1;

  QComboBox* file_list_ = nullptr;
  QComboBox* proc_list_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* called_by_ = nullptr;
  HyperTextView* text_ = nullptr;
  QScrollBar* vscroll_ = nullptr;
  QScrollBar* hscroll_ = nullptr;
  QLabel* link_descr_ = nullptr;
  QLabel* link_file_ = nullptr;
  QLabel* hint_ = nullptr;
  QMenu* ident_popup_ = nullptr;
  QMenu* proc_popup_ = nullptr;
};

}  // namespace korvalin
