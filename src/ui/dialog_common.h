// What the list and search dialogs share on the screen: placement, the
// colours that follow "Dull gray windows", list lines with tab stops, the
// conversion of table text for the screen, messages of the operations they
// run, and the hook through which tests and the screenshot run drive a modal
// dialog.
#pragma once

#include <QDialog>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output/output_host.h"
#include "ui/list_dialogs_logic.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace korvalin {

// Table text (in the project's code page, platform/text.h) for the screen,
// and typed text back to it (characters the code page cannot hold become the
// byte 7F, which no name of a project contains and which is no wildcard of a
// search pattern).
QString ScreenText(const std::string& table_text);
std::string TableText(const QString& screen_text);

// Names, captions and frame of a dialog as designed: object name, caption,
// the window font (bold), the fixed outer size in twips, its help context
// (F1 opens its page), a frame with or without a control box, and modality.
void InitDialog(QDialog* dialog, const char* name, const char* caption, int width_twips,
                int height_twips, int help_context, bool control_box);
// F1 in the window opens the help page of the control with the focus (its
// "helpContext" property, else its window's).
void InstallHelpKey(QWidget* window);
// A control placed in twips, named and with the window font.
QPushButton* DialogButton(QWidget* parent, const char* name, const char* caption, int left, int top,
                          int width, int height);
QLabel* DialogLabel(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width, int height);
void PlaceControl(QWidget* w, const char* name, int left, int top, int width, int height);

// The dialog's fixed outer size in twips, as designed: the client area is
// that size less the caption and borders of a fixed dialog frame.
void SetDialogSize(QDialog* dialog, int width_twips, int height_twips);
// Centres the dialog over its parent's screen (or the primary screen).
void PlaceDialog(QDialog* dialog);
// Where a window opens that has no saved place: over the window that owns
// it, `step` steps (of 450 twips) down and right from its top left corner
// (so that the program's windows cascade, each kind a step further), else
// in the middle of the screen; kept on the screen.
QPoint CascadedPlace(const QWidget* window, int step);
// Recolours the dialog (each time it is shown): background, and the
// widgets whose property "tag" is 95 as panels.
void ApplyDialogColours(QDialog* dialog, Rgb design, bool dull_gray);

// Fills a list widget with rows; each item keeps its ItemData under
// Qt::UserRole.
void FillDialogList(QListWidget* list, const std::vector<DialogListRow>& rows);
// Item data of the list's current row, or 0 when none is selected.
int32_t SelectedItemData(const QListWidget* list);

// The engine host of the operations a window runs (Super Project, archive,
// constants module, FRX listing): their messages show in a box over
// `parent`; the rest is NullHost's.
class MessageBoxHost : public NullHost {
 public:
  explicit MessageBoxHost(QWidget* parent) : parent_(parent) {}
  MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                    MsgButtons buttons) override;

 private:
  QWidget* parent_;
};

// Draws a list line with tab stops, given in dialog units (a quarter of the
// font's average character width): column i starts at stop i - 1 and is cut
// short of stop i. Once the list is filled, Fit sizes the columns for its
// lines (FitColumnsToWidth: the designed stops are the least while the lines
// fit so; else they give way, then the widest columns), moves the list's
// headings over them, and gives each line that is still cut its whole text
// as tooltip; FillDialogList and a resize of the list fit it again.
class DialogTabStops : public QStyledItemDelegate {
 public:
  DialogTabStops(std::vector<int> stops_dlu, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  void Fit(QListWidget* list);
  // Column headings above the list, one label per column, placed by Fit.
  void SetHeadings(std::vector<QLabel*> headings) { headings_ = std::move(headings); }
  // Where each column starts, in pixels from the left of the text.
  const std::vector<int>& Starts() const { return starts_; }
  // How wide the list must be for none of its lines to be cut.
  int NeededListWidth(const QListWidget* list) const;
  // What the list shows of a cell (the whole text, or its start and an
  // ellipsis), as drawn at the list's present width.
  QString ShownText(const QListWidget* list, int row, int column) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Cell {
    int Left, Width;
    QString Text;
  };
  // Where a line's cell of `column` is drawn, between the text's `left` and
  // `right` edges, and what of it; nothing for a column with no place.
  std::optional<Cell> ShownCell(const QFontMetrics& fm, const QString& text, size_t column,
                                int left, int right) const;
  std::vector<int> DesignedStarts(const QFontMetrics& fm) const;
  std::vector<std::vector<int>> CellWidths(const QListWidget* list) const;
  std::vector<int> HeadingWidths() const;
  std::vector<int> stops_;
  std::vector<int> starts_;  // fitted; empty until Fit
  std::vector<QLabel*> headings_;
};
// The text column of a list's lines begins this many pixels right of the
// viewport's left edge.
constexpr int kListTextMargin = 2;
// The tab-stop drawer of a list, or nullptr.
DialogTabStops* TabStopsOf(const QListWidget* list);

// How a control of a window laid out at fixed places follows the window
// when the user makes it larger: it moves right and down and grows by these
// shares of the growth (0 stays, 1 takes all of it).
struct GrowRule {
  const char* name;  // the control's object name
  double move_x, move_y, grow_x, grow_y;
};
// Makes `window` resizable from its client area's present (designed) size
// up, with the controls of `client` following `rules`; the designed size is
// the least. Controls not named keep their places.
void AllowGrowing(QWidget* window, QWidget* client, const std::vector<GrowRule>& rules);
// Makes a growable window as wide as its lists with tab stops need for none
// of their lines to be cut (each list growing with the window), up to nine
// tenths of the screen's width; a window whose least width is more than that
// (a small screen) up to the screen's width. With `shrink` the window also
// narrows again when the lines get shorter, down to its least width;
// without, it only grows.
void FitWidthToLists(QWidget* window, const std::vector<QListWidget*>& lists, bool shrink);

// A drop-down box whose entries may be longer than the box is wide: its
// list opens wide enough for every entry (up to nine tenths of the screen),
// and the box shows its current entry whole as a tooltip when it is cut.
// Call it when the entries, the current entry or the box's width change.
void ShowComboEntriesWhole(QComboBox* box);

// Runs a modal dialog. With a driver installed (tests, screenshots) the
// driver gets the dialog once it is shown and the event loop runs; it is
// expected to press a button or close it.
using DialogDriver = std::function<void(QDialog*)>;
void SetDialogDriver(DialogDriver driver);
int ExecDialog(QDialog* dialog);

}  // namespace korvalin
