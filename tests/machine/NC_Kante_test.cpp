/*
 * Checks how an edge contour is broken into the operations that band it, how the joints between
 * its elements are judged, and how such contours are written, copied and built from records. Edge
 * makes a chained contour, SplitInWorkpiece hands it to a workpiece, runs the split and returns
 * the resulting list, and Describe turns objects into strings so that a whole split is compared at
 * once. List order matters: a split leaves its last section first. Tests that call the split
 * directly put the contour into a TRefList beforehand, because the results become its neighbours
 * in that list.
 */
#include "machine/NC_Kante.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry/Geobase.h"
#include "machine/Loadbase.h"
#include "machine/MultiTool.h"
#include "machine/NC_Data.h"
#include "machine/NC_Elements.h"
#include "machine/Ncglobal.h"
#include "platform/IniFiles.h"
#include "tests/machine/NcTestSupport.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace {

// The contour's own tool type. After a split it survives on one object alone, the copy that keeps
// the original sub-order; the other results carry types 201 to 206, so 17 in a description
// identifies that copy.
constexpr Integer OwnType = 17;

// An edge contour on face 0 through the points with the given smooth-joint
// limit, sub-order 10 and priority 3, collected as the workpiece would.
template <class K = TNC_Kante>
std::unique_ptr<K> Edge(const std::vector<TVektor>& Pts, Double Limit = 10) {
  // Pts must hold at least one point, since its front is the start. Each further point adds one
  // line from its predecessor, so n points give n - 1 elements, and repeating the first point at
  // the end closes the contour.
  auto k = std::make_unique<K>();
  k->SetFace(0);
  k->Init(Pts.front(), 50, OwnType, 5, 0);
  k->SetSmoothLimit(Limit);
  k->SubOrder = 10;
  k->SetPriority(3);
  k->SourceId = 77;
  for (std::size_t i = 1; i < Pts.size(); ++i)
    k->AddElement(new TK_Gerade(0, Pts[i - 1], Pts[i], 5, 5, 40, 0));
  // The list of loose elements is empty, so the chain can only be formed from the lines added
  // above.
  TRefList loose;
  k->Prepare(&loose);
  return k;
}

// The workpiece's objects after its split.
std::vector<TNC_Obj*> SplitInWorkpiece(TNC_WP& Wp, std::unique_ptr<TNC_Kante> K) {
  // The workpiece takes ownership here. The pointers returned below are borrowed from its object
  // list and are valid only as long as Wp lives and keeps those objects.
  Wp.AddObject(std::move(K));
  Wp.SplitLeftRight();
  std::vector<TNC_Obj*> v;
  for (TRefNode* n = Wp.Objects.Head(); n; n = n->Next()) v.push_back(static_cast<TNC_Obj*>(n));
  return v;
}

std::string Describe(const TNC_Obj* O) {
  std::string s = O->ClassName() + " " + std::to_string(O->SubOrder) + " type " +
                  std::to_string(O->ToolType);
  // A part code exists only on contours, so the cast decides whether it is printed. End trims and
  // corners are described without one, which is why their expected strings stop at the tool type.
  if (auto* k = dynamic_cast<const TNC_KN*>(O)) s += " part " + std::to_string(k->PartCode);
  return s;
}

void ExpectPoint(const TVektor& P, Extended X, Extended Y) {
  EXPECT_NEAR(static_cast<double>(P.x), static_cast<double>(X), 1e-9);
  EXPECT_NEAR(static_cast<double>(P.y), static_cast<double>(Y), 1e-9);
}

