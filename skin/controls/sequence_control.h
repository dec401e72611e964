// The frame-sequence animation that the sequence label and the sequence button share: a
// control of class Base whose background steps through a numbered series of images, one
// frame per tick of timer 2100 (CSequencePlayer holds the stepping). The timer runs only
// while the animation can be seen.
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
    Run();
  }
  void Stop() {
    running_ = false;
    if (this->manager_ != nullptr)
      this->manager_->KillTimer(this, CSequencePlayer::kTimerId);
  }
  // Started and not stopped since; the timer itself runs only while the animation can be
  // seen.
  bool IsRunning() const { return running_; }

  // --- CControlUI.
  void DoInit() override {
    Base::DoInit();
    if (player_.IsAutoStart())
      Run();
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
  void SetVisible(bool visible = true) override {
    Base::SetVisible(visible);
    SyncTimer();
  }
  void SetInternVisible(bool visible = true) override {
    Base::SetInternVisible(visible);
    SyncTimer();
  }
  void OnWindowShowing(bool showing) override {
    Base::OnWindowShowing(showing);
    SyncTimer();
  }

 private:
  void Run() {
    if (!running_) {
      running_ = true;
      period_ = player_.GetPeriod();
    }
    SyncTimer();
  }
  // A hidden animation (itself, a page or container above it, or the whole window) changes
  // nothing on screen, so its timer sleeps until it can be seen again, where it goes on
  // from the frame it was at.
  void SyncTimer() {
    if (this->manager_ == nullptr)
      return;
    if (running_ && this->IsVisible() && this->manager_->IsWindowShowing())
      this->manager_->SetTimer(this, CSequencePlayer::kTimerId, period_);
    else
      this->manager_->KillTimer(this, CSequencePlayer::kTimerId);
  }

  bool running_ = false;
  uint32_t period_ = 0;
  CSequencePlayer player_;
};

}  // namespace SkinUI
