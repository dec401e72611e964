/*
 * Drives the label's frame animation with the manager's timer kTimerId. Start rewinds and sets the
 * timer, DoInit sets it for autostart, each tick asks the player for the next frame to show as the
 * background, and Stop kills the timer, also on destruction.
 */
#include "skin/controls/sequence_label.h"

#include "skin/core/skin_manager.h"

namespace SkinUI {

// A frame every 30 ms, wrapping after the last.
CSequenceLabelUI::CSequenceLabelUI() : player_(30, false) {}

CSequenceLabelUI::~CSequenceLabelUI() {
  Stop();
}

void CSequenceLabelUI::Start() {
  player_.Rewind();
  if (manager_ != nullptr)
    manager_->SetTimer(this, CSequencePlayer::kTimerId, player_.GetPeriod());
}

void CSequenceLabelUI::Stop() {
  if (manager_ != nullptr)
    manager_->KillTimer(this, CSequencePlayer::kTimerId);
}

void CSequenceLabelUI::DoInit() {
  CLabelUI::DoInit();
  if (player_.IsAutoStart() && manager_ != nullptr)
    manager_->SetTimer(this, CSequencePlayer::kTimerId, player_.GetPeriod());
}

void CSequenceLabelUI::DoEvent(TEventUI& event) {
  CLabelUI::DoEvent(event);
  // Only the animation's own timer steps it.
  if (event.type != EventType::kTimer || event.wParam != CSequencePlayer::kTimerId)
    return;
  const CSequencePlayer::Step step = player_.Tick();
  // A stop step carries no frame, so the last frame shown stays.
  if (step.stop)
    Stop();
  if (step.frame)
    SetBkImage(*step.frame);
}

void CSequenceLabelUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  // Names the player does not take fall through to the label.
  if (!player_.SetAttribute(name, value))
    CLabelUI::SetAttribute(name, value);
}

}  // namespace SkinUI
