#include "machine/SimBase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kl {
namespace {

// A simulator whose moves are straight lines; the other builders only count.
class TLineSimulator : public TAbstractSimulator {
public:
  Integer Others = 0;
  void AddCorrection(Integer) override { ++Others; }
  void AddToolChange(const TPlaceRecord&, const TVektor&, Extended) override { ++Others; }
  void AddToolRot(Extended) override { ++Others; }
  void AddToolDyn(Extended) override { ++Others; }
  void AddLine(const TVektor& Target, Integer Feed, Extended CTurn) override {
    auto g = TGerade::Init(Position(), Target, clNone, 0);
    g->Feed = Feed;
    g->RotationC = CTurn;
    AddElement(std::move(g));
  }
  void AddMoveXY(Integer Feed, Extended X, Extended Y, Extended CTurn) override {
    AddLine(TVektor{X, Y, Position().z}, Feed, CTurn);
  }
  void AddMoveZ(Integer Feed, Extended Z, Extended CTurn) override {
    AddLine(TVektor{Position().x, Position().y, Z}, Feed, CTurn);
  }
  void AddArc(bool, const TVektor&, const TVektor&, Extended, Integer, Integer) override {
    ++Others;
  }
  void AddRotation(Integer, Extended) override { ++Others; }
  void AddDrillVer(Integer, Extended) override { ++Others; }
  void AddDrillHor(Integer, Extended) override { ++Others; }
};

void ExpectNear(const TVektor& A, const TVektor& B, double Tol) {
  EXPECT_NEAR(static_cast<double>(A.x), static_cast<double>(B.x), Tol);
  EXPECT_NEAR(static_cast<double>(A.y), static_cast<double>(B.y), Tol);
  EXPECT_NEAR(static_cast<double>(A.z), static_cast<double>(B.z), Tol);
}

TEST(SimBase, FramesComposeAndInvert) {
  TLineSimulator s;
  const TVektor p{123.5L, -45.25L, 19};
  TVektor q, back;

  s.SetTrans(TVektor{100, 200, 5});
  s.Transform(p, q);
  ExpectNear(q, TVektor{223.5L, 154.75L, 24}, 1e-4);

  // A later statement acts on the point first: rotate, then translate.
  s.AddRot(TVektor{0, 0, 90});
  s.Transform(p, q);
  ExpectNear(q, TVektor{100 + 45.25L, 200 + 123.5L, 24}, 1e-4);
  s.InverseTransform(q, back);
  ExpectNear(back, p, 1e-3);

  // Any sequence of statements keeps the inverse in step.
  s.AddRot(TVektor{30, -45, 12.5L});
  s.AddTrans(TVektor{-7, 3.5L, 1000});
  s.AddMirror(TVektor{1, 0, 0});
  s.AddRot(TVektor{0, 180, 0});
  s.Transform(p, q);
  s.InverseTransform(q, back);
  ExpectNear(back, p, 1e-2);

  // Set... starts from the identity; mirroring changes nothing.
  s.SetRot(TVektor{90, 0, 0});
  s.Transform(TVektor{0, 1, 0}, q);
  ExpectNear(q, TVektor{0, 0, 1}, 1e-6);
  s.SetMirror(TVektor{1, 1, 0});
  s.Transform(p, q);
  ExpectNear(q, p, 1e-4);
  s.AddMirror(TVektor{0, 1, 0});
  s.Transform(p, q);
  ExpectNear(q, p, 1e-4);
}

TEST(SimBase, AngleDeltaStaysWithinAHalfTurn) {
  TLineSimulator s;
  const struct {
    Extended C, A, Delta;
  } cases[] = {{170, -170, 20}, {0, 540, 180}, {0, -540, -180}, {10, 10, 0}, {0, 1e7L, -80}};
  for (const auto& c : cases) {
    s.SetCAngle(c.C);
    EXPECT_NEAR(static_cast<double>(s.AngleDelta(c.A)), static_cast<double>(c.Delta), 1e-6)
        << static_cast<double>(c.C) << " " << static_cast<double>(c.A);
  }
}

TEST(SimBase, ElementsTraceExtentsAndReset) {
  TLineSimulator s;
  s.SetLineNr(4);
  s.MoveTo(TVektor{10, 20, 5}, 30);
  EXPECT_EQ(s.GetElements().size(), 1u);
  auto* first = dynamic_cast<TElement*>(s.GetElements()[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Tag, 4);
  EXPECT_EQ(first->Feed, -1);
  EXPECT_EQ(s.CAngle(), 30);
  // The extents include the origin even for a path in positive coordinates.
  EXPECT_EQ(s.MinPoint().x, 0);
  EXPECT_EQ(s.MinPoint().y, 0);
  EXPECT_EQ(s.MaxPoint().x, 10);
  EXPECT_EQ(s.MaxPoint().y, 20);

  s.SetFace(3);
  s.StartTrace();
  ASSERT_NE(s.Trace(), nullptr);
  EXPECT_EQ(s.Trace()->Side, 3);
  s.SetLineNr(5);
  s.MoveXY(30, 20, 0);
  s.MoveZ(-2, 0);
  s.SetFace(2);
  EXPECT_EQ(s.Trace()->Side, 2);
  TKontur* trace = s.Trace();
  s.EndTrace();
  EXPECT_EQ(s.Trace(), nullptr);
  // The traced moves are held inside the contour only.
  ASSERT_EQ(s.GetElements().size(), 2u);
  EXPECT_EQ(s.GetElements()[1].get(), trace);
  EXPECT_EQ(trace->Size(), 2);
  EXPECT_EQ(s.Position().z, -2);
  EXPECT_EQ(s.MinPoint().z, -2);
  EXPECT_EQ(s.MaxPoint().x, 30);

  s.Reset();
  EXPECT_EQ(s.GetElements().size(), 2u);  // the elements stay
  EXPECT_EQ(s.Position().x, 0);
  EXPECT_EQ(s.Face(), 0);
  EXPECT_EQ(s.CAngle(), 0);
  EXPECT_EQ(s.MaxPoint().x, 0);
  EXPECT_EQ(s.LineNr(), 0);
  EXPECT_EQ(s.Others, 0);
}

}  // namespace
}  // namespace kl
