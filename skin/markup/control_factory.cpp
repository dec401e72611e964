/*
 * Maps skin element names to the controls they build. Each table entry pairs a name with an
 * instantiation of Make. CreateBuiltinControl scans the entries in order, comparing names without
 * case, and builds a new control from the first match. Several names share a class, such as VBox
 * and VerticalLayout.
 */
#include "skin/markup/control_factory.h"

#include <array>

#include "skin/controls/button.h"
#include "skin/controls/check_box.h"
#include "skin/controls/combo.h"
#include "skin/controls/edit.h"
#include "skin/controls/label.h"
#include "skin/controls/list_label_element.h"
#include "skin/controls/option.h"
#include "skin/controls/progress.h"
#include "skin/core/attribute_values.h"
#include "skin/core/container.h"
#include "skin/layout/horizontal_layout.h"
#include "skin/layout/tab_layout.h"
#include "skin/layout/vertical_layout.h"

namespace SkinUI {

namespace {

using Factory = std::unique_ptr<CControlUI> (*)();

// There is one instantiation per control class, and each converts to the Factory pointer type, so
// the table can be a constexpr array of plain function pointers.
template <class T>
std::unique_ptr<CControlUI> Make() {
  return std::make_unique<T>();
}

// Names are views of string literals, so the table owns no strings.
struct Entry {
  std::wstring_view element;
  Factory create;
};

// Classes the skins of this product never use are built as plain controls.
constexpr std::array kControls = {
    Entry{L"Control", &Make<CControlUI>},
    Entry{L"Container", &Make<CContainerUI>},
    Entry{L"Label", &Make<CLabelUI>},
    Entry{L"Text", &Make<CControlUI>},
    Entry{L"Button", &Make<CButtonUI>},
    Entry{L"Option", &Make<COptionUI>},
    Entry{L"CheckBox", &Make<CCheckBoxUI>},
    Entry{L"Progress", &Make<CProgressUI>},
    Entry{L"Slider", &Make<CControlUI>},
    Entry{L"Edit", &Make<CEditUI>},
    Entry{L"RichEdit", &Make<CControlUI>},
    Entry{L"Combo", &Make<CComboUI>},
    Entry{L"ComboBox", &Make<CComboUI>},
    Entry{L"DateTime", &Make<CControlUI>},
    Entry{L"ScrollBar", &Make<CControlUI>},
    Entry{L"VerticalLayout", &Make<CVerticalLayoutUI>},
    Entry{L"VBox", &Make<CVerticalLayoutUI>},
    Entry{L"HorizontalLayout", &Make<CHorizontalLayoutUI>},
    Entry{L"HBox", &Make<CHorizontalLayoutUI>},
    Entry{L"TabLayout", &Make<CTabLayoutUI>},
    Entry{L"TileLayout", &Make<CControlUI>},
    Entry{L"ChildLayout", &Make<CControlUI>},
    Entry{L"List", &Make<CControlUI>},
    Entry{L"ListHeader", &Make<CControlUI>},
    Entry{L"ListHeaderItem", &Make<CControlUI>},
    Entry{L"ListLabelElement", &Make<CListLabelElementUI>},
    Entry{L"ListTextElement", &Make<CControlUI>},
    Entry{L"ListHBoxElement", &Make<CControlUI>},
    Entry{L"ListContainerElement", &Make<CControlUI>},
    Entry{L"Tree", &Make<CControlUI>},
    Entry{L"TreeView", &Make<CControlUI>},
    Entry{L"TreeNode", &Make<CControlUI>},
    Entry{L"GifAnim", &Make<CControlUI>},
    Entry{L"ActiveX", &Make<CControlUI>},
    Entry{L"WebBrowser", &Make<CControlUI>},
};

}  // namespace

// This is a linear scan over the table. Because names are compared without case, "vbox" and "VBOX"
// both build a CVerticalLayoutUI.
std::unique_ptr<CControlUI> CreateBuiltinControl(std::wstring_view element) {
  for (const Entry& entry : kControls) {
    if (EqualsNoCase(entry.element, element))
      return entry.create();
  }
  // Unknown names give null, leaving the caller to decide what an unrecognised element means.
  return nullptr;
}

}  // namespace SkinUI
