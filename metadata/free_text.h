// What the metadata record reads out of texts the planner writes freely: the
// EPSG code a coordinate system's name ends with, and a WGS 84 box typed as
// four numbers. Each either reads the text whole or answers nothing; neither
// guesses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kartavel::metadata {

// The one EPSG code the text names: "УСК-2000 / Гаусса–Крюгера, зона 5
// (EPSG:5563)" → "5563" ("EPSG" in either case, "EPSG::5563" too, leading
// zeros dropped). Nothing for a range ("EPSG:9821–9865"), for two different
// codes, or for none.
std::optional<std::string> epsg_code(std::string_view text);

// The text without its "(EPSG:…)" part and the spaces before it: the
// system's name ("УСК-2000 / Гаусса–Крюгера, зона 5"). The text as it is when
// it has no such part at its end.
std::string without_epsg_tag(std::string_view text);

// A geographic box in decimal degrees, each bound as xs:decimal text.
struct Box {
  std::string west, south, east, north;
};

// Four numbers already read (as the page sends them): nothing unless
// longitudes lie within ±180, latitudes within ±90 and south ≤ north (west >
// east is a box across the 180th meridian). Each is written rounded to nine
// decimals (a tenth of a millimetre), without trailing zeros or an exponent.
std::optional<Box> box_of_numbers(double west, double south, double east, double north);

// The box written as its four numbers in the order west, south, east, north
// ("30.2394, 50.2131, 30.8254, 50.5909 (WGS 84)"): numbers are decimal with
// a point, the 84 of "WGS 84" and a code after "EPSG:" are names and not
// counted. Nothing unless there are exactly four, they make a box as above
// and west ≤ east; written as above.
std::optional<Box> box_of_text(std::string_view text);

}  // namespace kartavel::metadata
