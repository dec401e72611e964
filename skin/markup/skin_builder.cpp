/*
 * Turns a skin document into controls: Create loads the skin into markup_ (as text or a resource
 * file), registers the root's resource children and a Window root's attributes with the manager,
 * and then ParseLevel walks the element tree recursively. For each element it makes the control,
 * builds the children into it, attaches it to the level's parent or to the detached-root slot, and
 * only then applies its attributes. One Context travels through the whole build, including every
 * Include. Each Include is built by a fresh CSkinBuilder, so the included file keeps its own
 * document while the outer one is still being walked. The first limit exceeded sets
 * Context::error, stops every loop and makes Create discard what it built.
 */
#include "skin/markup/skin_builder.h"

#include <algorithm>
#include <array>
#include <cwctype>

#include "skin/archive/skin_resources.h"
#include "skin/core/attribute_values.h"
#include "skin/core/container.h"
#include "skin/core/skin_manager.h"
#include "skin/markup/control_factory.h"
#include "utils/debug_log.h"

namespace SkinUI {

namespace {

// First-level elements that register resources rather than make controls.
constexpr std::array<std::wstring_view, 4> kResourceElements = {L"Image", L"Font", L"Default",
                                                                L"MultiLanguage"};

// Names match case-insensitively; ParseLevel skips these at every depth, though RegisterResources
// only reads them among the root's direct children.
bool IsResourceElement(std::wstring_view name) {
  return std::any_of(kResourceElements.begin(), kResourceElements.end(),
                     [name](std::wstring_view element) { return EqualsNoCase(element, name); });
}

// The value of the first attribute named `name` ignoring case; null when there is none.
const wchar_t* FindAttributeNoCase(const CSkinMarkupNode& node, std::wstring_view name) {
  // The first matching attribute wins, so a later duplicate in any case is ignored;
  // CSkinMarkupNode::GetAttributeValue(name), by contrast, compares exactly.
  for (std::size_t i = 0; i < node.GetAttributeCount(); ++i) {
    if (EqualsNoCase(node.GetAttributeName(i), name))
      return node.GetAttributeValue(i).data();
  }
  return nullptr;
}

std::wstring_view AttributeNoCase(const CSkinMarkupNode& node, std::wstring_view name) {
  const wchar_t* value = FindAttributeNoCase(node, name);
  // An absent attribute and an empty one both give an empty view, so callers treat them alike.
  return value != nullptr ? std::wstring_view(value) : std::wstring_view();
}

bool IsTrueNoCase(std::wstring_view value) {
  return EqualsNoCase(value, L"true");
}

int IntAttributeNoCase(const CSkinMarkupNode& node, std::wstring_view name, int fallback) {
  const wchar_t* value = FindAttributeNoCase(node, name);
  return value != nullptr ? ParseInt(value, fallback) : fallback;
}

void RegisterImage(const CSkinMarkupNode& node, CSkinManagerUI& manager) {
  const std::wstring_view name = AttributeNoCase(node, L"name");
  // An Image without a name is not registered; restype, mask and shared may all be absent.
  if (name.empty())
    return;
  manager.AddImage(name, AttributeNoCase(node, L"restype"),
                   ParseColor(AttributeNoCase(node, L"mask")),
                   IsTrueNoCase(AttributeNoCase(node, L"shared")));
}

void RegisterFont(const CSkinMarkupNode& node, CSkinManagerUI& manager) {
  const int id = IntAttributeNoCase(node, L"id", -1);
  const std::wstring_view face = AttributeNoCase(node, L"name");
  // An absent id stays -1 and, like a missing face name, skips the font entirely.
  if (id < 0 || face.empty())
    return;
  // A missing size gives 12.
  const int size = IntAttributeNoCase(node, L"size", 12);
  const bool bold = IsTrueNoCase(AttributeNoCase(node, L"bold"));
  const bool underline = IsTrueNoCase(AttributeNoCase(node, L"underline"));
  const bool italic = IsTrueNoCase(AttributeNoCase(node, L"italic"));
  manager.AddFont(id, face, size, bold, underline, italic);
  // With default="true" the same face, size and style also become the manager's default font.
  if (IsTrueNoCase(AttributeNoCase(node, L"default")))
    manager.SetDefaultFont(face, size, bold, underline, italic);
}

void RegisterDefault(const CSkinMarkupNode& node, CSkinManagerUI& manager) {
  const std::wstring_view name = AttributeNoCase(node, L"name");
  if (!name.empty())
    manager.AddDefaultAttributeList(name, AttributeNoCase(node, L"value"));
}

void RegisterLanguageString(const CSkinMarkupNode& node) {
  const int id = IntAttributeNoCase(node, L"id", -1);
  const wchar_t* value = FindAttributeNoCase(node, L"value");
  // An empty value is still registered; only a missing value attribute or an id below 0 skips the
  // string.
  if (id >= 0 && value != nullptr)
    AddLanguageString(id, value);
}

// Skin file names as ReadResourceFile matches them: either separator, any case.
std::wstring IncludeKey(std::wstring_view source) {
  std::wstring key(source);
  // For example "Dlg\Main.XML" becomes "dlg/main.xml", so different spellings of one file compare
  // equal in the include chain.
  for (wchar_t& c : key)
    c = c == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Building a document

std::unique_ptr<CControlUI> CSkinBuilder::Create(std::wstring_view skin,
                                                 IDialogBuilderCallback* callback,
                                                 CSkinManagerUI* manager) {
  // A Level with no parent sends the first top-level control into `root`; Attach destroys every
  // later top-level one.
  Context context{.callback = callback, .manager = manager};
  std::unique_ptr<CControlUI> root;
  BuildBounded(skin, context, Level{nullptr, &root});
  // A build that went beyond a limit may already have filled `root`; dropping it means the caller
  // never gets a partial tree.
  if (!error_.empty())
    root.reset();
  return root;
}

CControlUI* CSkinBuilder::Create(std::wstring_view skin, IDialogBuilderCallback* callback,
                                 CSkinManagerUI* manager, CControlUI* parent) {
  // Without a parent nothing would hold the tree: the owning overload is the one for that.
  if (parent == nullptr)
    return nullptr;
  Context context{.callback = callback, .manager = manager};
  CContainerUI* container = parent->AsContainer();
  // The count before the build marks where this build's controls begin, so only those are removed
  // on failure.
  const int before = container != nullptr ? container->GetCount() : 0;
  CControlUI* first = BuildBounded(skin, context, Level{parent, nullptr});
  if (error_.empty())
    return first;
  // The parent keeps none of a build that failed.
  while (container != nullptr && container->GetCount() > before)
    container->Remove(container->GetItemAt(container->GetCount() - 1));
  return nullptr;
}

const std::wstring& CSkinBuilder::GetLastErrorMessage() const {
  // A limit error from the build takes precedence; otherwise the message is the last document
  // load's read or parse error.
  return error_.empty() ? markup_.GetLastErrorMessage() : error_;
}

const std::wstring& CSkinBuilder::GetLastErrorLocation() const {
  static const std::wstring kNone;
  // Limit errors have no text position, so a static empty string is returned, which outlives the
  // call.
  return error_.empty() ? markup_.GetLastErrorLocation() : kNone;
}

CControlUI* CSkinBuilder::BuildBounded(std::wstring_view skin, Context& context, Level level) {
  // Cleared first so an earlier Create's error cannot make this build look failed.
  error_.clear();
  CControlUI* first = Build(skin, context, level);
  // Only this top-level call moves the shared error out; the nested Builds of included files leave
  // it in the Context so the outer loops see it and stop.
  error_ = std::move(context.error);
  return error_.empty() ? first : nullptr;
}

CControlUI* CSkinBuilder::Build(std::wstring_view skin, Context& context, Level level) {
  if (!Load(skin))
    return nullptr;
  const std::wstring_view outerFile = context.file;
  // A skin given as text has no file name to report; restoring the outer name afterwards makes a
  // failure after an include returns name the including file.
  context.file = skin.starts_with(L'<') ? std::wstring_view() : skin;
  CControlUI* first = BuildLoaded(context, level);
  context.file = outerFile;
  return first;
}

CControlUI* CSkinBuilder::BuildLoaded(Context& context, Level level) {
  const CSkinMarkupNode root = markup_.GetRoot();
  if (context.manager != nullptr) {
    // Resources of every file, included ones too, are registered before its controls are made, so
    // attributes applied in ParseLevel can refer to them.
    RegisterResources(root, *context.manager);
    // Window attributes apply only once the manager has a paint window, and an included file whose
    // root is Window applies its own as well.
    if (EqualsNoCase(root.GetName(), L"Window") && context.manager->GetPaintWindow() != nullptr)
      ApplyWindowAttributes(root, *context.manager);
  }
  return ParseLevel(root, context, level);
}

bool CSkinBuilder::Load(std::wstring_view skin) {
  // Anything not starting with '<', the empty string included, is taken as a file name for
  // ReadResourceFile.
  if (!skin.empty() && skin.front() == L'<')
    return markup_.LoadFromString(skin);
  return markup_.LoadFromFile(skin, MarkupEncoding::Utf8);
}

void CSkinBuilder::RegisterResources(const CSkinMarkupNode& root, CSkinManagerUI& manager) const {
  // Only the root's direct children are registered; resource elements deeper down are neither
  // registered nor made into controls.
  for (CSkinMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
    const std::wstring_view name = node.GetName();
    if (EqualsNoCase(name, L"Image"))
      RegisterImage(node, manager);
    else if (EqualsNoCase(name, L"Font"))
      RegisterFont(node, manager);
    else if (EqualsNoCase(name, L"Default"))
      RegisterDefault(node, manager);
    else if (EqualsNoCase(name, L"MultiLanguage"))
      RegisterLanguageString(node);
  }
}

void CSkinBuilder::ApplyWindowAttributes(const CSkinMarkupNode& root,
                                         CSkinManagerUI& manager) const {
  for (std::size_t i = 0; i < root.GetAttributeCount(); ++i) {
    const std::wstring_view name = root.GetAttributeName(i);
    const std::wstring_view value = root.GetAttributeValue(i);
    // A size beyond the window's limits keeps the default, as an absent one does.
    if (!manager.SetWindowAttribute(name, value))
      KT_LOG(L"CSkinBuilder::ApplyWindowAttributes", __LINE__, L"%ls=\"%ls\" refused\r\n",
             std::wstring(name).c_str(), std::wstring(value).c_str());
  }
}

// ---------------------------------------------------------------------------------------
// Elements into controls

CControlUI* CSkinBuilder::ParseLevel(const CSkinMarkupNode& node, Context& context, Level level) {
  // context.depth counts levels across included files, so recursion stays within the same
  // kMaxDepth each parser enforces per document: a file nested 200 deep including one nested 100
  // deep fails here.
  if (context.depth >= CSkinMarkup::kMaxDepth) {
    Fail(context, L"elements nest more than " + std::to_wstring(CSkinMarkup::kMaxDepth) +
                      L" levels deep across included files");
    return nullptr;
  }
  ++context.depth;
  CControlUI* first = nullptr;
  // Checking the error each turn stops this level as soon as any nested level or include fails.
  for (CSkinMarkupNode child = node.GetChild(); child.IsValid() && context.error.empty();
       child = child.GetSibling()) {
    const std::wstring_view element = child.GetName();
    if (IsResourceElement(element))
      continue;
    if (EqualsNoCase(element, L"Include")) {
      BuildInclude(child, context, level, first);
      continue;
    }
    // An element no factory knows yields null and is skipped together with its children.
    std::unique_ptr<CControlUI> control = CreateControl(element, context);
    if (!control)
      continue;
    // The count is taken when a control is made, so controls later refused or dropped count too;
    // the one that exceeds the limit is destroyed when `control` leaves scope.
    if (++context.controls > kMaxControls) {
      Fail(context, L"more than " + std::to_wstring(kMaxControls) + L" controls in one window");
      break;
    }
    // Children are built into the control while it is still unattached, so a control that is
    // refused or dropped takes its whole subtree with it.
    if (child.HasChildren())
      ParseLevel(child, context, Level{control.get(), nullptr});
    bool levelEnded = false;
    CControlUI* attached = Attach(std::move(control), child, level, levelEnded);
    // The parent is not a container, so no later sibling could be attached either; the level then
    // reports no first control.
    if (levelEnded) {
      first = nullptr;
      break;
    }
    if (attached == nullptr)
      continue;
    // Attributes come after attaching, so SetAttribute sees the final parent; a refused or dropped
    // control gets none.
    ApplyAttributes(*attached, child, context.manager);
    if (first == nullptr)
      first = attached;
  }
  --context.depth;
  return first;
}

void CSkinBuilder::BuildInclude(const CSkinMarkupNode& node, Context& context, Level level,
                                CControlUI*& first) {
  // The attribute name is matched exactly here, unlike the case-insensitive lookups used for
  // resource elements.
  const std::wstring_view source = node.GetAttributeValue(L"source");
  if (source.empty())
    return;
  const std::wstring key = IncludeKey(source);
  // A file already in the chain is skipped with a log entry rather than failing the build.
  if (std::find(context.includeChain.begin(), context.includeChain.end(), key) !=
      context.includeChain.end()) {
    KT_LOG(L"CSkinBuilder::BuildInclude", __LINE__, L"%ls includes itself\r\n", key.c_str());
    return;
  }
  // The chain is checked before pushing, so with kMaxIncludeDepth at 8 the ninth nested include
  // fails.
  if (context.includeChain.size() >= kMaxIncludeDepth) {
    Fail(context, L"the include of " + std::wstring(source) + L" nests more than " +
                      std::to_wstring(kMaxIncludeDepth) + L" skin files deep");
    return;
  }
  // count repeats the whole included file into the same level; a count of 0 or less builds
  // nothing.
  const int count = ParseInt(node.GetAttributeValue(L"count"), 1);
  // Written as a subtraction so it cannot overflow: with 250 includes made, a count of 10 exceeds
  // the 6 left and fails before any copy is built.
  if (count > kMaxIncludes - context.includes) {
    Fail(context, L"the include of " + std::wstring(source) + L" makes more than " +
                      std::to_wstring(kMaxIncludes) + L" includes in one skin");
    return;
  }
  context.includeChain.push_back(key);
  for (int i = 0; i < count && context.error.empty(); ++i) {
    ++context.includes;
    // Each copy needs its own builder because this builder's document is still being walked by the
    // caller; the shared Context carries depth, counts and the chain across.
    CSkinBuilder builder;
    CControlUI* built = builder.Build(source, context, level);
    // A file that does not load only ends this include's copies with a log entry and does not fail
    // the build; the nested builder's error_ stays empty because Build, not BuildBounded, ran, so
    // the message logged is the load error.
    if (!builder.GetMarkup().IsValid()) {
      KT_LOG(L"CSkinBuilder::BuildInclude", __LINE__, L"%ls: %ls\r\n", key.c_str(),
             builder.GetLastErrorMessage().c_str());
      break;
    }
    if (first == nullptr)
      first = built;
  }
  // Popped even after a failure, so sibling includes see only the chain of their own level.
  context.includeChain.pop_back();
}

void CSkinBuilder::Fail(Context& context, std::wstring_view cause) {
  // Only the first cause is kept; limits reached again while the loops unwind do not overwrite it.
  if (!context.error.empty())
    return;
  context.error = cause;
  // The caller names the skin it asked for; an included file is named here.
  if (!context.includeChain.empty())
    context.error += L" (in " + std::wstring(context.file) + L")";
}

std::unique_ptr<CControlUI> CSkinBuilder::CreateControl(std::wstring_view element,
                                                        const Context& context) {
  // The built-in element table wins; the callback only sees names it does not know.
  std::unique_ptr<CControlUI> control = CreateBuiltinControl(element);
  if (!control && context.callback != nullptr)
    control = context.callback->CreateControl(element);
  return control;
}

CControlUI* CSkinBuilder::Attach(std::unique_ptr<CControlUI> control, const CSkinMarkupNode& node,
                                 Level level, bool& levelEnded) {
  CControlUI* raw = control.get();
  // Without a parent only the first control is kept; for any later one this returns null and
  // `control` destroys it on return.
  if (level.parent == nullptr) {
    if (*level.detachedRoot)
      return nullptr;
    *level.detachedRoot = std::move(control);
    return raw;
  }
  // cover="true" (value in any case) makes the control the parent's cover instead of a child, even
  // when the parent is not a container.
  if (IsTrueNoCase(node.GetAttributeValue(L"cover"))) {
    level.parent->SetCover(std::move(control));
    return raw;
  }
  CContainerUI* container = level.parent->AsContainer();
  if (container == nullptr) {
    levelEnded = true;
    return nullptr;
  }
  // A refused child is destroyed by the container.
  return container->Add(std::move(control)) ? raw : nullptr;
}

void CSkinBuilder::ApplyAttributes(CControlUI& control, const CSkinMarkupNode& node,
                                   CSkinManagerUI* manager) {
  // Attached for the time being, so that attributes can reach fonts and images; the whole
  // tree is attached for good when its root is handed to the manager.
  if (manager != nullptr) {
    control.SetManager(manager, control.GetParent(), false);
    // Defaults for the element name go first, so the node's own attributes, set afterwards,
    // override them.
    if (const std::wstring* defaults = manager->GetDefaultAttributeList(node.GetName()))
      control.ApplyAttributeList(*defaults);
  }
  for (std::size_t i = 0; i < node.GetAttributeCount(); ++i)
    control.SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
  if (manager != nullptr)
    control.SetManager(nullptr, control.GetParent(), false);
}

}  // namespace SkinUI
