// CBoxLayoutUI: estimates, shares and places the children of a box along its axis.
#include "skin/layout/box_layout.h"

#include <algorithm>

namespace SkinUI {
namespace {

// The room across the axis inside the child's padding, unclamped.
int64_t CrossRoom(const LayoutAxis& axis, Size available, const Rect& pad) {
  return int64_t{axis.Cross(available)} - axis.CrossStart(pad) - axis.CrossEnd(pad);
}

}  // namespace

int64_t CBoxLayoutUI::AlignedCrossStart(CrossAlign align, const LayoutAxis& axis,
                                        const Rect& content, const Rect& pad, int size) {
  switch (align) {
    case CrossAlign::kCenter:
      // Centred in the content; the padding plays no part.
      return (int64_t{axis.CrossStart(content)} + axis.CrossEnd(content)) / 2 - size / 2;
    case CrossAlign::kEnd:
      return int64_t{axis.CrossEnd(content)} - axis.CrossEnd(pad) - size;
    case CrossAlign::kStart:
      break;
  }
  return int64_t{axis.CrossStart(content)} + axis.CrossStart(pad);
}

void CBoxLayoutUI::LayOut(const Rect& rc, const Rules& rules) {
  CControlUI::SetPos(rc);
  // Scroll bars are never drawn, so none takes room.
  const Rect content = GetContentRect();
  Place(rules, Estimate(rules, {content.Width(), content.Height()}), content);
}

CBoxLayoutUI::Plan CBoxLayoutUI::Estimate(const Rules& rules, Size available) const {
  const LayoutAxis& axis = rules.axis;
  Plan plan;
  for (const auto& item : items_) {
    CControlUI& child = *item;
    if (!child.IsVisible())
      continue;
    Slot slot{&child, child.IsFloat()};
    if (!slot.floating) {
      const Rect& pad = child.GetPadding();
      int estimate = 0;
      if (rules.stretch == Stretch::kZeroEstimate || axis.FixedMain(child) != 0) {
        const Size ask = axis.MakeSize(
            std::min(axis.MainLimit(child), axis.Main(available)),
            std::min(axis.CrossLimit(child), ClampExtent(CrossRoom(axis, available, pad))));
        estimate = axis.Main(child.EstimateSize(ask));
      }
      slot.stretchable = estimate == 0;
      if (slot.stretchable)
        ++plan.stretchables;
      else
        slot.extent = axis.ClampMain(child, estimate);
      plan.fixedTotal += int64_t{slot.extent} + axis.MainStart(pad) + axis.MainEnd(pad);
      ++plan.flowCount;
    }
    plan.slots.push_back(slot);
  }
  if (plan.flowCount > 1)
    plan.fixedTotal += int64_t{childPadding_} * (plan.flowCount - 1);
  return plan;
}

void CBoxLayoutUI::Place(const Rules& rules, const Plan& plan, const Rect& content) {
  const LayoutAxis& axis = rules.axis;
  const Size available{content.Width(), content.Height()};
  // What is left is shared among the stretchable children, rounded down; the last of them
  // takes all that is left, so the rounding remainder is not lost.
  const int share = plan.stretchables > 0
                        ? ClampExtent((axis.Main(available) - plan.fixedTotal) / plan.stretchables)
                        : 0;
  int64_t position = axis.MainStart(content);
  int64_t remaining = axis.Main(available);
  int64_t fixedToCome = plan.fixedTotal;
  int stretchSeen = 0;
  int flowSeen = 0;
  for (const Slot& slot : plan.slots) {
    CControlUI& child = *slot.control;
    if (slot.floating) {
      SetFloatPos(&child, content);
      continue;
    }
    const Rect& pad = child.GetPadding();
    ++flowSeen;
    remaining -= axis.MainStart(pad);
    // The fixed sizes of the children after this one, and the gaps before them.
    fixedToCome -= int64_t{axis.MainStart(pad)} + slot.extent + axis.MainEnd(pad);
    int extent = slot.extent;
    if (slot.stretchable) {
      ++stretchSeen;
      extent = stretchSeen == plan.stretchables
                   ? ClampExtent(remaining - axis.MainEnd(pad) - fixedToCome)
                   : share;
      extent = axis.ClampMain(child, extent);
    }
    const int cross = axis.ClampCross(
        child, std::min(axis.CrossLimit(child), ClampCoordinate(CrossRoom(axis, available, pad))));
    const int64_t crossStart = AlignedCrossStart(rules.align, axis, content, pad, cross);
    const int64_t mainStart = position + axis.MainStart(pad);
    child.SetPos(axis.MakeRect(mainStart, crossStart, mainStart + extent, crossStart + cross));
    position += int64_t{axis.MainStart(pad)} + extent + axis.MainEnd(pad) + childPadding_;
    remaining -= int64_t{extent} + axis.MainEnd(pad) + childPadding_;
    if (flowSeen < plan.flowCount)
      fixedToCome -= childPadding_;
  }
}

}  // namespace SkinUI
