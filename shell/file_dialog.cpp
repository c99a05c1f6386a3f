#include "shell/file_dialog.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include <stdexcept>

namespace kartavel::shell {

namespace {
const char* const TITLE = "Виберіть шари GeoJSON";
const char* const WILDCARD =
    "GeoJSON Files (*.geojson)|*.geojson|JSON Files (*.json)|*.json|All Files (*.*)|*.*";
}

std::optional<std::vector<std::string>> choose_layer_files() {
  wxWindow* window = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (!window) throw std::runtime_error("no window to show the file dialog in");
  wxFileDialog dialog(window, wxString::FromUTF8(TITLE), wxEmptyString, wxEmptyString,
                      wxString::FromUTF8(WILDCARD), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  wxArrayString paths;
  dialog.GetPaths(paths);
  std::vector<std::string> chosen;
  for (const wxString& path : paths) chosen.push_back(path.utf8_string());
  return chosen;
}

}  // namespace kartavel::shell
