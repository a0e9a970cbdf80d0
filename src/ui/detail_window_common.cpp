/*
 * Gives the detail windows their common parts: hooks, list filling, window and menu set-up, and
 * saved positions. The hooks hang as a child object on a top-level window, and a lookup climbs
 * from a widget through its parents until it finds them. Positions are read from the screen in
 * pixels but exchanged with the settings in twips. They are stored under the window's object name,
 * so that name must be set, as SetUpDetailWindow does, before a position is restored or saved.
 */
#include "ui/detail_window_common.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/look.h"
#include "platform/message_box.h"
#include "ui/dialog_common.h"

namespace korvalin {

namespace {

// Falls back from the widget's screen to the primary one, and to 96 when there is no screen at
// all.
double Dpi(const QWidget* w) {
  const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->logicalDotsPerInch() : 96.0;
}

// An inch has 1440 twips, so 100 pixels at 96 dpi become 1500 twips, and ToPixels turns 1500 back
// into 100. Adding 0.5 before the cast rounds a positive value to the nearest whole number.
int32_t ToTwips(int pixels, double dpi) {
  return static_cast<int32_t>(pixels * 1440.0 / dpi + 0.5);
}

int ToPixels(int32_t twips, double dpi) {
  return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

// Owned by the window it is created on and destroyed with it. The class has no Q_OBJECT, so the
// object name is what identifies it: no other direct child of a window may be called
// "DetailHooks".
class HooksHolder : public QObject {
 public:
  explicit HooksHolder(QObject* parent) : QObject(parent) { setObjectName("DetailHooks"); }
  DetailHooks hooks;
};

// The climb goes on past a window to the window that owns it, so a detail window finds hooks set
// on its owner. The nearest holder wins.
HooksHolder* FindHolder(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (auto* h = p->findChild<HooksHolder*>("DetailHooks", Qt::FindDirectChildrenOnly)) return h;
  return nullptr;
}

}  // namespace

void SetDetailHooks(QWidget* owner, DetailHooks hooks) {
  QWidget* window = owner->window();
  HooksHolder* h = window->findChild<HooksHolder*>("DetailHooks", Qt::FindDirectChildrenOnly);
  // A later call for the same window reuses the holder and replaces its hooks, so a window never
  // has two sets.
  if (!h) h = new HooksHolder(window);
  h->hooks = std::move(hooks);
}

const DetailHooks& GetDetailHooks(const QWidget* w) {
  // One static empty set lets the function return a valid reference even when no hooks were set.
  static const DetailHooks none;
  const HooksHolder* h = FindHolder(w);
  return h ? h->hooks : none;
}

void FillDetailList(QListWidget* list, const DetailList& content) {
  FillDialogList(list, content.Rows);
  list->setEnabled(content.Applicable);
  QPalette p = list->palette();
  // The normal colour comes from the application's palette, not the list's own, so a list greyed
  // by an earlier fill turns normal again once its content applies.
  p.setColor(QPalette::Base, content.Applicable ? QGuiApplication::palette().color(QPalette::Base)
                                                : QColor(224, 224, 224));
  list->setPalette(p);
}

void RestoreDetailWindowPosition(QWidget* window, const Settings& s) {
  const double dpi = Dpi(window);
  // Without a saved place the windows open cascaded over the window that
  // owns them (the main window), each a step further down and right.
  const QString name = window->objectName();
  // "FileData" gets step 1, "ProcData" step 2 and any other name step 3. The move comes before the
  // frame is read, so `current` holds this default place.
  window->move(CascadedPlace(window, name == "FileData" ? 1 : name == "ProcData" ? 2 : 3));
  const QRect frame = window->frameGeometry();
  WindowGeometry current{ToTwips(frame.x(), dpi), ToTwips(frame.y(), dpi),
                         ToTwips(frame.width(), dpi), ToTwips(frame.height(), dpi)};
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  WindowGeometry area{0, 0, 9600 * 15, 7200 * 15};
  if (screen) {
    const QRect r = screen->availableGeometry();
    area = {ToTwips(r.x(), dpi), ToTwips(r.y(), dpi), ToTwips(r.width(), dpi),
            ToTwips(r.height(), dpi)};
  }
  const WindowGeometry g =
      RestoreWindowPosition(s, window->objectName().toStdString(), current, false, area);
  // Only the place is applied; the window keeps its size.
  window->move(ToPixels(g.Left, dpi), ToPixels(g.Top, dpi));
}

void SaveDetailWindowPosition(QWidget* window, const Settings& s) {
  if (s.Path.empty()) return;
  const double dpi = Dpi(window);
  const QRect frame = window->frameGeometry();
  WindowState state = WindowState::Normal;
  // Qt can report a window as both minimized and maximized; the later test wins, so it is saved as
  // maximized.
  if (window->isMinimized()) state = WindowState::Minimized;
  if (window->isMaximized()) state = WindowState::Maximized;
  SaveWindowPosition(s, window->objectName().toStdString(),
                     {ToTwips(frame.x(), dpi), ToTwips(frame.y(), dpi), ToTwips(frame.width(), dpi),
                      ToTwips(frame.height(), dpi)},
                     state, false);
}

bool CheckHypertextFile(QWidget* parent, const Analysis& a, int32_t file) {
  // The range test must come first: it keeps 0 and indexes above FileCount from reaching the
  // table.
  const bool ok = file > 0 && file <= a.FileCount && a.Files[file].IsSource &&
                  !a.Files[file].IsDLL && !a.Files[file].SavedAsBinary;
  if (!ok)
    ShowMessage(parent, std::string("Only Basic files saved as text can be viewed as hypertext"),
                "", MsgIcon::Exclamation);
  return ok;
}

QListWidget* DetailListWidget(QWidget* parent, const char* name, int left, int top, int width,
                              int height, std::vector<int> stops,
                              const std::vector<const char*>& headings) {
  auto* l = new QListWidget(parent);
  // The headings take their strip from the top of the given rectangle: the list starts lower and
  // loses the same height, so both together fill it. Without headings the list gets all of it.
  const int heading = headings.empty() ? 0 : kHeadingTwips;
  PlaceControl(l, name, left, top + heading, width, height - heading);
  auto* tabs = new DialogTabStops(std::move(stops), l);
  l->setItemDelegate(tabs);
  l->setUniformItemSizes(true);
  l->setFont(WindowFont(false));
  std::vector<QLabel*> labels;
  for (size_t i = 0; i < headings.size(); ++i) {
    auto* h = new QLabel(QString::fromLatin1(headings[i]), parent);
    // Numbered from 1: a list named "Calls" gets "CallsHeading(1)", "CallsHeading(2)" and so on.
    h->setObjectName(QStringLiteral("%1Heading(%2)").arg(QString::fromLatin1(name)).arg(i + 1));
    h->setFont(WindowFont(false));
    h->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    h->setGeometry(l->x(), l->y() - Twips(heading), Twips(600), Twips(heading));
    labels.push_back(h);
  }
  tabs->SetHeadings(std::move(labels));
  // Fit comes after SetHeadings, so the delegate already has the labels.
  tabs->Fit(l);
  return l;
}

QAction* AddMenuItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& key) {
  QAction* act = menu->addAction(QString::fromLatin1(caption));
  act->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty()) act->setShortcut(key);
  return act;
}

QWidget* SetUpDetailWindow(QMainWindow* window, const char* name, const char* title,
                           int help_context, int width_twips, int height_twips) {
  window->setObjectName(name);
  window->setWindowTitle(title);
  window->setProperty("helpContext", help_context);
  // CustomizeWindowHint turns off the default title bar buttons, so just those named here appear.
  // There is no maximize button, in keeping with the fixed client size.
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  window->setFont(WindowFont(true));
  auto* client = new QWidget(window);
  client->setObjectName(QString::fromLatin1(name) + "Client");
  // The size is that of the client area; the frame and a menu bar come on top of it.
  client->setFixedSize(Twips(width_twips), Twips(height_twips));
  window->setCentralWidget(client);
  return client;
}

// Gives the list in which Enter was pressed, or null for other events, keys and widgets, so an
// event filter can pass it whatever arrives. The type test must precede the cast to QKeyEvent.
QListWidget* ListTakingEnter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return nullptr;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return nullptr;
  return qobject_cast<QListWidget*>(watched);
}

}  // namespace korvalin
