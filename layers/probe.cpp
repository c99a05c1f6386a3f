#include "layers/probe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "common/json_numbers.h"
#include "common/native_path.h"
#include "common/read_only_file.h"
#include "common/system_text.h"
#include "common/utf8.h"

namespace kartavel::layers {
namespace {

constexpr std::size_t SCAN_LIMIT = 65536;  // bytes read from each file, in one read
constexpr std::size_t CRS_WINDOW = 256;    // bytes after "crs" searched for a code
constexpr std::size_t MAX_ATTRS = 8;

constexpr std::string_view EPSG_URN_MARK = "EPSG::";

// A failure that becomes the error form; its message is shown to the user.
class ProbeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- the file system -------------------------------------------------------

[[noreturn]] void fail_to_open(int err) {
  if (err == ENOENT) throw ProbeError("файл не знайдено");
  throw ProbeError("не вдалося відкрити файл: " + system_error_text(err));
}

struct FileHead {
  std::uint64_t size = 0;
  std::unique_ptr<char[]> bytes;
  std::size_t length = 0;
};

#ifdef _WIN32
// Only regular files are read: a device may act on being opened.
void require_regular(unsigned mode) {
  if ((mode & _S_IFMT) == _S_IFREG) return;
  if ((mode & _S_IFMT) == _S_IFDIR) throw ProbeError("це тека, а не файл");
  if ((mode & _S_IFMT) == _S_IFCHR) throw ProbeError("це пристрій, а не звичайний файл");
  throw ProbeError("це не звичайний файл");
}

void require_regular(const std::filesystem::path& path) {
  struct _stat64 info {};
  if (::_wstat64(path.c_str(), &info) != 0) fail_to_open(errno);
  require_regular(info.st_mode);
}
#else
// Only regular files are read: opening a named pipe would block the window
// until a writer appears, and a device may act on being opened.
void require_regular(mode_t mode) {
  if (S_ISREG(mode)) return;
  if (S_ISDIR(mode)) throw ProbeError("це тека, а не файл");
  if (S_ISFIFO(mode)) throw ProbeError("це іменований канал, а не звичайний файл");
  if (S_ISCHR(mode) || S_ISBLK(mode)) throw ProbeError("це пристрій, а не звичайний файл");
  if (S_ISSOCK(mode)) throw ProbeError("це сокет, а не звичайний файл");
  throw ProbeError("це не звичайний файл");
}

void require_regular(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) fail_to_open(errno);
  require_regular(info.st_mode);
}
#endif

// The whole file's size and at most its first SCAN_LIMIT bytes; the file is
// closed on return. Throws ProbeError.
FileHead read_head(const std::string& path) {
  const std::filesystem::path native = path_from_utf8(path);
  require_regular(native);
  // Should the path be swapped for a pipe after the check, the open still
  // returns at once (it does not block) and the size below refuses it.
  const ReadOnlyFile file(native);
  if (!file.is_open()) fail_to_open(errno);
  const auto size = file.regular_size();
  if (!size && errno != 0) throw ProbeError("не вдалося дізнатися розмір файлу: " + system_error_text(errno));
  if (!size) throw ProbeError("це не звичайний файл");

  FileHead head;
  head.size = *size;
  head.bytes = std::make_unique_for_overwrite<char[]>(SCAN_LIMIT);
  while (head.length < SCAN_LIMIT) {  // one read; the loop only mends short reads
    const long got = file.read(head.bytes.get() + head.length, SCAN_LIMIT - head.length);
    if (got < 0) throw ProbeError("не вдалося прочитати файл: " + system_error_text(errno));
    if (got == 0) break;
    head.length += static_cast<std::size_t>(got);
  }
  return head;
}

// ---- the byte scan ---------------------------------------------------------

// A byte pattern to search for, with the index of one of its bytes that is
// rare in GeoJSON. memchr, vectorised in every C library, skips straight to
// that byte and only there the whole pattern is compared: several times
// faster than a general substring search on text full of quotes and digits.
struct Pattern {
  std::string_view bytes;
  std::size_t rare;
};

constexpr Pattern TYPE_TOKEN{"\"type\"", 2};
constexpr Pattern CRS_TOKEN{"\"crs\"", 1};
constexpr Pattern PROPERTIES_TOKEN{"\"properties\"", 1};
constexpr Pattern MULTI{"Multi", 0};
constexpr Pattern LINE_STRING{"LineString", 0};
constexpr Pattern POINT_OR_POLYGON{"Po", 0};

constexpr std::size_t NOT_FOUND = std::string_view::npos;

// The first occurrence of `pattern` at or after `from`, or NOT_FOUND.
std::size_t find(std::string_view hay, const Pattern& pattern, std::size_t from = 0) {
  const std::size_t length = pattern.bytes.size();
  const char rare = pattern.bytes[pattern.rare];
  for (std::size_t at = from + pattern.rare; at < hay.size();) {
    const void* hit = std::memchr(hay.data() + at, rare, hay.size() - at);
    if (hit == nullptr) return NOT_FOUND;
    const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data()) - pattern.rare;
    // Patterns are a few bytes long: an inline comparison beats a memcmp call.
    if (start + length <= hay.size() && std::equal(pattern.bytes.begin(), pattern.bytes.end(), hay.begin() + start))
      return start;
    at = start + pattern.rare + 1;
  }
  return NOT_FOUND;
}

