// Mutated inputs for the readers of the geometry layer: every run ends in
// success or a kl::Exception, never in another exception, a crash or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "geometry/BaseObjs.h"
#include "geometry/DxfDatei.h"
#include "geometry/FastIni.h"
#include "geometry/Geobase.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/Reflists.h"
#include "platform/StringList.h"
#include "platform/Streams.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;
using test::ExpectCleanAnswer;
using test::FuzzBinary;
using test::TMutator;

const std::string DataDir = std::string(KL_TEST_DATA);

class GeometryRobustness : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    RegisterGeobaseClasses();
    RegisterKonturClasses();
  }
};

// ------------------------------------------------------------ binary streams

std::string StoredKontur() {
  TKontur K;
  K.Append(TGerade::Init(TVektor{0, 0, 0}, TVektor{100, 0, 0}, clBlack, 0).release());
  K.Append(TBogen::Init(TVektor{100, 50, 0}, TVektor{100, 0, 0}, Pi / 2, clRed, 0).release());
  const TVektor Pts[] = {{150, 50, 0}, {150, 100, -3}, {0, 100, 0}};
  K.Append(TPolyline::Init(Pts, clBlue, 1).release());
  K.Append(TKreis::CreateRadius(TVektor{50, 50, 0}, 10, clGreen, 0).release());
  K.Append(TPunkt::Init(TVektor{20, 20, 5}, clBlack, 0).release());
  TMemoryStream S;
  K.Store(S);
  return S.Bytes();
}

TEST_F(GeometryRobustness, KonturStream) {
  const std::string Seed = StoredKontur();
  // The seed itself reads back whole.
  {
    TMemoryStream S(Seed);
    TKontur K;
    K.Load(S);
    ASSERT_EQ(K.Size(), 5);
  }
  FuzzBinary("TKontur", Seed, 1, 4000, [](const std::string& In) {
    TMemoryStream S(In);
    TKontur K;
    K.Load(S);
    TMemoryStream Out;
    K.Store(Out);
    // What a loaded contour is asked first: its extent on its face.
    for (TElement* E = K.Head(); E; E = E->Next()) {
      TVektor Min, Max;
      E->GetMinMax(Min, Max);
    }
  });
  // The same elements as a plain list of class-named nodes.
  FuzzBinary("TRefList", Seed, 2, 2000, [](const std::string& In) {
    TMemoryStream S(In);
    TRefList L;
    L.Load(S);
  });
}

TEST_F(GeometryRobustness, VektorArrayStream) {
  const TVektor Pts[] = {{1, 2, 3}, {4, 5, 6}, {-7, 8.5L, 0}};
  TVektorArray A(Pts);
  TMemoryStream S;
  A.SaveToStream(S);
  FuzzBinary("TVektorArray", S.Bytes(), 3, 3000, [](const std::string& In) {
    TMemoryStream R(In);
    TVektorArray B;
    B.LoadFromStream(R);
  });
}

// The stream bodies of the expression parameters and the objects made of them.
template <class T>
void FuzzBaseObject(const std::string& What, std::uint32_t RngSeed,
                    const std::function<void(T&)>& Fill) {
  T Obj;
  Fill(Obj);
  TMemoryStream S;
  Obj.Store(S);
  FuzzBinary(What, S.Bytes(), RngSeed, 1500, [](const std::string& In) {
    TMemoryStream R(In);
    T Fresh;
    Fresh.Load(R);
  });
}

