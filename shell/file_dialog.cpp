/*
 * Shows the window's wxWidgets file and folder dialogs for importing layers, inspecting layers and
 * picking a template database, and returns the chosen paths as UTF-8. Each dialog starts in the
 * folder dialog_folders() gives for its kind. After a choice it reports the pick back, so the next
 * dialog of that kind starts near it. Import filters come from dialog_texts; inspection and
 * template filters are built here, each extension in lower and upper case. Cancelling yields
 * nullopt, and with no top window every chooser throws std::runtime_error.
 */
#include "shell/file_dialog.h"

#include "common/native_path.h"
#include "shell/dialog_folders.h"
#include "shell/dialog_texts.h"
#include "shell/inspection.h"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <cctype>
#include <stdexcept>
#include <utility>

namespace kartavel::shell {

namespace {

const char* const INSPECT_TITLE = "Виберіть шари для точної перевірки";
const char* const FOLDER_TITLE = "Виберіть теку з шарами GeoJSON або базу геоданих (.gdb)";
const char* const TEMPLATE_TITLE = "Виберіть базу геоданих для каталогу (GeoPackage або File Geodatabase)";
const char* const TEMPLATE_FOLDER_TITLE = "Виберіть теку бази геоданих (.gdb)";
const char* const TEMPLATE_FOLDER_BUTTON = "Вибрати теку бази геоданих (.gdb)…";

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
    // A geodatabase is a folder; a file in it stands for it.
    {"Файли бази геоданих File Geodatabase (будь-який файл у теці .gdb)", {"gdbtable", "gdbtablx"}},
};

const std::pair<const char*, std::vector<const char*>> TEMPLATE_FILTERS[] = {
    {"Файли GeoPackage (*.gpkg)", {"gpkg"}},
    {"Файли бази геоданих File Geodatabase (будь-який файл у теці .gdb)", {"gdbtable", "gdbtablx"}},
};

// For {"geojson", "json"} this gives "*.geojson;*.GEOJSON;*.json;*.JSON".
std::string _patterns(const std::vector<const char*>& extensions) {
  std::string out;
  for (const char* extension : extensions) {
    std::string upper = extension;
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out += (out.empty() ? "*." : ";*.") + std::string(extension) + ";*." + upper;
  }
  return out;
}

// Puts a combined entry with every filter's extensions first, so it is the one shown at first.
// Each filter follows, then a catch-all "*". For TEMPLATE_FILTERS: the combined
// gpkg+gdbtable+gdbtablx entry, then the GeoPackage entry, then the geodatabase entry, then all
// files.
template <std::size_t N>
std::string _wildcard(const char* every_label, const std::pair<const char*, std::vector<const char*>> (&filters)[N]) {
  std::vector<const char*> every;
  for (const auto& [label, extensions] : filters) every.insert(every.end(), extensions.begin(), extensions.end());
  std::string wildcard = every_label + std::string("|") + _patterns(every);
  for (const auto& [label, extensions] : filters) wildcard += "|" + std::string(label) + "|" + _patterns(extensions);
  return wildcard + "|Усі файли (*.*)|*";
}

wxWindow* _window() {
  // Before the app exists wxTheApp is null; both that and a missing top window end in the throw.
  wxWindow* window = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (!window) throw std::runtime_error("no window to show the file dialog in");
  return window;
}

// A folder chooser that starts where dialogs of its kind start.
std::optional<std::string> _choose_folder(const char* title, DialogKind kind, const wxString& start = wxEmptyString) {
  // An explicit start wins; an empty one means the remembered folder for the kind.
  const wxString from = !start.empty() ? start : wxString::FromUTF8(utf8_of(dialog_folders().start(kind)));
  // wxDD_DIR_MUST_EXIST keeps the answer to a folder that exists.
  wxDirDialog dialog(_window(), wxString::FromUTF8(title), from, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  const std::string chosen = dialog.GetPath().utf8_string();
  // Its parent is remembered: the next pick (another .gdb) is a sibling.
  dialog_folders().used(kind, path_from_utf8(chosen));
  return chosen;
}

// A button under the file list that leaves the file dialog for a folder
// chooser: a geodatabase is a folder, which a file dialog cannot pick.
class FolderButton : public wxFileDialogCustomizeHook {
 public:
  // Placed above wxID_HIGHEST so it cannot equal wxID_OK or wxID_CANCEL, letting ShowModal's
  // answer tell the button apart.
  static constexpr int CHOSEN = wxID_HIGHEST + 1;
  explicit FolderButton(wxFileDialog& dialog) : dialog_(dialog) {}
  // wxWidgets calls this while building the dialog; the button ends the modal loop with CHOSEN
  // instead of a file.
  void AddCustomControls(wxFileDialogCustomize& customizer) override {
    customizer.AddButton(wxString::FromUTF8(TEMPLATE_FOLDER_BUTTON))->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      dialog_.EndModal(CHOSEN);
    });
  }

