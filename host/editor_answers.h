#pragma once
// The script's answers to the editors' menus and text entries, queued by `answer` lines and
// used in order by whichever editor opens a menu or an entry next. An answer that does not fit
// the menu it meets, or that nothing used, stops the run at the answer's line.
#include <deque>
#include <string>
#include <vector>

#include "kit/module/hosted_plugin.h"

class EditorAnswers : public HostedEditorDelegate {
 public:
  // said: the answer as the script gave it ("menu 2", "prompt \"-6\""), for messages.
  // An empty path dismisses the menu.
  void QueueMenu(int line, const std::string& said, const std::vector<int>& path);
  void QueuePrompt(int line, const std::string& said, const std::string& text);

  // After the command of line commandLine: false with "LINE: message" when an answer did not
  // fit its menu, or when an answer queued before the command is still unused.
  bool CheckAfterCommand(int commandLine, std::string* error);

  // A menu with no answer queued is dismissed, an entry cancelled.
  std::vector<int> AnswerMenu(const std::vector<HostedMenuItem>& menu) override;
  bool AnswerTextEntry(const HostedTextEntry& entry, std::string* text) override;
  // The session host opens no address: the editor hears that it could not be opened.
  bool OpenAddress(const std::string& address) override;

 private:
  struct Answer {
    int line = 0;
    std::string said;
    std::vector<int> path;
    std::string text;
  };

  std::deque<Answer> mMenus;
  std::deque<Answer> mPrompts;
  std::string mError;  // the first answer that did not fit, until checked
};

// Reads a menu answer: "I" or "I/J" (whole numbers from 0), or "dismiss" (an empty path).
bool ParseMenuAnswer(const std::string& text, std::vector<int>* path);
// Why path cannot be picked from menu, or empty when it can: every index in range, every
// title on the way enabled and opening a submenu, the last item enabled, no separator and no
// title of a submenu.
std::string WhyNotPickable(const std::vector<HostedMenuItem>& menu, const std::vector<int>& path);
