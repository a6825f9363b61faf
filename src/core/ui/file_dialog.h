// Choosing a file inside the game's window: a list of the folders and the
// matching files of one folder (sorted without regard to letter case), ".." to
// go up as far as the root folder, Open and Cancel. Names on the disk may be
// Shift-JIS or UTF-8; they are shown as text either way.
#pragma once
#include <string>
#include <vector>

namespace k4::ui {

struct cFileEntry {
  std::string name;  // as on the disk
  bool folder = false;
  bool operator==(const cFileEntry&) const = default;
};

// Folders first, then files whose name contains one of the markers (ASCII
// letters compared without case, e.g. ".stg4"); each group sorted without case.
std::vector<cFileEntry> ListFolder(const std::string& hostFolder, const std::vector<std::string>& markers);
// The text shown for a name read from the disk (Shift-JIS names become UTF-8).
std::string DisplayName(const std::string& diskName);

struct cFileDialogSpec {
  std::string title;                 // UTF-8
  std::string root;                  // host folder the dialog never leaves
  std::string start;                 // host folder shown first (inside root)
  std::vector<std::string> markers;  // file-name markers, see ListFolder
  bool english = false;              // English button texts
  std::string headlessPick;          // the answer when no window can show a dialog
};

// The host path of the chosen file; empty when cancelled. Without a window that
// can show dialogs, the headless pick is the answer.
std::string ChooseFile(const cFileDialogSpec& spec);

}  // namespace k4::ui
