/*
 * Shows a call tree as an outline window and keeps two copies of its state in step: the flat list
 * tree_.Items, where Indent gives the nesting, and the widget's rows, matched to it by index.
 * ShowCallTree runs the checks, builds the tree and hands it to a new OLTree, which fills the
 * widget once. A row opened by the user writes its flag into the list; the buttons and "*" change
 * the list first and then the widget, with syncing_ set so that the widget's signals do not write
 * back. Reports are made from the list.
 */
#include "ui/ol_tree.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTreeWidget>
#include <new>

#include "platform/look.h"
#include "platform/message_box.h"
#include "ui/dialog_common.h"
#include "ui/graph_viewer.h"
#include "ui/help_window.h"

namespace korvalin {

namespace {

// Serves as the object name and as the key of the saved window position, so a new value would lose
// positions already stored.
constexpr const char* kFormName = "OLTree";
constexpr int kHelpContext = 170;
constexpr int kIndexRole = Qt::UserRole;

// The outline's 13 x 13 pictures, drawn here rather than shipped as files.
QPixmap Picture(int kind) {
  QPixmap pm(13, 13);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const QColor outline(0, 0, 0);
  if (kind == kPictureDocument) {
    p.setPen(outline);
    p.setBrush(Qt::white);
    p.drawRect(2, 0, 8, 12);
    p.setPen(QColor(0, 0, 128));
    for (int y = 3; y <= 9; y += 2) p.drawLine(4, y, 8, y);
    return pm;
  }
  const QColor body(255, 255, 0), shade(128, 128, 0);
  p.setPen(outline);
  if (kind == kPictureClosedFolder) {
    p.setBrush(shade);
    p.drawRect(0, 2, 5, 2);
    p.setBrush(body);
    // drawRect with a one-pixel pen covers one pixel more than its width and height: 0, 3, 12, 8
    // fills columns 0 to 12 and rows 3 to 11, just inside the 13 pixels.
    p.drawRect(0, 3, 12, 8);
  } else {
    p.setBrush(shade);
    p.drawRect(0, 2, 5, 2);
    p.drawRect(0, 3, 10, 8);
    p.setBrush(body);
    QPolygon front;
    front << QPoint(0, 11) << QPoint(3, 6) << QPoint(12, 6) << QPoint(9, 11);
    p.drawPolygon(front);
  }
  return pm;
}

}  // namespace

OLTree::OLTree(QWidget* parent, Analysis& a, Channel& channel, OutputHost& host, Settings settings,
               CallTree tree)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      a_(a),
      channel_(channel),
      host_(host),
      settings_(std::move(settings)),
      tree_(std::move(tree)) {
  setObjectName(kFormName);
  // The window deletes itself when closed, so it has to be created with new, and a pointer kept to
  // it dangles afterwards. The analysis, channel and host are held by reference and must outlive
  // it.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ScreenText(tree_.Caption));
  setProperty("helpContext", kHelpContext);
  setFont(WindowFont(true));
  SetBackground(this, tree_.IsFileTree ? QColor(128, 0, 128) : QColor(0, 128, 128));
  // The designed frame is 6660 x 5970 twips; its inner area holds the
  // outline with its margins.
  setFixedSize(Twips(105 + 6420 + 105), Twips(420 + 5445 + 105));

  for (int k = 0; k < 3; ++k) pictures_[k] = QIcon(Picture(k));

  auto button = [&](const char* name, const char* caption, int left) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(TwipsRect(left, 60, 1095, 300));
    // A click does not move the focus to a button, so the outline keeps receiving "*" after one.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
  };
  collapse_ = button("Collapse", "&Collapse", 105);
  expand_ = button("Expand", "&Expand", 1305);
  report_ = button("bReport", "&Report", 2505);
  graph_ = button("bCallGraph", "Call &graph", 3705);
  connect(graph_, &QPushButton::clicked, this, &OLTree::CallGraph);
  connect(collapse_, &QPushButton::clicked, this, &OLTree::Collapse);
  connect(expand_, &QPushButton::clicked, this, &OLTree::Expand);
  connect(report_, &QPushButton::clicked, this, &OLTree::Report);

