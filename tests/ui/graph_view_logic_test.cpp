// The graph viewer's rules without widgets: the plan for a graph over the
// node limit, the nodes of Graphviz's SVG, node names and captions. The
// sample's call tree from cmdAdd_Click (PHONEBK.FRM) is
//   cmdAdd_Click -> AddEntry -> FormatPhone
//                -> SortEntries -> CompareEntries
//                -> FillList
// six procedures, four of them within one call.
#include "ui/graph_view_logic.h"

#include <gtest/gtest.h>

#include "ui/analysis_fixture.h"
#include "ui/call_tree_model.h"

namespace korvalin {
namespace {

// SetUp runs anew for each test, so every test has its own analysis and none can disturb another.
// A skip leaves SetUp at once, before add_ is looked up.
class GraphViewLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!AnalyseExample("vb3/PHONEBK.MAK", a_)) GTEST_SKIP() << "the sample was not analysed";
    add_ = ProcNamed(a_, "cmdAdd_Click");
    // ProcNamed gives 0 for an unknown name, and 0 as a start would silently ask for the whole
    // graph.
    ASSERT_NE(0, add_);
  }
  Analysis a_;
  int32_t add_ = 0;
};

TEST_F(GraphViewLogic, PlanDrawsWhatFitsAndOffersADepthOtherwise) {
  // A depth of -1 means no depth limit, and an offer of -1 means that no smaller graph is
  // proposed. The limit is inclusive: six nodes pass a limit of 6 and fail a limit of 5.
  struct Case {
    size_t limit;
    int32_t depth;
    bool too_large;
    size_t nodes;  // of the graph asked for
    int32_t offer;
  } cases[] = {
      {6, -1, false, 6, -1}, {100, -1, false, 6, -1},
      {5, -1, true, 6, 1},  // depth 1 has 4 nodes, depth 2 all 6
      {4, -1, true, 6, 1},  {3, -1, true, 6, 1},  // depth 1 is offered even when over
      {4, 1, false, 4, -1},
  };
  for (const Case& c : cases) {
    GraphOptions options;
    options.Procedures = true;
    options.From = add_;
    options.Depth = c.depth;
    const GraphViewPlan plan = PlanGraphView(a_, options, c.limit);
    EXPECT_EQ(c.too_large, plan.TooLarge) << c.limit;
    EXPECT_EQ(c.nodes, plan.NodeCount) << c.limit;
    EXPECT_EQ(c.offer, plan.OfferDepth) << c.limit;
    // A plan that is too large still counts the nodes asked for but draws none of them.
    EXPECT_EQ(c.too_large ? 0u : c.nodes, plan.Drawn.Nodes.size()) << c.limit;
    // The 6 can be fixed in the text because each row that is too large asks for the full tree.
    if (c.too_large) {
      EXPECT_EQ("The graph has 6 nodes, more than the " + std::to_string(c.limit) +
                    " this window draws.",
                plan.Message);
    }
  }
  // Without a start there is no procedure to measure a depth from, so the plan offers none and the
  // message advises opening the graph from one procedure.
  GraphOptions whole;
  whole.Procedures = true;
  const GraphViewPlan plan = PlanGraphView(a_, whole, 2);
  EXPECT_TRUE(plan.TooLarge);
  EXPECT_EQ(-1, plan.OfferDepth);
  EXPECT_NE(std::string::npos, plan.Message.find("Open it from one procedure")) << plan.Message;
}

TEST_F(GraphViewLogic, CaptionNamesTheStartAndDepth) {
  GraphOptions options;
  options.Procedures = true;
  EXPECT_EQ("Call graph", GraphViewCaption(a_, options));
  options.From = add_;
  EXPECT_EQ("Call graph: cmdAdd_Click", GraphViewCaption(a_, options));
  options.Depth = 2;
  EXPECT_EQ("Call graph: cmdAdd_Click (depth 2)", GraphViewCaption(a_, options));
  // Procedures stays at its default here, which selects the file graph; From is then a file index
  // and no longer a procedure index.
  GraphOptions files;
  files.From = FileNamed(a_, "PHONEBK.BAS");
  EXPECT_EQ("File graph: phonebk.bas", GraphViewCaption(a_, files));
}

