// What the three detail windows share on the screen: their lists (applicable
// or greyed), their menu items, Enter in a list, their place saved in the
// settings, the check before the hypertext viewer opens, and the one instance
// of each window, kept as a child window of the window that first asked for it.
#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "output/reports.h"
#include "persistence/settings.h"
#include "ui/detail_windows_logic.h"

class QAction;
class QEvent;
class QListWidget;
class QMenu;

namespace korvalin {

// What the detail windows ask of the program: the hypertext viewer and the
// reports. The window that owns them (the main window) sets them once; every
// detail window made for it then uses them. Each window also sends a signal
// for each request.
struct DetailHooks {
  // The hypertext viewer on a file, at a procedure (0: none), with a word
  // highlighted (empty: none).
  std::function<void(int32_t file, int32_t proc, const std::string& word)> ShowHypertext;
  std::function<void(int32_t file)> FileReport;
  std::function<void(int32_t proc)> ProcReport;
  std::function<void(const VarWindowState& state, const std::vector<VarWindowEntry>& entries,
                     const std::string& count_label)>
      VarsReport;
};
void SetDetailHooks(QWidget* owner, DetailHooks hooks);
// The hooks set for `w`'s owner, or an empty set.
const DetailHooks& GetDetailHooks(const QWidget* w);

// Fills a list: an applicable list is enabled on the system window colour,
// another is disabled, emptied and painted RGB(224,224,224). Each line keeps
// its item data under Qt::UserRole.
void FillDetailList(QListWidget* list, const DetailList& content);

// A list of a detail window, placed in twips, with tab stops in dialog
// units, in the window's list font. With headings, a row of labels named
// NAMEHeading(1), (2), ... takes the top of the given place, one over each
// column, and the list the rest.
QListWidget* DetailListWidget(QWidget* parent, const char* name, int left, int top, int width,
                              int height, std::vector<int> stops,
                              const std::vector<const char*>& headings = {});
// Height of the headings' row, in twips.
constexpr int kHeadingTwips = 210;

// An item of a window's menu, with its object name and, unless `key` is
// empty, its shortcut.
QAction* AddMenuItem(QMenu* menu, const char* name, const char* caption,
                     const QKeySequence& key = {});

// Makes `window` a detail window: its object name, title and help context,
// a fixed size with minimise and close buttons only, the bold window font,
// and a client widget NAMEClient of the given size in twips as its central
// widget, which is returned.
QWidget* SetUpDetailWindow(QMainWindow* window, const char* name, const char* title,
                           int help_context, int width_twips, int height_twips);

// The list `watched` when `event` is Return or Enter pressed in it, else
// nullptr: the detail windows take that key in a list as a double click.
QListWidget* ListTakingEnter(QObject* watched, QEvent* event);

// A window's place in the settings ([WindowPosition], in twips), restored
// onto the screen it opens on, and saved while it is in its normal state.
void RestoreDetailWindowPosition(QWidget* window, const Settings& s);
void SaveDetailWindowPosition(QWidget* window, const Settings& s);

// Only Basic files saved as text open in the hypertext viewer: for any other
// file this shows "Only Basic files saved as text can be viewed as
// hypertext" (exclamation) and returns false.
bool CheckHypertextFile(QWidget* parent, const Analysis& a, int32_t file);

// The window of type T named `name` among the children of `owner`'s window,
// or nullptr.
template <typename T>
T* FindDetailWindow(QWidget* owner, const char* name) {
  if (!owner) return nullptr;
  return owner->window()->findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// `owner`'s window of type T named `name`, made when there is none yet;
// `fill` shows what was asked for, then the window comes to the front.
template <typename T, typename Fill>
T* ShowDetailWindow(QWidget* owner, const Analysis& a, const Settings& s, const char* name,
                    Fill&& fill) {
  T* w = FindDetailWindow<T>(owner, name);
  if (!w) w = new T(owner, a, s);
  fill(*w);
  w->show();
  w->raise();
  return w;
}

}  // namespace korvalin
