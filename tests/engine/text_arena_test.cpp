/*
 * Stores short, long and binary texts in a TextArena and reads them back through the TextRef
 * handles that Store returns. The handles are kept across later stores, Adopt, copies and moves of
 * the arena and are then read again, so a text that was freed or overwritten shows up as a
 * mismatch. Content is compared through view() and sharing through data(), since equal texts can
 * still lie at different addresses. An Analysis goes through similar copies and resets, because
 * its records hold such handles.
 */
#include "engine/text_arena.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/tables.h"

namespace korvalin {
namespace {

TEST(TextArena, StoredTextsReadBackWhateverTheirLength) {
  TextArena arena;
  const std::string long_text(300, 'x');  // a length of five bytes
  const std::string huge(40000, 'y');     // a chunk of its own
  const std::string edge(255, 'z');       // the first long length
  // The count is needed: built from the bare literal, the string would end at the NUL and hold
  // just "a".
  const std::string with_nul("a\0b", 3);  // bytes, not C strings
  const std::vector<std::string> texts = {"i",  "Integer", "(1 To 10)",           long_text,
                                          huge, edge,      std::string(254, 'w'), with_nul};
  std::vector<TextRef> refs;
  // The whole list is stored before the first read, so a later Store that disturbed an earlier
  // text would be caught.
  for (const std::string& t : texts) refs.push_back(arena.Store(t));
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i], refs[i].view()) << i;
    EXPECT_EQ(texts[i].size(), refs[i].size()) << i;
  }
}

TEST(TextArena, EmptyIsTheNullHandleAndEqualTextsAreOneCopy) {
  TextArena arena;
  EXPECT_TRUE(arena.Store("").empty());
  EXPECT_EQ(TextRef(), arena.Store(""));
  const TextRef a = arena.Store("Counter");
  EXPECT_EQ(a.data(), arena.Store("Counter").data());
  EXPECT_NE(a.data(), arena.Store("counter").data());  // case counts
  // After the index is dropped an equal text is kept again, still equal.
  arena.ForgetDuplicates();
  const TextRef b = arena.Store("Counter");
  EXPECT_NE(a.data(), b.data());
  EXPECT_EQ(a, b);
}

TEST(TextArena, ManyTextsKeepTheirHandles) {
  TextArena arena;
  std::vector<TextRef> refs;
  for (int i = 0; i < 20000; ++i) refs.push_back(arena.Store("name" + std::to_string(i)));
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ("name" + std::to_string(i), refs[static_cast<size_t>(i)].view());
    // Storing the same text again has to find the first copy, even with 20000 texts in the arena.
    ASSERT_EQ(refs[static_cast<size_t>(i)].data(), arena.Store("name" + std::to_string(i)).data());
  }
}

TEST(TextArena, HandlesOutliveTheArenaTheyCameFrom) {
  TextArena main;
  const TextRef first = main.Store("first");
  std::vector<TextRef> adopted;
  {
    TextArena file;  // a file's arena, handed over and then gone
    for (int i = 0; i < 3000; ++i) adopted.push_back(file.Store("local" + std::to_string(i)));
    main.Adopt(std::move(file));
  }
  const TextRef after = main.Store("after");
  EXPECT_EQ("first", first.view());
  EXPECT_EQ("after", after.view());
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ("local" + std::to_string(i), adopted[static_cast<size_t>(i)].view());

  // A copy shares the texts; each stores new ones in memory of its own.
  auto copy = std::make_unique<TextArena>(main);
  const TextRef in_copy = copy->Store("copy's");
  const TextRef in_main = main.Store("main's");
  EXPECT_EQ("copy's", in_copy.view());
  EXPECT_EQ("main's", in_main.view());
  // Destroying the copy must leave the texts it shares with main readable.
  copy.reset();
  EXPECT_EQ("first", first.view());
  TextArena moved = std::move(main);
  EXPECT_EQ("main's", in_main.view());
  EXPECT_EQ("local2999", adopted.back().view());
}

TEST(TextArena, AnalysisCopiesAndResetsKeepRecordsReadable) {
  Analysis a;
  AddGlobalIdent(a, 0, "public", "gTotal", "(1 To 5)", "Long");
  // The copy is taken while a still holds its texts. Then a is moved into a temporary that dies at
  // once, so copy has to keep the memory alive by itself.
  Analysis copy = a;
  { Analysis gone = std::move(a); }
  EXPECT_EQ("gTotal", copy.GlobalIdents[1].Name.view());
  EXPECT_EQ("(1 To 5)", copy.GlobalIdents[1].NameSuffix.view());
  EXPECT_EQ("Long", copy.GlobalIdents[1].TypeName.view());
  // After the reset the next identifier is read at index 1 again, as in a fresh Analysis.
  ResetAnalysis(copy);
  AddGlobalIdent(copy, 0, "dim", "m", "", "");
  EXPECT_EQ("m", copy.GlobalIdents[1].Name.view());
  EXPECT_TRUE(copy.GlobalIdents[1].TypeName.empty());
}

TEST(TextRef, ReadsAsAString) {
  TextArena arena;
  const TextRef name = arena.Store("Total");
  EXPECT_TRUE(name == "Total");
  EXPECT_TRUE(name == std::string("Total"));
  EXPECT_TRUE(name != "total");
  EXPECT_EQ("Total As Long", name + " As Long");
  EXPECT_EQ("Dim Total", "Dim " + name);
  EXPECT_EQ("Dim Total", std::string("Dim ") + name);
  EXPECT_LT(arena.Store("Alpha"), name);
  EXPECT_EQ('T', name[0]);
  EXPECT_EQ(std::string::npos, name.find('x'));
}

}  // namespace
}  // namespace korvalin
