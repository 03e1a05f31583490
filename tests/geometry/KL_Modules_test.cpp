#include "geometry/KL_Modules.h"

#include <gtest/gtest.h>

namespace kl {
namespace {

class ModulesTest : public ::testing::Test {
protected:
  void SetUp() override { InitModules(); }
  void TearDown() override { DoneModules(); }
};

TEST_F(ModulesTest, StartUpInstallsEveryDefault) {
  ASSERT_NE(BarcodeModul, nullptr);
  ASSERT_NE(ZLaserModul, nullptr);
  ASSERT_NE(Importer, nullptr);
  ASSERT_NE(FileFilterList, nullptr);
  EXPECT_NE(dynamic_cast<TDummyBarcodeModul*>(BarcodeModul.get()), nullptr);
  EXPECT_NE(dynamic_cast<TDummyZLaserModul*>(ZLaserModul.get()), nullptr);
  EXPECT_NE(dynamic_cast<TDummyImporter*>(Importer.get()), nullptr);
  EXPECT_EQ(FileFilterList->List().Count(), 0);
}

TEST_F(ModulesTest, ShutDownReleasesEverything) {
  std::weak_ptr<IBarcodeModul> B = BarcodeModul;
  std::weak_ptr<IZLaserModul> Z = ZLaserModul;
  std::weak_ptr<IImporter> I = Importer;
  DoneModules();
  EXPECT_TRUE(B.expired());
  EXPECT_TRUE(Z.expired());
  EXPECT_TRUE(I.expired());
  EXPECT_EQ(FileFilterList, nullptr);
}

// The job list's calls with the defaults: the scanner command stays disabled
// and off, the laser stays inactive, and nothing changes.
TEST_F(ModulesTest, DefaultModulesAnswerNothingWhateverTheyAreTold) {
  IBarcodeModul& B = *BarcodeModul;
  B.Prepare();
  B.SetListener(nullptr);
  B.SetActive(true);
  B.SetOwner(this);
  B.ReleaseTable(1);
  B.ReleaseTable(2);
  EXPECT_FALSE(B.IsAvailable());
  EXPECT_FALSE(B.GetActive());
  EXPECT_EQ(B.GetListener(), nullptr);

  IZLaserModul& Z = *ZLaserModul;
  Z.Prepare();
  Z.SetActive(false);
  Z.ClearOutlines();
  Z.SetOutlineParam2(9.5);
  Z.SetOutlineParam3(1000);
  Z.SetOutlineParam1(0);
  Z.AddOutline(nullptr);
  Z.SetActive(true);
  Z.LaserKeyDown();
  EXPECT_FALSE(Z.IsAvailable());
  EXPECT_FALSE(Z.GetActive());
}

TEST_F(ModulesTest, DefaultImporterLoadsNothingAndKeepsTheName) {
  std::string Name = "C:\\Daten\\Schrank.wdx";
  EXPECT_EQ(Importer->Import(Name), nullptr);
  EXPECT_EQ(Name, "C:\\Daten\\Schrank.wdx");
}

TEST_F(ModulesTest, ImporterFormReplacesTheDefaultAndClearsIt) {
  struct TFormImporter : IImporter {
    int Calls = 0;
    std::unique_ptr<TPersistent> Import(std::string&) override {
      ++Calls;
      return std::make_unique<TPersistent>();
    }
  };
  auto Form = std::make_shared<TFormImporter>();
  Importer = Form;
  std::string Name = "a.wdx";
  EXPECT_NE(Importer->Import(Name), nullptr);
  EXPECT_EQ(Form->Calls, 1);
  Importer.reset();
  DoneModules();  // shut-down copes with a cleared importer
}

class TOwnerObject : public TPersistent, public IInterface {
public:
  int Refs = 0;
  Integer _AddRef() override { return ++Refs; }
  Integer _Release() override { return --Refs; }
};

class TOwned : public TInterfacedPersistent {
public:
  explicit TOwned(TPersistent* Owner) : FOwner(Owner) {}
  TPersistent* GetOwner() const override { return FOwner; }

private:
  TPersistent* FOwner;
};

TEST(InterfacedPersistentTest, WithoutOwnerCountingAnswersMinusOne) {
  auto* P = new TInterfacedPersistent;
  P->AfterConstruction();
  EXPECT_EQ(P->_AddRef(), -1);
  EXPECT_EQ(P->_Release(), -1);
  EXPECT_EQ(P->_Release(), -1);  // never frees itself
  DisposeObject(P);              // only an explicit free does
}

TEST(InterfacedPersistentTest, CountingGoesToTheOwner) {
  TOwnerObject Owner;
  TOwned Obj(&Owner);
  Obj.AfterConstruction();
  EXPECT_EQ(Obj._AddRef(), 1);
  EXPECT_EQ(Obj._AddRef(), 2);
  EXPECT_EQ(Obj._Release(), 1);
  EXPECT_EQ(Owner.Refs, 1);
}

TEST(InterfacedPersistentTest, QueryAnswersByImplementedInterface) {
  TInterfacedPersistent P;
  IInterface* I = nullptr;
  EXPECT_EQ(P.QueryInterface(I), S_OK);
  EXPECT_EQ(I, static_cast<IInterface*>(&P));
  ICustomModul* M = reinterpret_cast<ICustomModul*>(&P);
  EXPECT_EQ(P.QueryInterface(M), E_NOINTERFACE);
  EXPECT_EQ(M, nullptr);
}

}  // namespace
}  // namespace kl