bool contains(std::string_view hay, const Pattern& pattern) { return find(hay, pattern) != NOT_FOUND; }

std::uint64_t count_type_tokens(std::string_view bytes) {
  std::uint64_t count = 0;
  for (std::size_t at = find(bytes, TYPE_TOKEN); at != NOT_FOUND;
       at = find(bytes, TYPE_TOKEN, at + TYPE_TOKEN.bytes.size()))
    ++count;
  return count;
}

// The names are tested as Polygon, MultiPolygon, Point, MultiPoint,
// LineString, MultiLineString: the first "Multi" name that occurs wins,
// else the last plain name that occurs. Each "Multi..." also holds its plain
// name, so the Multi names are settled in one pass over "Multi" and the plain
// ones are then tried from the last, stopping at the first hit.
std::string_view geometry_name(std::string_view bytes) {
  constexpr std::array<std::string_view, 3> MULTI_NAMES = {"MultiPolygon", "MultiPoint",
                                                           "MultiLineString"};
  std::array<bool, MULTI_NAMES.size()> seen{};
  for (std::size_t at = find(bytes, MULTI); at != NOT_FOUND && !seen[0]; at = find(bytes, MULTI, at + 1)) {
    for (std::size_t i = 0; i < MULTI_NAMES.size(); ++i)
      if (bytes.substr(at).starts_with(MULTI_NAMES[i])) seen[i] = true;
  }
  for (std::size_t i = 0; i < MULTI_NAMES.size(); ++i)
    if (seen[i]) return MULTI_NAMES[i];
  if (contains(bytes, LINE_STRING)) return LINE_STRING.bytes;
  // One pass settles both plain names that start alike; Point wins.
  bool polygon = false;
  for (std::size_t at = find(bytes, POINT_OR_POLYGON); at != NOT_FOUND; at = find(bytes, POINT_OR_POLYGON, at + 1)) {
    const std::string_view rest = bytes.substr(at);
    if (rest.starts_with("Point")) return "Point";
    polygon = polygon || rest.starts_with("Polygon");
  }
  return polygon ? "Polygon" : "Unknown";
}

// "EPSG:" + the run of Unicode decimal digits after the first "EPSG::" that
// has one, within the 256 bytes from the first "crs"; else "".
std::string epsg_code(std::string_view bytes) {
  const std::size_t at = find(bytes, CRS_TOKEN);
  if (at == NOT_FOUND) return {};
  const std::string_view window = bytes.substr(at, CRS_WINDOW);
  if (window.find(EPSG_URN_MARK) == std::string_view::npos) return {};

  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(window.data(), static_cast<int32_t>(window.size())));
  const icu::UnicodeString mark(EPSG_URN_MARK.data(), static_cast<int32_t>(EPSG_URN_MARK.size()), US_INV);
  for (int32_t hit = text.indexOf(mark); hit >= 0; hit = text.indexOf(mark, hit + 1)) {
    const int32_t digits = hit + mark.length();
    int32_t end = digits;
    while (end < text.length() && u_isdigit(text.char32At(end))) end = text.moveIndex32(end, 1);
    if (end > digits) {
      std::string code = "EPSG:";
      text.tempSubStringBetween(digits, end).toUTF8String(code);
      return code;
    }
  }
  return {};
}

// Collects the keys of one flat object. Numbers arrive as their literal text
// so that only NaN, Infinity and -Infinity pass among the non-numbers; the
// reader's own flag would also let "Inf" and "-NaN" through.
class KeyCollector : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, KeyCollector> {
 public:
  std::vector<std::string> keys;

