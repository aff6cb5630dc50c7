// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "core/Text.h"
#include "core/Url.h"

namespace orvel {
namespace {

TEST(Url, SplitsAnAbsoluteURLIntoItsComponents) {
  auto url = Url::parse("HTTPS://me:secret@Example.COM:8443/a/b%20c/clip.tar.MKV?x=1&y=%41&z#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->absoluteString(),
            "HTTPS://me:secret@Example.COM:8443/a/b%20c/clip.tar.MKV?x=1&y=%41&z#frag");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->user(), "me");
  EXPECT_EQ(url->password(), "secret");
  EXPECT_EQ(url->host(), "Example.COM");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/a/b c/clip.tar.MKV");
  EXPECT_EQ(url->pathComponents(), (std::vector<std::string>{"/", "a", "b c", "clip.tar.MKV"}));
  EXPECT_EQ(url->lastPathComponent(), "clip.tar.MKV");
  EXPECT_EQ(url->pathExtension(), "MKV");
  EXPECT_EQ(url->queryItems(),
            (std::vector<Url::QueryItem>{{"x", "1"}, {"y", "A"}, {"z", std::nullopt}}));
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_FALSE(url->isFileURL());
}

TEST(Url, EncodesCharactersBeyondASCII) {
  auto url = Url::parse("https://www.disneyplus.com/fr-fr/vid\xC3\xA9o/x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->absoluteString(), "https://www.disneyplus.com/fr-fr/vid%C3%A9o/x");
  EXPECT_EQ(url->path(), "/fr-fr/vid\xC3\xA9o/x");
}

TEST(Url, KnowsFileURLsAndPathsWithoutExtensions) {
  auto file = Url::fileURL("/home/me/My Videos/.hidden");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->absoluteString(), "file:///home/me/My%20Videos/.hidden");
  EXPECT_TRUE(file->isFileURL());
  EXPECT_FALSE(file->hasHost());
  EXPECT_EQ(file->pathExtension(), "");
  EXPECT_EQ(Url::parse("https://a.example")->lastPathComponent(), "");
  EXPECT_EQ(Url::parse("https://a.example/")->lastPathComponent(), "/");
  EXPECT_EQ(Url::fileURL("relative/path"), std::nullopt);
}

TEST(Url, RefusesTextThatOnlyContainsALink) {
  EXPECT_FALSE(Url::parse(""));
  EXPECT_FALSE(Url::parse("youtu.be/abc"));
  EXPECT_FALSE(Url::parse("https://youtu.be/abc and more"));
  EXPECT_FALSE(Url::parse("<https://youtu.be/abc>"));
  EXPECT_FALSE(Url::parse("https://a.example/caf\xc3"));
  EXPECT_FALSE(
      Url::parse("https://a.example/a\xC2\xA0"
                 "b"));
  EXPECT_FALSE(Url::parse("https://a.example/%zz"));
  EXPECT_FALSE(Url::parse("https://a.example:99999/"));
  EXPECT_FALSE(Url::parse(std::string_view("https://a.example/\0x", 20)));
}

TEST(Url, RefusesAFilePathThatHoldsAControlCharacter) {
  // The name would pass as a video while the system acts on "thesis.txt".
  EXPECT_FALSE(Url::parse("file:///home/me/Documents/thesis.txt%00.mp4"));
  EXPECT_FALSE(Url::parse("file:///dev/zero%00.mp4"));
  EXPECT_FALSE(Url::parse("file:///home/me/a%0Ab.mkv"));
  EXPECT_FALSE(Url::parse("file:///home/me/a%1B%5B31mb.mkv"));
  EXPECT_FALSE(Url::parse("file:///home/me/a%7Fb.mkv"));
  EXPECT_FALSE(Url::fileURL(std::string_view("/home/me/a\nb.mkv")));
  // Elsewhere an encoded control character is the server's business, and the path of a
  // file may hold any other character.
  EXPECT_TRUE(Url::parse("https://a.example/a%00b.mp4"));
  EXPECT_TRUE(Url::fileURL("/home/me/caf\xC3\xA9 %  #1.mkv"));
}

TEST(Url, ReplacesTheQueryAndKeepsTheRest) {
  auto url = Url::parse("https://a.example/p?old=1#f?g");
  EXPECT_EQ(url->replacingPercentEncodedQuery("list=PL%201&t=95")->absoluteString(),
            "https://a.example/p?list=PL%201&t=95#f?g");
  EXPECT_EQ(url->replacingPercentEncodedQuery(std::nullopt)->absoluteString(),
            "https://a.example/p#f?g");
  EXPECT_EQ(
      Url::parse("https://a.example/p#x")->replacingPercentEncodedQuery("a=b")->absoluteString(),
      "https://a.example/p?a=b#x");
}

TEST(Text, TrimsUnicodeSpaceAndLineBreaks) {
  EXPECT_EQ(trimmedWhitespace("\xC2\xA0 \t\r\nabc d\xE2\x80\xA8\xE3\x80\x80"), "abc d");
  EXPECT_EQ(trimmedWhitespace(" \xC2\xA0 "), "");
  // Bytes that are not UTF-8 are kept, never read past.
  EXPECT_EQ(trimmedWhitespace("\xE2\x80"), "\xE2\x80");
  EXPECT_TRUE(isBlank(" \n\xE2\x80\x83"));
  EXPECT_FALSE(isBlank(" x "));
}

TEST(Text, RemovesPercentEncodingOnlyWhenItIsWellFormed) {
  EXPECT_EQ(removingPercentEncoding("a%20b%2Fc"), "a b/c");
  EXPECT_EQ(removingPercentEncoding("100%"), std::nullopt);
  EXPECT_EQ(removingPercentEncoding("%4"), std::nullopt);
  EXPECT_EQ(removingPercentEncoding("%G1"), std::nullopt);
  EXPECT_EQ(removingPercentEncoding("%FF"), std::nullopt);
  EXPECT_EQ(lenientPercentDecoded("100%%41%"), "100%A%");
}

}  // namespace
}  // namespace orvel
