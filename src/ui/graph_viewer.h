// The graph viewer: a procedure call graph or file dependency graph drawn by
// Graphviz (output/graph.h) and shown as SVG, with zoom ("Zoom &in", "Zoom
// &out", "&Fit", Ctrl + wheel) and panning (drag). Clicking a node opens its
// procedure or file details window. A graph with more nodes than the window
// draws is not laid out: the window says so and, when the graph starts from
// a record, offers the deepest graph from it that fits.
//
// Opened by "Call &graph" in the call tree window (OLTree) and in the
// procedure details window (ProcData); every call opens a new window.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "output/graph.h"
#include "persistence/settings.h"
#include "ui/graph_view_logic.h"

class QGraphicsScene;
class QGraphicsSvgItem;
class QGraphicsView;
class QLabel;
class QPushButton;
class QSvgRenderer;

namespace korvalin {

class GraphViewer : public QWidget {
  Q_OBJECT

 public:
  GraphViewer(QWidget* parent, const Analysis& a, const Settings& settings, GraphOptions options,
              size_t node_limit = kDefaultGraphNodeLimit);
  ~GraphViewer() override;

  const GraphViewPlan& Plan() const { return plan_; }
  const std::vector<SvgNode>& Nodes() const { return nodes_; }
  QGraphicsView* View() const { return view_; }
  QLabel* MessageLabel() const { return message_; }
  QPushButton* OfferButton() const { return offer_; }
  QPushButton* ZoomInButton() const { return zoom_in_; }
  QPushButton* ZoomOutButton() const { return zoom_out_; }
  QPushButton* FitButton() const { return fit_; }
  // The scene position of a node's centre (for tests); null point when the
  // node is not drawn.
  QPointF NodeCentre(const std::string& name) const;
  // The node under a scene position ("p7", "f3"), or "".
  std::string NodeAt(const QPointF& scene_pos) const;
  // Opens the details window of a node ("p7": ProcData, "f3": FileData).
  void OpenNode(const std::string& name);
  double Scale() const;

  void ZoomIn();
  void ZoomOut();
  void Fit();
  // Draws the offered depth-limited graph.
  void TakeOffer();

 signals:
  void nodeOpened(bool is_proc, int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Draw(const GraphOptions& options);

  const Analysis& a_;
  const Settings settings_;
  GraphOptions options_;
  QPoint press_pos_;
  size_t node_limit_;
  GraphViewPlan plan_;
  std::vector<SvgNode> nodes_;
  std::unique_ptr<QSvgRenderer> renderer_;
  QGraphicsScene* scene_ = nullptr;
  QGraphicsSvgItem* item_ = nullptr;
  QGraphicsView* view_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* offer_ = nullptr;
  QPushButton* zoom_in_ = nullptr;
  QPushButton* zoom_out_ = nullptr;
  QPushButton* fit_ = nullptr;
};

// Opens a new viewer window for the graph and shows it.
GraphViewer* ShowGraphViewer(QWidget* parent, const Analysis& a, const Settings& settings,
                             const GraphOptions& options);

}  // namespace korvalin
