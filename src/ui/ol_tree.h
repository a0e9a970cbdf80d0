// The call tree window `OLTree`: a procedure or file call tree shown as an
// expandable outline, with "&Collapse", "&Expand" and "&Report" buttons.
//
// Every command opens a new window, so several trees can be open at once;
// a tree is built once (ui/call_tree_model.h) and not refreshed. The window
// keeps the outline's items in step with the widget: expanding or collapsing
// in the widget (double click, the plus and minus boxes, the buttons, "*")
// changes the items' flags and pictures, and "&Report" prints the items that
// are visible through the output channel.
//
// Opened by the main window's View menu through ShowCallTree.
#pragma once

#include <QIcon>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "engine/tables.h"
#include "output/channel.h"
#include "output/output_host.h"
#include "persistence/settings.h"
#include "ui/call_tree_model.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvalin {

class OLTree : public QWidget {
  Q_OBJECT

 public:
  OLTree(QWidget* parent, Analysis& a, Channel& channel, OutputHost& host, Settings settings,
         CallTree tree);

  const std::vector<TreeItem>& Items() const { return tree_.Items; }
  QTreeWidget* Outline() const { return outline_; }
  QPushButton* CollapseButton() const { return collapse_; }
  QPushButton* ExpandButton() const { return expand_; }
  QPushButton* ReportButton() const { return report_; }
  QPushButton* CallGraphButton() const { return graph_; }
  // The widget item of an outline item, and back.
  QTreeWidgetItem* WidgetItem(size_t index) const { return widget_items_[index]; }
  size_t IndexOf(const QTreeWidgetItem* item) const;

  void Collapse();
  void Expand();
  void Report();
  // "Call &graph": the graph viewer from the selected item.
  void CallGraph();
  // Key "*" on the selected item.
  void ToggleSelectedSubtree();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillOutline();
  void ItemExpandedChanged(QTreeWidgetItem* item, bool expanded);
  // Gives the widget the items' flags for [from, to) and their pictures.
  void ApplyRange(size_t from, size_t to);
  void UpdatePicture(size_t index);

  Analysis& a_;
  Channel& channel_;
  OutputHost& host_;
  Settings settings_;
  CallTree tree_;
  bool syncing_ = false;
  std::vector<QTreeWidgetItem*> widget_items_;
  QIcon pictures_[3];

  QPushButton* collapse_ = nullptr;
  QPushButton* expand_ = nullptr;
  QPushButton* report_ = nullptr;
  QPushButton* graph_ = nullptr;
  QTreeWidget* outline_ = nullptr;
};

// A View menu command: runs its checks (a message and no window when one
// fails), builds the tree with the hourglass shown, says when the tree was
// too large, and shows the new window modelessly. `selected` is the file
// (SelectedFile) or procedure (SelectedProcedure) selected in the main
// window; with none selected the system beep sounds and nothing opens.
// Returns the window, or null when none opened.
OLTree* ShowCallTree(QWidget* parent, Analysis& a, Channel& channel, OutputHost& host,
                     const Settings& settings, CallTreeKind kind, int32_t selected = 0);

}  // namespace korvalin
