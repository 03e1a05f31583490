/*
 * These tests pin down TStringList as an indexed list, as a set of Name=Value lines, as a sorted
 * list, as a line and delimited text parser, and as a file. Most cases build a small list, call
 * one operation and compare the whole content through Lines. The last test drives two TLineIndex
 * objects against one list through random changes and holds them to the list's own searches. The
 * file tests share a fixture that gives each test its own temporary folder.
 */
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "tests/support/TestFiles.h"

namespace kl {
namespace {

// Copies the strings into a vector, so that one comparison checks order, count and content
// together and a failure prints both sides.
std::vector<std::string> Lines(const TStringList& l) { return {l.begin(), l.end()}; }

class StringListFiles : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = MakeTempDir("sl");
  }
  // remove_all takes the folder with its content, so tests need not delete the files they write.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST(StringList, NameValueLines) {
  TStringList l;
  l.Add("; comment");
  l.Add("Width=100");
  l.Add("Expr=a=b");
  l.Add("Blank =x");
  EXPECT_EQ(l.IndexOfName("width"), 1);
  EXPECT_EQ(l.Values("WIDTH"), "100");
  EXPECT_EQ(l.Values("Expr"), "a=b");  // split at the first "="
  EXPECT_EQ(l.Values("Blank"), "");    // the blank belongs to the name
  EXPECT_EQ(l.Values("Blank "), "x");
  // A line without "=" has neither name nor value, so searching for its whole text as a name finds
  // nothing.
  EXPECT_EQ(l.IndexOfName("; comment"), -1);
  EXPECT_EQ(l.Names(0), "");
  EXPECT_EQ(l.ValueFromIndex(0), "");
  EXPECT_EQ(l.Names(2), "Expr");
  EXPECT_EQ(l.ValueFromIndex(2), "a=b");

  l.SetValue("width", "200");  // replaced in place, written with the given name
  EXPECT_EQ(l[1], "width=200");
  // An unknown name is appended: the list holds four lines, so the new one gets index 4.
  l.SetValue("Depth", "5");
  EXPECT_EQ(l[4], "Depth=5");
  l.SetValue("EXPR", "");  // an empty value deletes the line
  EXPECT_EQ(Lines(l), (std::vector<std::string>{"; comment", "width=200", "Blank =x", "Depth=5"}));
  // Deleting a name that is not there must not add an empty "Missing=" line.
  l.SetValue("Missing", "");
  EXPECT_EQ(l.Count(), 4);
}

TEST(StringList, IndexErrors) {
  TStringList l;
  l.Add("a");
  // With one entry, 1 is the first bad index. Insert needs 2 to fail, since inserting at Count,
  // here 1, means appending.
  const std::vector<std::function<void()>> cases = {
      [&] { (void)l[1]; },        [&] { (void)l[-1]; },        [&] { l.Delete(1); },
      [&] { l.Insert(2, "x"); },  [&] { l.SetString(1, "x"); }, [&] { l.Exchange(0, 1); },
      [&] { (void)l.Objects(1); }, [&] { (void)l.Names(1); }};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    try {
      cases[k]();
      ADD_FAILURE() << "case " << k << " did not raise";
    } catch (const EListError& e) {
      EXPECT_TRUE(std::string(e.what()) == "List index out of bounds (1)" ||
                  std::string(e.what()) == "List index out of bounds (-1)" ||
                  std::string(e.what()) == "List index out of bounds (2)")
          << "case " << k << ": " << e.what();
    }
  }
  try {
    (void)l[7];
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (7)");
  }
  // The refused calls must leave the list as it was.
  EXPECT_EQ(Lines(l), std::vector<std::string>{"a"});
}

TEST(StringList, SortedWithDuplicates) {
  TStringList l;
  l.SetSorted(true);
  int a = 0, b = 0;
  // Add returns the position in sort order, not the end: "B" goes before "m" at 0, "z" after both
  // at 2, and "a" to the front. The order ignores case, otherwise "B" would come before "a".
  EXPECT_EQ(l.Add("m"), 0);
  EXPECT_EQ(l.Add("B"), 0);
  EXPECT_EQ(l.Add("z"), 2);
  EXPECT_EQ(l.Add("a"), 0);
  EXPECT_EQ(Lines(l), (std::vector<std::string>{"a", "B", "m", "z"}));
  // dupIgnore: the existing entry's index, nothing added
  EXPECT_EQ(l.Add("b"), 1);
  EXPECT_EQ(l.Count(), 4);
  EXPECT_TRUE(l.Find("M", a));
  EXPECT_EQ(a, 2);
  // On a miss Find still sets the index: "c" belongs between "B" at 1 and "m" at 2, so it gives 2.
  EXPECT_FALSE(l.Find("c", b));
  EXPECT_EQ(b, 2);  // insertion point
  EXPECT_EQ(l.IndexOf("Z"), 3);
  EXPECT_EQ(l.IndexOf("y"), -1);

  l.SetDuplicates(TDuplicates::dupError);
  try {
    // "A" equals the stored "a" because case is ignored; the refused Add must not change the
    // count.
    l.Add("A");
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "String list does not allow duplicates");
  }
  EXPECT_EQ(l.Count(), 4);

  l.SetDuplicates(TDuplicates::dupAccept);
  l.Add("m");
  l.Add("M");
  EXPECT_EQ(l.Count(), 6);
  EXPECT_EQ(l.IndexOf("m"), 2);  // the first of equal entries
  // In a sorted list the order decides the position, so calls that put a string at a chosen index
  // raise even when the index is valid.
  EXPECT_THROW(l.Insert(0, "x"), EListError);
  EXPECT_THROW(l.SetString(0, "x"), EListError);

  // objects travel with their strings when sorting
  TStringList u;
  int x = 1, y = 2;
  u.AddObject("b", &x);
  u.AddObject("a", &y);
  // Switching sorting on sorts what is already there: "a" moves to 0 and brings &y along.
  u.SetSorted(true);
  EXPECT_EQ(u.Objects(0), &y);
  EXPECT_EQ(u.IndexOfObject(&x), 1);
}

