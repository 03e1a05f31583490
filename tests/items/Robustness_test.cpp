// Mutated panel documents: every run ends in a document read or a kl::Exception,
// never in a crash, a hang or an allocation driven by a count in the file.
#include <gtest/gtest.h>

#include <string>

#include "items/DocCipher.h"
#include "items/TypeBase.h"
#include "platform/Streams.h"
#include "tests/items/TestItems.h"
#include "tests/support/Mutator.h"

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

}  // namespace
}  // namespace kl
