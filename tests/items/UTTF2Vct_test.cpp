#include "items/UTTF2Vct.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>
#include <climits>
#include <memory>
#include <string>

#include "platform/StringList.h"

namespace kl {
namespace {

std::unique_ptr<TStrokeCollection> Strokes(TTTFToVectorConverter& C, char Ch) {
  return C.GetCharStrokes(static_cast<Byte>(Ch));
}

TTTFToVectorConverter& DejaVu(TTTFToVectorConverter& C) {
  TFont F;
  F.Name = "DejaVu Sans";
  C.SetFont(F);
  return C;
}

// Every polygon of the collection ends where it started, stroke after
// stroke joined.
void ExpectClosedPolygons(const TStrokeCollection& S) {
  for (Integer P = 0; P < S.PolygonCount(); ++P) {
    const Integer First = S.FirstStroke(P), N = S.StrokeCount(P);
    ASSERT_GE(N, 2) << "polygon " << P;
    TStroke A, B;
    for (Integer I = First; I + 1 < First + N; ++I) {
      S.GetStroke(I, A);
      S.GetStroke(I + 1, B);
      EXPECT_EQ(A.Polygon, P);
      EXPECT_EQ(A.X2, B.X1);
      EXPECT_EQ(A.Y2, B.Y1);
    }
    S.GetStroke(First, A);
    S.GetStroke(First + N - 1, B);
    EXPECT_EQ(B.X2, A.X1) << "polygon " << P << " not closed";
    EXPECT_EQ(B.Y2, A.Y1) << "polygon " << P << " not closed";
  }
}

struct TBox {
  Integer X0 = INT_MAX, Y0 = INT_MAX, X1 = INT_MIN, Y1 = INT_MIN;
};

TBox BoxOf(const TStrokeCollection& S) {
  TBox B;
  TStroke St;
  for (Integer I = 0; I < S.Count(); ++I) {
    S.GetStroke(I, St);
    B.X0 = std::min({B.X0, St.X1, St.X2});
    B.X1 = std::max({B.X1, St.X1, St.X2});
    B.Y0 = std::min({B.Y0, St.Y1, St.Y2});
    B.Y1 = std::max({B.Y1, St.Y1, St.Y2});
  }
  return B;
}

TEST(StrokeCollection, PolygonQueriesAndBadIndex) {
  TStrokeCollection S;
  EXPECT_EQ(S.PolygonCount(), 0);
  EXPECT_EQ(S.FirstStroke(0), -1);
  EXPECT_EQ(S.StrokeCount(0), -1);
  // Polygon 1 carries no stroke.
  for (Integer P : {0, 0, 0, 2, 2}) S.Add({P, 0, 0, 1, 1});
  EXPECT_EQ(S.PolygonCount(), 3);
  EXPECT_EQ(S.FirstStroke(0), 0);
  EXPECT_EQ(S.StrokeCount(0), 3);
  EXPECT_EQ(S.StrokeCount(1), 0);
  EXPECT_EQ(S.FirstStroke(2), 3);
  EXPECT_EQ(S.StrokeCount(2), 2);
  EXPECT_EQ(S.FirstStroke(3), -1);
  EXPECT_EQ(S.StrokeCount(3), -1);
  EXPECT_EQ(S.StrokeCount(-1), -1);
  TStroke St;
  for (Integer Bad : {-1, 5}) {
    try {
      S.GetStroke(Bad, St);
      FAIL() << Bad;
    } catch (const EListError& E) {
      EXPECT_STREQ(E.what(), "index out of range");
    }
  }
  S.Clear();
  EXPECT_EQ(S.Count(), 0);
  EXPECT_EQ(S.PolygonCount(), 0);
}

// One closed contour of (x, y, tag) points.
struct TOutline {
  std::vector<FT_Vector> Points;
  std::vector<char> Tags;
  short Last = 0;
  FT_Outline O{};

