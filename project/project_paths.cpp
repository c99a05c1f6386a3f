/*
 * Turns the layer paths a project text stores into paths relative to the project's folder before
 * saving, and back into absolute paths after opening. Each direction first parses the whole text
 * to check its version. It then streams the text through PathFilter, which copies every reader
 * event into a pretty writer and lets a per-direction rewrite replace only the strings at the
 * stored path positions. When no string actually changes, the caller gets the original text back
 * byte for byte. On opening, the parsed document is read once more to compare each inspection's
 * file with the stamp stored beside it.
 */
#include "project/project_paths.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

#include "common/file_stamp.h"
#include "common/native_path.h"
#include "common/path_text.h"

namespace kartavel::project {

namespace fs = std::filesystem;

namespace {

// Paths change from the version that keeps inspections and links.
constexpr int FIRST_VERSION_WITH_PATHS = 2;
// The page writes its project text with two-space indents.
constexpr unsigned INDENT = 2;

using Rewrite = std::function<std::optional<std::string>(const std::string& path)>;

fs::path _native(const std::string& text) { return path_from_utf8(path_from_text(text)); }
std::string _text(const fs::path& path) { return path_text(utf8_of(path)); }

// Replays the reader's events into a writer, handing each stored path to
// rewrite on the way. Numbers come as their own digits and go out the same.
class PathFilter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, PathFilter> {
 public:
  using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;
  PathFilter(Writer& out, Rewrite rewrite) : out_(out), rewrite_(std::move(rewrite)) {}

  bool changed() const { return changed_; }

  bool Null() { return out_.Null(); }
  bool Bool(bool value) { return out_.Bool(value); }
  // The parse flags in _rewritten make numbers arrive as their raw digits, so 1.50 is written back
  // as 1.50 and not as 1.5.
  bool RawNumber(const char* digits, rapidjson::SizeType length, bool) {
    return out_.RawValue(digits, length, rapidjson::kNumberType);
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    // Only a string at a stored path position goes to rewrite. A nullopt answer writes the stored
    // string unchanged, and changed_ is set only when a replacement differs from what was stored.
    if (_at_stored_path()) {
      if (auto replaced = rewrite_(std::string(text, length))) {
        changed_ = changed_ || *replaced != std::string_view(text, length);
        return out_.String(replaced->data(), static_cast<rapidjson::SizeType>(replaced->size()));
      }
    }
    return out_.String(text, length);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    // The key is kept on the innermost frame so that the String call for the value that follows
    // can tell where it stands. Keys are reported only inside objects, so a frame always exists
    // here.
    frames_.back().key.assign(text, length);
    return out_.Key(text, length);
  }
  bool StartObject() {
    frames_.push_back({true, {}});
    return out_.StartObject();
  }
  bool EndObject(rapidjson::SizeType count) {
    frames_.pop_back();
    return out_.EndObject(count);
  }
  bool StartArray() {
    frames_.push_back({false, {}});
    return out_.StartArray();
  }
  bool EndArray(rapidjson::SizeType count) {
    frames_.pop_back();
    return out_.EndArray(count);
  }

 private:
  // There is one frame per open object or array, outermost first; an array frame's key stays
  // empty.
  struct Frame {
    bool object;
    std::string key;  // the key of the value being read, in an object
  };

  // root.inspections[i].path, root.inspections[i].records[j].path, root.links[i].path
  bool _at_stored_path() const {
    const auto is = [this](std::size_t at, bool object, const char* key) {
      return frames_[at].object == object && (!object || frames_[at].key == key);
    };
    // At depth 3 the frames are the root object, an array and an element object. For example,
    // {"links":[{"path":"a"}]} reaches "a" with root/links, the array and element/path. A string
    // anywhere else never counts.
    if (frames_.size() == 3)
      return (is(0, true, "inspections") || is(0, true, "links")) && is(1, false, "") && is(2, true, "path");
    if (frames_.size() == 5)
      return is(0, true, "inspections") && is(1, false, "") && is(2, true, "records") && is(3, false, "") &&
             is(4, true, "path");
    return false;
  }