TEST(EdgeSplit, AnOpenLBecomesCopiesTwoSectionsTheirEndTrimsAndOneCorner) {
  TNC_WP wp;
  const std::vector<TNC_Obj*> objs =
      SplitInWorkpiece(wp, Edge({{0, 0, 0}, {100, 0, 0}, {100, 50, 0}}));
  std::vector<std::string> got;
  for (TNC_Obj* o : objs) got.push_back(Describe(o));
  // Read from the bottom, the sub-orders count up from the contour's 10. Copies take 10, 11, 15
  // and 16, the two sections 12 and 13, and the corner 17. An end trim shares the sub-order of its
  // section and stands right behind it.
  const std::vector<std::string> want = {
      "TNC_Kante 13 type 204 part 2", "TNC_Kappen 13 type 205",
      "TNC_Kante 12 type 204 part 2", "TNC_Kappen 12 type 205",
      "TNC_EckenRadius 17 type 206",  "TNC_KN 16 type 203 part 5",
      "TNC_KN 15 type 202 part 4",    "TNC_KN 11 type 201 part 1",
      "TNC_KN 10 type 17 part 0",
  };
  // This has to stop the test on a mismatch, because the static casts below rely on each class
  // standing at exactly this position.
  ASSERT_EQ(got, want);

  auto* second = static_cast<TNC_Kante*>(objs[0]);
  auto* secondTrim = static_cast<TNC_Kappen*>(objs[1]);
  auto* first = static_cast<TNC_Kante*>(objs[2]);
  auto* firstTrim = static_cast<TNC_Kappen*>(objs[3]);
  auto* corner = static_cast<TNC_EckenRadius*>(objs[4]);

  // Sections: one element each, open, split, in their own order.
  EXPECT_EQ(first->ElementCount(), 1);
  EXPECT_EQ(second->ElementCount(), 1);
  ExpectPoint(first->StartPoint, 0, 0);
  ExpectPoint(first->EndPoint, 100, 0);
  ExpectPoint(second->StartPoint, 100, 0);
  ExpectPoint(second->EndPoint, 100, 50);
  EXPECT_FALSE(first->Closed);
  EXPECT_TRUE(first->Split);
  EXPECT_EQ(first->SectionClosedFlag(), 0);

  // The corner at (100,0), arriving along +X and leaving along +Y.
  ExpectPoint(corner->StartPoint, 100, 0);
  EXPECT_NEAR(static_cast<double>(corner->InAngle), 0, 1e-12);
  EXPECT_NEAR(static_cast<double>(corner->OutAngle), static_cast<double>(Pi05), 1e-12);
  // The corner belongs to the section that arrives at it, not to the one that leaves, and it
  // inherits priority and source number from the contour.
  EXPECT_EQ(corner->Section, first);
  EXPECT_EQ(corner->Priority, 3);
  EXPECT_EQ(corner->SourceId, 77u);

  // End trims: the sides alternate; at the 90-degree corner both cut at 0.
  EXPECT_EQ(firstTrim->Section, first);
  EXPECT_EQ(firstTrim->Side, 0);
  EXPECT_EQ(secondTrim->Side, 1);
  EXPECT_NEAR(static_cast<double>(firstTrim->TrimEndAngle), 0, 1e-9);
  EXPECT_NEAR(static_cast<double>(secondTrim->TrimStartAngle), 0, 1e-9);
  // A trim point lies at the far end of the neighbouring section's element. The first section
  // looks ahead along the 50 long line to (100,50), the second looks back along the 100 long line
  // to (0,0).
  ExpectPoint(firstTrim->TrimEnd, 100, 50);
  ExpectPoint(secondTrim->TrimStart, 0, 0);
  ExpectPoint(firstTrim->StartPoint, 0, 0);
  ExpectPoint(firstTrim->EndPoint, 100, 0);
  EXPECT_EQ(firstTrim->Priority, 3);

  // The copies keep the whole contour.
  EXPECT_EQ(static_cast<TNC_KN*>(objs[5])->ElementCount(), 2);
  EXPECT_EQ(objs[5]->ClassName(), "TNC_KN");
}

// An edge contour whose split leaves the operations it placed behind itself
// marked for removal, as the kinds' own constructors mark them.
class TMarkingKante : public TNC_Kante {
public:
  void SplitLeftRight() override {
    // The old follower has to be remembered before the split, because afterwards Next() is already
    // the first object the split placed. The loop then marks exactly the objects between this
    // contour and that follower; with no follower it runs to the end of the list.
    TRefNode* follower = Next();
    TNC_Kante::SplitLeftRight();
    for (TRefNode* n = Next(); n && n != follower; n = n->Next())
      static_cast<TNC_Obj*>(n)->Remove = true;
  }
};

