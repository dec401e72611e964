// The frame-sequence animation that the sequence label and the sequence button share: a
// control of class Base whose background steps through a numbered series of images, one
// frame per tick of timer 2100 (CSequencePlayer holds the stepping).
#pragma once

#include <string>
#include <string_view>

#include "skin/controls/sequence_player.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {

template <class Base>
class TSequenceControl : public Base {
 public:
  TSequenceControl(int defaultSpan, bool defaultRound) : player_(defaultSpan, defaultRound) {}
  ~TSequenceControl() override { Stop(); }

  const std::wstring& GetSequenceImage() const { return player_.GetPattern(); }
  void SetSequenceImage(std::wstring_view pattern) { player_.SetPattern(pattern); }
  int GetSequenceCount() const { return player_.GetCount(); }
  void SetSequenceCount(int count) { player_.SetCount(count); }
  int GetSequenceSpan() const { return player_.GetSpan(); }
  void SetSequenceSpan(int span) { player_.SetSpan(span); }
  int GetCurrentFrame() const { return player_.GetCurrentFrame(); }

  // From frame 0, with the span as the period (a running timer keeps its period).
  void Start() {
    player_.Rewind();
    ArmTimer();
  }
  void Stop() {
    if (this->manager_ != nullptr)
      this->manager_->KillTimer(this, CSequencePlayer::kTimerId);
  }

  // --- CControlUI.
  void DoInit() override {
    Base::DoInit();
    if (player_.IsAutoStart())
      ArmTimer();
  }
  void DoEvent(TEventUI& event) override {
    Base::DoEvent(event);
    // Only the animation's own timer steps it.
    if (event.type != EventType::kTimer || event.wParam != CSequencePlayer::kTimerId)
      return;
    const CSequencePlayer::Step step = player_.Tick();
    if (step.stop)
      Stop();
    if (step.frame)
      this->SetBkImage(*step.frame);
  }
  void SetAttribute(std::wstring_view name, std::wstring_view value) override {
    if (!player_.SetAttribute(name, value))
      Base::SetAttribute(name, value);
  }

 private:
  void ArmTimer() {
    if (this->manager_ != nullptr)
      this->manager_->SetTimer(this, CSequencePlayer::kTimerId, player_.GetPeriod());
  }

  CSequencePlayer player_;
};

}  // namespace SkinUI