// A caller turns a selected line into a graph start through Proc and File, so a line that stands
// for no procedure or no file must carry 0 there.
TEST_F(GraphViewLogic, CallTreeItemsNameTheirRecords) {
  const CallTree tree = BuildCallTree(a_, CallTreeKind::SelectedProcedure, add_, kOutlineCapacity);
  ASSERT_GE(tree.Items.size(), 3u);
  EXPECT_EQ(0, tree.Items[0].Proc);  // the file line
  EXPECT_EQ(a_.Procs[add_].FileIdx, tree.Items[0].File);
  EXPECT_EQ(add_, tree.Items[1].Proc);
  EXPECT_EQ(ProcNamed(a_, "AddEntry"), tree.Items[2].Proc);
  // The file is that of the called procedure, not of the caller: cmdAdd_Click is in the form,
  // AddEntry in the BAS module.
  EXPECT_EQ(FileNamed(a_, "PHONEBK.BAS"), tree.Items[2].File);
  const CallTree files = BuildCallTree(a_, CallTreeKind::FileTree, 0, kOutlineCapacity);
  ASSERT_GE(files.Items.size(), 2u);
  EXPECT_EQ(0, files.Items[0].File);  // the project line
  EXPECT_NE(0, files.Items[1].File);
}

// The graph, cluster and edge groups have titles as well, so a search for titles alone would find
// five names. Only the two groups of class node count, in document order.
TEST(GraphViewSvg, NodesOfGraphvizSvg) {
  const std::string svg =
      "<g id=\"graph0\" class=\"graph\">\n<title>P</title>\n"
      "<g id=\"clust1\" class=\"cluster\">\n<title>cluster_f1</title>\n</g>\n"
      "<g id=\"node1\" class=\"node\">\n<title>p2</title>\n</g>\n"
      "<g id=\"edge1\" class=\"edge\">\n<title>p2&#45;&gt;p3</title>\n</g>\n"
      "<g id=\"node2\" class=\"node\">\n<title>p3</title>\n</g>\n";
  const std::vector<SvgNode> nodes = SvgNodes(svg);
  ASSERT_EQ(2u, nodes.size());
  EXPECT_EQ("node1", nodes[0].ElementId);
  EXPECT_EQ("p2", nodes[0].Name);
  EXPECT_EQ("node2", nodes[1].ElementId);
  EXPECT_EQ("p3", nodes[1].Name);
  // A title that is cut off yields no node at all, not one with a partial name.
  EXPECT_TRUE(SvgNodes("<g id=\"node1\" class=\"node\"><title>unterminated").empty());
}

// The letter tells a procedure (p) from a file (f). The rest must be digits to the end, above 0
// and within 32 bits: 99999999999 is over 2147483647 and is refused.
TEST(GraphViewSvg, NodeNames) {
  struct Case {
    const char* name;
    bool ok;
    bool is_proc;
    int32_t index;
  } cases[] = {
      {"p7", true, true, 7},      {"f12", true, false, 12}, {"p0", false, false, 0},
      {"x7", false, false, 0},    {"p", false, false, 0},   {"p7a", false, false, 0},
      {"p99999999999", false, false, 0},
  };
  for (const Case& c : cases) {
    bool is_proc = false;
    int32_t index = 0;
    EXPECT_EQ(c.ok, ParseNodeName(c.name, is_proc, index)) << c.name;
    // The outputs are compared only for accepted names; what a refused name leaves in them is not
    // laid down here.
    if (c.ok) {
      EXPECT_EQ(c.is_proc, is_proc) << c.name;
      EXPECT_EQ(c.index, index) << c.name;
    }
  }
}

}  // namespace
}  // namespace korvalin