TEST(EdgeSplit, TheWorkpieceKeepsWhatASplitPlacedAndGoesOnWithTheNextObject) {
  TNC_WP wp;
  auto a = Edge<TMarkingKante>({{0, 0, 0}, {100, 0, 0}, {100, 50, 0}});
  auto b = Edge<TMarkingKante>({{0, 0, 0}, {100, 0, 0}, {100, 50, 0}});
  // A different source number shows which contour an object came from. Both contours have the same
  // shape, so without it the two halves of the list would read alike.
  b->SourceId = 78;
  wp.AddObject(std::move(a));
  const std::vector<TNC_Obj*> objs = SplitInWorkpiece(wp, std::move(b));
  std::vector<std::string> got;
  for (TNC_Obj* o : objs) got.push_back(std::to_string(o->SourceId) + " " + Describe(o));
  std::vector<std::string> want;
  // Nine objects per contour are expected, all of the first before any of the second. The marks
  // set during the split must not drop them, and the sections, which are edge contours themselves,
  // must not be split again.
  for (const char* id : {"77 ", "78 "})
    for (const char* d :
         {"TNC_Kante 13 type 204 part 2", "TNC_Kappen 13 type 205", "TNC_Kante 12 type 204 part 2",
          "TNC_Kappen 12 type 205", "TNC_EckenRadius 17 type 206", "TNC_KN 16 type 203 part 5",
          "TNC_KN 15 type 202 part 4", "TNC_KN 11 type 201 part 1", "TNC_KN 10 type 17 part 0"})
      want.push_back(id + std::string(d));
  EXPECT_EQ(got, want);
}

TEST(EdgeSplit, ASmoothContourIsOneSectionAndClosedHasNoTrimOrCorner) {
  {
    TNC_WP wp;
    // A 5-degree bend stays within the limit of 10.
    const TVektor bend = AddPolar(TVektor{100, 0, 0}, 100, 5 * GradPi);
    const std::vector<TNC_Obj*> objs =
        SplitInWorkpiece(wp, Edge({{0, 0, 0}, {100, 0, 0}, bend}));
    // The single joint is smooth, so there is no corner and no second section. The open ends still
    // need their trim, which makes 1 + 1 + 4 objects.
    ASSERT_EQ(objs.size(), 6u);  // section, its end trim, four copies
    EXPECT_EQ(Describe(objs[0]), "TNC_Kante 12 type 204 part 2");
    EXPECT_EQ(Describe(objs[1]), "TNC_Kappen 12 type 205");
    EXPECT_EQ(static_cast<TNC_Kante*>(objs[0])->ElementCount(), 2);
  }
  {
    TNC_WP wp;
    // Built by hand because Edge only makes lines. The circle has radius 50 about (100,100), and
    // the contour's start (150,100) is the point where the circle starts and ends.
    auto k = std::make_unique<TNC_Kante>();
    k->SetFace(0);
    k->Init(TVektor{150, 100, 0}, 50, OwnType, 5, 0);
    k->SetSmoothLimit(10);
    k->AddElement(new TK_Kreis(0, TVektor{100, 100, 0}, TVektor{150, 100, 0}, 5, 40, 0));
    TRefList loose;
    k->Prepare(&loose);
    const std::vector<TNC_Obj*> objs = SplitInWorkpiece(wp, std::move(k));
    // One object fewer than for the open contour: a section closed in itself has no ends and so
    // gets no end trim.
    ASSERT_EQ(objs.size(), 5u);  // section and four copies
    auto* section = dynamic_cast<TNC_Kante*>(objs[0]);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->Closed);
    EXPECT_EQ(section->SectionClosedFlag(), 1);
  }
}