TEST_F(GeometryRobustness, BaseObjectStreams) {
  FuzzBaseObject<TExpString>("TExpString", 10, [](TExpString& E) { E.SetExpression("Abc 1,5"); });
  FuzzBaseObject<TExpExtended>("TExpExtended", 11, [](TExpExtended& E) { E.SetExpression("2*3.5"); });
  FuzzBaseObject<TExpDouble>("TExpDouble", 12, [](TExpDouble& E) { E.SetExpression("12.25"); });
  FuzzBaseObject<TExpInteger>("TExpInteger", 13, [](TExpInteger& E) { E.SetExpression("42"); });
  FuzzBaseObject<TExpFeed>("TExpFeed", 14, [](TExpFeed& E) { E.SetExpression("5"); });
  FuzzBaseObject<TExpBoolean>("TExpBoolean", 15, [](TExpBoolean& E) { E.SetExpression("1"); });
  FuzzBaseObject<TPosRef>("TPosRef", 16, [](TPosRef& E) { E.SetExpression("L-10"); });
  FuzzBaseObject<TPointRef>("TPointRef", 17, [](TPointRef& E) { E.Pos(1)->SetExpression("L/2"); });
  FuzzBaseObject<TExpVektor>("TExpVektor", 18, [](TExpVektor&) {});
  FuzzBaseObject<TAttach>("TAttach", 19, [](TAttach&) {});

  TStringList Lines;
  for (const char* L : {"first", "", "x=y", "last line"}) Lines.Add(L);
  TMemoryStream S;
  StreamWriteStringS(S, Lines);
  FuzzBinary("string list", S.Bytes(), 20, 1500, [](const std::string& In) {
    TMemoryStream R(In);
    TStringList Back;
    StreamReadStringS(R, Back);
  });
}

// ----------------------------------------------------------------------- DXF

class DxfRobustness : public GeometryRobustness {
protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("kl_robust_dxf_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override {
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  fs::path Dir;
};

TEST_F(DxfRobustness, MutatedPictures) {
  const std::string Seeds[] = {
      ReadBytes(DataDir + "/dxf/picture.dxf"), ReadBytes(DataDir + "/dxf/blocks.dxf"),
      ReadBytes(DataDir + "/dxf/cycle.dxf"), ReadBytes(DataDir + "/dxf/selfinsert.dxf"),
      ReadBytes(DataDir + "/../../data/DEMO840D_BOHRKOPF.DXF")};
  const std::string Name = (Dir / "m.dxf").string();
  auto Parse = [&Name](const std::string& In) {
    WriteBytes(Name, In);
    TDxfFile F;
    if (!F.LoadFromFile(Name)) return;
    TKontur& K = F.GetKontur();
    TVektor Min, Max;
    if (K.Size() > 0) K.Head()->GetMinMax(Min, Max);
    auto Copy = LoadDxfKontur(Name);
  };
  TMutator M(20);
  std::size_t Run = 0;
  for (const std::string& Seed : Seeds) {
    ASSERT_FALSE(Seed.empty());
    for (int I = 0; I < 400; ++I) ExpectCleanAnswer("DXF", Run++, M.MutateText(Seed), Parse);
    // Cuts at every line of the small seeds.
    for (std::size_t P = Seed.find('\n'); P != std::string::npos; P = Seed.find('\n', P + 1))
      ExpectCleanAnswer("DXF cut", Run++, Seed.substr(0, P + 1), Parse);
  }
}

// A block of one long polyline inserted a thousand times by another block:
// 30 KB that would draw a million elements per insertion. It is refused
// before it draws more elements than the limit allows.
TEST_F(DxfRobustness, LongPolylinesInNestedBlocksAreRefused) {
  TDxfFile F;
  auto A = std::make_unique<TDxfBlock>();
  A->Name = "A";
  auto P = std::make_unique<TDxfPolyline>();
  for (int K = 0; K < 1000; ++K) {
    auto V = std::make_unique<TDxfVertex>();
    V->Point = TVektor{Extended(K), Extended(K % 2), 0};
    P->Vertices.push_back(std::move(V));
  }
  A->Items.push_back(std::move(P));
  F.AddItem(std::move(A));
  auto B = std::make_unique<TDxfBlock>();
  B->Name = "B";
  for (int K = 0; K < 1000; ++K) {
    auto I = std::make_unique<TDxfInsert>();
    I->BlockName = "A";
    I->Point = TVektor{0, Extended(K), 0};
    B->Items.push_back(std::move(I));
  }
  F.AddItem(std::move(B));
  for (int K = 0; K < 2; ++K) {
    auto I = std::make_unique<TDxfInsert>();
    I->BlockName = "B";
    F.AddItem(std::move(I));
  }
  struct TCounting : TDxfTarget {
    long N = 0;
    void Line(const TDxfItem&, const TVektor&, const TVektor&) override { ++N; }
    void Arc(const TDxfItem&, const TVektor&, const TVektor&, Extended, Extended) override { ++N; }
    void Circle(const TDxfItem&, const TVektor&, Extended) override { ++N; }
  } T;
  try {
    F.DrawTo(T);
    ADD_FAILURE() << "not refused after " << T.N << " elements";
  } catch (const EDxfFileError& E) {
    EXPECT_NE(E.Message().find("block insertions expand to more than " +
                               std::to_string(MaxDxfPictureElements) + " entities"),
              std::string::npos)
        << E.Message();
  }
  EXPECT_LE(static_cast<std::size_t>(T.N), MaxDxfPictureElements);
}

TEST_F(DxfRobustness, BrokenFileLeavesTheLoadedPicture) {
  const std::string Good = ReadBytes(DataDir + "/dxf/picture.dxf");
  const std::string Name = (Dir / "keep.dxf").string();
  WriteBytes(Name, Good);
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Name));
  const std::size_t N = F.Items().size();
  TMutator M(21);
  for (int I = 0; I < 300; ++I) {
    WriteBytes(Name, M.MutateText(Good));
    bool Read = false;
    try {
      TDxfFile G;
      Read = G.LoadFromFile(Name);
    } catch (const Exception&) {
    }
    if (Read) continue;
    // The same broken text on the loaded file changes nothing.
    try {
      F.LoadFromFile(Name);
    } catch (const Exception&) {
    }
    ASSERT_EQ(F.Items().size(), N) << "run " << I;
    WriteBytes(Name, Good);
    ASSERT_TRUE(F.LoadFromFile(Name));
  }
}

