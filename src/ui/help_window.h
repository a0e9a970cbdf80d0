// The help window: the program's HTML help pages, one per context number,
// shown in one browser window with back, forward and contents.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace korvalin {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows the page of a context number (0: the contents).
  void ShowContext(int context);
  QString CurrentPage() const;
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

// Opens the program's help window (one for the run) on a context.
HelpWindow* ShowHelpContext(int context, QWidget* parent = nullptr);
// Closes the help window if it is open (at exit).
void CloseHelp();
// F1 in a modal dialog opens the page of the dialog (or of its control that
// has the focus); the main window's own F1 does not reach a modal dialog.
void InstallDialogHelpKey();

// The help context of a widget: its own "helpContext" property, else its
// window's, else 0.
int HelpContextOf(const QWidget* w);

}  // namespace korvalin
