// Name-based UUIDs (RFC 4122 version 5: SHA-1 of a namespace and a name), so
// that the same name always gives the same identifier.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kartavel::metadata {

using UuidBytes = std::array<std::uint8_t, 16>;

// The namespace of the identifiers this program gives its metadata records.
// 14c55e11-c697-4545-bf07-237803c9292b, drawn at random once.
inline constexpr UuidBytes RECORD_NAMESPACE = {0x14, 0xc5, 0x5e, 0x11, 0xc6, 0x97, 0x45, 0x45,
                                               0xbf, 0x07, 0x23, 0x78, 0x03, 0xc9, 0x29, 0x2b};

// The UUID of name (its UTF-8 bytes) in the namespace, as 36 lower-case
// characters ("2ed6657d-e927-568b-95e1-2665a8aea6a2"). Throws std::runtime_error
// when the system's SHA-1 is not available.
std::string name_uuid(const UuidBytes& name_space, std::string_view name);

}  // namespace kartavel::metadata