// Pictures made to be expensive: blocks that insert the next block twice, 60
// levels deep (2^60 entities if expanded), huge repeat counts and numbers.
TEST_F(DxfRobustness, ExpensivePicturesEndInAnErrorOrAPicture) {
  auto G = [](int Code, const std::string& V) { return std::to_string(Code) + "\r\n" + V + "\r\n"; };
  std::string Doubling = G(0, "SECTION") + G(2, "BLOCKS");
  for (int I = 0; I < 60; ++I) {
    Doubling += G(0, "BLOCK") + G(2, "B" + std::to_string(I)) + G(10, "0") + G(20, "0");
    if (I == 59) {
      Doubling += G(0, "LINE") + G(10, "0") + G(20, "0") + G(11, "1") + G(21, "1");
    } else {
      for (int K = 0; K < 2; ++K)
        Doubling += G(0, "INSERT") + G(2, "B" + std::to_string(I + 1)) + G(10, std::to_string(K)) +
                    G(20, "0");
    }
    Doubling += G(0, "ENDBLK");
  }
  Doubling += G(0, "ENDSEC") + G(0, "SECTION") + G(2, "ENTITIES") + G(0, "INSERT") + G(2, "B0") +
              G(10, "0") + G(20, "0") + G(0, "ENDSEC") + G(0, "EOF");
  const std::string Entities = G(0, "SECTION") + G(2, "ENTITIES");
  const std::string End = G(0, "ENDSEC") + G(0, "EOF");
  const std::string Cases[] = {
      Doubling,
      G(0, "SECTION") + G(2, "BLOCKS") + G(0, "BLOCK") + G(2, "A") + G(0, "LINE") + G(11, "1") +
          G(0, "ENDBLK") + G(0, "ENDSEC") + Entities + G(0, "INSERT") + G(2, "A") +
          G(70, "2147483647") + G(71, "2147483647") + G(44, "1e308") + G(41, "1e4000") + End,
      Entities + G(0, "POLYLINE") + G(70, "1") + G(0, "VERTEX") + G(10, "1e308") + G(42, "1e308") +
          G(0, "VERTEX") + G(10, "-1e308") + G(42, "nan") + G(0, "SEQEND") + End,
      Entities + G(0, "POLYLINE") + G(0, "VERTEX") + G(10, "1") + End,  // no SEQEND
      Entities + G(0, "ARC") + G(40, "1e4000") + G(50, "1e308") + G(51, "-1e308") + G(0, "CIRCLE") +
          G(40, "-5") + G(0, "ARC") + G(40, "0") + G(50, "inf") + End,
      Entities + G(0, "ATTRIB") + G(1, "x") + End,  // no SEQEND for the attribute
      G(0, "SECTION") + G(2, "BLOCKS") + G(0, "BLOCK") + G(2, "A") + G(0, "INSERT") + G(2, "B") +
          G(0, "ENDBLK") + G(0, "BLOCK") + G(2, "B") + G(0, "INSERT") + G(2, "A") + G(0, "ENDBLK") +
          G(0, "ENDSEC") + Entities + G(0, "INSERT") + G(2, "A") + End,
  };
  const std::string Name = (Dir / "costly.dxf").string();
  int Run = 0;
  for (const std::string& C : Cases) {
    ExpectCleanAnswer("costly DXF", Run++, C, [&Name](const std::string& In) {
      WriteBytes(Name, In);
      TDxfFile F;
      if (F.LoadFromFile(Name)) F.GetKontur();
    });
  }
  WriteBytes(Name, Doubling);
  TDxfFile F;
  ASSERT_TRUE(F.LoadFromFile(Name));
  EXPECT_THROW(F.GetKontur(), EDxfFileError);
}