  TOutline(std::initializer_list<std::array<long, 3>> Pts) {
    for (const auto& P : Pts) {
      Points.push_back({P[0], P[1]});
      Tags.push_back(static_cast<char>(P[2]));
    }
    Last = static_cast<short>(Points.size() - 1);
    O.n_contours = 1;
    O.n_points = static_cast<short>(Points.size());
    O.points = Points.data();
    O.tags = Tags.data();
    O.contours = &Last;
  }
};

constexpr long On = FT_CURVE_TAG_ON, Conic = FT_CURVE_TAG_CONIC, Cubic = FT_CURVE_TAG_CUBIC;

TStroke StrokeAt(const TStrokeCollection& S, Integer I) {
  TStroke St;
  S.GetStroke(I, St);
  return St;
}

TEST(OutlineToStrokes, LinesSplinesAndClosing) {
  struct TCase {
    const char* What;
    TOutline Outline;
    double Scale;
    Integer Precision;
    Integer Count;
    Integer Probe;  // a stroke whose end is checked
    Integer X2, Y2;
  } Cases[] = {
      {"square of lines", {{0, 0, On}, {10, 0, On}, {10, 10, On}, {0, 10, On}}, 1, 8, 4, 3, 0, 0},
      // 5 font units at this scale lie closer than 0.001 to the start.
      {"close points", {{0, 0, On}, {5, 0, On}, {10000, 0, On}, {10000, 10000, On}, {0, 10000, On}},
       0.0001, 8, 4, 0, 1, 0},
      {"quadratic, 8 steps", {{0, 0, On}, {50, 100, Conic}, {100, 0, On}}, 1, 8, 9, 7, 100, 0},
      {"quadratic, 1 step", {{0, 0, On}, {50, 100, Conic}, {100, 0, On}}, 1, 1, 2, 0, 100, 0},
      // Two control points: the joint is their mid point.
      {"two quadratic segments", {{0, 0, On}, {0, 100, Conic}, {100, 100, Conic}, {100, 0, On}}, 1, 8,
       17, 7, 50, 100},
      // Cubic outlines are flattened too; t = 0.5 lies at (50, 75).
      {"cubic", {{0, 0, On}, {0, 100, Cubic}, {100, 100, Cubic}, {100, 0, On}}, 1, 8, 9, 3, 50, 75},
      {"cubic end", {{0, 0, On}, {0, 100, Cubic}, {100, 100, Cubic}, {100, 0, On}}, 1, 8, 9, 7, 100, 0},
      // A contour that starts off the curve begins at its last on-curve point.
      {"off-curve start", {{50, 100, Conic}, {100, 0, On}, {0, 0, On}}, 1, 8, 9, 8, 0, 0},
  };
  for (auto& C : Cases) {
    TStrokeCollection S;
    OutlineToStrokes(C.Outline.O, C.Scale, C.Precision, S);
    EXPECT_EQ(S.Count(), C.Count) << C.What;
    EXPECT_EQ(S.PolygonCount(), 1) << C.What;
    ExpectClosedPolygons(S);
    if (C.Probe < S.Count()) {
      const TStroke St = StrokeAt(S, C.Probe);
      EXPECT_EQ(St.X2, C.X2) << C.What;
      EXPECT_EQ(St.Y2, C.Y2) << C.What;
    }
  }
}

TEST(TTFToVector, DefaultsAndPrecisionRange) {
  TTTFToVectorConverter C;
  EXPECT_EQ(C.Font().Name, "Arial");
  EXPECT_EQ(C.Font().Size, 28);
  EXPECT_EQ(C.Precision(), 8);
  EXPECT_FALSE(C.UNICODE());
  for (Integer Bad : {0, 101, -5}) {
    C.SetPrecision(Bad);
    EXPECT_EQ(C.Precision(), 8);
  }
  C.SetPrecision(1);
  EXPECT_EQ(C.Precision(), 1);
  C.SetPrecision(100);
  EXPECT_EQ(C.Precision(), 100);
}

TEST(TTFToVector, LetterAIsClosedLinesWithMetrics) {
  TTTFToVectorConverter C;
  auto S = Strokes(DejaVu(C), 'A');
  ASSERT_TRUE(S);
  EXPECT_EQ(C.Font().Size, 1024);
  // Outer outline and the triangle of the counter.
  EXPECT_EQ(S->PolygonCount(), 2);
  ExpectClosedPolygons(*S);
  const TBox B = BoxOf(*S);
  const auto& M = S->Metrics();
  // The black box holds the outline and is at most one unit larger.
  EXPECT_LE(M[0], B.X0);
  EXPECT_GE(M[0], B.X0 - 1);
  EXPECT_LE(M[1], B.Y0);
  EXPECT_GE(M[2], B.X1);
  EXPECT_LE(M[2], B.X1 + 1);
  EXPECT_GE(M[3], B.Y1);
  EXPECT_EQ(B.Y0, 0);             // the letter stands on the base line
  EXPECT_NEAR(B.Y1, 747, 1);      // cap height of DejaVu Sans: 1493 of 2048 units
  EXPECT_EQ(M[4], 700);           // advance 1401 of 2048 units, rounded
  EXPECT_EQ(M[5], 0);
}

TEST(TTFToVector, LetterOHasTwoPolygonsOfFlattenedSplines) {
  TTTFToVectorConverter C;
  DejaVu(C);
  auto S8 = Strokes(C, 'o');
  ASSERT_TRUE(S8);
  EXPECT_EQ(S8->PolygonCount(), 2);
  EXPECT_EQ(S8->StrokeCount(2), -1);
  EXPECT_EQ(S8->StrokeCount(0) + S8->StrokeCount(1), S8->Count());
  ExpectClosedPolygons(*S8);
  // One step per spline segment gives one stroke per segment; eight steps at
  // most eight, ending on the same points.
  C.SetPrecision(1);
  auto S1 = Strokes(C, 'o');
  ASSERT_TRUE(S1);
  ExpectClosedPolygons(*S1);
  EXPECT_GT(S8->Count(), 4 * S1->Count());
  EXPECT_LE(S8->Count(), 8 * S1->Count());
  TStroke First1, First8;
  S1->GetStroke(0, First1);
  S8->GetStroke(0, First8);
  EXPECT_EQ(First1.X1, First8.X1);
  EXPECT_EQ(First1.Y1, First8.Y1);
}

TEST(TTFToVector, BlanksMissingCharactersAndMissingFamilies) {
  TTTFToVectorConverter C;
  EXPECT_EQ(C.Font().Size, 28);
  // A blank has no outline, yet the font works at the em size from then on.
  EXPECT_FALSE(Strokes(C, ' '));
  EXPECT_EQ(C.Font().Size, 1024);
  EXPECT_FALSE(C.GetCharStrokes(0));
  // Byte 0x81 is undefined in Windows-1252.
  EXPECT_FALSE(C.GetCharStrokes(0x81));
  // A family that is not installed falls back to DejaVu Sans; the name stays.
  TFont F;
  F.Name = "No Such Family Kelmora";
  C.SetFont(F);
  EXPECT_NE(C.FontFileName().find("DejaVuSans"), std::string::npos);
  auto S = Strokes(C, 'A');
  ASSERT_TRUE(S);
  EXPECT_EQ(C.Font().Name, "No Such Family Kelmora");
  TTTFToVectorConverter D;
  auto Ref = Strokes(DejaVu(D), 'A');
  EXPECT_EQ(S->Count(), Ref->Count());
}

TEST(TTFToVector, BytesGoThroughTheCharacterSetsCodePage) {
  TTTFToVectorConverter C;
  DejaVu(C);
  // 0x80 is the euro sign in Windows-1252 and the Cyrillic "Ђ" in
  // Windows-1251; the wide form takes code points.
  auto Euro = C.GetCharStrokes(0x80);
  ASSERT_TRUE(Euro);
  C.SetUNICODE(true);
  auto EuroWide = C.GetCharStrokes(0x20AC);
  ASSERT_TRUE(EuroWide);
  EXPECT_EQ(Euro->Count(), EuroWide->Count());
  EXPECT_EQ(Euro->Metrics(), EuroWide->Metrics());
  auto Dje = C.GetCharStrokes(0x0402);
  ASSERT_TRUE(Dje);
  C.SetUNICODE(false);
  TFont F = C.Font();
  F.Charset = 204;
  C.SetFont(F);
  auto Cyr = C.GetCharStrokes(0x80);
  ASSERT_TRUE(Cyr);
  EXPECT_EQ(Cyr->Count(), Dje->Count());
  EXPECT_EQ(Cyr->Metrics(), Dje->Metrics());
}

TEST(TTFToVector, BoldStyleSelectsTheBoldFace) {
  TTTFToVectorConverter C;
  DejaVu(C);
  auto Regular = Strokes(C, 'l');
  TFont F = C.Font();
  F.Style = fsBold;
  C.SetFont(F);
  EXPECT_NE(C.FontFileName().find("Bold"), std::string::npos);
  auto Bold = Strokes(C, 'l');
  ASSERT_TRUE(Regular && Bold);
  const TBox R = BoxOf(*Regular), B = BoxOf(*Bold);
  EXPECT_GT(B.X1 - B.X0, R.X1 - R.X0);
}

}  // namespace
}  // namespace kl
