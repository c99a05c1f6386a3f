#include "shell/project_dialogs.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kartavel::shell {

namespace {

const char* const WILDCARD = "Проєкт Kartavel (*.kartavel)|*.kartavel|Усі файли (*)|*";
const char* const OPEN_TITLE = "Відкрити проєкт";
const char* const SAVE_TITLE = "Зберегти проєкт";
const char* const TABLE_WILDCARD = "Таблиця CSV (*.csv)|*.csv|Усі файли (*)|*";
const char* const TABLE_TITLE = "Зберегти каталог як таблицю CSV";
const char* const TABLE_EXTENSION = ".csv";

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
        wxFileDialog dialog(top_window(), wxString::FromUTF8(OPEN_TITLE), wxEmptyString, wxEmptyString,
                            wxString::FromUTF8(WILDCARD), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        return show(dialog);
      },
      [](const std::string& folder, const std::string& file_name) {
        wxFileDialog dialog(top_window(), wxString::FromUTF8(SAVE_TITLE), wxString::FromUTF8(folder),
                            wxString::FromUTF8(file_name), wxString::FromUTF8(WILDCARD),
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        return show_save(dialog, project::FILE_EXTENSION);
      },
      [](const std::string& file_name) {
        wxFileDialog dialog(top_window(), wxString::FromUTF8(TABLE_TITLE), wxEmptyString,
                            wxString::FromUTF8(file_name), wxString::FromUTF8(TABLE_WILDCARD),
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        return show_save(dialog, TABLE_EXTENSION);
      },
  };
}

}  // namespace kartavel::shell
