/*
 * Tests the skin markup parser by loading text or bytes and turning the result into one comparable
 * string. Dump flattens a node and the siblings after it; Outcome gives either that dump or the
 * error message followed by the text remaining at the failure point; Parse and ParseBytes wrap
 * LoadFromString and LoadFromMemory around Outcome. A table covers the accepted subset and each
 * error. Further tests cover whitespace collapsing, the attribute cap, tree navigation, the depth
 * limit, the three encodings, loading from the resource folder, truncated input and stored fuzz
 * inputs.
 */
#include "skin/markup/skin_markup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "skin/archive/skin_resources.h"
#include "skin/markup/markup_encoding.h"
#include "skin/markup/skin_markup_node.h"
#include "tests/test_util.h"

namespace {

using SkinUI::CSkinMarkup;
using SkinUI::CSkinMarkupNode;
using SkinUI::MarkupEncoding;

// The elements from `node` on, with their siblings, as name[attributes]("text"){children}.
std::wstring Dump(CSkinMarkupNode node) {
  // Recursion handles the children and the loop handles the siblings. Every element ends with ";",
  // so nesting and sibling order both show in the output, e.g. "Window{Button;Label;};".
  std::wstring out;
  for (; node.IsValid(); node = node.GetSibling()) {
    out += node.GetName();
    if (node.HasAttributes()) {
      out += L"[";
      // Attributes are joined with commas and printed without escaping, in document order.
      for (std::size_t i = 0; i < node.GetAttributeCount(); ++i) {
        out += (i ? L"," : L"") + std::wstring(node.GetAttributeName(i)) + L"=" +
               std::wstring(node.GetAttributeValue(i));
      }
      out += L"]";
    }
    // Text is shown in quotes and parentheses only when it is non-empty.
    if (!node.GetValue().empty())
      out += L"(\"" + std::wstring(node.GetValue()) + L"\")";
    if (node.HasChildren())
      out += L"{" + Dump(node.GetChild()) + L"}";
    out += L";";
  }
  return out;
}

// The tree, or "error: <message> @<location>".
std::wstring Outcome(CSkinMarkup& markup, bool loaded) {
  // The location is the unparsed remainder of the input, e.g. "<a v='1'/>" fails with "@'1'/>"; an
  // empty location means the input ran out.
  if (!loaded)
    return L"error: " + markup.GetLastErrorMessage() + L" @" + markup.GetLastErrorLocation();
  return Dump(markup.GetRoot());
}

// Whitespace is preserved by default, so the table sees element text verbatim.
std::wstring Parse(std::wstring_view text, bool preserveWhitespace = true) {
  CSkinMarkup markup(preserveWhitespace);
  return Outcome(markup, markup.LoadFromString(text));
}

std::wstring ParseBytes(const std::string& bytes, MarkupEncoding encoding) {
  CSkinMarkup markup;
  return Outcome(markup, markup.LoadFromMemory(bytes.data(), bytes.size(), encoding));
}

struct ParseCase {
  const wchar_t* text;
  const wchar_t* expected;
};

// From the table: an empty or all-whitespace document loads with no root. Entities &amp; &lt; &gt;
// &quot; &apos; are decoded, while &foo;, &#65; and a bare &amp are kept as written. Declarations,
// comments and processing instructions are skipped, and a DOCTYPE swallows the rest of the input.
// Single-quoted attribute values are rejected. Text before a child element is kept, but text after
// a child fails as "Expected start tag".
TEST(SkinMarkupTest, ParsesTheMarkupSubset) {
  const ParseCase cases[] = {
      {L"", L""},
      {L" \r\n\t ", L""},
      {L"<Window size=\"500,400\" caption=\"0,0,0,35\"><Button name=\"close\"/>\n"
       L"  <Label text=\"hi\"/></Window>",
       L"Window[size=500,400,caption=0,0,0,35]{Button[name=close];Label[text=hi];};"},
      {L"<a>text</a ><b/>", L"a(\"text\");b;"},
      {L"<ns:a_1 x = \"1\"y=\"2\"/>", L"ns:a_1[x=1,y=2];"},
      {L"<a>  hi <b/>\n</a>", L"a(\"  hi \"){b;};"},
      {L"<a v=\"a &amp; b &lt;c&gt; &foo; d\"/>", L"a[v=a & b <c> &foo; d];"},
      {L"<a v=\"&quot;&apos;&#65;&amp\">x &amp; y<b/></a>", L"a[v=\"'&#65;&amp](\"x & y\"){b;};"},
      {L"<a i=\"file='bg.png' dest='0,0,10,10'\" e=\"\"/>",
       L"a[i=file='bg.png' dest='0,0,10,10',e=];"},
      {L"<?xml version=\"1.0\"?><!-- <b/> --><a/><!----><?x?>", L"a;"},
      {L"<a/><!DOCTYPE x <b/> <c/>", L"a;"},
      {L"<a><!-- swallows </a>", L"error: Expected end-tag start @"},
      {L"<a v='1'/>", L"error: Expected attribute value @'1'/>"},
      {L"<a></b>", L"error: Unmatched closing tag @b>"},
      {L"<a></ab>", L"error: Unmatched closing tag @ab>"},
      {L"<a/></a>", L"error: Unmatched closing tag @</a>"},
      {L"abc", L"error: Expected start tag @abc"},
      {L"<a><b/>tail</a>", L"error: Expected start tag @tail</a>"},
      {L"< a/>", L"error: Error parsing element name @ a/>"},
      {L"<a b/>", L"error: Error while parsing attributes @/>"},
      {L"<a =\"1\"/>", L"error: Error while parsing attributes @=\"1\"/>"},
      {L"<a b=\"1", L"error: Error while parsing attribute string @"},
      {L"<a/ >", L"error: Expected start-tag closing @/ >"},
      {L"<a>text", L"error: Expected end-tag start @"},
      {L"<a><b>", L"error: Expected end-tag start @"},
  };
  for (const ParseCase& c : cases)
    EXPECT_EQ(Parse(c.text), c.expected) << c.text;
  // The view holds 7 characters, including a NUL and "<b"; parsing stops at the NUL, so "<b" is
  // never seen.
  EXPECT_EQ(Parse(std::wstring_view(L"<a/>\0<b", 7)), L"a;") << "the text ends at a NUL";
}

TEST(SkinMarkupTest, CollapsesWhitespaceOnlyWhenAsked) {
  // Attribute values are never collapsed; with preservation off, runs of whitespace in element
  // text become one space.
  EXPECT_EQ(Parse(L"<a v=\"x  y\">x  \n y z</a>"), L"a[v=x  y](\"x  \n y z\");");
  EXPECT_EQ(Parse(L"<a v=\"x  y\">x  \n y z</a>", false), L"a[v=x  y](\"x y z\");");
}

// 80 x's follow the failure point, but only the first 49 appear in the location. A failed load
// leaves no usable root, and a later successful load clears the error message.
TEST(SkinMarkupTest, ErrorLocationShowsAtMost49Characters) {
  std::wstring tail(80, L'x');
  EXPECT_EQ(Parse(L"<a>" + tail + L"<b/>" + tail),
            L"error: Expected start tag @" + tail.substr(0, 49));
  CSkinMarkup markup;
  EXPECT_FALSE(markup.LoadFromString(L"<a v='1'/>"));
  EXPECT_FALSE(markup.GetRoot().IsValid()) << "a failed document is unusable";
  EXPECT_TRUE(markup.LoadFromString(L"<a/>"));
  EXPECT_EQ(markup.GetLastErrorMessage(), L"");
}

// 70 attributes n0..n69 with values i * 10; only n0..n63 survive. Index 64 reads as an empty value
// rather than failing, and n64 is absent.
TEST(SkinMarkupTest, KeepsTheFirst64Attributes) {
  std::wstring text = L"<a";
  for (int i = 0; i < 70; ++i)
    text += L" n" + std::to_wstring(i) + L"=\"" + std::to_wstring(i * 10) + L"\"";
  text += L"/>";
  CSkinMarkup markup;
  ASSERT_TRUE(markup.LoadFromString(text));
  CSkinMarkupNode node = markup.GetRoot();
  ASSERT_EQ(node.GetAttributeCount(), 64u);
  EXPECT_EQ(node.GetAttributeName(63), L"n63");
  EXPECT_EQ(node.GetAttributeValue(63), L"630");
  EXPECT_EQ(node.GetAttributeValue(64), L"");
  EXPECT_EQ(node.GetAttributeValue(L"n5"), L"50");
  EXPECT_FALSE(node.HasAttribute(L"n64"));
  EXPECT_FALSE(node.HasAttribute(L"N5")) << "names match case-sensitively";
}

// Named child lookup is case-sensitive, as "vbox" shows. The Label has no child, and a
// default-constructed node has no sibling.
TEST(SkinMarkupTest, NavigatesTheTree) {
  CSkinMarkup markup;
  ASSERT_TRUE(markup.LoadFromString(
      L"<Window><Font id=\"0\"/><VBox name=\"body\"><Label text=\"a\"/></VBox></Window>"));
  CSkinMarkupNode root = markup.GetRoot();
  CSkinMarkupNode body = root.GetChild(L"VBox");
  EXPECT_EQ(body.GetAttributeValue(L"name"), L"body");
  EXPECT_EQ(body.GetParent().GetName(), L"Window");
  EXPECT_FALSE(root.GetParent().IsValid());
  EXPECT_FALSE(root.GetChild(L"vbox").IsValid());
  EXPECT_FALSE(body.GetChild().GetChild().IsValid());
  EXPECT_FALSE(CSkinMarkupNode().GetSibling().IsValid());

  // A 3-character buffer holds two characters plus the terminator, so "body" is cut to "bo" and
  // the call still returns true; a missing attribute returns false.
  wchar_t buffer[3];
  EXPECT_TRUE(body.GetAttributeValue(L"name", buffer, 3));
  EXPECT_EQ(std::wstring(buffer), L"bo");
  EXPECT_FALSE(body.GetAttributeValue(L"text", buffer, 3));
}

TEST(SkinMarkupTest, BoundsTheNestingDepth) {
  auto nested = [](int depth) {
    std::wstring text;
    for (int i = 0; i < depth; ++i)
      text += L"<a>";
    for (int i = 0; i < depth; ++i)
      text += L"</a>";
    return text;
  };
  CSkinMarkup markup;
  // Exactly kMaxDepth levels load and one more fails with the depth message; 200000 levels must
  // also fail.
  EXPECT_TRUE(markup.LoadFromString(nested(CSkinMarkup::kMaxDepth)));
  EXPECT_FALSE(markup.LoadFromString(nested(CSkinMarkup::kMaxDepth + 1)));
  EXPECT_EQ(markup.GetLastErrorMessage(), L"Elements nested too deeply");
  EXPECT_FALSE(markup.LoadFromString(nested(200000)));
}

TEST(SkinMarkupTest, ReadsEachEncoding) {
  const std::wstring expected = L"a[v=\u4e2d\U0001F600](\"\u00e9\");";
  const std::string utf8 = "<a v=\"\xE4\xB8\xAD\xF0\x9F\x98\x80\">\xC3\xA9</a>";
  EXPECT_EQ(ParseBytes(utf8, MarkupEncoding::Utf8), expected);
  // A UTF-8 byte order mark is optional, and a document holding only the mark loads empty.
  EXPECT_EQ(ParseBytes("\xEF\xBB\xBF" + utf8, MarkupEncoding::Utf8), expected);
  EXPECT_EQ(ParseBytes(utf8, MarkupEncoding::Ansi), expected)
      << "the test runs in a UTF-8 or C locale";
  EXPECT_EQ(ParseBytes("\xEF\xBB\xBF", MarkupEncoding::Utf8), L"");

  std::string le = "\xFF\xFE";
  std::string be = "\xFE\xFF";
  std::u16string units = u"<a v=\"\u4e2d\U0001F600\">\u00e9</a>";
  for (char16_t unit : units) {
    // Each UTF-16 unit is written low byte first for little-endian and high byte first for
    // big-endian, each after its own byte order mark.
    le += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    be += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
  }
  EXPECT_EQ(ParseBytes(le, MarkupEncoding::Utf16), expected);
  EXPECT_EQ(ParseBytes(be, MarkupEncoding::Utf16), expected);
  // Without a byte order mark, UTF-16 input is refused.
  EXPECT_EQ(ParseBytes(le.substr(2), MarkupEncoding::Utf16),
            L"error: Expected UTF-16 byte order mark @");
  // A lone surrogate and an odd last byte.
  EXPECT_EQ(
      ParseBytes(std::string("\xFF\xFE<\0a\0/\0>\0\x00\xD8", 12) + "x", MarkupEncoding::Utf16),
      L"error: Expected start tag @\uFFFD\uFFFD");
}

// MarkupTextFromUtf8 must give exactly what platform::Utf8ToWide gives, for valid, overlong,
// surrogate, out-of-range, stray and cut sequences, and its buffer must hold a NUL at length.
TEST(SkinMarkupTest, DecodesUtf8AsThePlatformDoes) {
  const std::string samples[] = {
      "plain ascii text, longer than eight bytes",
      "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 mixed \xC3",
      "\xC0\xAF overlong \xE0\x80\xAF \xF0\x80\x80\xAF",
      "\xED\xA0\x80 surrogate \xF4\x90\x80\x80 too large",
      "\x80\xBF stray \xFE\xFF \xE4\xB8 cut \xF0\x9F\x98",
      "\xE4\xB8"
      "abcdefghij\xF0\x9F",
  };
  for (const std::string& sample : samples) {
    SkinUI::MarkupText text = SkinUI::MarkupTextFromUtf8(sample);
    EXPECT_EQ(std::wstring_view(text.chars.get(), text.length), platform::Utf8ToWide(sample));
    EXPECT_EQ(text.chars[text.length], L'\0');
  }
}

TEST(SkinMarkupTest, LoadsSkinFilesFromTheResourceFolder) {
  // The file is written with a UTF-8 byte order mark into a temporary folder, which becomes the
  // resource path, so LoadFromFile resolves the bare file name against it.
  test::TempDir folder;
  test::WriteFile(folder / "MainWnd.xml",
                  "\xEF\xBB\xBF<Window><Label text=\"\xC3\xA9\"/></Window>");
  SkinUI::SetResourcePath(platform::FromNativePath(folder.Path()));
  CSkinMarkup markup;
  EXPECT_TRUE(markup.LoadFromFile(L"MainWnd.xml"));
  EXPECT_EQ(Dump(markup.GetRoot()), L"Window{Label[text=\u00e9];};");
  EXPECT_FALSE(markup.LoadFromFile(L"Missing.xml"));
  EXPECT_EQ(markup.GetLastErrorMessage(), L"Error opening file");
  EXPECT_FALSE(markup.GetRoot().IsValid());
  // Restores the process-wide resource state; only EXPECT checks precede this call, so it always
  // runs.
  SkinUI::ResetSkinResources();
}

// Every prefix of a skin either fails, holds no element (cut inside the leading
// declaration, which then runs to the end), or is the whole skin.
TEST(SkinMarkupTest, TruncatedSkinsFailCleanly) {
  const std::string skin =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Window size=\"560,400\" caption=\"0,0,0,35\" roundcorner=\"4,4\">\n"
      "  <Font id=\"0\" name=\"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91\" size=\"12\" "
      "default=\"true\"/>\n"
      "  <!-- the body -->\n"
      "  <VerticalLayout bkimage=\"file='bg.png' corner='4,4,4,4'\">\n"
      "    <Button name=\"closeBtn\" text=\"a &amp; b\" float=\"true\"/>\n"
      "    <Label text=\"%{12}\">x &lt; y</Label>\n"
      "  </VerticalLayout>\n"
      "</Window>\n";
  // end is one past the last '>', so prefixes that also include the trailing newline still count
  // as the whole skin.
  const std::size_t end = skin.rfind('>') + 1;
  for (std::size_t length = 0; length <= skin.size(); ++length) {
    CSkinMarkup markup;
    bool loaded = markup.LoadFromMemory(skin.data(), length, MarkupEncoding::Utf8);
    // Complete prefixes must load and decode the Button's entity. A shorter prefix may load only
    // with no root, which happens when the cut falls inside the leading declaration.
    if (length >= end) {
      EXPECT_TRUE(loaded) << length;
      EXPECT_EQ(markup.GetRoot().GetChild(L"VerticalLayout").GetChild().GetAttributeValue(L"text"),
                L"a & b");
    } else if (loaded) {
      EXPECT_FALSE(markup.GetRoot().IsValid()) << "prefix of " << length << " bytes";
    }
  }
}

// Inputs that once broke the parser; each must load or fail, in every encoding.
TEST(SkinMarkupTest, FuzzRegressionInputs) {
  const std::filesystem::path folder =
      std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests/fixtures/fuzz/markup";
  // Without the fixtures folder, the test passes without checking anything.
  if (!std::filesystem::exists(folder))
    return;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = test::ReadFile(entry.path());
    // Every file is tried in all three encodings. A load must yield a tree that can be dumped, and
    // a failure must come with a non-empty message.
    for (auto encoding : {MarkupEncoding::Utf8, MarkupEncoding::Utf16, MarkupEncoding::Ansi}) {
      CSkinMarkup markup;
      if (markup.LoadFromMemory(bytes.data(), bytes.size(), encoding))
        Dump(markup.GetRoot());
      else
        EXPECT_FALSE(markup.GetLastErrorMessage().empty()) << entry.path();
    }
  }
}

}  // namespace
