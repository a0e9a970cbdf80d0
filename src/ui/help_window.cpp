/*
 * Shows local help pages chosen by a context number. ShowHelpContext keeps one shared window,
 * while F1 in a modal dialog goes through an application-wide event filter that opens a separate
 * window for that dialog. HelpContextOf finds the number for a widget, and ShowContext loads the
 * page that belongs to it.
 */
#include "ui/help_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/launcher.h"
#include "platform/look.h"

namespace korvalin {

namespace {

// The QPointer turns null when the window is deleted on closing, so the next request makes a new
// one.
QPointer<HelpWindow>& TheHelpWindow() {
  static QPointer<HelpWindow> w;
  return w;
}

class DialogHelpKey : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
    QWidget* modal = QApplication::activeModalWidget();
    // An application filter also sees the key press on its way to the window object, which is not
    // a widget; that one is let through.
    if (!modal || !watched->isWidgetType()) return false;
    QWidget* focus = QApplication::focusWidget();
    // Starts at the focused control if it lies within the dialog, otherwise at the dialog itself.
    const int context = HelpContextOf(focus && modal->isAncestorOf(focus) ? focus : modal);
    // A window of the dialog's own, so that the modal dialog does not block
    // it; it goes when the dialog goes.
    auto* help = new HelpWindow(modal);
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->ShowContext(context);
    help->show();
    help->raise();
    return true;
  }
};

}  // namespace

// Does nothing before the application object exists, and may be called again later. Once
// installed, further calls have no effect, so one key press is not handled twice.
void InstallDialogHelpKey() {
  static DialogHelpKey* filter = nullptr;
  if (filter || !QCoreApplication::instance()) return;
  filter = new DialogHelpKey(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("HelpWindow");
  setWindowTitle("Korvalin Help");
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto* contents = new QPushButton("&Contents", this);
  auto* back = new QPushButton("&Back", this);
  auto* forward = new QPushButton("&Forward", this);
  bar->addWidget(contents);
  bar->addWidget(back);
  bar->addWidget(forward);
  bar->addStretch();
  layout->addLayout(bar);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("Browser");
  browser_->setOpenExternalLinks(false);
  browser_->setFont(WindowFont());
  layout->addWidget(browser_);
  connect(contents, &QPushButton::clicked, this, [this] { ShowContext(0); });
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  // The browser reports changes of its history only, so both buttons need their first state set
  // here.
  back->setEnabled(false);
  forward->setEnabled(false);
  resize(Twips(8400), Twips(7200));
}

void HelpWindow::ShowContext(int context) {
  browser_->setSource(QUrl::fromLocalFile(HelpPagePath(context)));
}

QString HelpWindow::CurrentPage() const {
  return browser_->source().toLocalFile();
}

// The parent matters only when the window is made; an open one keeps its first parent and just
// changes page.
HelpWindow* ShowHelpContext(int context, QWidget* parent) {
  QPointer<HelpWindow>& w = TheHelpWindow();
  if (!w) {
    w = new HelpWindow(parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
  }
  w->ShowContext(context);
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

void CloseHelp() {
  if (TheHelpWindow()) TheHelpWindow()->close();
}

// The nearest widget with the property wins: a field without one inside a group with 12 gives 12.
// The search ends at the window, after its own property was read, so a dialog does not take the
// number of the window behind it. With nothing found, or a null widget, the result is 0, the page
// "&Contents" shows.
int HelpContextOf(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    const QVariant v = p->property("helpContext");
    if (v.isValid()) return v.toInt();
    if (p->isWindow()) break;
  }
  return 0;
}

}  // namespace korvalin
