// The bridge operation that summarises the GeoJSON layers a user picks.
// import_geojson() never throws: it answers a JSON array text of layer
// summaries, "[]" on cancel, or a one-record "__error__" array.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kartavel::layers {

// The file dialog behind a seam: the chosen paths (UTF-8) in the dialog's
// order, std::nullopt when the user cancelled; may throw.
using FileChooser = std::function<std::optional<std::vector<std::string>>()>;

// At most this many records per call; files chosen beyond them are not read.
inline constexpr std::size_t MAX_RECORDS = 30;

std::string import_geojson(const FileChooser& choose) noexcept;

}  // namespace kartavel::layers
