/*
 * Makes version 5 name-based UUIDs. sha1 hashes the namespace's 16 bytes followed by the name's
 * bytes using the platform's hash service. name_uuid then turns the first 16 of the 20 digest
 * bytes into the formatted UUID text.
 */
#include "metadata/name_uuid.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <glib.h>
#endif

namespace kartavel::metadata {

namespace {

using Digest = std::array<std::uint8_t, 20>;

// SHA-1 from the system: GLib's on Linux, the Cryptography API's on Windows.
#ifdef _WIN32
Digest sha1(std::string_view a, std::string_view b) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  Digest digest{};
  // The steps are chained through ok, so a failing step skips the rest. Both handles are released
  // whether or not hashing succeeded, before the error is thrown.
  bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0)) &&
            BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  for (std::string_view part : {a, b})
    ok = ok && BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(part.data())),
                                             static_cast<ULONG>(part.size()), 0));
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  if (hash) BCryptDestroyHash(hash);
  if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) throw std::runtime_error("SHA-1 недоступний у системі");
  return digest;
}
#else
Digest sha1(std::string_view a, std::string_view b) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA1);
  for (std::string_view part : {a, b})
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(part.data()), static_cast<gssize>(part.size()));
  Digest digest{};
  gsize size = digest.size();
  // size is both input and output: it must hold the buffer's length, 20 for SHA-1, when the call
  // is made.
  g_checksum_get_digest(checksum, digest.data(), &size);
  g_checksum_free(checksum);
  return digest;
}
#endif

}  // namespace

std::string name_uuid(const UuidBytes& name_space, std::string_view name) {
  const Digest digest =
      sha1(std::string_view(reinterpret_cast<const char*>(name_space.data()), name_space.size()), name);
  UuidBytes u{};
  for (std::size_t i = 0; i < u.size(); ++i) u[i] = digest[i];
  // Only the top four bits of byte 6 and the top two bits of byte 8 change; all else is digest.
  // For example, 0xa7 at byte 6 becomes 0x57, and 0x3c at byte 8 becomes 0xbc.
  u[6] = static_cast<std::uint8_t>((u[6] & 0x0f) | 0x50);  // version 5
  u[8] = static_cast<std::uint8_t>((u[8] & 0x3f) | 0x80);  // the RFC's variant
  constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < u.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of 32 hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += HEX[u[i] >> 4];
    text += HEX[u[i] & 0x0f];
  }
  return text;
}

}  // namespace kartavel::metadata
