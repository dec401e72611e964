// CSequenceButtonUI ("SequenceButton"): a button that animates a numbered series of images
// as its background, one frame per tick of timer 2100 (CSequencePlayer).
#pragma once

#include <string_view>

#include "skin/controls/button.h"
#include "skin/controls/sequence_player.h"

namespace SkinUI {

class CSequenceButtonUI : public CButtonUI {
 public:
  CSequenceButtonUI();
  ~CSequenceButtonUI() override;

  std::wstring_view GetClass() const override { return L"SequenceButton"; }

  const std::wstring& GetSequenceImage() const { return player_.GetPattern(); }
  void SetSequenceImage(std::wstring_view pattern) { player_.SetPattern(pattern); }
  int GetSequenceCount() const { return player_.GetCount(); }
  void SetSequenceCount(int count) { player_.SetCount(count); }
  int GetSequenceSpan() const { return player_.GetSpan(); }
  void SetSequenceSpan(int span) { player_.SetSpan(span); }
  int GetCurrentFrame() const { return player_.GetCurrentFrame(); }

  // From frame 0, with the span as the period (a running timer keeps its period).
  void Start();
  void Stop();

  // --- CControlUI.
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::wstring_view name, std::wstring_view value) override;

 private:
  CSequencePlayer player_;
};

}  // namespace SkinUI
