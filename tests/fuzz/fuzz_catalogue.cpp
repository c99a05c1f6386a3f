// Fuzz target: payload text -> export_catalogue() into a private folder.
// Invariants: the answer is "ok:" or "error:" with a UTF-8 message; after
// "error:" the folder holds nothing; after "ok:" the output folder holds just
// the named file, well-formed XML whose root is the feature catalogue and
// which holds one feature type per entry of the payload's types.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/export.h"
#include "tests/fuzz/fuzz_check.h"

namespace fs = std::filesystem;
using kartavel::fuzz::scratch_dir;

namespace {

constexpr const char* GFC = "http://standards.iso.org/iso/19110/gfc/1.1";

bool is_gfc(const xmlNode* n, const char* local) {
  return n->type == XML_ELEMENT_NODE && n->ns && xmlStrEqual(n->ns->href, BAD_CAST GFC) &&
         xmlStrEqual(n->name, BAD_CAST local);
}

// The number of types the payload holds, when it is plainly an object whose
// last "types" member is an array.
std::optional<std::size_t> expected_types(std::string_view payload) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(payload.data(), payload.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  const rapidjson::Value* types = nullptr;
  for (const auto& m : doc.GetObject())
    if (m.name == "types") types = &m.value;
  if (!types) return 0;
  if (!types->IsArray()) return std::nullopt;
  return types->Size();
}

void check_catalogue(const fs::path& file, std::string_view payload) {
  xmlDoc* doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  FUZZ_CHECK(doc != nullptr, "the catalogue is not well-formed XML");
  const xmlNode* root = xmlDocGetRootElement(doc);
  FUZZ_CHECK(root && is_gfc(root, "FC_FeatureCatalogue"), "the root is not gfc:FC_FeatureCatalogue");
  std::size_t types = 0;
  for (const xmlNode* c = root->children; c; c = c->next)
    if (is_gfc(c, "featureType")) ++types;
  if (const auto expected = expected_types(payload))
    FUZZ_CHECK(types == *expected, std::to_string(types) + " feature types, payload has " + std::to_string(*expected));
  xmlFreeDoc(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& base = scratch_dir("catalogue");
  fs::remove_all(base / "output");
  const std::string_view payload(reinterpret_cast<const char*>(data), size);

  const std::string answer =
      kartavel::catalogue::export_catalogue(payload, base, [] { return std::string("15.12.2026"); });

  if (const auto file = kartavel::fuzz::written_file(answer, base, "Каталог_", ".xml")) check_catalogue(*file, payload);
  return 0;
}
