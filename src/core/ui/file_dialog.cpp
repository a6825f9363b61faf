/*
 * Lets the player walk a folder tree through a series of modal dialogs. ChooseFile builds a new
 * dialog for the folder it stands in, fills the list from ListFolder and turns the selected row
 * back into an entry, so rows and entries must keep the same order. Paths are built from the names
 * as the disk gives them; DisplayName converts only what is shown.
 */
#include "ui/file_dialog.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "base/sjis.h"
#include "ui/dialog.h"
#include "ui/widgets.h"

namespace k4::ui {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The lead byte gives the length: 0xE3 >> 4 is 14, so three bytes, and each following byte must
// have 10 as its top bits. A stray continuation byte or a sequence cut off by the end of the
// string fails.
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > s.size()) return false;
    for (int k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) >> 6) != 2) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::vector<cFileEntry> ListFolder(const std::string& hostFolder, const std::vector<std::string>& markers) {
  std::vector<cFileEntry> folders, files;
  std::error_code ec;
  // With the error_code forms a folder that cannot be opened or read further ends the loop instead
  // of throwing, and the entries read so far are returned.
  for (fs::directory_iterator it(hostFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code e2;
    if (it->is_directory(e2)) {
      folders.push_back({name, true});
      continue;
    }
    const std::string low = Lower(name);
    for (const std::string& m : markers)
      if (low.find(Lower(m)) != std::string::npos) {
        files.push_back({name, false});
        // A name that matches several markers is listed once.
        break;
      }
  }
  auto byName = [](const cFileEntry& a, const cFileEntry& b) {
    const std::string la = Lower(a.name), lb = Lower(b.name);
    // Names that differ only in case fall back to byte order, which keeps the sorting definite.
    return la != lb ? la < lb : a.name < b.name;
  };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

std::string DisplayName(const std::string& diskName) {
  return ValidUtf8(diskName) ? diskName : SjisToUtf8(diskName);
}

std::string ChooseFile(const cFileDialogSpec& spec) {
  if (!CanRunModal()) return spec.headlessPick;
  const fs::path root = fs::weakly_canonical(spec.root);
  fs::path folder = spec.start.empty() ? root : fs::weakly_canonical(spec.start);
  enum { kOpen = 1, kCancel = 2 };
  for (;;) {
    const std::vector<cFileEntry> entries = ListFolder(folder.string(), spec.markers);
    const bool canGoUp = folder != root && folder.has_parent_path();
    std::vector<std::string> rows;
    if (canGoUp) rows.push_back("..");
    for (const cFileEntry& e : entries) rows.push_back(e.folder ? "[" + DisplayName(e.name) + "]" : DisplayName(e.name));
    cDialog d(spec.title, 420);
    d.Add(std::make_unique<cLabel>(DisplayName(folder.string())));
    cList* list = d.Add(std::make_unique<cList>(rows, 0, 12));
    d.AddButton(spec.english ? "Open" : "開く", kOpen, true);
    d.AddButton(spec.english ? "Cancel" : "キャンセル", kCancel, false, true);
    // Open with no rows at all, in an empty root, counts as a cancel.
    if (!RunModal(d) || d.Result() != kOpen || rows.empty()) return std::string();
    int i = list->Selected();
    // The ".." row shifts the list by one: row 3 is then entries[2].
    if (canGoUp) {
      if (i == 0) {
        folder = folder.parent_path();
        continue;
      }
      --i;
    }
    if (i < 0 || i >= static_cast<int>(entries.size())) continue;
    const cFileEntry& e = entries[static_cast<size_t>(i)];
    if (e.folder) {
      folder /= e.name;
      continue;
    }
    return (folder / e.name).string();
  }
}

}  // namespace k4::ui