TEST(EdgeSplit, TheClosingJointOfSeveralSectionsIsACorner) {
  TNC_WP wp;
  const std::vector<TNC_Obj*> objs =
      SplitInWorkpiece(wp, Edge({{0, 0, 0}, {100, 0, 0}, {0, 60, 0}, {0, 0, 0}}));
  std::vector<TNC_Kante*> sections;
  std::vector<TNC_EckenRadius*> corners;
  std::vector<TNC_Kappen*> trims;
  for (TNC_Obj* o : objs) {
    auto* k = dynamic_cast<TNC_Kante*>(o);
    if (k) sections.push_back(k);
    if (auto* c = dynamic_cast<TNC_EckenRadius*>(o)) corners.push_back(c);
    if (auto* t = dynamic_cast<TNC_Kappen*>(o)) trims.push_back(t);
  }
  ASSERT_EQ(sections.size(), 3u);
  ASSERT_EQ(corners.size(), 3u);
  ASSERT_EQ(trims.size(), 3u);
  // Listed last first: the third section had the first one's sub-order.
  EXPECT_EQ(sections[0]->SubOrder, 14);
  EXPECT_EQ(sections[1]->SubOrder, 13);
  EXPECT_EQ(sections[2]->SubOrder, 12);
  // The closing corner at the start point, arriving along -Y.
  ExpectPoint(corners[0]->StartPoint, 0, 0);
  EXPECT_NEAR(static_cast<double>(corners[0]->InAngle), static_cast<double>(-Pi05), 1e-12);
  EXPECT_NEAR(static_cast<double>(corners[0]->OutAngle), 0, 1e-12);
  // The first section's trim starts one last-element length back along it.
  TNC_Kappen* firstTrim = trims[2];
  EXPECT_EQ(firstTrim->Section, sections[2]);
  // The element before the first section is the closing line from (0,60) to (0,0). Its start is
  // where this trim begins, so the neighbour search wraps round the closed contour.
  ExpectPoint(firstTrim->TrimStart, 0, 60);
  EXPECT_NEAR(static_cast<double>(firstTrim->TrimStartAngle), 0, 1e-9);
  ExpectPoint(trims[0]->TrimEnd, 100, 0);
}

TEST(EdgeSplit, AClosingJointWithoutADirectionChangeIsRefused) {
  // The square starts in the middle of its bottom side. Its four corners make several sections,
  // yet the closing joint at (50,0) runs straight on from 0 to 0 degrees, and a section boundary
  // there has no bend to make a corner from.
  auto k = Edge({{50, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}, {50, 0, 0}});
  TRefList list;
  TNC_Kante* raw = k.get();
  // The list takes over ownership, while raw stays usable for as long as the list holds the
  // object.
  list.Append(k.release());
  try {
    raw->SplitLeftRight();
    ADD_FAILURE() << "no error";
  } catch (const ENcError& e) {
    EXPECT_EQ(std::string(e.what()), TextLookup("edge_joint_invalid"));
  }
}

TEST(EdgeSplit, TheRefusedClosingJointHasItsGermanText) {
  TMemIniFile de((ncbtest::DemoDir() / "DEUTSCH.TXT").string());
  // The expected text is given in bytes, one for each accented letter. The letters s and v after
  // the two escapes are not hexadecimal digits, so each escape ends where it should.
  EXPECT_EQ(de.ReadString("Strings", "edge_joint_invalid", ""),
            "unzul\xE4ssige Sto\xDFverleimung");  // Windows-1252
}

TEST(EdgeSplit, NotSplitWithoutEdgeBandingOrTwice) {
  TRefList list;
  auto k = Edge({{0, 0, 0}, {100, 0, 0}, {100, 50, 0}});
  TNC_Kante* raw = k.get();
  list.Append(k.release());
  // With edge banding off the split returns without placing anything, and the contour itself stays
  // valid and unmarked.
  raw->EdgeBanding = 0;
  raw->SplitLeftRight();
  EXPECT_EQ(list.Size(), 1);
  EXPECT_FALSE(raw->Remove);
  // Banding is switched on again so that the Split flag alone can be what stops the second
  // attempt.
  raw->EdgeBanding = 1;
  raw->Split = true;
  raw->SplitLeftRight();
  EXPECT_EQ(list.Size(), 1);
}

TEST(EdgeSplit, SubOrdersThatOverflowAreAnError) {
  TRefList list;
  auto k = Edge({{0, 0, 0}, {100, 0, 0}});
  // Three below the largest 32-bit value, so a sub-order more than 3 above the base no longer
  // fits. The open L above goes as far as 7 above its base. The split must report this rather than
  // wrap to a negative order.
  k->SubOrder = 2147483647 - 3;
  TNC_Kante* raw = k.get();
  list.Append(k.release());
  EXPECT_THROW(raw->SplitLeftRight(), EIntOverflow);
}