TEST(StringList, SortedValuesAndCaseSensitivity) {
  TStringList l;
  l.SetSorted(true);
  l.SetValue("b", "1");
  l.SetValue("a", "2");
  l.SetValue("B", "0");  // replaces b=1 and stays in order
  EXPECT_EQ(Lines(l), (std::vector<std::string>{"a=2", "B=0"}));

  TStringList c;
  c.Add("b");
  c.Add("B");
  c.Add("a");
  c.SetCaseSensitive(true);
  // Ignoring case, the search would stop at "b" in 0; now it has to pass on to the exact match.
  EXPECT_EQ(c.IndexOf("B"), 1);
  EXPECT_EQ(c.IndexOfName("x"), -1);
  // With case respected, capitals sort before small letters, so "B" leads although "a" comes first
  // in the alphabet.
  c.SetSorted(true);
  EXPECT_EQ(Lines(c), (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_EQ(c.IndexOf("A"), -1);
}

TEST(StringList, TextSplitsAnyLineEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A line end closes a line and opens no further one, so "a\r\n" is one line. "\n\r" is two line
  // ends with an empty line between them. The explicit lengths keep the zero byte, at which a
  // plain literal would be cut off.
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(Lines(l), c.lines) << "text: " << c.text;
  }
  TStringList l;
  l.SetText("x\ny");
  // Each line is written with CR LF, the last one too, whatever line ends were read.
  EXPECT_EQ(l.Text(), "x\r\ny\r\n");
  EXPECT_EQ(TStringList().Text(), "");
}

TEST(StringList, CommaText) {
  TStringList l;
  for (const char* s : {"a", "b c", "d\"e", "", "f,g"}) l.Add(s);
  // Blanks, quotes and commas force quoting, and an inner quote is doubled. The empty item in the
  // middle needs no quotes, as the commas on both sides already mark it.
  EXPECT_EQ(l.CommaText(), "a,\"b c\",\"d\"\"e\",,\"f,g\"");
  TStringList back;
  back.SetCommaText(l.CommaText());
  EXPECT_EQ(Lines(back), Lines(l));

  TStringList one;
  one.Add("");
  // A lone empty item is written as two quotes, because empty text reads back as a list without
  // items.
  EXPECT_EQ(one.CommaText(), "\"\"");

  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  // A trailing comma yields a last empty item, an unclosed quote runs to the end of the text, and
  // a closing quote ends its item even without a separator after it.
  const std::vector<Case> cases = {
      {"", {}},
      {"\"\"", {""}},
      {"  a b,c ", {"a", "b", "c"}},  // blanks separate too
      {"a, ,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"\"x, y\" ,z", {"x, y", "z"}},
      {"\"open", {"open"}},
      {"\"ab\"cd", {"ab", "cd"}},
  };
  for (const auto& c : cases) {
    TStringList s;
    s.SetCommaText(c.text);
    EXPECT_EQ(Lines(s), c.items) << "text: " << c.text;
  }

  TStringList strict;
  // The last argument makes the delimiter the sole separator, so blanks stay inside items: " a b"
  // is kept whole.
  strict.SetDelimitedText(" a b;c;", ';', '"', true);
  EXPECT_EQ(Lines(strict), (std::vector<std::string>{" a b", "c", ""}));
  TStringList semi;
  semi.Add("x;y");
  semi.Add("z");
  EXPECT_EQ(semi.DelimitedText(';'), "\"x;y\";z");
}

TEST(StringList, SortedLoadAppliesDuplicates) {
  TStringList l;
  l.SetSorted(true);
  // Loading text follows the same rules as Add: "a" meets the stored "A" and is dropped, so the
  // first spelling stays.
  l.SetText("c\nA\nb\na\n");
  EXPECT_EQ(Lines(l), (std::vector<std::string>{"A", "b", "c"}));
  l.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(l.SetText("x\nX\n"), EListError);
  l.SetDuplicates(TDuplicates::dupAccept);
  l.SetText("x\nX\nb\n");
  EXPECT_EQ(Lines(l), (std::vector<std::string>{"b", "x", "X"}));
}

TEST_F(StringListFiles, SaveAndLoad) {
  const auto file = dir_ / "list.txt";
  TStringList l;
  // Each value is three times its key number, so a lookup that is off by a line gives a wrong
  // value.
  for (int i = 0; i < 10000; ++i) l.Add("Key" + std::to_string(i) + "=" + std::to_string(i * 3));
  l.SaveToFile(file.string());
  EXPECT_EQ(ReadBytes(file), l.Text());
  // overwriting keeps no temporary file behind
  l.SaveToFile(file.string());
  // A default constructed directory_iterator is the end, so the distance is the number of entries
  // in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);

  TStringList back;
  back.LoadFromFile(file.string());
  EXPECT_EQ(back.Count(), 10000);
  EXPECT_EQ(back.Values("key9999"), "29997");
}

TEST_F(StringListFiles, FileErrorsNameTheFile) {
  const std::string missing = (dir_ / "none.txt").string();
  TStringList l;
  l.Add("keep");
  try {
    l.LoadFromFile(missing);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_EQ(l.Count(), 1);  // a failed load keeps the content
  // The folder "no" does not exist and SaveToFile is expected to raise rather than create it.
  const std::string inMissingFolder = (dir_ / "no" / "x.txt").string();
  try {
    l.SaveToFile(inMissingFolder);
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find(inMissingFolder), std::string::npos) << e.what();
  }
}

// The index gives what the searches through the list give, the first
// match, after any change the list can take, made by the index's owner or
// behind its back.
TEST(StringList, AnIndexFollowsEveryChangeOfItsList) {
  // The keys hold pairs that differ in case alone, a line with an empty name ("=4") and an empty
  // line, where a lookup by hash or order could part from a plain search.
  const std::vector<std::string> Keys = {"a", "A", "b", "\xE4", "\xC4", "c", "a=1", "A=2", "b=3", "=4", ""};
  // The fixed seed repeats the same run, so a reported step can be reached again.
  std::mt19937 Rng(69);
  auto Pick = [&](std::size_t n) { return static_cast<int>(Rng() % n); };
  auto AnyKey = [&] { return Keys[static_cast<std::size_t>(Pick(Keys.size()))]; };
  TStringList L, Other;
  TLineIndex ByLine(TLineIndex::TKeys::Lines), ByName(TLineIndex::TKeys::Names);
  for (int Step = 0; Step < 4000; ++Step) {
    const int n = L.Count();
    // An empty list must not reach Pick, which would divide by zero.
    const int i = n ? Pick(static_cast<std::size_t>(n)) : 0;
    const std::uint64_t Before = L.Changes();
    switch (Pick(15)) {
      // The inner Add runs before Added is entered, so Added gets the changed list, the counter
      // from before and the new position. ByName is told nothing and has to notice the change
      // itself; the next case swaps the roles.
      case 0: ByLine.Added(L, Before, L.Add(AnyKey())); break;
      case 1: ByName.Added(L, Before, L.AddObject(AnyKey(), nullptr)); break;
      case 2: if (!L.Sorted()) L.Insert(n ? i : 0, AnyKey()); break;
      case 3: if (n) L.Delete(i); break;
      case 4: if (n) L.Exchange(i, Pick(static_cast<std::size_t>(n))); break;
      case 5: if (n && !L.Sorted()) L.Move(i, Pick(static_cast<std::size_t>(n))); break;
      case 6: if (n && !L.Sorted()) L.SetString(i, AnyKey()); break;
      case 7: if (Pick(8) == 0) L.Clear(); break;
      case 8: {
        // The owner's own rewrite under the same name.
        const std::string Name = n ? L.Names(i) : std::string();
        // Only the value changes here, for example "A=2" becomes "A=17" in step 17, so both
        // indexes are told of a rewrite. Lines without a name, and sorted lists, take the SetValue
        // path, where an empty value in one of three picks deletes a line.
        if (!Name.empty() && !L.Sorted()) {
          L.SetString(i, Name + "=" + std::to_string(Step));
          ByName.Rewritten(L, Before);
          ByLine.Rewritten(L, Before);
        } else {
          L.SetValue(AnyKey(), Pick(3) ? "v" : "");
        }
        break;
      }
      case 9: L.SetText("b\r\nA=1\r\n" + AnyKey()); break;
      // Assignment swaps the whole content, here by copy and in the next case by move, and neither
      // index is told.
      case 10: Other.Add(AnyKey()); L = Other; break;
      case 11: { TStringList T; T.Add(AnyKey()); L = std::move(T); break; }
      // No string changes here, yet other entries may now match a key.
      case 12: L.SetCaseSensitive(!L.CaseSensitive()); break;
      case 13: L.SetSorted(Pick(4) == 0); break;
      default: L.Sort(); break;
    }
    for (const std::string& K : Keys) {
      // ASSERT ends the test at the first difference, since later steps build on the same state.
      ASSERT_EQ(ByLine.Find(L, K), L.IndexOf(K)) << "step " << Step << " key '" << K << "'";
      ASSERT_EQ(ByName.Find(L, K), L.IndexOfName(K)) << "step " << Step << " name '" << K << "'";
    }
  }
}

}  // namespace
}  // namespace kl
