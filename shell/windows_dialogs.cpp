// The file dialogs on Windows: the system's own (IFileOpenDialog,
// IFileSaveDialog) with the same titles and filters as the window's dialogs
// elsewhere (shell/dialog_texts.h), over whatever window is in front (the
// browser showing the page). They run on the operations' thread, a COM
// single-threaded apartment.
#include "common/native_path.h"
#include "project/project_files.h"
#include "shell/dialog_folders.h"
#include "shell/dialog_texts.h"
#include "shell/file_dialog.h"
#include "shell/project_dialogs.h"

#include <windows.h>
#include <shobjidl.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kartavel::shell {

namespace {

namespace texts = dialog_texts;

// Owns one COM reference.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

std::wstring _wide(std::string_view utf8) { return path_from_utf8(utf8).wstring(); }

void _check(HRESULT result, const char* what) {
  if (FAILED(result)) throw std::runtime_error(std::string("діалог не відкрився (") + what + ")");
}

// The texts as the dialog takes them; `specs` points into `owned`.
struct Filters {
  explicit Filters(const texts::Dialog& dialog) {
    for (const auto& filter : dialog.filters) owned.push_back({_wide(filter.label), _wide(filter.patterns)});
    for (const auto& [label, patterns] : owned) specs.push_back({label.c_str(), patterns.c_str()});
  }
  std::vector<std::pair<std::wstring, std::wstring>> owned;
  std::vector<COMDLG_FILTERSPEC> specs;
};

// The dialog starts in `folder` when it is given and exists.
void _start_in(IFileDialog* dialog, const std::filesystem::path& folder) {
  if (folder.empty()) return;
  Com<IShellItem> start;
  if (SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_PPV_ARGS(start.out()))))
    dialog->SetFolder(start.get());
}

void _dress(IFileDialog* dialog, const texts::Dialog& text, const Filters& filters, FILEOPENDIALOGOPTIONS wanted) {
  FILEOPENDIALOGOPTIONS options = 0;
  _check(dialog->GetOptions(&options), "options");
  _check(dialog->SetOptions(options | wanted | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST), "options");
  _check(dialog->SetTitle(_wide(text.title).c_str()), "title");
  _check(dialog->SetFileTypes(static_cast<UINT>(filters.specs.size()), filters.specs.data()), "filters");
  _check(dialog->SetFileTypeIndex(1), "filters");
}

// False when the user cancelled.
bool _show(IFileDialog* dialog) {
  const HRESULT shown = dialog->Show(GetForegroundWindow());
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return false;
  _check(shown, "show");
  return true;
}

std::string _path_of(IShellItem* item) {
  PWSTR name = nullptr;
  _check(item->GetDisplayName(SIGDN_FILESYSPATH, &name), "path");
  std::string path;
  try {
    path = utf8_of(std::filesystem::path(name));
  } catch (...) {
    CoTaskMemFree(name);
    throw;
  }
  CoTaskMemFree(name);
  return path;
}

std::optional<std::vector<std::string>> _open(const texts::Dialog& text, bool many, DialogKind kind) {
  Com<IFileOpenDialog> dialog;
  _check(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out())), "create");
  const Filters filters(text);
  _dress(dialog.get(), text, filters, FOS_FILEMUSTEXIST | (many ? FILEOPENDIALOGOPTIONS{FOS_ALLOWMULTISELECT} : FILEOPENDIALOGOPTIONS{0}));
  _start_in(dialog.get(), dialog_folders().start(kind));
  if (!_show(dialog.get())) return std::nullopt;
  Com<IShellItemArray> items;
  _check(dialog->GetResults(items.out()), "results");
  DWORD count = 0;
  _check(items->GetCount(&count), "results");
  std::vector<std::string> paths;
  for (DWORD i = 0; i < count; ++i) {
    Com<IShellItem> item;
    _check(items->GetItemAt(i, item.out()), "results");
    paths.push_back(_path_of(item.get()));
  }
  if (!paths.empty()) dialog_folders().used(kind, path_from_utf8(paths.front()));
  return paths;
}

// A name typed without an extension gets the first filter's (the dialog
// adds it before asking about replacing a file).
std::optional<std::string> _save(const texts::Dialog& text, const std::string& folder, const std::string& file_name,
                                 DialogKind kind) {
  Com<IFileSaveDialog> dialog;
  _check(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out())), "create");
  const Filters filters(text);
  _dress(dialog.get(), text, filters, FOS_OVERWRITEPROMPT);
  const std::string first = text.filters.front().patterns;  // "*.ext"
  if (first.starts_with("*.")) _check(dialog->SetDefaultExtension(_wide(first.substr(2)).c_str()), "extension");
  _start_in(dialog.get(), folder.empty() ? dialog_folders().start(kind) : path_from_utf8(folder));
  if (!file_name.empty()) _check(dialog->SetFileName(_wide(file_name).c_str()), "name");
  if (!_show(dialog.get())) return std::nullopt;
  Com<IShellItem> item;
  _check(dialog->GetResult(item.out()), "result");
  std::string chosen = _path_of(item.get());
  dialog_folders().used(kind, path_from_utf8(chosen));
  return chosen;
}

}  // namespace

std::optional<std::vector<std::string>> choose_layer_files() {
  return _open(texts::IMPORT_LAYERS, true, DialogKind::import_layers);
}

// The exact inspection is not in the Windows build; its operation never asks.
std::optional<std::vector<std::string>> choose_files_to_inspect() { return std::nullopt; }

project::Dialogs project_dialogs() {
  return {
      []() -> std::optional<std::string> {
        auto chosen = _open(texts::OPEN_PROJECT, false, DialogKind::projects);
        if (!chosen || chosen->empty()) return std::nullopt;
        return chosen->front();
      },
      [](const std::string& folder, const std::string& file_name) {
        return _save(texts::SAVE_PROJECT, folder, file_name, DialogKind::projects);
      },
      [](const std::string& file_name) { return _save(texts::SAVE_TABLE, "", file_name, DialogKind::tables); },
  };
}

}  // namespace kartavel::shell
