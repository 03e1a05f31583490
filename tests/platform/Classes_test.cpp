#include "platform/Classes.h"

#include <gtest/gtest.h>

namespace kl {
namespace {

class TFoo : public TPersistent {
public:
  int value = 0;
  std::string ClassName() const override { return "TFoo"; }
  void Assign(const TPersistent* Source) override {
    if (auto* f = dynamic_cast<const TFoo*>(Source)) {
      value = f->value;
      return;
    }
    TPersistent::Assign(Source);
  }
};

class TBar : public TPersistent {
public:
  std::string ClassName() const override { return "TBar"; }
};

TEST(Classes, RegistryCreatesByExactName) {
  RegisterClass("TFoo", [] { return std::make_unique<TFoo>(); });
  EXPECT_TRUE(IsClassRegistered("TFoo"));
  EXPECT_FALSE(IsClassRegistered("TFOO"));
  EXPECT_EQ(CreateClass("TFoo")->ClassName(), "TFoo");
  auto f = CreateClassAs<TFoo>("TFoo");
  ASSERT_TRUE(f);
  try {
    CreateClass("tfoo");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class tfoo not found");
  }
  RegisterClass("TBar", [] { return std::make_unique<TBar>(); });
  EXPECT_THROW(CreateClassAs<TFoo>("TBar"), EClassNotFound);
  UnregisterClass("TFoo");
  UnregisterClass("TBar");
  EXPECT_FALSE(IsClassRegistered("TFoo"));
  EXPECT_THROW(CreateClass("TFoo"), EClassNotFound);
}

TEST(Classes, AssignErrors) {
  TFoo a, b;
  b.value = 4;
  a.Assign(&b);
  EXPECT_EQ(a.value, 4);
  TBar bar;
  try {
    a.Assign(&bar);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TBar to a TFoo");
  }
  try {
    bar.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TBar");
  }
}

}  // namespace
}  // namespace kl
