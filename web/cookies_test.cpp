/*
 * Checks MergeCookies against a table of cases, then checks its helper routines CookieName,
 * HasCookieNamed, IndexOfText and JoinDistinct one call at a time. Each table row gives the old
 * cookie string and the received string. It also gives what the merge returns and what both
 * arguments hold afterwards. MergeCookies takes both arguments by reference and rewrites them.
 */
#include "web/cookies.h"

#include <gtest/gtest.h>

namespace telvoro {
namespace {

// One table row. `what` labels failures through SCOPED_TRACE. `merged` is expected both as the
// return value and as the new content of `cookies`. `receivedAfter` is what `received` holds after
// the call, with its pieces packed without blanks ("b=3; c=4" becomes "b=3;c=4").
struct MergeCase {
  const char* what;
  const char* cookies;
  const char* received;
  const char* merged;
  const char* receivedAfter;
};

const MergeCase kMergeCases[] = {
    {"received replace old of the same name", "a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
    {"a deleted cookie removes the old one", "a=1; b=2", "a=deleted", "b=2", "a=deleted"},
    {"an old deleted cookie is dropped", "a=deleted; b=2", "c=3", "c=3; b=2", "c=3"},
    {"=deleted counts byte-exactly", "a=DELETED", "", "a=DELETED", ""},
    {"only the first old piece of a name", "a=1; a=2", "", "a=1", ""},
    {"one name received twice keeps both", "", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
    {"exact repeats go", "", "a=1; a=1", "a=1", "a=1;a=1"},
    {"blanks go, inside values too", "a=x y", "", "a=xy", ""},
    {"full-width blanks go as well", "a=x\xA1\xA1y", "", "a=xy", ""},
    {"names differ by letter case", "a=2", "A=1", "A=1; a=2", "A=1"},
    {"a trailing ; adds nothing", "a=1;", "b=2;", "b=2; a=1", "b=2;"},
    {"an empty piece survives once", "a=1; ; b=2; ; c=3", "", "a=1; ; b=2; c=3", ""},
    {"both empty", "", "", "", ""},
    {"empty cookies take the received", "", "x=1; y = 2; z=deleted; x=1", "x=1; y=2", "x=1;y=2;z=deleted;x=1"},
    {"a piece without =", "flag; a=1", "flag", "flag; a=1", "flag"},
    {"a name with blanks around it", "a =1", "a= 2", "a=2", "a=2"},
    // A lead byte ending a string would take the "; " after it into a character.
    {"a lead byte ending the received keeps the old apart", "b=1", "a=\xB0", "a=?; b=1", "a=\xB0"},
    {"a lead byte ending the old string", "b=2; c=\xB0", "a=1", "a=1; b=2; c=?", "a=1"},
};

TEST(MergeCookies, Table) {
  for (const MergeCase& c : kMergeCases) {
    SCOPED_TRACE(c.what);
    Text cookies = c.cookies;
    Text received = c.received;
    const Text result = MergeCookies(cookies, received);
    EXPECT_EQ(result, Text(c.merged));
    // The old cookie string is overwritten with the merged result, not only returned.
    EXPECT_EQ(cookies, Text(c.merged));
    EXPECT_EQ(received, Text(c.receivedAfter));
  }
}

TEST(MergeCookies, Routines) {
  // The expected name is the text before the first '=' with blanks trimmed, or the whole trimmed
  // piece when there is no '='.
  EXPECT_EQ(CookieName(" a = 1"), Text("a"));
  EXPECT_EQ(CookieName(" flag "), Text("flag"));
  EXPECT_EQ(CookieName("=v"), Text(""));
  EXPECT_EQ(CookieName("a=b=c"), Text("a"));

  const std::vector<Text> pieces = {"a=1", "B=2", "", "a=1"};
  // Name matching is case-sensitive. An empty name matches the empty piece, but an empty list
  // matches nothing.
  EXPECT_TRUE(HasCookieNamed(pieces, "B"));
  EXPECT_FALSE(HasCookieNamed(pieces, "b"));
  EXPECT_TRUE(HasCookieNamed(pieces, ""));
  EXPECT_FALSE(HasCookieNamed({}, ""));

  // The expected positions count from 1: "a=1" sits at index 0 and yields 1, the first "" sits at
  // index 2 and yields 3, and a miss yields -1.
  EXPECT_EQ(IndexOfText(pieces, "a=1"), 1);
  EXPECT_EQ(IndexOfText(pieces, ""), 3);
  EXPECT_EQ(IndexOfText(pieces, "b=2"), -1);
  EXPECT_EQ(IndexOfText({}, "a"), -1);

  // Repeated pieces are dropped and the first occurrence keeps its place. In "a,,b,," the first
  // empty piece stays and the later ones go, giving "a,,b".
  EXPECT_EQ(JoinDistinct("a; b; a; c; b", "; "), Text("a; b; c"));
  EXPECT_EQ(JoinDistinct("a,,b,,", ","), Text("a,,b"));
  EXPECT_EQ(JoinDistinct("", "; "), Text(""));
  EXPECT_EQ(JoinDistinct("abc", ""), Text("abc"));
}

}  // namespace
}  // namespace telvoro