 private:
  // Held by reference: the hook must not outlive the dialog. In choose_template_database it is
  // declared after the dialog, so it is destroyed first.
  wxFileDialog& dialog_;
};

std::optional<std::vector<std::string>> _choose(const wxString& title, const std::string& wildcard, DialogKind kind) {
  // wxFD_MULTIPLE allows several files, and wxFD_FILE_MUST_EXIST keeps out typed names of missing
  // files.
  wxFileDialog dialog(_window(), title, wxString::FromUTF8(utf8_of(dialog_folders().start(kind))), wxEmptyString,
                      wxString::FromUTF8(wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  wxArrayString paths;
  dialog.GetPaths(paths);
  std::vector<std::string> chosen;
  for (const wxString& path : paths) chosen.push_back(path.utf8_string());
  // Only the first path is reported to dialog_folders; an empty list changes nothing.
  if (!chosen.empty()) dialog_folders().used(kind, path_from_utf8(chosen.front()));
  return chosen;
}

}  // namespace

// Only this chooser uses the shared dialog_texts title and filters.
std::optional<std::vector<std::string>> choose_layer_files() {
  return _choose(wxString::FromUTF8(dialog_texts::IMPORT_LAYERS.title), dialog_texts::wildcard(dialog_texts::IMPORT_LAYERS),
                 DialogKind::import_layers);
}

std::optional<std::vector<std::string>> choose_files_to_inspect() {
  return _choose(wxString::FromUTF8(INSPECT_TITLE), _wildcard("Усі підтримувані шари", INSPECT_FILTERS),
                 DialogKind::inspect_layers);
}

// Shares the inspect_layers kind with choose_files_to_inspect, so both start from the same
// remembered folder.
std::optional<std::string> choose_folder_to_inspect() { return _choose_folder(FOLDER_TITLE, DialogKind::inspect_layers); }

std::optional<std::string> choose_template_database() {
  // Without wxFD_MULTIPLE only one database can be picked.
  wxFileDialog dialog(_window(), wxString::FromUTF8(TEMPLATE_TITLE),
                      wxString::FromUTF8(utf8_of(dialog_folders().start(DialogKind::templates))), wxEmptyString,
                      wxString::FromUTF8(_wildcard("Бази геоданих", TEMPLATE_FILTERS)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  FolderButton button(dialog);
  // The hook must be set before ShowModal for the button to appear.
  dialog.SetCustomizeHook(button);
  const int answer = dialog.ShowModal();
  if (answer == wxID_OK) {
    const std::string chosen = dialog.GetPath().utf8_string();
    dialog_folders().used(DialogKind::templates, path_from_utf8(chosen));
    return chosen;
  }
  // Cancel and any other answer give nullopt.
  if (answer != FolderButton::CHOSEN) return std::nullopt;
  // The folder chooser opens where the planner was.
  return _choose_folder(TEMPLATE_FOLDER_TITLE, DialogKind::templates, dialog.GetDirectory());
}

// Hands the three inspection choosers to Inspection, which calls them on the thread that runs its
// operations.
InspectionDialogs inspection_dialogs() {
  return {choose_files_to_inspect, choose_folder_to_inspect, choose_template_database};
}

}  // namespace kartavel::shell
