// Fuzz target: payload text -> export_metadata() into a private folder.
// Invariants: the answer is "ok:" or "error:" with a UTF-8 message; after
// "error:" the folder holds nothing; after "ok:" the output folder holds just
// the named file, well-formed XML whose root is mdb:MD_Metadata, which names
// one feature type per entry of the payload's types that has a name, and
// which the ISO 19115-3 schemas accept when they are at hand
// (KARTAVEL_ISO_SCHEMAS_DIR, or the folder the build found).
#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/export.h"
#include "tests/fuzz/fuzz_check.h"

namespace fs = std::filesystem;
using kartavel::fuzz::scratch_dir;

namespace {

constexpr const char* MDB = "http://standards.iso.org/iso/19115/-3/mdb/2.0";
constexpr const char* MRC = "http://standards.iso.org/iso/19115/-3/mrc/2.0";

bool is(const xmlNode* n, const char* ns, const char* local) {
  return n->type == XML_ELEMENT_NODE && n->ns && xmlStrEqual(n->ns->href, BAD_CAST ns) &&
         xmlStrEqual(n->name, BAD_CAST local);
}

const xmlNode* child(const xmlNode* parent, const char* ns, const char* local) {
  for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
    if (is(c, ns, local)) return c;
  return nullptr;
}

// The member's last occurrence, as the payload's reader takes it.
const rapidjson::Value* member(const rapidjson::Value& object, std::string_view key) {
  const rapidjson::Value* found = nullptr;
  for (const auto& m : object.GetObject())
    if (std::string_view(m.name.GetString(), m.name.GetStringLength()) == key) found = &m.value;
  return found;
}

// A type's name is empty when its typeName (else its code) is "" or null.
bool named(const rapidjson::Value& type) {
  const rapidjson::Value* name = member(type, "typeName");
  if (!name) name = member(type, "code");
  return name && !name->IsNull() && !(name->IsString() && name->GetStringLength() == 0);
}

// How many of the payload's types have a name, when it is plainly an object
// whose last "types" member is an array of objects.
std::optional<std::size_t> expected_types(std::string_view payload) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(payload.data(), payload.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  const rapidjson::Value* types = member(doc, "types");
  if (!types) return 0;
  if (!types->IsArray()) return std::nullopt;
  std::size_t count = 0;
  for (const auto& t : types->GetArray()) {
    if (!t.IsObject()) return std::nullopt;
    if (named(t)) ++count;
  }
  return count;
}

void ignore_errors(void*, const char*, ...) {}

// The official schema, loaded once; none when the schemas are not at hand.
xmlSchemaPtr schema() {
  static xmlSchemaPtr loaded = [] () -> xmlSchemaPtr {
    const char* env = std::getenv("KARTAVEL_ISO_SCHEMAS_DIR");
    const fs::path dir = env ? fs::path(env) : fs::path(KARTAVEL_ISO_SCHEMAS_DIR);
    const fs::path xsd = dir / "schemas.isotc211.org/19115/-3/mdb/2.0/mdb.xsd";
    if (dir.empty() || !fs::is_regular_file(xsd)) return nullptr;
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    xmlInitializeCatalog();
    xmlLoadCatalog((dir / "catalog.xml").c_str());
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaSetParserErrors(parser, ignore_errors, ignore_errors, nullptr);  // imports met twice
    xmlSchemaPtr s = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    FUZZ_CHECK(s != nullptr, "the schema at " + xsd.string() + " does not load");
    return s;
  }();
  return loaded;
}

void check_record(const fs::path& file, std::string_view payload) {
  xmlDoc* doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  FUZZ_CHECK(doc != nullptr, "the record is not well-formed XML");
  const xmlNode* root = xmlDocGetRootElement(doc);
  FUZZ_CHECK(root && is(root, MDB, "MD_Metadata"), "the root is not mdb:MD_Metadata");
  const xmlNode* description = child(child(root, MDB, "contentInfo"), MRC, "MD_FeatureCatalogueDescription");
  FUZZ_CHECK(description != nullptr, "no feature catalogue description");
  std::size_t types = 0;
  for (const xmlNode* c = description->children; c; c = c->next)
    if (is(c, MRC, "featureTypes")) ++types;
  if (const auto expected = expected_types(payload))
    FUZZ_CHECK(types == *expected, std::to_string(types) + " feature types, payload names " + std::to_string(*expected));
  if (xmlSchemaPtr s = schema()) {
    xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(s);
    xmlSchemaSetValidErrors(validator, ignore_errors, ignore_errors, nullptr);
    const int result = xmlSchemaValidateDoc(validator, doc);
    xmlSchemaFreeValidCtxt(validator);
    FUZZ_CHECK(result == 0, "the record does not validate against the ISO 19115-3 schemas");
  }
  xmlFreeDoc(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& base = scratch_dir("metadata");
  fs::remove_all(base / "output");
  const std::string_view payload(reinterpret_cast<const char*>(data), size);

  const std::string answer =
      kartavel::metadata::export_metadata(payload, base, [] { return std::string("15.12.2026"); });

  if (const auto file = kartavel::fuzz::written_file(answer, base, "Метадані_", ".xml")) check_record(*file, payload);
  return 0;
}
