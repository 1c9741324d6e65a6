#pragma once
// The script's answers to the editors' menus and text entries, queued by `answer` lines and
// used in order by whichever editor opens a menu or an entry next. An answer that does not fit
// the menu it meets, or that nothing used, stops the run at the answer's line.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "kit/module/hosted_plugin.h"

class EditorAnswers : public HostedEditorDelegate {
 public:
  // said: the answer as the script gave it ("menu 2", "prompt \"-6\""), for messages.
  // An empty path dismisses the menu.
  void QueueMenu(int line, const std::string& said, const std::vector<int>& path);
  void QueuePrompt(int line, const std::string& said, const std::string& text);
  // The next alert is dismissed by this answer (an alert with none gets the same button, the
  // affirmative one, but an answer that nothing used stops the run).
  void QueueAlert(int line, const std::string& said);

  // For the host's own look at an editor (print NAME about): the next menu picks path ahead of
  // every queued answer, and the next alert's text is kept instead of using a queued answer.
  void BeginLook(const std::vector<int>& path);
  // Ends the look; the alert's text, or nothing when no alert was shown.
  std::optional<std::string> EndLook();

  // After the command of line commandLine: false with "LINE: message" when an answer did not
  // fit its menu, or when an answer queued before the command is still unused.
  bool CheckAfterCommand(int commandLine, std::string* error);

  // A menu with no answer queued is dismissed, an entry cancelled.
  std::vector<int> AnswerMenu(const std::vector<HostedMenuItem>& menu) override;
  bool AnswerTextEntry(const HostedTextEntry& entry, std::string* text) override;
  // The session host opens no address: the editor hears that it could not be opened.
  bool OpenAddress(const std::string& address) override;
  void ShowAlert(const std::string& text, const std::string& caption) override;

 private:
  struct Answer {
    int line = 0;
    std::string said;
    std::vector<int> path;
    std::string text;
  };

  std::deque<Answer> mMenus;
  std::deque<Answer> mPrompts;
  std::deque<Answer> mAlerts;
  bool mLooking = false;
  std::optional<std::vector<int>> mLookPick;
  std::optional<std::string> mLookAlert;
  std::vector<int> TakeLookPick(const std::vector<HostedMenuItem>& menu);
  std::string mError;  // the first answer that did not fit, until checked
};

// Reads a menu answer: "I" or "I/J" (whole numbers from 0), or "dismiss" (an empty path).
bool ParseMenuAnswer(const std::string& text, std::vector<int>* path);
// Why path cannot be picked from menu, or empty when it can: every index in range, every
// title on the way enabled and opening a submenu, the last item enabled, no separator and no
// title of a submenu.
std::string WhyNotPickable(const std::vector<HostedMenuItem>& menu, const std::vector<int>& path);
