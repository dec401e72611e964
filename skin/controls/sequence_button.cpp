/*
 * Drives the button's frame animation with the manager's timer kTimerId. Start rewinds and sets
 * the timer, DoInit sets it for autostart, each tick asks the player for the next frame to show as
 * the background, and Stop kills the timer, also on destruction.
 */
#include "skin/controls/sequence_button.h"

#include "skin/core/skin_manager.h"

namespace SkinUI {

// A frame every 60 ms, travelling back and forth.
CSequenceButtonUI::CSequenceButtonUI() : player_(60, true) {}

CSequenceButtonUI::~CSequenceButtonUI() {
  Stop();
}

void CSequenceButtonUI::Start() {
  player_.Rewind();
  if (manager_ != nullptr)
    manager_->SetTimer(this, CSequencePlayer::kTimerId, player_.GetPeriod());
}

void CSequenceButtonUI::Stop() {
  if (manager_ != nullptr)
    manager_->KillTimer(this, CSequencePlayer::kTimerId);
}

void CSequenceButtonUI::DoInit() {
  CButtonUI::DoInit();
  if (player_.IsAutoStart() && manager_ != nullptr)
    manager_->SetTimer(this, CSequencePlayer::kTimerId, player_.GetPeriod());
}

void CSequenceButtonUI::DoEvent(TEventUI& event) {
  CButtonUI::DoEvent(event);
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

void CSequenceButtonUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  // Names the player does not take fall through to the button.
  if (!player_.SetAttribute(name, value))
    CButtonUI::SetAttribute(name, value);
}

}  // namespace SkinUI
