// The graph viewer on the offscreen platform, on the bundled phone book
// sample: the picture Graphviz draws from cmdAdd_Click (six procedures, five
// calls), zoom, a click on a node opening the procedure window, the node
// limit with its offer, and the "Call graph" item of the procedure window.
#include <QAction>
#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <QTreeWidget>

#include "support/recording_output_host.h"
#include "ui/analysis_fixture.h"
#include "ui/call_tree_model.h"
#include "ui/graph_viewer.h"
#include "ui/ol_tree.h"
#include "ui/proc_data.h"

using namespace korvalin;

// The slots run in declaration order and share one analysis and one owner window. Windows opened
// through the owner can outlast the test that opened them, so later tests compare counts with a
// number taken beforehand.
class GraphViewerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void drawsEveryNodeAndZooms();
  void clickOnANodeOpensItsWindow();
  void overTheLimitSaysSoAndOffersADepth();
  void procedureWindowOpensTheViewer();
  void callTreeWindowOpensTheViewerFromTheSelection();

 private:
  // Depth keeps its default, so the graph takes in everything reached from cmdAdd_Click: six
  // procedures.
  GraphOptions FromAdd() const {
    GraphOptions o;
    o.Procedures = true;
    o.From = ProcNamed(a_, "cmdAdd_Click");
    o.Dead = true;
    return o;
  }
  Analysis a_;
  Settings settings_;
  // Declared last and therefore destroyed first: the windows it owns go while the analysis and
  // settings handed to them still exist.
  std::unique_ptr<QMainWindow> owner_;
};

void GraphViewerTest::initTestCase() {
  // Without dot there is no SVG to show, and a skip here skips every test of the class.
  if (QStandardPaths::findExecutable("dot").isEmpty()) QSKIP("Graphviz's dot is not installed");
  if (!AnalyseExample("vb3/PHONEBK.MAK", a_)) QSKIP("the sample could not be analysed");
  // A settings file in the temporary folder keeps the test away from the user's own.
  settings_.Path = (QDir::tempPath() + "/korvalin-graph-viewer-test.ini").toStdString();
  owner_ = std::make_unique<QMainWindow>();
}

void GraphViewerTest::drawsEveryNodeAndZooms() {
  GraphViewer w(owner_.get(), a_, settings_, FromAdd());
  w.show();
  QVERIFY(!w.Plan().TooLarge);
  QCOMPARE(w.Nodes().size(), size_t(6));
  QCOMPARE(w.Plan().Drawn.Edges.size(), size_t(5));
  // A widget counts as visible only once its window is shown, so the call to show above is what
  // gives this check its meaning.
  QVERIFY(!w.MessageLabel()->isVisible());
  QCOMPARE(w.windowTitle(), QString("Call graph: cmdAdd_Click"));
  // Every node has a place, and the place finds the node again.
  for (const SvgNode& n : w.Nodes()) {
    // QPointF is null when both coordinates are 0, so the check also demands that no node is
    // centred exactly on the origin.
    const QPointF c = w.NodeCentre(n.Name);
    QVERIFY2(!c.isNull(), n.Name.c_str());
    QCOMPARE(w.NodeAt(c), n.Name);
  }
  // A point far outside the drawing belongs to no node and gives an empty name.
  QCOMPARE(w.NodeAt(QPointF(-1000, -1000)), std::string());
  const double before = w.Scale();
  w.ZoomInButton()->click();
  QVERIFY(w.Scale() > before);
  // Two clicks out follow one click in, so the scale has to end below where it started and not
  // merely return to it.
  w.ZoomOutButton()->click();
  w.ZoomOutButton()->click();
  QVERIFY(w.Scale() < before);
  w.FitButton()->click();
  QVERIFY(w.Scale() > 0);
}

void GraphViewerTest::clickOnANodeOpensItsWindow() {
  GraphViewer w(owner_.get(), a_, settings_, FromAdd());
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Fitting brings the whole graph into the viewport; a node outside it could not be hit by the
  // mouse click below.
  w.FitButton()->click();
  QSignalSpy opened(&w, &GraphViewer::nodeOpened);
  const int32_t target = ProcNamed(a_, "SortEntries");
  const std::string name = "p" + std::to_string(target);
  // The centre is in scene coordinates, while the mouse event needs viewport pixels. The mapping
  // depends on the current zoom, so it has to follow the fit.
  const QPoint at = w.View()->mapFromScene(w.NodeCentre(name));
  QTest::mouseClick(w.View()->viewport(), Qt::LeftButton, {}, at);
  QCOMPARE(opened.count(), 1);
  // The signal carries a flag that is true for a procedure, then the record index, the same two
  // parts as in the node name.
  QCOMPARE(opened[0][0].toBool(), true);
  QCOMPARE(opened[0][1].toInt(), int(target));
  ProcDataWindow* proc = owner_->findChild<ProcDataWindow*>();
  QVERIFY(proc);
  QCOMPARE(proc->Proc(), target);
}

