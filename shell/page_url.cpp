/*
 * Builds the page's file URL from a path and checks whether another address names that same page.
 * Each address is parsed with GLib and reduced to its decoded path and query, so the two are
 * compared by parts rather than as text.
 */
#include "shell/page_url.h"

#include <glib.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kartavel::shell {

namespace {

struct Gfree {
  void operator()(void* p) const { g_free(p); }
};
struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

struct FileAddress {
  std::string path;
  std::optional<std::string> query;
};

std::optional<FileAddress> _parse_file_address(std::string_view text) {
  std::string owned(text);
  std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri) return std::nullopt;
  // The scheme is compared without regard to case, so "FILE:" counts as "file:".
  if (g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "file") != 0) return std::nullopt;
  const char* host = g_uri_get_host(uri.get());
  if (host && *host && g_ascii_strcasecmp(host, "localhost") != 0) return std::nullopt;
  if (g_uri_get_userinfo(uri.get()) || g_uri_get_port(uri.get()) != -1) return std::nullopt;
  // Decode once so "%4B" and "K" compare equal; a path that decodes to a NUL
  // or a slash inside a segment does not name a plain file.
  std::unique_ptr<char, Gfree> path(g_uri_unescape_string(g_uri_get_path(uri.get()), "/"));
  if (!path) return std::nullopt;
  FileAddress address{path.get(), std::nullopt};
  if (const char* query = g_uri_get_query(uri.get())) address.query = query;
  return address;
}

}  // namespace

std::string file_url(const std::filesystem::path& absolute_path) {
  if (!absolute_path.is_absolute()) throw std::runtime_error("not an absolute path: " + absolute_path.string());
  // The URL is owned by the GLib allocator, so it is freed with g_free after being copied into the
  // returned string.
  std::unique_ptr<char, Gfree> url(g_filename_to_uri(absolute_path.c_str(), nullptr, nullptr));
  if (!url) throw std::runtime_error("cannot make a file URL of " + absolute_path.string());
  return url.get();
}

bool is_page_url(std::string_view candidate, std::string_view page_url) {
  const auto a = _parse_file_address(candidate);
  const auto b = _parse_file_address(page_url);
  return a && b && a->path == b->path && a->query == b->query;
}

}  // namespace kartavel::shell
