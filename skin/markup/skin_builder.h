// CSkinBuilder: turns a skin document into a control tree.
//
// The skin is the document itself (text that begins with "<") or the name of a skin file
// read through ReadResourceFile. Its first-level "Image", "Font", "Default" and
// "MultiLanguage" elements are registered with the manager, the attributes of a "Window"
// root go to the manager, and every other element below the root becomes a control: the
// element table of control_factory.cpp first, then the callback's CreateControl. An element
// nobody creates is skipped with its subtree. Children are built (and attached) before
// their parent's own attributes are applied.
//
// A skin is outside input, so one build is bounded: "Include" elements nest at most
// kMaxIncludeDepth files deep and expand at most kMaxIncludes times in all, and the build
// makes at most kMaxControls controls. Going beyond fails the whole build, with an error
// that names the included file it happened in (the caller names the skin it built).
//
// The builder keeps the last document it loaded, so the error of a failed load stays
// readable until the next Create.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skin/core/control.h"
#include "skin/core/skin_types.h"
#include "skin/markup/skin_markup.h"
#include "skin/markup/skin_markup_node.h"

namespace SkinUI {

class CSkinManagerUI;

class CSkinBuilder {
 public:
  static constexpr int kMaxIncludeDepth = 8;
  static constexpr int kMaxIncludes = 256;
  static constexpr int kMaxControls = 10000;

  CSkinBuilder() = default;
  CSkinBuilder(const CSkinBuilder&) = delete;
  CSkinBuilder& operator=(const CSkinBuilder&) = delete;

  // Builds a new tree and gives its root: the first control of the top level (null when
  // the document does not load or makes no control). Other top-level controls have no
  // parent to hold them and are dropped. The tree is not yet attached to `manager`: hand
  // it to CSkinManagerUI::AttachDialog.
  std::unique_ptr<CControlUI> Create(std::wstring_view skin,
                                     IDialogBuilderCallback* callback = nullptr,
                                     CSkinManagerUI* manager = nullptr);

  // Builds the top-level controls into `parent` and gives the first of them, owned by
  // `parent`; null when the document does not load, makes no control, or `parent` is not
  // a container.
  CControlUI* Create(std::wstring_view skin, IDialogBuilderCallback* callback,
                     CSkinManagerUI* manager, CControlUI* parent);

  // The document of the last Create, with its error when it did not load.
  const CSkinMarkup& GetMarkup() const { return markup_; }
  // Why the last Create failed: the document's load error, or the limit the skin went
  // beyond (the location is then empty).
  const std::wstring& GetLastErrorMessage() const;
  const std::wstring& GetLastErrorLocation() const;

 private:
  // What one build (and the files it includes) shares.
  struct Context {
    IDialogBuilderCallback* callback = nullptr;
    CSkinManagerUI* manager = nullptr;
    // Skin files being built, outermost first: an "Include" of one of them would never end.
    std::vector<std::wstring> includeChain;
    // Element depth across included files, kept within what one document may nest.
    int depth = 0;
    // The skin file being built ("" for a document given as text), for the messages.
    std::wstring_view file;
    int includes = 0;
    int controls = 0;
    // The limit the skin went beyond; the build stops at once.
    std::wstring error;
  };

  // The level being built: the parent that receives the controls, or, without one, the
  // slot that keeps the first control.
  struct Level {
    CControlUI* parent = nullptr;
    std::unique_ptr<CControlUI>* detachedRoot = nullptr;
  };

  CControlUI* Build(std::wstring_view skin, Context& context, Level level);
  // The top-level Build: a build that went beyond a limit leaves nothing behind.
  CControlUI* BuildBounded(std::wstring_view skin, Context& context, Level level);
  CControlUI* BuildLoaded(Context& context, Level level);
  bool Load(std::wstring_view skin);
  void RegisterResources(const CSkinMarkupNode& root, CSkinManagerUI& manager) const;
  void ApplyWindowAttributes(const CSkinMarkupNode& root, CSkinManagerUI& manager) const;

  static CControlUI* ParseLevel(const CSkinMarkupNode& node, Context& context, Level level);
  static void BuildInclude(const CSkinMarkupNode& node, Context& context, Level level,
                           CControlUI*& first);
  // Records that the build went beyond a limit: `cause`, and the included file it was in.
  static void Fail(Context& context, std::wstring_view cause);
  static std::unique_ptr<CControlUI> CreateControl(std::wstring_view element,
                                                   const Context& context);
  static CControlUI* Attach(std::unique_ptr<CControlUI> control, const CSkinMarkupNode& node,
                            Level level, bool& levelEnded);
  static void ApplyAttributes(CControlUI& control, const CSkinMarkupNode& node,
                              CSkinManagerUI* manager);

  CSkinMarkup markup_;
  std::wstring error_;
};

}  // namespace SkinUI
