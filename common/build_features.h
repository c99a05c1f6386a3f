// What this build of the program can do, for the page to offer only what
// works and for the operations a build leaves out to say so. Exact layer
// inspection and the check read layers through GDAL, which a build may be
// made without (the Windows build is): KARTAVEL_WITH_GDAL=0. Without the
// macro a build has everything.
#pragma once

#ifndef KARTAVEL_WITH_GDAL
#define KARTAVEL_WITH_GDAL 1
#endif

namespace kartavel {

inline constexpr bool WITH_GDAL = KARTAVEL_WITH_GDAL != 0;

// The page's capabilities() answer, a JSON text: which of its parts work.
inline constexpr const char* CAPABILITIES_JSON =
    WITH_GDAL ? R"({"inspect":true,"check":true})" : R"({"inspect":false,"check":false})";

// The error of inspection and the check in a build without them.
inline constexpr const char* UNAVAILABLE_IN_BUILD =
    "Це недоступно в цій збірці: точна перевірка шарів і перевірка набору за каталогом є лише у версії для Linux.";

}  // namespace kartavel
