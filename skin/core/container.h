// CContainerUI: a control that owns child controls. The plain container gives every
// visible child the content rectangle (its rectangle minus the inset) minus the child's
// padding; the layouts derive from it and place children their own way.
#pragma once

#include <memory>
#include <vector>

#include "skin/core/control.h"

namespace SkinUI {

// Child alignment values ("childalign", "childvalign"), the same numbers as the text flags.
inline constexpr int kChildAlignLeft = 0;
inline constexpr int kChildAlignCenter = 1;
inline constexpr int kChildAlignRight = 2;
inline constexpr int kChildAlignTop = 0;
inline constexpr int kChildAlignVCenter = 4;
inline constexpr int kChildAlignBottom = 8;

class CContainerUI : public CControlUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  std::wstring_view GetClass() const override { return L"Container"; }
  CContainerUI* AsContainer() override { return this; }

  // --- Children. Add/AddAt take ownership; a refused child (null, or AddAt beyond the
  // end) is destroyed and false returned. Remove destroys the child.
  virtual bool Add(std::unique_ptr<CControlUI> control);
  virtual bool AddAt(std::unique_ptr<CControlUI> control, int index);
  virtual bool Remove(CControlUI* control);
  virtual void RemoveAll();
  // Takes a child out without destroying it; null when it is not a child.
  virtual std::unique_ptr<CControlUI> Detach(CControlUI* control);
  CControlUI* GetItemAt(int index) const;
  int GetCount() const { return static_cast<int>(items_.size()); }
  // The child's index, or -1.
  int IndexOf(const CControlUI* control) const;

  // --- Container attributes.
  const Rect& GetInset() const { return inset_; }
  void SetInset(const Rect& inset);
  int GetChildPadding() const { return childPadding_; }
  void SetChildPadding(int padding);
  int GetChildAlign() const { return childAlign_; }
  void SetChildAlign(int align);
  int GetChildVAlign() const { return childVAlign_; }
  void SetChildVAlign(int align);
  bool IsMouseChildEnabled() const { return mouseChild_; }
  void SetMouseChildEnabled(bool enabled = true) { mouseChild_ = enabled; }
  // Accepted from the skins; no scroll bars are drawn.
  bool HasVScrollBar() const { return vScrollBar_; }
  bool HasHScrollBar() const { return hScrollBar_; }

  // --- CControlUI.
  void SetManager(CSkinManagerUI* manager, CControlUI* parent, bool init = true) override;
  void SetPos(const Rect& rc) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetEnabled(bool enabled = true) override;
  CControlUI* FindControlAt(Point pt) override;
  CControlUI* ForEachControl(const std::function<bool(CControlUI*)>& visitor) override;
  void SetAttribute(std::wstring_view name, std::wstring_view value) override;
  void DoPaint(cairo_t* cr, const Rect& paint) override;

 protected:
  // The rectangle children are placed in: the item rectangle minus the inset.
  Rect GetContentRect() const;
  // Places a floating child by its fixed position and size (or its float fractions)
  // relative to `content`.
  void SetFloatPos(CControlUI* child, const Rect& content);

  std::vector<std::unique_ptr<CControlUI>> items_;
  Rect inset_;
  int childPadding_ = 0;
  int childAlign_ = kChildAlignLeft;
  int childVAlign_ = kChildAlignTop;
  bool mouseChild_ = true;
  bool vScrollBar_ = false;
  bool hScrollBar_ = false;
};

}  // namespace SkinUI
