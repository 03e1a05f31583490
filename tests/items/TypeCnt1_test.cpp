/*
 * Exercises arcs and contour paths by giving an arc in each of four forms (start, end and radius;
 * start, centre and angle; centre, radius and two angles; three points) and comparing what
 * GetTransferData returns before and after an operation. That result does not depend on the form,
 * so it measures conversion, mirroring, parallel shift, storing and loading alike. The last part
 * builds older records byte by byte, reads them through TStreamer and then feeds mutated copies to
 * the same reader. Tests that make an arc themselves add it to a path before they set its data.
 */
#include "items/TypeCnt1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/DxfDatei.h"
#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "machine/Loadbase.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"
#include "tests/items/ContourItems.h"
#include "tests/items/TestItems.h"
#include "tests/support/Mutator.h"

namespace kl {
namespace {

using namespace test;
using ArcTest = ContourItemsTest;

// Centre, radius, start, end and direction agree within Eps (angles within
// Eps / 10).
void ExpectSameArc(const TArcTransfer& A, const TArcTransfer& B, const std::string& What,
                   Extended Eps = 1e-4L) {
  // The trace adds What to each failure below, which tells the runs of the callers' loops apart.
  // Angle is a signed sweep, so its comparison also catches an arc that has kept its points but
  // turned its direction.
  SCOPED_TRACE(What);
  EXPECT_TRUE(NearXY(A.Centre, B.Centre, Eps)) << Text(A.Centre) << " " << Text(B.Centre);
  EXPECT_NEAR(static_cast<double>(A.Radius), static_cast<double>(B.Radius), static_cast<double>(Eps));
  EXPECT_TRUE(NearXY(A.Start, B.Start, Eps)) << Text(A.Start) << " " << Text(B.Start);
  EXPECT_TRUE(NearXY(A.End, B.End, Eps)) << Text(A.End) << " " << Text(B.End);
  EXPECT_NEAR(static_cast<double>(A.Angle), static_cast<double>(B.Angle),
              static_cast<double>(Eps / 10));
}

// The order of the two members matters: they are initialised from top to bottom, and AddPath needs
// the finished Root. Path is a plain pointer that the fixture does not delete.
struct TArcFixture {
  std::unique_ptr<TItemPlatte> Root = NewRoot();
  TItemKontur* Path = AddPath(*Root);
};

TEST_F(ArcTest, EveryDefinitionConvertsToEveryOtherAndBack) {
  struct Case {
    const char* Name;
    Extended A0, A1;
    bool Clockwise;
  };
  // The sweeps are 90, 270 and 260 degrees (10 down to -250), one below and two above the half
  // circle. Above it, a start, end and radius alone would also fit the shorter arc, so a
  // conversion must carry the size along.
  const std::vector<Case> Cases = {
      {"clockwise quarter", 90, 0, true},
      {"counter-clockwise three quarters", 0, 270, false},
      {"clockwise large", 10, -250, true},
  };
  for (const Case& C : Cases) {
    for (Integer From = 0; From <= 3; ++From) {
      for (Integer To = 0; To <= 3; ++To) {
        if (From == To) continue;
        const std::string What = std::string(C.Name) + " " + std::to_string(From) + "->" +
                                 std::to_string(To);
        TArcFixture F;
        TItemArc* A = AddArc(*F.Path, Vektor(200, 150, 0), 50, C.A0, C.A1, C.Clockwise);
        A->ConvertDeftype(From);
        ASSERT_EQ(A->DefType(), From) << What;
        // Taken after the arc has reached the form From, so the comparisons measure just the step
        // to To and the way back. With three arcs and twelve ordered pairs of forms this makes 36
        // round trips.
        const TArcTransfer Before = A->GetTransferData();
        A->SetDefType(To);
        ASSERT_EQ(A->DefType(), To) << What;
        ExpectSameArc(A->GetTransferData(), Before, What + " there");
        A->SetDefType(From);
        ExpectSameArc(A->GetTransferData(), Before, What + " back");
      }
    }
  }
}

TEST_F(ArcTest, ConversionsOnASideFaceKeepTheArcInTheFacePlane) {
  // On face 1 the depth runs along X: the converted points take the depth
  // there and keep their Z, which lies in the face's plane.
  for (Integer From : {0, 1, 3}) {
    for (Integer To : {0, 1, 3}) {
      if (From == To) continue;
      const std::string What = std::to_string(From) + "->" + std::to_string(To);
      TArcFixture F;
      F.Path->SetSide(1);
      auto Item = NewItem<TItemArc>(nullptr);
      TItemArc* A = Item.get();
      A->SetSide(1);
      F.Path->AddElement(std::move(Item));
      // X is 0 in all three points, so they would be collinear in the XY plane and give radius 0.
      // In the plane of the face the chord is 100 and the rise 7, which gives (50 * 50 + 7 * 7) /
      // (2 * 7), about 182. The radius check below tells the two readings apart.
      A->SetData3(Vektor(0, 100, 5), Vektor(0, 150, 12), Vektor(0, 200, 5));
      A->ConvertDeftype(From);
      const TArcTransfer Before = A->GetTransferData();
      ASSERT_GT(Before.Radius, 1) << What;
      A->SetDefType(To);
      ExpectSameArc(A->GetTransferData(), Before, What + " there");
      EXPECT_NEAR(static_cast<double>(A->GetTransferData().Start.z), 5, 1e-6) << What;
      A->SetDefType(From);
      ExpectSameArc(A->GetTransferData(), Before, What + " back");
    }
  }
}

TEST_F(ArcTest, AFullCircleRefusesToConvertAndCannotBecomeAStartEndRadiusArc) {
  TArcFixture F;
  auto Item = NewItem<TItemArc>(nullptr);
  TItemArc* A = Item.get();
  F.Path->AddElement(std::move(Item));
  A->SetData1(Vektor(150, 100, 0), Vektor(100, 100, 0), 360, false);
  EXPECT_TRUE(A->IsVollKreis());
  // A full circle starts and ends at the same point, so start and end no longer fix it. SetDefType
  // refuses without an exception and leaves form 1 in place, whereas AdaptFrom, called directly
  // further down, throws.
  for (Integer T : {0, 2, 3}) {
    A->SetDefType(T);
    EXPECT_EQ(A->DefType(), 1);
  }
  TArcDef0 Def(A);
  try {
    Def.AdaptFrom(*A->ArcDef());
    FAIL() << "no exception";
  } catch (const EArcDefError& E) {
    EXPECT_EQ(std::string(E.what()), TextLookup("circle_not_possible"));
  }
  // SetData of another form replaces a full circle all the same.
  A->SetData0(Vektor(0, 0, 0), Vektor(100, 0, 0), 50, false, false);
  EXPECT_EQ(A->DefType(), 0);
  EXPECT_FALSE(A->IsVollKreis());
}

TEST_F(ArcTest, StartEndRadiusArcs) {
  TArcFixture F;
  auto Item = NewItem<TItemArc>(nullptr);
  TItemArc* A = Item.get();
  F.Path->AddElement(std::move(Item));
  // A radius below half the chord gives the half circle of half the chord.
  A->SetData0(Vektor(100, 100, 0), Vektor(200, 100, 0), 10, false, false);
  // The chord is 100 long, so no circle of radius 10 reaches both ends. The radius is raised to
  // 50, which puts the centre on the chord's middle (150, 100).
  TArcTransfer T = A->GetTransferData();
  EXPECT_NEAR(static_cast<double>(T.Radius), 50, 1e-9);
  EXPECT_TRUE(NearXY(T.Centre, Vektor(150, 100))) << Text(T.Centre);
  EXPECT_NEAR(static_cast<double>(T.Angle), M_PI, 1e-9);
  // Two centres: Large chooses the larger arc.
  A->SetData0(Vektor(100, 100, 0), Vektor(200, 100, 0), 60, false, false);
  // With radius 60 over a chord of 100 the short arc sweeps 2 * asin(50 / 60), about 113 degrees,
  // and the long one about 247. The second call also asks for the clockwise direction, hence the
  // negative angle.
  T = A->GetTransferData();
  EXPECT_LE(std::fabs(static_cast<double>(T.Angle)), M_PI);
  EXPECT_GT(T.Angle, 0);
  A->SetData0(Vektor(100, 100, 0), Vektor(200, 100, 0), 60, true, true);
  T = A->GetTransferData();
  EXPECT_GT(std::fabs(static_cast<double>(T.Angle)), M_PI);
  EXPECT_LT(T.Angle, 0);
}

TEST_F(ArcTest, DraggingTheEndOfACentreAngleArcPastItsStartReversesIt) {
  TArcFixture F;
  auto Item = NewItem<TItemArc>(nullptr);
  TItemArc* A = Item.get();
  F.Path->AddElement(std::move(Item));
  A->SetData1(Vektor(150, 100, 0), Vektor(100, 100, 0), 90, false);
  // The arc starts at angle 0 and first ends at 90 degrees. The new end at -10 degrees lies just
  // across the start, so the result is 10 degrees clockwise and not 350 counter-clockwise. The
  // later drag to -90 degrees gives 90 clockwise in the same way.
  A->ChangeEnd(Vektor(100 + 50 * std::cos(-10 * M_PI / 180), 100 + 50 * std::sin(-10 * M_PI / 180), 0));
  // The cast relies on SetData1 having made a definition of form 1. D is read again after the
  // second drag, so ChangeEnd has to alter this object in place and must not replace it.
  auto& D = static_cast<TArcDef1&>(*A->ArcDef());
  EXPECT_TRUE(D.Clock());
  EXPECT_NEAR(D.Grad()->Value(), 10, 1e-6);
  // A drag that stays on the same side keeps the direction.
  A->ChangeEnd(Vektor(100, 50, 0));
  EXPECT_TRUE(D.Clock());
  EXPECT_NEAR(D.Grad()->Value(), 90, 1e-6);
}

TEST_F(ArcTest, ThreeCollinearPointsGiveNoArcAndNoOutput) {
  TArcFixture F;
  auto Item = NewItem<TItemArc>(nullptr);
  TItemArc* A = Item.get();
  F.Path->AddElement(std::move(Item));
  A->SetData3(Vektor(0, 0, 0), Vektor(50, 0, 0), Vektor(100, 0, 0));
  EXPECT_EQ(A->GetTransferData().Radius, 0);
  TRecordTarget Nc;
  A->Draw(TDrawTarget(Nc));
  TDxfFile D;
  A->Draw(TDrawTarget(D));
  TDispList L;
  A->Draw(TDrawTarget(L));
  EXPECT_TRUE(Nc.Records.empty());
  EXPECT_TRUE(D.Items().empty());
  EXPECT_EQ(L.Count(), 0);
}

TEST_F(ArcTest, MirroringTogglesTheDirectionOfEveryDefinition) {
  for (Integer T = 0; T <= 3; ++T) {
    TArcFixture F;
    TItemArc* A = AddArc(*F.Path, Vektor(200, 150, 0), 50, 0, 90, false);
    A->ConvertDeftype(T);
    const bool Before = A->ArcDef()->Clock();
    const TArcTransfer Was = A->GetTransferData();
    // Code 12 mirrors in X: the centre moves from 200 to 600 - 200 = 400, its Y stays at 150, and
    // the sweep of 90 degrees becomes -90.
    A->TurnAround(12);
    EXPECT_NE(A->ArcDef()->Clock(), Before) << T;
    const TArcTransfer Now = A->GetTransferData();
    // The mirror image about the middle of the 600 mm panel.
    EXPECT_TRUE(NearXY(Now.Centre, Vektor(600 - Was.Centre.x, Was.Centre.y), 1e-4L))
        << T << " " << Text(Now.Centre);
    EXPECT_NEAR(static_cast<double>(Now.Angle), -static_cast<double>(Was.Angle), 1e-6) << T;
  }
}

TEST_F(ArcTest, ArcDrawsOntoTheTargets) {
  TArcFixture F;
  TItemArc* A = AddArc(*F.Path, Vektor(200, 150, 0), 50, 0, 90, false);
  A->Feed()->SetValue(40);
  A->ArcDef()->Turns()->SetValue(2);
  A->ArcDef()->Tiefe1()->SetValue(6);
  TRecordTarget Nc;
  // In the record P0 is the centre and P1 the start point, here 200 + 50 = 250 in X at angle 0.
  // The sweep is in radians.
  A->Draw(TDrawTarget(Nc));
  ASSERT_EQ(Nc.Records.size(), 1u);
  const TxParRec& R = Nc.Records[0];
  // The record is packed: its unaligned fields are read by value.
  EXPECT_EQ(R.Kind, pkArc);
  EXPECT_TRUE(NearXY(R.P0, Vektor(200, 150))) << Text(R.P0);
  EXPECT_TRUE(NearXY(R.P1, Vektor(250, 150))) << Text(R.P1);
  EXPECT_NEAR(R.Radius, 50, 1e-9);
  EXPECT_NEAR(R.Angle, M_PI / 2, 1e-9);
  EXPECT_EQ(Integer(R.Turns), 2);
  EXPECT_EQ(Double(R.Depth), 6);
  EXPECT_EQ(R.Feed, 40);

  // DXF arcs are counter-clockwise in degrees: a clockwise arc swaps them.
  A->Swap();
  TDxfFile D;
  A->Draw(TDrawTarget(D));
  ASSERT_EQ(D.Items().size(), 1u);
  const auto* Arc = dynamic_cast<const TDxfArc*>(D.Items()[0].get());
  ASSERT_NE(Arc, nullptr);
  EXPECT_NEAR(static_cast<double>(Arc->StartAngle), 0, 1e-9);
  EXPECT_NEAR(static_cast<double>(Arc->EndAngle), 90, 1e-9);
  EXPECT_EQ(Arc->Layer, "4");
  EXPECT_EQ(Arc->Thickness, -6);

  TDispList L;
  A->Draw(TDrawTarget(L));
  EXPECT_EQ(L.Count(), 4);  // the arc and the three handles of a centre-angle arc

  TKontur K;
  F.Path->UseZLaser()->SetValue(true);
  A->Draw(TDrawTarget(K));
  ASSERT_EQ(K.Size(), 1);
  EXPECT_NE(dynamic_cast<TBogen*>(K.Head()), nullptr);
}

TEST_F(ArcTest, ArcsReadBackFromTheirRecordsAndTheSettingsFile) {
  for (Integer T = 0; T <= 3; ++T) {
    TArcFixture F;
    TItemArc* A = AddArc(*F.Path, Vektor(200, 150, 0), 50, 30, 200, false);
    A->ConvertDeftype(T);
    A->ArcDef()->Turns()->SetValue(3);
    A->ArcDef()->Tiefe1()->SetValue(4);
    const TArcTransfer Was = A->GetTransferData();
    auto Back = Reread(*F.Root);
    auto* BR = dynamic_cast<TItemPlatte*>(Back.get());
    ASSERT_NE(BR, nullptr);
    auto* BP = dynamic_cast<TItemKontur*>(BR->Elements().First());
    ASSERT_NE(BP, nullptr);
    auto* B = dynamic_cast<TItemArc*>(BP->Elements().First());
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->DefType(), T);
    EXPECT_EQ(B->ArcDef()->Turns()->Value(), 3);
    ExpectSameArc(B->GetTransferData(), Was, "record " + std::to_string(T));

    TMemIniFile Ini("");
    A->SaveToIni(Ini, "Arc");
    auto Item = NewItem<TItemArc>(nullptr);
    TItemArc* I = Item.get();
    // The loaded arc gets a path in a second tree, so nothing it reports can come from the tree
    // that was saved.
    TArcFixture G;
    G.Path->AddElement(std::move(Item));
    I->LoadFromIni(Ini, "Arc");
    EXPECT_EQ(I->DefType(), T);
    // The settings file holds three decimals.
    ExpectSameArc(I->GetTransferData(), Was, "settings " + std::to_string(T), 2e-3L);
  }
  // A record whose definition type does not exist is refused.
  auto A = NewItem<TItemArc>(nullptr);
  TMemoryStream S;
  WriteItemBase(S, A.get());
  std::string Bytes = S.Bytes();
  // The definition type stands right before the definition's record, whose
  // version is 49.
  const std::string Version("\x31\0\0\0", 4);
  // The search runs from the end because the definition's record stands behind the item's own
  // fields, where the same four bytes could turn up earlier. Version is built with an explicit
  // length, as its zero bytes would otherwise cut it short.
  const std::size_t At = Bytes.rfind(Version);
  ASSERT_NE(At, std::string::npos);
  // The type takes the four bytes before the version, low byte first. Forms 0 to 3 exist, so 9 is
  // out of range.
  Bytes[At - 4] = 9;
  TMemoryStream Bad;
  Bad.WriteBuffer(Bytes.data(), Bytes.size());
  Bad.SetPosition(0);
  EXPECT_THROW(ReadItemBase(Bad, nullptr), EReadError);
}

TEST_F(ArcTest, ParallelArcBecomesACentreAngleArc) {
  TArcFixture F;
  TItemArc* A = AddArc(*F.Path, Vektor(200, 150, 0), 50, 0, 90, false);
  ASSERT_TRUE(A->MakeParallel(10));
  EXPECT_EQ(A->DefType(), 1);
  const TArcTransfer T = A->GetTransferData();
  EXPECT_TRUE(NearXY(T.Centre, Vektor(200, 150))) << Text(T.Centre);
  EXPECT_NE(T.Radius, 50);
  EXPECT_NEAR(static_cast<double>(T.Angle), M_PI / 2, 1e-9);
}


// ============================================================ older records and robustness

std::string Int(Integer V) { return std::string(reinterpret_cast<const char*>(&V), 4); }
// Both helpers copy the value's memory as it lies, four bytes for Int and eight for Dbl, so the
// records built below have the byte order of the machine.
std::string Dbl(Double V) { return std::string(reinterpret_cast<const char*>(&V), 8); }

// The older form of a point: three times a reference type and an offset;
// that form counts Y from the other end (type 2 is the low end).
std::string OldPoint(Double X, Double Y, Double Z) {
  // Each axis takes 4 + 8 bytes, so a point is 36 bytes long. The replace calls below count on
  // that length.
  return Int(0) + Dbl(X) + Int(2) + Dbl(Y) + Int(0) + Dbl(Z);
}

std::string Versioned(TBaseObject& O) {
  TMemoryStream S;
  O.Store(S);
  return S.Bytes();
}

// A document of version 4097 with a contour path of the older forms: a
// line of record version 1, an arc block of record version 1 defined by
// centre and angles, a line of record version 16; and a contour picture
// item of record version 16.
std::string LegacyDocument() {
  std::string Line1 = Int(8) + Int(1) + Int(0);  // id, version, priority
  // Each replace puts in as many bytes as it takes out, which keeps the block at 92 bytes: the
  // points lie at 4 to 39 and 40 to 75, the feed code at 84 to 87. The gaps stay zero.
  std::string Block(92, '\0');
  Block.replace(0, 4, Int(0));
  Block.replace(4, 36, OldPoint(10, 20, 0));
  Block.replace(40, 36, OldPoint(110, 20, 0));
  Block.replace(84, 4, Int(5));  // feed code 5
  Line1 += Block;

  std::string Arc = Int(12) + Int(1) + Int(0);
  // The offsets are fixed, and the two-byte type at 33 is unaligned, so the fields are copied in
  // as bytes. About the centre (110, 70) with radius 50, the angles 270 to 0 run from (110, 20),
  // where the first line ends, to (160, 70), where the third element starts.
  std::string A(424, '\0');
  A[32] = 0;  // counter-clockwise
  const SmallInt Type = 2;
  A.replace(33, 2, std::string(reinterpret_cast<const char*>(&Type), 2));
  A.replace(196, 36, OldPoint(110, 70, 0));
  A.replace(232, 8, Dbl(270));
  A.replace(240, 8, Dbl(0));
  A.replace(248, 8, Dbl(50));
  Arc += A;

  TPointRef P0, P1;
  P0.SetRef(Vektor(160, 70, 0));
  P1.SetRef(Vektor(160, 200, 0));
  std::string Line16 = Int(8) + Int(16) + Int(0) + Int(0) + Int(100) + Versioned(P0) + Versioned(P1);

  TPointRef Start;
  Start.SetRef(Vektor(10, 20, 0));
  TExpDouble Diameter;
  Diameter.SetValue(12);
  std::string Path = Int(14) + Int(16) + Int(0);  // id, version, priority
  Path += Int(0) + OldPoint(0, 0, 0) + OldPoint(0, 0, 0);  // face and extent
  Path += Int(3) + Line1 + Arc + Line16;                   // the elements
  Path += std::string(1, '\1') + Int(6) + Int(2) + Versioned(Start) + Versioned(Diameter) +
          Int(100) + Int(1) + Int(0);
  Path += Int(2) + Dbl(5) + std::string(1, '\0');  // lead-in
  Path += Int(0) + Dbl(0) + std::string(1, '\0');  // lead-out
  Path += Int(1) + Int(0);                          // Z override, no profile

  TPointRef Ref;
  Ref.SetRef(Vektor(1, 2, 3));
  TKontur K;
  K.AddElement(TGerade::Init(Vektor(0, 0), Vektor(5, 0), clNone, 0));
  TMemoryStream KS;
  K.Store(KS);
  // The stored order differs from the order of the names: 7 is read into Value2 and 8 into Value1,
  // then "ab" into TextB and "a" into TextA. Each text takes 13 bytes, a length byte and twelve
  // for the characters, so the padding is 10 zeros after "ab" and 11 after "a".
  std::string Picture = Int(17) + Int(16) + Int(0) + Int(7) + Int(8) + Versioned(Ref) +
                        std::string(16, 'b') + Int(9) + std::string(1, '\2') + "ab" +
                        std::string(10, '\0') + std::string(1, '\1') + "a" +
                        std::string(11, '\0') + Int(10) + Int(1) + KS.Bytes();
  return Int(4097) + Path + Picture;
}

void ReadDocument(const std::string& Bytes) {
  // Items follow one another without a count, so reading goes on to the end of the bytes. Each
  // item is dropped at once, and an exception passes straight to the caller.
  TStreamer S;
  S.OpenImage(Bytes, "fuzz.ldf");
  while (!S.EndOfFile()) S.ReadItem(nullptr);
}

TEST_F(ArcTest, OlderRecordsOfPathsElementsAndPictures) {
  TStreamer S;
  S.OpenImage(LegacyDocument(), "old.ldf");
  std::unique_ptr<TItemBase> First = S.ReadItem(nullptr);
  auto* K = dynamic_cast<TItemKontur*>(First.get());
  ASSERT_NE(K, nullptr);
  EXPECT_EQ(K->Nr(), 6);
  EXPECT_EQ(K->Korrekt()->Value(), 2);
  EXPECT_EQ(K->Diameter()->Value(), 12);
  EXPECT_EQ(K->Tooltype()->Value(), 1);
  EXPECT_EQ(K->Anfahr()->Typ()->Value(), 2);
  EXPECT_EQ(K->Anfahr()->Distance()->Value(), 5);
  ASSERT_EQ(K->Count(), 3);
  auto* L = dynamic_cast<TItemLine*>(K->Elements().Items(0));
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Feed()->Value(), 50);
  EXPECT_TRUE(NearXY(L->P1()->Ref(), Vektor(110, 20)));
  auto* A = dynamic_cast<TItemArc*>(K->Elements().Items(1));
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->DefType(), 2);
  const TArcTransfer T = A->GetTransferData();
  EXPECT_TRUE(NearXY(T.Centre, Vektor(110, 70))) << Text(T.Centre);
  EXPECT_TRUE(NearXY(T.Start, Vektor(110, 20))) << Text(T.Start);
  EXPECT_TRUE(NearXY(T.End, Vektor(160, 70))) << Text(T.End);
  EXPECT_NEAR(static_cast<double>(T.Angle), M_PI / 2, 1e-9);
  auto* L16 = dynamic_cast<TItemLine*>(K->Elements().Items(2));
  ASSERT_NE(L16, nullptr);
  EXPECT_TRUE(NearXY(L16->P1()->Ref(), Vektor(160, 200)));
  // The path's stored start (10, 20) is also where the first line begins, and that line is the
  // element returned.
  EXPECT_EQ(K->FollowedElement(), L);

  // The picture is read from the same stream, so this works only if the path has consumed exactly
  // its own bytes. EndOfFile below checks the same for the picture.
  std::unique_ptr<TItemBase> Second = S.ReadItem(nullptr);
  auto* P = dynamic_cast<TItemKonturGruppe*>(Second.get());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Value2, 7);
  EXPECT_EQ(P->Value1, 8);
  EXPECT_EQ(P->Value3, 9);
  EXPECT_EQ(P->Value4, 10);
  EXPECT_EQ(P->TextB, "ab");
  EXPECT_EQ(P->TextA, "a");
  ASSERT_NE(P->Kontur(), nullptr);
  EXPECT_EQ(P->Kontur()->Size(), 1);
  EXPECT_TRUE(S.EndOfFile());
}