  Writer& out_;
  const Rewrite rewrite_;
  std::vector<Frame> frames_;
  bool changed_ = false;
};

// The text with its stored paths rewritten, the text itself when none
// changed, nullopt when it does not read as JSON.
std::optional<std::string> _rewritten(const std::string& text, const Rewrite& rewrite) {
  rapidjson::StringBuffer buffer;
  PathFilter::Writer writer(buffer);
  writer.SetIndent(' ', INDENT);
  PathFilter filter(writer, rewrite);
  rapidjson::Reader reader;
  rapidjson::StringStream stream(text.c_str());
  // Iterative parsing keeps deep nesting off the call stack, and text that is not valid UTF-8 is
  // refused.
  constexpr unsigned FLAGS =
      rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;
  if (reader.Parse<FLAGS>(stream, filter).IsError()) return std::nullopt;
  // Returning the input when nothing differs keeps its own layout. Otherwise the whole text is
  // written again with two-space indents and a closing newline.
  if (!filter.changed()) return text;
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool _has_paths(const rapidjson::Document& project) {
  if (!project.IsObject()) return false;
  // A missing, non-integer or lower version counts as version 1, whose paths are left as they are.
  const auto version = project.FindMember("version");
  return version != project.MemberEnd() && version->value.IsInt() &&
         version->value.GetInt() >= FIRST_VERSION_WITH_PATHS;
}

rapidjson::Document _parsed(const std::string& text) {
  rapidjson::Document project;
  project.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
  // A text that does not parse becomes a null document, which _has_paths refuses.
  if (project.HasParseError()) project.SetNull();
  return project;
}

std::optional<FileStamp> _stored_stamp(const rapidjson::Value& inspection) {
  const auto stamp = inspection.FindMember("stamp");
  // Both stamp fields must be present with fitting types. Otherwise there is no stored stamp, and
  // a file that exists reports "changed".
  if (stamp == inspection.MemberEnd() || !stamp->value.IsObject()) return std::nullopt;
  const auto size = stamp->value.FindMember("size_bytes");
  const auto time = stamp->value.FindMember("modified_ms");
  if (size == stamp->value.MemberEnd() || !size->value.IsUint64() || time == stamp->value.MemberEnd() ||
      !time->value.IsInt64())
    return std::nullopt;
  return FileStamp{size->value.GetUint64(), time->value.GetInt64()};
}

const char* _state(const fs::path& file, const std::optional<FileStamp>& stored) {
  const auto now = file_stamp(file);
  // A file equal to its stored stamp is "same". Anything else, including a missing stored stamp,
  // is "changed".
  if (!now) return "missing";
  return stored && *stored == *now ? "same" : "changed";
}

}  // namespace

std::string relative_paths(const std::string& text, const fs::path& folder) {
  if (!_has_paths(_parsed(text))) return text;
  const fs::path base = folder.lexically_normal();
  const auto rewritten = _rewritten(text, [&base](const std::string& stored) -> std::optional<std::string> {
    const fs::path path = _native(stored);
    // Empty paths and paths already stored as relative stay as stored.
    if (stored.empty() || !path.is_absolute()) return std::nullopt;
    const fs::path relative = path.lexically_normal().lexically_relative(base);
    // With folder /p/proj, /p/proj/layers/a.shp becomes layers/a.shp. /p/other/b.shp gives
    // ../other/b.shp and stays absolute. /p/proj itself gives "." and stays absolute, as does a
    // path with no relative form, which gives an empty result.
    if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
    std::string forward = _text(relative);
#ifdef _WIN32
    // Forward slashes on every system; elsewhere a backslash is part of a name.
    std::replace(forward.begin(), forward.end(), '\\', '/');
#endif
    return forward;
  });
  // If the streaming parse fails, the text is saved as it came.
  return rewritten.value_or(text);
}

OpenedPaths absolute_paths(const std::string& text, const fs::path& folder) {
  const rapidjson::Document project = _parsed(text);
  if (!_has_paths(project)) return {text, {}, {}};
  const auto absolute = [&folder](const std::string& stored) -> fs::path {
    const fs::path path = _native(stored);
    // Relative paths are joined to the project's folder and normalised, so with folder /p/proj the
    // stored layers/../a.shp becomes /p/proj/a.shp. Absolute paths are kept as stored.
    return path.is_absolute() ? path : (folder / path).lexically_normal();
  };
  OpenedPaths opened;
  std::set<std::string> seen;
  const auto rewritten = _rewritten(text, [&](const std::string& stored) -> std::optional<std::string> {
    if (stored.empty()) return std::nullopt;
    std::string made = _text(absolute(stored));
    // A layer named by several inspections or links is listed once, in the order first met.
    if (seen.insert(made).second) opened.paths.push_back(made);
    return made;
  });
  // A text that fails to stream yields neither files nor paths.
  if (!rewritten) return {text, {}, {}};
  opened.text = *rewritten;
  // Files come from the document parsed before rewriting. absolute() gives the same path the
  // rewrite wrote, so the two agree.
  const auto inspections = project.FindMember("inspections");
  if (inspections == project.MemberEnd() || !inspections->value.IsArray()) return opened;
  for (const auto& inspection : inspections->value.GetArray()) {
    // Inspections that are not objects, or that lack a non-empty string path, add no entry, so
    // files can be shorter than the inspections array.
    if (!inspection.IsObject()) continue;
    const auto path = inspection.FindMember("path");
    if (path == inspection.MemberEnd() || !path->value.IsString() || path->value.GetStringLength() == 0) continue;
    const fs::path file = absolute(std::string(path->value.GetString(), path->value.GetStringLength()));
    opened.files.push_back({_text(file), _state(file, _stored_stamp(inspection))});
  }
  return opened;
}

}  // namespace kartavel::project
