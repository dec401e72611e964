// Sizes, paddings, insets and positions at the ends of what the markup accepts are laid out
// and painted with defined behaviour (the undefined behaviour sanitizer halts on any signed
// overflow), and the window still shows. Ordinary values lay out as layout_test.cpp says.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/text_encoding.h"
#include "skin/core/container.h"
#include "skin/core/skin_manager.h"
#include "skin/markup/skin_builder.h"
#include "tests/skin/build_window.h"

namespace {

using SkinUI::CControlUI;

// kMax and kMin are the decimal spellings of the 32-bit int limits; they are substituted into the
// markup text so the attribute parser itself has to read the extreme values.
constexpr const char* kMax = "2147483647";
constexpr const char* kMin = "-2147483648";

// `{max}` and `{min}` in `body` become the int limits; each element of `body` fills a
// 200 x 100 window.
std::wstring Skin(std::string body) {
  // Each token is replaced wherever it occurs, and the search restarts from the beginning after
  // every replacement; this ends because neither value contains a brace, so a substituted value
  // can never form a new token.
  for (const auto& [token, value] : {std::pair{std::string("{max}"), kMax}, {"{min}", kMin}}) {
    for (size_t at = body.find(token); at != std::string::npos; at = body.find(token))
      body.replace(at, token.size(), value);
  }
  // Every case is wrapped in a Container inside a 200 x 100 Window, so all the extreme values are
  // laid out against the same small parent.
  return platform::Utf8ToWide("<Window size=\"200,100\"><Container>" + body +
                              "</Container></Window>");
}

// No positions are asserted here: each case only has to build, show and produce a frame, while the
// undefined behaviour sanitizer checks that the layout and paint arithmetic on these values stays
// defined.
TEST(LayoutExtremesTest, LaysOutAndPaintsWithoutOverflow) {
  // Each case pairs a trace label with a markup body. The bodies push one kind of value at a time
  // to a limit: sizes, paddings, child padding, insets, alignment, min and max sizes, float
  // positions, fractions with more digits than a double's range, nested layouts, border and image
  // rectangles, and text paddings.
  const struct {
    const char* what;
    const char* body;
  } cases[] = {
      {"vertical: heights at the limit",
       "<VerticalLayout><Control height=\"{max}\"/><Control height=\"{max}\"/><Control/>"
       "</VerticalLayout>"},
      {"vertical: paddings at both limits",
       "<VerticalLayout><Control padding=\"{min},{max},{max},{max}\"/>"
       "<Control padding=\"{max},{min},{min},{min}\"/><Control/></VerticalLayout>"},
      {"vertical: child padding at the top",
       "<VerticalLayout childpadding=\"{max}\"><Control/><Control height=\"5\"/><Control/>"
       "</VerticalLayout>"},
      {"vertical: child padding at the bottom",
       "<VerticalLayout childpadding=\"{min}\"><Control/><Control height=\"5\"/><Control/>"
       "</VerticalLayout>"},
      {"vertical: centred and right-aligned, sizes at the limit",
       "<VerticalLayout childalign=\"center\" inset=\"{min},{min},{max},{max}\">"
       "<Control width=\"{max}\" height=\"{max}\" padding=\"{min},0,{max},0\"/></VerticalLayout>"
       "<VerticalLayout childalign=\"right\"><Control width=\"{max}\" padding=\"{max},0,{min},0\"/>"
       "</VerticalLayout>"},
      {"vertical: minimum and maximum sizes at the limit",
       "<VerticalLayout><Control minheight=\"{max}\" minwidth=\"{max}\" maxwidth=\"{max}\"/>"
       "<Control maxheight=\"{max}\" height=\"{max}\"/></VerticalLayout>"},
      {"horizontal: widths at the limit",
       "<HorizontalLayout><Control width=\"{max}\"/><Control width=\"{max}\"/><Control/>"
       "</HorizontalLayout>"},
      {"horizontal: paddings and child padding at the limits",
       "<HorizontalLayout childpadding=\"{max}\"><Control padding=\"{min},{max},{max},{min}\"/>"
       "<Control padding=\"{max},{min},{min},{max}\"/></HorizontalLayout>"
       "<HorizontalLayout childpadding=\"{min}\"><Control/><Control "
       "width=\"3\"/></HorizontalLayout>"},
      {"horizontal: centred and bottom-aligned, sizes at the limit",
       "<HorizontalLayout childvalign=\"vcenter\" inset=\"{max},{max},{min},{min}\">"
       "<Control width=\"{max}\" height=\"{max}\"/></HorizontalLayout>"
       "<HorizontalLayout childvalign=\"bottom\"><Control width=\"5\" minheight=\"{max}\" "
       "padding=\"0,{max},0,{min}\"/></HorizontalLayout>"},
      {"tab: page padding and minimum sizes at the limits",
       "<TabLayout inset=\"{min},{min},{min},{min}\"><Control padding=\"{min},{min},{max},{max}\" "
       "minwidth=\"{max}\" minheight=\"{max}\"/></TabLayout>"},
      {"container: child padding at the limits",
       "<Container inset=\"{max},{min},{min},{max}\"><Control padding=\"{min},{max},{max},{min}\"/>"
       "</Container>"},
      {"float: positions at the limits",
       "<Container><Control float=\"true\" pos=\"{min},{min},{max},{max}\"/>"
       "<Control float=\"true\" pos=\"{max},{max},{min},{min}\"/></Container>"},
      {"float: fractions far beyond the parent",
       "<Container><Control float=\"99999999999999999999999,-99999999999999999999999,0.5,"
       "99999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "99999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "99999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "99999999999999999999999999999999999999999999999999999999999999999999999999999999\" "
       "pos=\"{max},{max},{max},{max}\"/></Container>"},
      {"nested layouts, each adding what it can",
       "<VerticalLayout inset=\"{min},{min},{min},{min}\" childpadding=\"{max}\">"
       "<HorizontalLayout padding=\"{max},{max},{min},{min}\" childpadding=\"{max}\">"
       "<VerticalLayout width=\"{max}\" padding=\"{min},{min},{min},{min}\"><Control/><Control/>"
       "</VerticalLayout><TabLayout><Control float=\"true\" pos=\"{max},{min},{min},{max}\"/>"
       "</TabLayout></HorizontalLayout><Control/></VerticalLayout>"},
      {"painting: borders, corners and images at the limits",
       "<VerticalLayout><Control bkcolor=\"#FF102030\" bordercolor=\"#FF000000\" "
       "bordersize=\"{max},{min},{max},{min}\"/><Control bordercolor=\"#FF000000\" "
       "bordersize=\"{max}\" borderround=\"{max},{max}\" bkcolor=\"#FF0000FF\" "
       "bkcolor2=\"#FF00FF00\" bkcolor3=\"#FFFF0000\"/>"
       "<Control bkimage=\"color='#FF00FF00' dest='{min},{min},{max},{max}' "
       "source='{min},{min},{max},{max}' corner='{max},{max},{min},{min}'\"/></VerticalLayout>"},
      {"text: paddings at the limits around text",
       "<VerticalLayout><Label text=\"Label\" textpadding=\"{min},{min},{min},{min}\" "
       "endellipsis=\"true\"/><Label text=\"wrapped text\" multiline=\"true\" "
       "textpadding=\"{max},{max},{max},{max}\"/><Button text=\"Button\" "
       "textpadding=\"{min},{max},{min},{max}\"/><Edit text=\"Edit\" "
       "textpadding=\"{min},{min},{min},{min}\"/><Option text=\"Option\" "
       "textpadding=\"{max},{min},{max},{min}\"/></VerticalLayout>"},
  };
  // A new window and a new builder are made for every case, so each case starts from a fresh
  // manager.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SkinTest::BuildWindow window;
    SkinUI::CSkinBuilder builder;
    // The tree is built from the wrapped markup with no parent control, against the window's
    // manager.
    std::unique_ptr<CControlUI> root = builder.Create(Skin(c.body), nullptr, &window.manager());
    // ASSERT_NE returns from the whole test function, so a body that fails to build ends the loop
    // and the remaining cases do not run.
    ASSERT_NE(root, nullptr);
    // The root is moved into the window, which owns the tree from here on.
    window.Show(std::move(root));
    // The window must still yield a frame after showing a tree laid out with these values.
    EXPECT_NE(window.Frame(), nullptr);
  }
}

}  // namespace