TEST_F(ArcTest, MutatedDocumentsWithContoursEndInADocumentOrAnError) {
  TArcFixture F;
  AddLine(*F.Path, Vektor(10, 20, 0), Vektor(110, 20, 0));
  for (Integer T = 0; T <= 3; ++T) {
    TItemArc* A = AddArc(*F.Path, Vektor(110, 70, 0), 50, -90, 0, false);
    A->ConvertDeftype(T);
  }
  auto Line = NewItem<TItemLine>(nullptr);
  F.Path->AddProfil(std::move(Line));
  auto G = NewItem<TItemKonturGruppe>(nullptr);
  G->Kontur()->AddElement(TGerade::Init(Vektor(0, 0), Vektor(5, 0), clNone, 0));
  F.Root->AddElement(std::move(G));
  TMemoryStream S;
  // The reader expects a document version in front of the first item. The unchanged bytes are read
  // once before the mutations, so a fault in the seed itself shows up on its own.
  S.WriteInteger(4098);
  WriteItemBase(S, F.Root.get());
  ReadDocument(S.Bytes());
  FuzzBinary("contours", S.Bytes(), 41, 1500, ReadDocument);
  const std::string Old = LegacyDocument();
  ReadDocument(Old);
  FuzzBinary("older contours", Old, 42, 1500, ReadDocument);
}

}  // namespace
}  // namespace kl
