// The file dialogs' titles and filters, one source for the window's dialogs
// on every system: each system's dialog is built from these texts.
#pragma once

#include <span>
#include <string>

namespace kartavel::shell::dialog_texts {

// A filter as the dialog lists it: its label and its patterns ("*.a;*.b").
struct Filter {
  const char* label;
  const char* patterns;
};

struct Dialog {
  const char* title;
  std::span<const Filter> filters;  // the first is the one shown at first
};

inline constexpr Filter LAYER_FILTERS[] = {
    {"GeoJSON Files (*.geojson)", "*.geojson"},
    {"JSON Files (*.json)", "*.json"},
    {"All Files (*.*)", "*.*"},
};
inline constexpr Filter PROJECT_FILTERS[] = {{"Проєкт Kartavel (*.kartavel)", "*.kartavel"}, {"Усі файли (*)", "*"}};
inline constexpr Filter TABLE_FILTERS[] = {{"Таблиця CSV (*.csv)", "*.csv"}, {"Усі файли (*)", "*"}};

inline constexpr Dialog IMPORT_LAYERS{"Виберіть шари GeoJSON", LAYER_FILTERS};
inline constexpr Dialog OPEN_PROJECT{"Відкрити проєкт", PROJECT_FILTERS};
inline constexpr Dialog SAVE_PROJECT{"Зберегти проєкт", PROJECT_FILTERS};
inline constexpr Dialog SAVE_TABLE{"Зберегти каталог як таблицю CSV", TABLE_FILTERS};
// Added to a name typed without an extension while the first filter is on.
inline constexpr const char* TABLE_EXTENSION = ".csv";

// "label|patterns|label|patterns", the toolkits' one-string form.
inline std::string wildcard(const Dialog& dialog) {
  std::string out;
  for (const Filter& filter : dialog.filters)
    out += (out.empty() ? "" : "|") + std::string(filter.label) + "|" + filter.patterns;
  return out;
}

}  // namespace kartavel::shell::dialog_texts