TEST(EdgeJoint, TheBendIsTheSmallerWayRound) {
  struct TCase {
    double Out, In;  // p's end tangent, q's start tangent (degrees)
    double Bend;
    bool SmoothAt30;
  };
  // The bend is the difference of the two directions, taken the short way round. From 170 to -170
  // the plain difference is 340 and the bend 360 - 340 = 20; from 10 to 200 it is 190 and the bend
  // 170. Dropping the fold at 180 would call the first a sharp corner.
  const TCase cases[] = {
      {170, -170, 20, true},   // across the +-180 seam
      {10, 200, 170, false},   // a 190 degree difference is a sharp corner
      {0, 0, 0, true},
      {90, 0, 90, false},
      {100, -90, 170, false},
      {-45, 45, 90, false},
      {20, 45, 25, true},
  };
  for (const TCase& c : cases) {
    // The first line ends where the second starts, as the elements of a chain do, so the two
    // differ only in direction.
    const TK_Gerade p(0, TVektor{}, AddPolar(TVektor{}, 10, c.Out * GradPi), 0, 0, 10, 0);
    const TVektor e = p.EndPoint;
    const TK_Gerade q(0, e, AddPolar(e, 10, c.In * GradPi), 0, 0, 10, 0);
    SCOPED_TRACE(testing::Message() << c.Out << " -> " << c.In);
    EXPECT_NEAR(static_cast<double>(JointAngle(p, q)), c.Bend, 1e-9);
    EXPECT_EQ(SmoothJoint(p, q, 30), c.SmoothAt30);
  }
}

// ------------------------------------------------------------ writing

TEST(EdgeWrite, EdgeBandingChoosesThePostProcessorOperation) {
  ncbtest::TTestMachX m;
  auto k = Edge({{0, 0, 0}, {100, 0, 0}});
  k->PartCode = 2;
  k->Write(&m);
  // Write hands the part code to the machine before calling the operation. With banding on that
  // operation is WriteEdgeBanding, with banding off the plain WriteContour, as the log below
  // shows.
  EXPECT_EQ(m.ContourPart(), 2);
  k->EdgeBanding = 0;
  k->PartCode = 0;
  k->Write(&m);
  EXPECT_EQ(m.ContourPart(), 0);
  TNC_Kappen trim;
  trim.Write(&m);
  TNC_EckenRadius corner;
  corner.Write(&m);
  EXPECT_EQ(m.Log, (std::vector<std::string>{"WriteEdgeBanding", "WriteContour", "WriteEndTrim",
                                             "WriteCornerRadius"}));
}

TEST(EdgeWrite, EndTrimsAndCornersWriteNothingOfTheirOwn) {
  TTestWriter w;
  TNC_Kappen trim;
  // The trim gets a current tool position, so its silence cannot be explained by a missing one.
  // The raw pointer is taken before the move because pos is empty afterwards.
  auto pos = trim.NewToolPos(1, 4, TVektor{}, TVektor{}, 0, 1);
  TToolPos* raw = pos.get();
  trim.AddToolPos(std::move(pos));
  trim.SetCurrentToolPos(raw);
  trim.WriteTo(&w);
  TNC_EckenRadius corner;
  corner.WriteTo(&w);
  EXPECT_TRUE(w.Calls.empty());
  EXPECT_EQ(trim.KindIndex, 7);
  EXPECT_EQ(corner.KindIndex, 8);
}

// The recording writer whose places turn as told.
class TTurnWriter : public TTestWriter {
public:
  bool TurnLeft = false;
  void SelectPlace(Integer P, Integer F) override {
    TTestWriter::SelectPlace(P, F);
    // The record is replaced after the recording call, so the place in force when the contour asks
    // has the requested turning direction.
    TPlaceRecord rec;
    rec.PlaceNr = P;
    rec.TurnLeft = TurnLeft;
    SetPlaceData(rec);
  }
};

