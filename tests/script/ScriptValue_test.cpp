#include "script/ScriptValue.h"

#include <gtest/gtest.h>

using namespace kl;

namespace {

TEST(ScriptValueTest, TextOfEachKind) {
  struct {
    TScriptValue v;
    const char* text;
  } cases[] = {
      {TScriptValue(), ""},
      {TScriptValue(42), "42"},
      {TScriptValue(-7), "-7"},
      {TScriptValue(true), "1"},
      {TScriptValue(false), "0"},
      {TScriptValue(2400.0), "2400"},
      {TScriptValue(0.1L), "0.1"},
      {TScriptValue(1.0L / 3), "0.333333333333333"},
      {TScriptValue(123456789012345678.0L), "1.23456789012346E17"},
      {TScriptValue::Currency(12.34567L), "12.3457"},
      {TScriptValue("abc"), "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.AsString(), c.text) << c.text;
}

TEST(ScriptValueTest, Conversions) {
  EXPECT_EQ(TScriptValue("12").AsInteger(), 12);
  EXPECT_EQ(TScriptValue(" 2.5 ").AsReal(), 2.5L);
  EXPECT_EQ(TScriptValue(2.5L).AsInteger(), 2);  // halves to even
  EXPECT_EQ(TScriptValue(3.5L).AsInteger(), 4);
  EXPECT_EQ(TScriptValue().AsInteger(), 0);
  EXPECT_TRUE(TScriptValue("True").AsBoolean());
  EXPECT_FALSE(TScriptValue("0").AsBoolean());
  EXPECT_EQ(TScriptValue::Currency(1.5L).AsCurrencyScaled(), 15000);
  try {
    TScriptValue("abc").AsReal();
    FAIL();
  } catch (const EScriptError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not convert variant of type (String) into type (Double)");
    EXPECT_EQ(e.ExceptClassName(), "EVariantTypeCastError");
  }
  EXPECT_THROW(TScriptValue::Null().AsString(), EScriptError);
  EXPECT_EQ(ScriptVarToStr(TScriptValue::Null()), "");
  EXPECT_THROW(TScriptValue(5e12L).AsInteger(), EScriptError);
}

TEST(ScriptValueTest, Operators) {
  auto op = [](TScriptOp o, TScriptValue a, TScriptValue b) { return ScriptBinaryOp(o, a, b).AsString(); };
  EXPECT_EQ(op(TScriptOp::Add, TScriptValue("a"), TScriptValue("b")), "ab");
  EXPECT_EQ(op(TScriptOp::Add, TScriptValue("2"), TScriptValue(3)), "5");
  EXPECT_EQ(op(TScriptOp::Add, TScriptValue(), TScriptValue("x")), "x");
  EXPECT_EQ(op(TScriptOp::Add, TScriptValue(), TScriptValue(3)), "3");
  EXPECT_EQ(op(TScriptOp::Divide, TScriptValue(7), TScriptValue(2)), "3.5");
  EXPECT_EQ(op(TScriptOp::Mul, TScriptValue(100000), TScriptValue(100000)), "10000000000");
  EXPECT_EQ(op(TScriptOp::Add, TScriptValue::Currency(0.1L), TScriptValue::Currency(0.2L)), "0.3");
  EXPECT_EQ(op(TScriptOp::Eq, TScriptValue("1.0"), TScriptValue(1)), "1");
  EXPECT_EQ(op(TScriptOp::Eq, TScriptValue("1.0"), TScriptValue("1")), "0");
  EXPECT_EQ(op(TScriptOp::Lt, TScriptValue("B"), TScriptValue("a")), "1");
  EXPECT_EQ(op(TScriptOp::Eq, TScriptValue::Null(), TScriptValue::Null()), "1");
  EXPECT_EQ(op(TScriptOp::Eq, TScriptValue::Null(), TScriptValue(0)), "0");
  EXPECT_TRUE(ScriptBinaryOp(TScriptOp::Add, TScriptValue::Null(), TScriptValue(1)).IsNull());
  EXPECT_EQ(op(TScriptOp::And, TScriptValue(true), TScriptValue(0)), "0");
  EXPECT_EQ(op(TScriptOp::Xor, TScriptValue(12), TScriptValue(10)), "6");
  EXPECT_EQ(ScriptNegate(TScriptValue("4")).AsString(), "-4");
  EXPECT_THROW(ScriptBinaryOp(TScriptOp::Mod, TScriptValue(1), TScriptValue(0)), EScriptError);
  EXPECT_THROW(ScriptBinaryOp(TScriptOp::Sub, TScriptValue("x"), TScriptValue(1)), EScriptError);
}

}  // namespace
