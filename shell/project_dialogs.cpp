#include "shell/project_dialogs.h"

#include "shell/dialog_texts.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kartavel::shell {

namespace {

namespace texts = dialog_texts;

wxWindow* top_window() {
  wxWindow* window = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (!window) throw std::runtime_error("немає вікна, у якому показати діалог");
  return window;
}

std::optional<std::string> show(wxFileDialog& dialog) {
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.GetPath().utf8_string();
}

// A name typed without the extension gets the first filter's one, so that
// the file shows under that filter later, unless that would replace a file
// the user was not asked about.
std::optional<std::string> show_save(wxFileDialog& dialog, const std::string& extension) {
  auto chosen = show(dialog);
  if (chosen && dialog.GetFilterIndex() == 0) {
    const std::filesystem::path path = std::filesystem::u8path(*chosen);
    std::error_code ignored;
    if (!path.has_extension() && !std::filesystem::exists(path.string() + extension, ignored)) *chosen += extension;
  }
  return chosen;
}

}  // namespace

project::Dialogs project_dialogs() {
  return {
      []() {
        wxFileDialog dialog(top_window(), wxString::FromUTF8(texts::OPEN_PROJECT.title), wxEmptyString, wxEmptyString,
                            wxString::FromUTF8(texts::wildcard(texts::OPEN_PROJECT)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        return show(dialog);
      },
      [](const std::string& folder, const std::string& file_name) {
        wxFileDialog dialog(top_window(), wxString::FromUTF8(texts::SAVE_PROJECT.title), wxString::FromUTF8(folder),
                            wxString::FromUTF8(file_name), wxString::FromUTF8(texts::wildcard(texts::SAVE_PROJECT)),
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        return show_save(dialog, project::FILE_EXTENSION);
      },
      [](const std::string& file_name) {
        wxFileDialog dialog(top_window(), wxString::FromUTF8(texts::SAVE_TABLE.title), wxEmptyString,
                            wxString::FromUTF8(file_name), wxString::FromUTF8(texts::wildcard(texts::SAVE_TABLE)),
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        return show_save(dialog, texts::TABLE_EXTENSION);
      },
  };
}

}  // namespace kartavel::shell
