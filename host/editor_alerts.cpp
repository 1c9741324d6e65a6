// The editors' alerts, and the host's own look at an editor's menu and alert.
#include "host/editor_answers.h"

void EditorAnswers::QueueAlert(int line, const std::string& said) {
  mAlerts.push_back({line, said, {}, ""});
}

void EditorAnswers::ShowAlert(const std::string& text, const std::string&) {
  if (mLooking && !mLookAlert) {
    mLookAlert = text;
    return;
  }
  if (!mAlerts.empty()) mAlerts.pop_front();
}

void EditorAnswers::BeginLook(const std::vector<int>& path) {
  mLooking = true;
  mLookPick = path;
  mLookAlert.reset();
}

std::optional<std::string> EditorAnswers::EndLook() {
  mLooking = false;
  mLookPick.reset();
  std::optional<std::string> alert = std::move(mLookAlert);
  mLookAlert.reset();
  return alert;
}

std::vector<int> EditorAnswers::TakeLookPick(const std::vector<HostedMenuItem>& menu) {
  const std::vector<int> path = *mLookPick;
  mLookPick.reset();
  // A menu other than the one looked for is dismissed.
  return WhyNotPickable(menu, path).empty() ? path : std::vector<int>();
}
