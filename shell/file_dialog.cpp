#include "shell/file_dialog.h"

#include "common/native_path.h"
#include "shell/dialog_folders.h"
#include "shell/dialog_texts.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include <cctype>
#include <stdexcept>
#include <utility>

namespace kartavel::shell {

namespace {

const char* const INSPECT_TITLE = "Виберіть шари для точної перевірки";

// Label and patterns per filter, in the order the dialog lists them; the
// first takes every pattern of the others. Patterns in both cases: files
// from Windows tools often carry upper-case extensions.
const std::pair<const char*, std::vector<const char*>> INSPECT_FILTERS[] = {
    {"Файли GeoJSON (*.geojson, *.json)", {"geojson", "json"}},
    {"Файли Shapefile (*.shp)", {"shp"}},
    {"Файли GeoPackage (*.gpkg)", {"gpkg"}},
    {"Файли MapInfo (*.tab, *.mif)", {"tab", "mif"}},
    {"Файли GML (*.gml)", {"gml"}},
    {"Файли KML (*.kml)", {"kml"}},
    {"Файли DXF (*.dxf)", {"dxf"}},
    {"Файли FlatGeobuf (*.fgb)", {"fgb"}},
    {"Таблиці CSV (*.csv)", {"csv"}},
};

std::string _patterns(const std::vector<const char*>& extensions) {
  std::string out;
  for (const char* extension : extensions) {
    std::string upper = extension;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out += (out.empty() ? "*." : ";*.") + std::string(extension) + ";*." + upper;
  }
  return out;
}

std::string _inspect_wildcard() {
  std::vector<const char*> every;
  for (const auto& [label, extensions] : INSPECT_FILTERS) every.insert(every.end(), extensions.begin(), extensions.end());
  std::string wildcard = "Усі підтримувані шари|" + _patterns(every);
  for (const auto& [label, extensions] : INSPECT_FILTERS) wildcard += "|" + std::string(label) + "|" + _patterns(extensions);
  return wildcard + "|Усі файли (*.*)|*";
}

std::optional<std::vector<std::string>> _choose(const wxString& title, const std::string& wildcard, DialogKind kind) {
  wxWindow* window = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (!window) throw std::runtime_error("no window to show the file dialog in");
  wxFileDialog dialog(window, title, wxString::FromUTF8(utf8_of(dialog_folders().start(kind))), wxEmptyString,
                      wxString::FromUTF8(wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  wxArrayString paths;
  dialog.GetPaths(paths);
  std::vector<std::string> chosen;
  for (const wxString& path : paths) chosen.push_back(path.utf8_string());
  if (!chosen.empty()) dialog_folders().used(kind, path_from_utf8(chosen.front()));
  return chosen;
}

}  // namespace

std::optional<std::vector<std::string>> choose_layer_files() {
  return _choose(wxString::FromUTF8(dialog_texts::IMPORT_LAYERS.title), dialog_texts::wildcard(dialog_texts::IMPORT_LAYERS),
                 DialogKind::import_layers);
}

std::optional<std::vector<std::string>> choose_files_to_inspect() {
  return _choose(wxString::FromUTF8(INSPECT_TITLE), _inspect_wildcard(), DialogKind::inspect_layers);
}

}  // namespace kartavel::shell