void GraphViewerTest::overTheLimitSaysSoAndOffersADepth() {
  // A limit of 5 is one less than the six nodes of this graph, so the viewer opens with the
  // message and no picture.
  GraphViewer w(owner_.get(), a_, settings_, FromAdd(), 5);
  w.show();
  QVERIFY(w.Plan().TooLarge);
  QVERIFY(w.Nodes().empty());
  QVERIFY(w.MessageLabel()->isVisible());
  QCOMPARE(w.MessageLabel()->text(),
           QString("The graph has 6 nodes, more than the 5 this window draws."));
  QVERIFY(w.OfferButton()->isVisible());
  // Accepting the offer replans in the same window at depth 1. Four nodes fit the limit of 5, so
  // the button goes and the caption gains the depth.
  w.OfferButton()->click();
  QVERIFY(!w.Plan().TooLarge);
  QCOMPARE(w.Nodes().size(), size_t(4));  // cmdAdd_Click and the three it calls
  QVERIFY(!w.OfferButton()->isVisible());
  QCOMPARE(w.windowTitle(), QString("Call graph: cmdAdd_Click (depth 1)"));

  GraphOptions whole;
  whole.Procedures = true;
  // The graph of the whole project has no start to count a depth from, so the message comes
  // without an offer.
  GraphViewer big(owner_.get(), a_, settings_, whole, 3);
  big.show();
  QVERIFY(big.Plan().TooLarge);
  QVERIFY(!big.OfferButton()->isVisible());
}

void GraphViewerTest::procedureWindowOpensTheViewer() {
  ProcDataWindow* proc = ShowProcData(owner_.get(), a_, settings_, ProcNamed(a_, "cmdAdd_Click"));
  QAction* item = proc->findChild<QAction*>("mViewCallGraph");
  QVERIFY(item);
  QCOMPARE(item->text(), QString("Call &graph"));
  // Counted first because the owner may already have viewers; the new one is then expected at the
  // end of the list.
  const int before = owner_->findChildren<GraphViewer*>().size();
  item->trigger();
  const QList<GraphViewer*> viewers = owner_->findChildren<GraphViewer*>();
  QCOMPARE(viewers.size(), before + 1);
  QCOMPARE(viewers.last()->Nodes().size(), size_t(6));
  proc->hide();
}

void GraphViewerTest::callTreeWindowOpensTheViewerFromTheSelection() {
  Channel channel;
  RecordingOutputHost host;
  const int32_t add = ProcNamed(a_, "cmdAdd_Click");
  // The channel and host are declared before the tree, so they are still there when it is
  // destroyed.
  OLTree tree(owner_.get(), a_, channel, host, settings_,
              BuildCallTree(a_, CallTreeKind::SelectedProcedure, add));
  QCOMPARE(tree.CallGraphButton()->text(), QString("Call &graph"));
  // Item 2 is AddEntry, the first procedure cmdAdd_Click calls.
  tree.Outline()->setCurrentItem(tree.WidgetItem(2));
  const int before = owner_->findChildren<GraphViewer*>().size();
  tree.CallGraphButton()->click();
  QList<GraphViewer*> viewers = owner_->findChildren<GraphViewer*>();
  QCOMPARE(viewers.size(), before + 1);
  QCOMPARE(viewers.last()->windowTitle(), QString("Call graph: AddEntry"));
  QCOMPARE(viewers.last()->Nodes().size(), size_t(2));  // AddEntry -> FormatPhone
  // The file line names no procedure: the whole call graph.
  tree.Outline()->setCurrentItem(tree.WidgetItem(0));
  tree.CallGraphButton()->click();
  // findChildren returns a snapshot, so the list must be fetched again to include the viewer just
  // opened.
  viewers = owner_->findChildren<GraphViewer*>();
  QCOMPARE(viewers.last()->windowTitle(), QString("Call graph"));
}

QTEST_MAIN(GraphViewerTest)
#include "graph_viewer_qtest.moc"
