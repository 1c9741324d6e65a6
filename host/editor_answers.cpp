/*
 * Hands queued answers to an editor the moment it opens a menu or a text entry, and checks each
 * menu answer against the menu it meets. Menus and entries draw on separate queues, front first,
 * so a menu cannot use up a text meant for an entry. The callbacks have no way to report a misfit,
 * so they keep it in mError and dismiss the menu. CheckAfterCommand has to run after the command
 * to turn that, or an answer left over, into an error.
 */
#include "host/editor_answers.h"

#include "host/script.h"

namespace {

// "1/3": the path as the script writes it.
std::string PathText(const std::vector<int>& path, size_t count) {
  // count may stop short of the whole path, to name a submenu on the way: {1, 3} gives "1" for
  // count 1 and "1/3" for count 2.
  std::string text;
  for (size_t k = 0; k < count; ++k) text += (k ? "/" : "") + std::to_string(path[k]);
  return text;
}

}  // namespace

bool ParseMenuAnswer(const std::string& text, std::vector<int>* path) {
  path->clear();
  if (text == "dismiss") return true;
  const size_t slash = text.find('/');
  // Only the first slash splits: "1/2/3" leaves "2/3" as the second part, which the digit test
  // refuses.
  const std::vector<std::string> parts =
      slash == std::string::npos
          ? std::vector<std::string>{text}
          : std::vector<std::string>{text.substr(0, slash), text.substr(slash + 1)};
  for (const std::string& part : parts) {
    long long index = -1;
    // Digits only: no sign, no blank, no second slash.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
        !ParseInt(part, &index) || index > 1000000) {
      // "1/x" has already stored 1 by now; the caller must not see half a path, nor an empty one
      // without the false that tells it from dismiss.
      path->clear();
      return false;
    }
    path->push_back(static_cast<int>(index));
  }
  return true;
}

std::string WhyNotPickable(const std::vector<HostedMenuItem>& menu, const std::vector<int>& path) {
  // Walks down one level per index. An empty path skips the loop and fits whatever the menu holds.
  const std::vector<HostedMenuItem>* items = &menu;
  for (size_t k = 0; k < path.size(); ++k) {
    const int count = static_cast<int>(items->size());
    const std::string where = k == 0 ? "the menu" : "the submenu of item " + PathText(path, k);
    // Only the upper bound is tested, so indexes must not be negative; ParseMenuAnswer lets no
    // sign through.
    if (path[k] >= count)
      return where + " has no item " + std::to_string(path[k]) +
             (count == 0 ? " (it is empty)"
                         : " (its items are 0 to " + std::to_string(count - 1) + ")");
    const HostedMenuItem& item = (*items)[static_cast<size_t>(path[k])];
    const std::string name = "item " + PathText(path, k + 1) +
                             (item.text.empty() ? std::string() : " \"" + item.text + "\"");
    const bool last = k + 1 == path.size();
    if (item.flags & kHostedItemDisabled) return name + " is disabled";
    if (item.flags & kHostedItemSeparator) return name + " is a separator";
    if (last && item.opensSubmenu)
      return name + " opens a submenu: answer " + PathText(path, k + 1) + "/J for its item J";
    if (!last && !item.opensSubmenu) return name + " opens no submenu";
    items = &item.submenu;
  }
  return "";
}

void EditorAnswers::QueueMenu(int line, const std::string& said, const std::vector<int>& path) {
  mMenus.push_back({line, said, path, ""});
}

void EditorAnswers::QueuePrompt(int line, const std::string& said, const std::string& text) {
  mPrompts.push_back({line, said, {}, text});
}

bool EditorAnswers::CheckAfterCommand(int commandLine, std::string* error) {
  // A misfit comes before unused answers and is cleared once told, so the next check does not
  // repeat it.
  if (!mError.empty()) {
    *error = mError;
    mError.clear();
    return false;
  }
  if (!mAlerts.empty() && (mMenus.empty() || mAlerts.front().line < mMenus.front().line) &&
      (mPrompts.empty() || mAlerts.front().line < mPrompts.front().line)) {
    *error = std::to_string(mAlerts.front().line) + ": unused answer " + mAlerts.front().said +
             ": nothing opened an alert by the end of line " + std::to_string(commandLine);
    return false;
  }
  // Each queue is in line order, so the earlier of the two fronts is the first unused answer.
  const bool menuFirst =
      !mMenus.empty() && (mPrompts.empty() || mMenus.front().line < mPrompts.front().line);
  // A lone alert has returned above, so here all three queues are empty.
  if (!menuFirst && mPrompts.empty()) return true;
  const Answer& unused = menuFirst ? mMenus.front() : mPrompts.front();
  *error = std::to_string(unused.line) + ": unused answer " + unused.said + ": nothing opened " +
           (menuFirst ? "a menu" : "a text entry") + " by the end of line " +
           std::to_string(commandLine);
  return false;
}

std::vector<int> EditorAnswers::AnswerMenu(const std::vector<HostedMenuItem>& menu) {
  if (mLookPick) return TakeLookPick(menu);
  if (mMenus.empty()) return {};
  // Copied, because pop_front destroys the element that a reference would point to.
  const Answer answer = mMenus.front();
  mMenus.pop_front();
  const std::string why = WhyNotPickable(menu, answer.path);
  if (why.empty()) return answer.path;
  // One command may open several menus; only the first misfit is kept. The answer is used up
  // either way.
  if (mError.empty()) mError = std::to_string(answer.line) + ": answer " + answer.said + ": " + why;
  return {};
}

bool EditorAnswers::AnswerTextEntry(const HostedTextEntry&, std::string* text) {
  if (mPrompts.empty()) return false;
  *text = mPrompts.front().text;
  mPrompts.pop_front();
  return true;
}

bool EditorAnswers::OpenAddress(const std::string&) { return false; }