  outline_ = new QTreeWidget(this);
  outline_->setObjectName("Outline");
  outline_->setGeometry(TwipsRect(105, 420, 6420, 5445));
  outline_->setHeaderHidden(true);
  outline_->setColumnCount(1);
  outline_->setUniformRowHeights(true);
  outline_->setIconSize(QSize(13, 13));
  outline_->setFont(WindowFont(false));
  outline_->setExpandsOnDoubleClick(true);
  outline_->setAnimated(false);
  outline_->installEventFilter(this);
  connect(outline_, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* item) { ItemExpandedChanged(item, true); });
  connect(outline_, &QTreeWidget::itemCollapsed, this,
          [this](QTreeWidgetItem* item) { ItemExpandedChanged(item, false); });
  // The expand signals are already connected here, so the fill relies on syncing_ to mute them. It
  // also needs pictures_ and the outline to exist.
  FillOutline();
  // Larger than designed, the outline takes the room.
  AllowGrowing(this, this, {{"Outline", 0, 0, 1, 1}});
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { ShowHelpContext(kHelpContext, this); });

  // The window's place from the settings; without one, cascaded over the
  // main window.
  move(CascadedPlace(this, 5));
  WindowGeometry area{0, 0, 0, 0};
  if (QScreen* s = QGuiApplication::primaryScreen()) area = GeometryInTwips(s->availableGeometry());
  const WindowGeometry now = GeometryInTwips(QRect(x(), y(), width(), height()));
  const WindowGeometry g = RestoreWindowPosition(settings_, kFormName, now, false, area);
  move(static_cast<int>(g.Left / PxToTwips()), static_cast<int>(g.Top / PxToTwips()));
}

void OLTree::FillOutline() {
  syncing_ = true;
  widget_items_.assign(tree_.Items.size(), nullptr);
  // The chain of open parents by indent.
  std::vector<QTreeWidgetItem*> chain;
  std::vector<int> chain_indent;
  for (size_t i = 0; i < tree_.Items.size(); ++i) {
    const TreeItem& t = tree_.Items[i];
    // Closes parents that are not less indented than this item. Indents 0, 1, 2, 1: the fourth
    // item drops the 2 and the first 1 and goes under the 0.
    while (!chain.empty() && chain_indent.back() >= t.Indent) {
      chain.pop_back();
      chain_indent.pop_back();
    }
    QTreeWidgetItem* item =
        chain.empty() ? new QTreeWidgetItem(outline_) : new QTreeWidgetItem(chain.back());
    item->setText(0, ScreenText(t.Text));
    item->setData(0, kIndexRole, static_cast<qulonglong>(i));
    item->setIcon(0, pictures_[t.Picture < 3 ? t.Picture : 0]);
    widget_items_[i] = item;
    chain.push_back(item);
    chain_indent.push_back(t.Indent);
  }
  ApplyRange(0, tree_.Items.size());
  if (!widget_items_.empty()) outline_->setCurrentItem(widget_items_[0]);
  syncing_ = false;
}

size_t OLTree::IndexOf(const QTreeWidgetItem* item) const {
  // A null item gives the largest size_t, which the bounds checks of the callers here reject.
  if (!item) return static_cast<size_t>(-1);
  return static_cast<size_t>(item->data(0, kIndexRole).toULongLong());
}

void OLTree::UpdatePicture(size_t index) {
  const uint8_t pic = tree_.Items[index].Picture;
  widget_items_[index]->setIcon(0, pictures_[pic < 3 ? pic : 0]);
}

void OLTree::ApplyRange(size_t from, size_t to) {
  // The old value is put back rather than false, because FillOutline calls this with syncing_ set
  // and still has work to do under it.
  const bool was = syncing_;
  syncing_ = true;
  // Children before parents would lay out hidden rows; parents first keeps
  // each expansion cheap because collapsed parents hide their children.
  for (size_t i = from; i < to; ++i) {
    if (tree_.Items[i].HasSubItems) widget_items_[i]->setExpanded(tree_.Items[i].Expanded);
    UpdatePicture(i);
  }
  syncing_ = was;
}

void OLTree::ItemExpandedChanged(QTreeWidgetItem* item, bool expanded) {
  if (syncing_) return;
  const size_t i = IndexOf(item);
  if (i >= tree_.Items.size()) return;
  SetItemExpanded(tree_.Items, i, expanded);
  UpdatePicture(i);
}

void OLTree::Expand() {
  ExpandAllItems(tree_.Items);
  syncing_ = true;
  outline_->setUpdatesEnabled(false);
  outline_->expandAll();
  // expandAll opens the first row too, so it is closed again when the list has it closed.
  if (!tree_.Items.empty() && !tree_.Items[0].Expanded) widget_items_[0]->setExpanded(false);
  for (size_t i = 0; i < tree_.Items.size(); ++i) UpdatePicture(i);
  outline_->setUpdatesEnabled(true);
  syncing_ = false;
}

void OLTree::Collapse() {
  CollapseAllItems(tree_.Items);
  syncing_ = true;
  outline_->setUpdatesEnabled(false);
  outline_->collapseAll();
  // The mirror case of Expand: collapseAll also shuts the first row, which is reopened when its
  // flag is still set.
  if (!tree_.Items.empty() && tree_.Items[0].Expanded) widget_items_[0]->setExpanded(true);
  for (size_t i = 0; i < tree_.Items.size(); ++i) UpdatePicture(i);
  outline_->setUpdatesEnabled(true);
  syncing_ = false;
}

