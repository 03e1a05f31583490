// Mutated panel documents: every run ends in a document read or a kl::Exception,
// never in a crash, a hang or an allocation driven by a count in the file.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "geometry/Global.h"
#include "items/DocCipher.h"
#include "items/ItemStartup.h"
#include "items/TypeBase.h"
#include "platform/Streams.h"
#include "tests/items/TestItems.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

using test::FuzzBinary;

std::string Int(Integer V) { return std::string(reinterpret_cast<const char*>(&V), 4); }

// What the document does with a file: every record until the end.
void ReadDocument(const std::string& Bytes) {
  TStreamer S;
  S.OpenImage(Bytes, "fuzz.ldf");
  while (!S.EndOfFile()) S.ReadItem(nullptr);
}

class ItemRobustness : public ::testing::Test {
protected:
  void SetUp() override { test::RegisterTestItems(); }
  void TearDown() override { ItemRegistry.reset(); }

  static std::string Tree() {
    auto Root = test::NewTestItem();
    Root->Value = 1;
    Root->SetInfo("Platte");
    for (int i = 0; i < 2; ++i) {
      auto C = test::NewTestItem(Root.get());
      C->SetLayer(i + 1);
      C->Children.AddItem(test::NewTestItem(Root.get()));
      Root->Children.AddItem(std::move(C));
    }
    return test::RecordBytes(Root.get());
  }
};

TEST_F(ItemRobustness, PlainDocuments) {
  const std::string Seed = Int(4098) + Tree();
  ReadDocument(Seed);
  FuzzBinary("plain", Seed, 31, 1500, ReadDocument);
}

TEST_F(ItemRobustness, LegacyDocuments) {
  // Two legacy records, the second with a child record.
  const std::string Seed = Int(4097) + Int(test::TestItemId) + Int(1) + Int(3) + Int(5) + Int(0) +
                           Int(test::TestItemId) + Int(1) + Int(4) + Int(6) + Int(1) +
                           Int(test::TestItemId) + Int(1) + Int(2) + Int(7) + Int(0);
  ReadDocument(Seed);
  FuzzBinary("legacy", Seed, 32, 1500, ReadDocument);
}

TEST_F(ItemRobustness, EnvelopedDocuments) {
  const TCipherKey Key{};
  TMemoryStream In(DeflateRaw(Int(0) + Int(4098) + Tree())), Out;
  Out.WriteInteger(0x40C0);
  Out.WriteBuffer(Key.data(), Key.size());
  CipherStream(In, Out, Key, 1, true);
  ReadDocument(Out.Bytes());
  FuzzBinary("envelope", Out.Bytes(), 33, 1500, ReadDocument);
}

TEST_F(ItemRobustness, DeepNestingIsRefused) {
  // Every record holds one child: far deeper than any panel program.
  std::string Record;
  {
    auto Leaf = test::NewTestItem();
    Record = test::RecordBytes(Leaf.get());
  }
  // A body ends with the child count 0; replace it by 1 and the child.
  const std::string Head = Record.substr(0, Record.size() - 4);
  std::string Deep;
  for (int i = 0; i < 5000; ++i) Deep += Head + Int(1);
  Deep += Record;
  try {
    ReadDocument(Int(4098) + Deep);
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find("nested"), std::string::npos) << E.what();
  }
  // A hundred levels are read.
  std::string Ok;
  for (int i = 0; i < 100; ++i) Ok += Head + Int(1);
  ReadDocument(Int(4098) + Ok + Record);
}

// Every one-bit damage of the shipped sample documents is read or refused
// with the file's name; a damaged version number says in the language's
// words that the file is a newer program's, not the bare text key.
TEST(SampleDamages, EveryOneBitDamageNamesTheFile) {
  InitObjectIdMap();
  InitItemSubsystem();
  LangTextFile = std::make_unique<TMyIniFile>(std::string(KL_TEST_DATA) + "/../../data/ENGLISH.TXT");
  const std::string Newer = "The file comes from a newer version of the program";
  ASSERT_EQ(TextLookup("incompatible_file_version"), Newer);
  std::map<std::string, int> Versions;
  int Unnamed = 0;
  for (const char* Name : {"Boden.LDF", "Schild.LDF", "Seitenwand.LDF", "Tuer.LDF"}) {
    const std::string Bytes = ReadBytes(std::string(KL_TEST_DATA) + "/../../data/" + Name);
    ASSERT_FALSE(Bytes.empty()) << Name;
    for (std::size_t At = 0; At < Bytes.size(); ++At)
      for (int Bit = 0; Bit < 8; ++Bit) {
        std::string In = Bytes;
        In[At] = static_cast<char>(In[At] ^ (1 << Bit));
        try {
          TStreamer S;
          S.OpenImage(In, Name);
          while (!S.EndOfFile()) S.ReadItem(nullptr);
        } catch (const Exception& E) {
          const std::string M = E.Message();
          if (M == std::string(Name) + ": " + Newer) ++Versions[Name];
          if (M.rfind(std::string(Name) + ": ", 0) != 0 && ++Unnamed <= 5)
            ADD_FAILURE() << Name << " byte " << At << " bit " << Bit << ": " << M;
        }
      }
  }
  EXPECT_EQ(Unnamed, 0);
  // Each sample has such damages.
  EXPECT_EQ(Versions.size(), 4u);
  LangTextFile.reset();
  DoneItemSubsystem();
}

}  // namespace
}  // namespace kl
