/*
 * Builds the three file dialogs that the project operations use. Each is modal over the app's top
 * window and starts in the folder dialog_folders keeps for its kind, and the path chosen is
 * reported back for that kind. Each dialog answers with the chosen UTF-8 path, or with nothing
 * when it is cancelled. The two save dialogs ask before replacing a file and may add their first
 * filter's extension.
 */
#include "shell/project_dialogs.h"

#include "common/native_path.h"
#include "shell/dialog_folders.h"
#include "shell/dialog_texts.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kartavel::shell {

namespace {

namespace texts = dialog_texts;

// The dialog needs a parent window; with no app or no top window this throws instead of showing an
// unparented dialog.
wxWindow* top_window() {
  wxWindow* window = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (!window) throw std::runtime_error("немає вікна, у якому показати діалог");
  return window;
}

wxString start_folder(DialogKind kind) { return wxString::FromUTF8(utf8_of(dialog_folders().start(kind))); }

// A cancelled dialog returns at once, so only a path the user actually chose reaches
// dialog_folders.
std::optional<std::string> show(wxFileDialog& dialog, DialogKind kind) {
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  std::string chosen = dialog.GetPath().utf8_string();
  dialog_folders().used(kind, path_from_utf8(chosen));
  return chosen;
}

// A name typed without the extension gets the first filter's one, so that
// the file shows under that filter later, unless that would replace a file
// the user was not asked about.
std::optional<std::string> show_save(wxFileDialog& dialog, DialogKind kind, const std::string& extension) {
  auto chosen = show(dialog, kind);
  // Only the first filter adds the extension. For example, "plan" becomes "plan" plus the
  // extension, while "plan.txt" or a name typed under another filter stays as typed.
  if (chosen && dialog.GetFilterIndex() == 0) {
    const std::filesystem::path path = std::filesystem::u8path(*chosen);
    std::error_code ignored;
    // If the check for the extended name fails, it counts as no such file, so the extension is
    // still added.
    if (!path.has_extension() && !std::filesystem::exists(path.string() + extension, ignored)) *chosen += extension;
  }
  return chosen;
}

}  // namespace

// The three dialogs are, in order: open a project, save a project, save a table.
project::Dialogs project_dialogs() {
  return {
      []() {
        wxFileDialog dialog(top_window(), wxString::FromUTF8(texts::OPEN_PROJECT.title),
                            start_folder(DialogKind::projects), wxEmptyString,
                            wxString::FromUTF8(texts::wildcard(texts::OPEN_PROJECT)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        return show(dialog, DialogKind::projects);
      },
      [](const std::string& folder, const std::string& file_name) {
        wxFileDialog dialog(top_window(), wxString::FromUTF8(texts::SAVE_PROJECT.title),
                            folder.empty() ? start_folder(DialogKind::projects) : wxString::FromUTF8(folder),
                            wxString::FromUTF8(file_name), wxString::FromUTF8(texts::wildcard(texts::SAVE_PROJECT)),
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        return show_save(dialog, DialogKind::projects, project::FILE_EXTENSION);
      },
      [](const std::string& file_name) {
        wxFileDialog dialog(top_window(), wxString::FromUTF8(texts::SAVE_TABLE.title), start_folder(DialogKind::tables),
                            wxString::FromUTF8(file_name), wxString::FromUTF8(texts::wildcard(texts::SAVE_TABLE)),
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        return show_save(dialog, DialogKind::tables, texts::TABLE_EXTENSION);
      },
  };
}

}  // namespace kartavel::shell