TEST(EdgeWrite, ChoosingTheToolTurnsTheContourToTheToolsRotation) {
  struct Case {
    Integer Correction;
    bool TurnLeft;
    bool Reversed;
  };
  // Side 1 goes with a left-turning tool and side 2 with a right-turning one; the other two
  // pairings reverse the path. Side -1 is no side at all, so nothing is turned. A reversed line
  // from 0 to 100 starts at x = 100.
  for (const Case& c : {Case{1, false, true}, Case{1, true, false}, Case{2, true, true},
                        Case{2, false, false}, Case{-1, true, false}}) {
    SCOPED_TRACE(std::to_string(c.Correction) + (c.TurnLeft ? " left" : " right"));
    TTurnWriter w;
    w.TurnLeft = c.TurnLeft;
    w.SetUseCorrection(true);  // the control corrects: no offset
    auto k = Edge({{0, 0, 0}, {100, 0, 0}});
    k->Correction = c.Correction;
    auto pos = k->NewToolPos(1, 2, TVektor{}, TVektor{}, 0, 1);
    TToolPos* raw = pos.get();
    k->AddToolPos(std::move(pos));
    k->SetCurrentToolPos(raw);
    k->SelectTool(&w);
    EXPECT_EQ(k->FirstElement()->StartPoint.x, c.Reversed ? 100 : 0);
  }
}

TEST(EdgeCopy, ACopyKeepsTheEdgeFieldsAndAMultiToolEntryCanSwitchBandingOff) {
  auto k = Edge({{0, 0, 0}, {100, 0, 0}});
  k->EdgeData[0] = 9;
  k->Split = true;
  // Values other than the defaults, so a copy that merely constructs a fresh contour would fail
  // the comparisons below.
  k->EdgeBanding = 3;
  std::unique_ptr<TNC_Obj> c = k->Copy();
  auto* e = dynamic_cast<TNC_Kante*>(c.get());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->EdgeData, k->EdgeData);
  EXPECT_TRUE(e->Split);
  EXPECT_EQ(e->EdgeBanding, 3);
  EXPECT_EQ(e->ElementCount(), 1);
  EXPECT_EQ(e->KindIndex, 6);

  TMultiTool entry;
  entry.Kante = 0;
  e->ApplyMultiTool(entry);
  EXPECT_EQ(e->EdgeBanding, 0);
}

// ------------------------------------------------------------ building

TEST(EdgeBuild, AContourStartInEdgeModeBecomesAnEdgeContourWithTheEdgeData) {
  RegisterNcEdgeKinds();
  EXPECT_TRUE(NcKindRegistered(TNcKind::EdgeContour));
  TxNcGen g;
  TxParRec edge;
  // The edge mode record has to come before the contour start: the generator keeps its data and
  // gives it to the contour that follows, which thereby becomes an edge contour instead of a plain
  // one.
  edge.Kind = pkEdgeMode;
  edge.PanelDX = 2.5;
  g.AddRecord(edge);
  TxParRec r;
  r.Kind = pkContourStart;
  r.SideNormal = VektorFromFace(0);
  r.P0 = TVektor{10, 20, 0};
  r.Depth = 4;
  r.Correct = 2;
  r.Feed = 60;
  r.Flags = pfPocket | pfStop1;
  r.LeadOutType = 3;
  g.AddRecord(r);
  auto* k = dynamic_cast<TNC_Kante*>(g.WorkPiece()->FirstObj());
  ASSERT_NE(k, nullptr);
  // The edge data is held as raw storage that begins with the panel's DX. Copying the bytes into a
  // Double avoids reading them through a pointer of the wrong type or alignment.
  Double d;
  std::memcpy(&d, k->EdgeData.data(), sizeof d);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(k->Correction, 2);
  EXPECT_EQ(k->EndDepth, 4);
  EXPECT_TRUE(k->Pocket);
  EXPECT_TRUE(k->Stop1);
  EXPECT_FALSE(k->Stop0);
  EXPECT_EQ(k->LeadOutType, 3);
  EXPECT_EQ(k->EdgeBanding, 1);
  EXPECT_EQ(k->KindIndex, 6);
}

}  // namespace
}  // namespace kl