  bool StartObject() { return depth_++ == 0; }
  bool EndObject(rapidjson::SizeType) { --depth_; return true; }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    // The reader lets an escaped lone low surrogate through as invalid UTF-8;
    // such a name could not be written back, so the parse counts as failed.
    if (!utf8::is_valid(key)) return false;
    if (keys.size() < MAX_ATTRS && std::find(keys.begin(), keys.end(), key) == keys.end())
      keys.emplace_back(key);
    return true;
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view literal(text, length);
    return literal != "Inf" && literal != "-Inf" && literal != "-NaN";
  }

 private:
  int depth_ = 0;
};

// The first 8 distinct keys of the object from the first "{" to the first "}"
// after the first "properties"; empty when any of it is missing or unparsable.
std::vector<std::string> attribute_names(std::string_view bytes) {
  const std::size_t properties = find(bytes, PROPERTIES_TOKEN);
  if (properties == NOT_FOUND) return {};
  const std::size_t open = bytes.find('{', properties);
  if (open == NOT_FOUND) return {};
  const std::size_t close = bytes.find('}', open);
  if (close == NOT_FOUND) return {};

  // Iterative: nesting of arrays, however deep, costs no call stack.
  constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                             rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag;
  // Only the keys count, so a number beyond the reader's range must not fail the object.
  std::string_view window = bytes.substr(open, close - open + 1);
  const std::optional<BlankedNumbers> blanked = blank_huge_numbers(window);
  if (blanked) window = blanked->text;
  rapidjson::MemoryStream object(window.data(), window.size());
  KeyCollector collector;
  rapidjson::Reader reader;
  if (!reader.Parse<FLAGS>(object, collector)) return {};
  return std::move(collector.keys);
}

template <typename Writer>
void write_text(Writer& writer, std::string_view text) {
  const std::string valid = utf8::repaired(text);
  writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

}  // namespace

LayerNames layer_names(std::string_view path, PathFlavour flavour) {
  if (flavour == PathFlavour::windows) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (drive) path.remove_prefix(2);
  }
  const std::size_t slash =
      path.find_last_of(flavour == PathFlavour::windows ? std::string_view("\\/") : "/");
  LayerNames names;
  names.filename = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::string_view filename = names.filename;
  const std::size_t dot = filename.rfind('.');
  const bool has_extension =
      dot != std::string_view::npos && filename.find_first_not_of('.') < dot;
  names.code = has_extension ? filename.substr(0, dot) : filename;
  return names;
}

std::string size_kb_text(std::uint64_t size_bytes) {
  // tenths = size * 10 / 1024, rounded half to even, kept exact in integers
  const std::uint64_t whole_kb = size_bytes / 1024;
  const std::uint64_t rest = (size_bytes % 1024) * 10;  // < 10240
  std::uint64_t tenths = whole_kb * 10 + rest / 1024;
  const std::uint64_t remainder = rest % 1024;
  if (remainder > 512 || (remainder == 512 && tenths % 2 == 1)) ++tenths;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

void scan_layer_bytes(std::string_view bytes, LayerSummary& summary) {
  const std::uint64_t tokens = count_type_tokens(bytes);
  summary.feat_count = tokens > 0 ? tokens - 1 : 0;
  summary.geom_type = geometry_name(bytes);
  summary.crs = epsg_code(bytes);
  summary.attrs = attribute_names(bytes);
}

LayerSummary _read_geojson(const std::string& path) {
  LayerSummary summary;
  LayerNames names = layer_names(path);
  summary.code = std::move(names.code);
  summary.filename = std::move(names.filename);
  try {
    const FileHead head = read_head(path);
    summary.size_bytes = head.size;
    scan_layer_bytes(std::string_view(head.bytes.get(), head.length), summary);
  } catch (const ProbeError& failure) {
    summary.error = failure.what();
  }
  return summary;
}

std::string summary_json(const LayerSummary& summary) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("code");
  write_text(writer, summary.code);
  writer.Key("filename");
  write_text(writer, summary.filename);
  if (summary.error) {
    writer.Key("error");
    write_text(writer, *summary.error);
  } else {
    const std::string size_kb = size_kb_text(summary.size_bytes);
    writer.Key("size_kb");
    writer.RawValue(size_kb.data(), size_kb.size(), rapidjson::kNumberType);
    writer.Key("feat_count");
    writer.Uint64(summary.feat_count);
    writer.Key("geom_type");
    write_text(writer, summary.geom_type);
    writer.Key("crs");
    write_text(writer, summary.crs);
    writer.Key("attrs");
    writer.StartArray();
    for (const std::string& name : summary.attrs) write_text(writer, name);
    writer.EndArray();
    writer.Key("error");
    writer.Null();
  }
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace kartavel::layers