// ----------------------------------------------------------------------- INI

TEST_F(DxfRobustness, MutatedSettingsFile) {
  const std::string Seed = ReadBytes(DataDir + "/settings/full.ini");
  ASSERT_FALSE(Seed.empty());
  TMutator M(30);
  for (int I = 0; I < 2000; ++I) {
    // A name of its own per run: the shared files are kept by name.
    const std::string Name = (Dir / ("s" + std::to_string(I) + ".ini")).string();
    std::string In = M.MutateText(Seed);
    if (M.Below(4) == 0) In = M.MutateBytes(In);
    WriteBytes(Name, In);
    ExpectCleanAnswer("INI", static_cast<std::size_t>(I), In, [&Name](const std::string&) {
      TFastInifile Ini(Name);
      TStringList Sections, Values;
      Ini.ReadSections(Sections);
      for (int S = 0; S < Sections.Count(); ++S) {
        Ini.ReadSectionValues(Sections[S], Values);
        Ini.ReadSection(Sections[S], Values);
        for (int K = 0; K < Values.Count(); ++K) {
          Ini.ReadInteger(Sections[S], Values[K], 0);
          Ini.ReadFloat(Sections[S], Values[K], 0);
          Ini.ReadBool(Sections[S], Values[K], false);
        }
      }
      // The picture sections of the settings compose pictures from keys.
      for (int S = 0; S < Sections.Count(); ++S) LoadImageKontur(Ini, Sections[S]);
      // Numbered lists by their counts.
      TMyIniFile My(Name);
      std::string Config;
      for (int S = 0; S < Sections.Count(); ++S) {
        IniReadStrings(My, Sections[S], Values);
        My.LoadCfgList(Sections[S], Values, Config);
      }
    });
    std::error_code Ec;
    fs::remove(Name, Ec);
  }
}

// Lists of the settings make an entry for every number up to their count,
// even where the key is missing; a huge count is refused before anything is
// made, naming the file, section and key, and the list keeps what it held.
TEST_F(DxfRobustness, HugeListCountsInSettingsAreRefused) {
  const std::string Name = (Dir / "lists.ini").string();
  WriteBytes(Name,
           "[Lines]\r\nCount=2000000000\r\n1=a\r\n[Few]\r\nCount=3\r\n1=a\r\n"
           "[C]\r\nCfgCount=2000000000\r\n[CCfg]\r\nCfg0=A.BSL\r\n[D]\r\nCfgCount=2\r\n");
  TMyIniFile Ini(Name);
  TStringList L;
  L.Add("kept");
  try {
    IniReadStrings(Ini, "Lines", L);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    const std::string M = E.what();
    EXPECT_NE(M.find("lists.ini"), std::string::npos) << M;
    EXPECT_NE(M.find("[Lines] Count=2000000000"), std::string::npos) << M;
  }
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L[0], "kept");
  std::string Config = "old";
  try {
    Ini.LoadCfgList("C", L, Config);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find("[C] CfgCount"), std::string::npos) << E.what();
  }
  EXPECT_EQ(L.Count(), 1);
  EXPECT_EQ(Config, "old");
  // Sane counts still make their missing entries.
  IniReadStrings(Ini, "Few", L);
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L[0], "a");
  EXPECT_EQ(L[2], "");
  Ini.LoadCfgList("D", L, Config);
  ASSERT_EQ(L.Count(), 2);
  EXPECT_EQ(L[1], "1");
}

}  // namespace
}  // namespace kl