void OLTree::ToggleSelectedSubtree() {
  const size_t i = IndexOf(outline_->currentItem());
  if (i >= tree_.Items.size()) return;
  ToggleSubtree(tree_.Items, i);
  // A subtree is the run of following items with a larger indent: with indents 0, 1, 2, 2, 1 and i
  // = 1, end becomes 4.
  size_t end = i + 1;
  while (end < tree_.Items.size() && tree_.Items[end].Indent > tree_.Items[i].Indent) ++end;
  outline_->setUpdatesEnabled(false);
  ApplyRange(i, end);
  outline_->setUpdatesEnabled(true);
}

void OLTree::CallGraph() {
  // From the selected item's procedure (or file in the file tree); the
  // whole graph when nothing or the project is selected.
  GraphOptions options;
  options.Procedures = !tree_.IsFileTree;
  options.Dead = true;
  if (QTreeWidgetItem* item = outline_->currentItem()) {
    const size_t index = IndexOf(item);
    if (index < tree_.Items.size()) {
      options.From = tree_.IsFileTree ? tree_.Items[index].File : tree_.Items[index].Proc;
    }
  }
  // The viewer gets this window's parent, since this window deletes itself on close.
  ShowGraphViewer(parentWidget(), a_, settings_, options);
}

void OLTree::Report() {
  CallTreeWindowReport(channel_, host_, a_, tree_.Caption, ReportItems(tree_.Items));
}

bool OLTree::eventFilter(QObject* watched, QEvent* event) {
  if (watched == outline_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Comparing the text accepts both the keypad key and the shifted one. Returning true keeps the
    // tree view from also running its own "*" command, which expands the whole branch.
    if (key->text() == QLatin1String("*")) {
      ToggleSelectedSubtree();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      close();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void OLTree::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void OLTree::closeEvent(QCloseEvent* event) {
  // A minimized or maximized rectangle would replace the normal place. The rectangle is measured
  // as in the constructor, so reopening does not shift the window.
  if (!isMinimized() && !isMaximized())
    SaveWindowPosition(settings_, kFormName, GeometryInTwips(QRect(x(), y(), width(), height())),
                       WindowState::Normal, false);
  QWidget::closeEvent(event);
}

OLTree* ShowCallTree(QWidget* parent, Analysis& a, Channel& channel, OutputHost& host,
                     const Settings& settings, CallTreeKind kind, int32_t selected) {
  bool exclamation = false;
  const std::string message = CallTreeCheck(a, kind, selected, exclamation);
  if (!message.empty()) {
    ShowMessage(parent, message, "", exclamation ? MsgIcon::Exclamation : MsgIcon::Information);
    return nullptr;
  }
  const bool needs_selection =
      kind == CallTreeKind::SelectedFile || kind == CallTreeKind::SelectedProcedure;
  const int32_t limit = kind == CallTreeKind::SelectedFile ? a.FileCount : a.ProcCount;
  // Indexes run from 1 to the limit inclusive; for the other kinds `selected` is not checked here.
  if (needs_selection && (selected <= 0 || selected > limit)) {
    QApplication::beep();
    return nullptr;
  }
  OLTree* window = nullptr;
  std::string failure;
  bool too_large = false;
  {
    // Lives in this block only, so the hourglass is gone before a message box appears.
    BusyCursor busy;
    try {
      // The reports' bounds: their byte bound and "Show each subtree once".
      CallTreeBounds bounds;
      bounds.MaxBytes = channel.MaxReportBytes;
      bounds.ExpandOnce = ReadSettingBool(settings, "Options", "ExpandOnce", false);
      CallTree tree = BuildCallTree(a, kind, selected, kOutlineCapacity, bounds);
      // Read before the tree is moved into the window below.
      too_large = tree.TooLarge;
      failure = tree.TooLargeText;
      window = new OLTree(parent, a, channel, host, settings, std::move(tree));
    } catch (const std::bad_alloc&) {
      // Out of memory counts as a tree too large for the outline.
      ClearCallPathMarks(a);
      // bad_alloc derives from std::exception, so its handler has to come first to get this
      // message.
      too_large = true;
      failure = TooLargeMessage(kind);
    } catch (const std::exception& e) {
      // The build may have stopped halfway, so its marks are cleared before the analysis is used
      // again.
      ClearCallPathMarks(a);
      failure = e.what();
    }
  }
  if (!failure.empty())
    ShowMessage(parent, failure, "", too_large ? MsgIcon::Information : MsgIcon::Exclamation);
  // A tree reported as too large still has its window, so message and window can both appear;
  // after an exception there is none.
  if (!window) return nullptr;
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace korvalin
