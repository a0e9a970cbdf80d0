/*
 * Draws a procedure or file graph as SVG and leads clicks on its nodes to the details windows.
 * Draw does the main work: the constructor calls it with the graph asked for and TakeOffer with a
 * shallower one, and each run replaces the plan, the node list, the renderer and the scene item.
 * The node list joins names to SVG element ids, from which NodeAt and NodeCentre get the boxes
 * through the renderer. An event filter on the view turns the wheel and clicks into zooming and
 * OpenNode.
 */
#include "ui/graph_viewer.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtSvg/QSvgRenderer>
#include <QtSvgWidgets/QGraphicsSvgItem>

#include "output/reports.h"
#include "platform/look.h"
#include "ui/file_data.h"
#include "ui/proc_data.h"

namespace korvalin {

namespace {
constexpr double kZoomStep = 1.25;
}

GraphViewer::GraphViewer(QWidget* parent, const Analysis& a, const Settings& settings,
                         GraphOptions options, size_t node_limit)
    : QWidget(parent, Qt::Window),
      a_(a),
      settings_(settings),
      options_(options),
      node_limit_(node_limit) {
  setObjectName("GraphViewer");
  // Closing deletes the window, so a pointer returned by ShowGraphViewer must not be used after
  // that.
  setAttribute(Qt::WA_DeleteOnClose);
  setFont(WindowFont(false));
  resize(900, 650);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  zoom_in_ = button("ZoomIn", "Zoom &in");
  zoom_out_ = button("ZoomOut", "Zoom &out");
  fit_ = button("Fit", "&Fit");
  buttons->addStretch(1);
  connect(zoom_in_, &QPushButton::clicked, this, &GraphViewer::ZoomIn);
  connect(zoom_out_, &QPushButton::clicked, this, &GraphViewer::ZoomOut);
  connect(fit_, &QPushButton::clicked, this, &GraphViewer::Fit);

  message_ = new QLabel(this);
  message_->setObjectName("Message");
  message_->setWordWrap(true);
  offer_ = new QPushButton(this);
  offer_->setObjectName("Offer");
  connect(offer_, &QPushButton::clicked, this, &GraphViewer::TakeOffer);

  scene_ = new QGraphicsScene(this);
  view_ = new QGraphicsView(scene_, this);
  view_->setObjectName("View");
  view_->setDragMode(QGraphicsView::ScrollHandDrag);
  view_->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setBackgroundBrush(Qt::white);
  // Mouse and wheel events arrive at the viewport, not at the view itself, so the filter has to
  // sit there.
  view_->viewport()->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(message_);
  layout->addWidget(offer_, 0, Qt::AlignLeft);
  layout->addWidget(view_, 1);

  // Has to come last, since Draw uses the labels, the offer button, the scene and the view.
  Draw(options_);
}

GraphViewer::~GraphViewer() = default;

void GraphViewer::Draw(const GraphOptions& options) {
  options_ = options;
  setWindowTitle(QString::fromStdString(GraphViewCaption(a_, options)));
  // Clearing the scene deletes the item, so item_ is reset with it. The item shares the renderer
  // without owning it and therefore goes first.
  scene_->clear();
  item_ = nullptr;
  nodes_.clear();
  renderer_.reset();
  plan_ = PlanGraphView(a_, options, node_limit_);
  offer_->setVisible(false);
  message_->setVisible(false);
  if (plan_.TooLarge) {
    message_->setText(QString::fromStdString(plan_.Message));
    message_->setVisible(true);
    if (plan_.OfferDepth >= 1) {
      offer_->setText(QString("Show the graph %1 step%2 deep from the start")
                          .arg(plan_.OfferDepth)
                          .arg(plan_.OfferDepth == 1 ? "" : "s"));
      offer_->setVisible(true);
    }
    return;
  }
  std::string svg, err;
  // When Graphviz fails, its error text takes the place of the drawing. nodes_, renderer_ and
  // item_ stay empty, which NodeAt, NodeCentre and Fit check for.
  if (!RenderGraphToBytes(GraphDot(plan_.Drawn), "svg", svg, &err)) {
    message_->setText(QString::fromStdString(err));
    message_->setVisible(true);
    return;
  }
  nodes_ = SvgNodes(svg);
  renderer_ = std::make_unique<QSvgRenderer>(QByteArray::fromStdString(svg));
  item_ = new QGraphicsSvgItem;
  item_->setSharedRenderer(renderer_.get());
  scene_->addItem(item_);
  // Left to itself, a scene's rectangle grows but never shrinks, so a smaller graph drawn after a
  // larger one would keep the old scroll range.
  scene_->setSceneRect(item_->boundingRect());
  view_->resetTransform();
}

QPointF GraphViewer::NodeCentre(const std::string& name) const {
  if (!renderer_) return {};
  for (const SvgNode& n : nodes_) {
    if (n.Name != name) continue;
    const QString id = QString::fromStdString(n.ElementId);
    // The bounds leave out the transforms of the parent elements, so these are applied here to get
    // a box in the item's coordinates.
    const QRectF box = renderer_->transformForElement(id).mapRect(renderer_->boundsOnElement(id));
    return item_->mapToScene(box.center());
  }
  return {};
}

// Tests the bounding box and not the outline, so a click in the corner beside an ellipse still
// hits its node. Where boxes overlap, the first in nodes_ wins.
std::string GraphViewer::NodeAt(const QPointF& scene_pos) const {
  if (!renderer_ || !item_) return "";
  const QPointF p = item_->mapFromScene(scene_pos);
  for (const SvgNode& n : nodes_) {
    const QString id = QString::fromStdString(n.ElementId);
    const QRectF box = renderer_->transformForElement(id).mapRect(renderer_->boundsOnElement(id));
    if (box.contains(p)) return n.Name;
  }
  return "";
}

// A name that is no node name, or an index beyond its table, opens nothing and sends no signal.
// The details window is given the viewer's parent as owner where there is one, so it does not
// depend on the viewer staying open.
void GraphViewer::OpenNode(const std::string& name) {
  bool is_proc = false;
  int32_t index = 0;
  if (!ParseNodeName(name, is_proc, index)) return;
  QWidget* owner = parentWidget() ? parentWidget() : this;
  if (is_proc && index <= a_.ProcCount) {
    ShowProcData(owner, a_, settings_, index);
  } else if (!is_proc && index <= a_.FileCount) {
    ShowFileData(owner, a_, settings_, index);
  } else {
    return;
  }
  emit nodeOpened(is_proc, index);
}

// One factor is enough, as zooming and fitting scale both directions alike.
double GraphViewer::Scale() const { return view_->transform().m11(); }

void GraphViewer::ZoomIn() { view_->scale(kZoomStep, kZoomStep); }
void GraphViewer::ZoomOut() { view_->scale(1 / kZoomStep, 1 / kZoomStep); }
void GraphViewer::Fit() {
  if (item_) view_->fitInView(item_, Qt::KeepAspectRatio);
}

void GraphViewer::TakeOffer() {
  if (plan_.OfferDepth < 1) return;
  // Only the depth changes: the start and the kind of graph stay as they were.
  GraphOptions smaller = options_;
  smaller.Depth = plan_.OfferDepth;
  Draw(smaller);
}

bool GraphViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport()) {
    if (event->type() == QEvent::Wheel) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      if (wheel->modifiers() & Qt::ControlModifier) {
        if (wheel->angleDelta().y() > 0) ZoomIn();
        if (wheel->angleDelta().y() < 0) ZoomOut();
        // Consumed, so that the view does not scroll as well; a wheel turn without Ctrl goes on to
        // it.
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonPress) {
      press_pos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // A click (not the end of a drag) on a node opens it.
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint moved = mouse->position().toPoint() - press_pos_;
      // A move of (3, 1) sums to 4 and is still a click, (3, 2) sums to 5 and is a drag. Press and
      // release are passed on either way, because the view needs them for panning.
      if (mouse->button() == Qt::LeftButton && moved.manhattanLength() <= 4) {
        const std::string name = NodeAt(view_->mapToScene(mouse->position().toPoint()));
        if (!name.empty()) OpenNode(name);
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

GraphViewer* ShowGraphViewer(QWidget* parent, const Analysis& a, const Settings& settings,
                             const GraphOptions& options) {
  auto* w = new GraphViewer(parent, a, settings, options);
  w->show();
  w->raise();
  return w;
}

}  // namespace korvalin
