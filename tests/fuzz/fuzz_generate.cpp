// Fuzz target: payload text -> generate() into a private folder.
// Invariants: the answer is "ok:" or "error:" with a UTF-8 message; after
// "error:" the folder holds nothing; after "ok:" the output folder holds just
// the named file, a ZIP whose entries all read back with good CRCs, whose XML
// parts are well-formed, and whose "Об'єкт проєктування" row holds the
// settlement that the payload gave. And the run's memory follows the input:
// the C++ heap it holds at its peak stays within a small multiple of the
// payload's size over a fixed allowance (the document's own parts, the ZIP
// writer's buffers), so that no shape of payload can multiply its size.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spec/generate.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/zip_read.h"

namespace fs = std::filesystem;
using kartavel::fuzz::scratch_dir;

// Every C++ allocation of this program passes here, its size kept in front
// of it, so that the bytes held and their peak are known at any moment.
namespace heap {

constexpr std::size_t HEADER = alignof(std::max_align_t);
std::atomic<std::size_t> held{0}, peak{0};

void* take(std::size_t size) {
  void* block = std::malloc(size + HEADER);
  if (!block) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = held += size;
  for (std::size_t top = peak; now > top && !peak.compare_exchange_weak(top, now);) {
  }
  return static_cast<char*>(block) + HEADER;
}

void give(void* p) {
  if (!p) return;
  void* block = static_cast<char*>(p) - HEADER;
  held -= *static_cast<std::size_t*>(block);
  std::free(block);
}

void* take_or_throw(std::size_t size) {
  if (void* p = take(size)) return p;
  throw std::bad_alloc();
}

// Bytes the run may hold beyond what it held before: a fixed allowance and
// this much per payload byte (a text is held as read, as blanked, as built,
// as shown in several places and escaped, at most a few times each).
constexpr std::size_t ALLOWANCE = 256u << 10;
constexpr std::size_t PER_BYTE = 32;

}  // namespace heap

void* operator new(std::size_t size) { return heap::take_or_throw(size); }
void* operator new[](std::size_t size) { return heap::take_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return heap::take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return heap::take(size); }
void operator delete(void* p) noexcept { heap::give(p); }
void operator delete[](void* p) noexcept { heap::give(p); }
void operator delete(void* p, std::size_t) noexcept { heap::give(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::give(p); }

namespace {

constexpr const char* WML = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

bool is_w(const xmlNode* n, const char* local) {
  return n->type == XML_ELEMENT_NODE && n->ns && xmlStrEqual(n->ns->href, BAD_CAST WML) &&
         xmlStrEqual(n->name, BAD_CAST local);
}

// The text a reader sees in a cell: runs' texts, a tab for w:tab, a line feed
// for a line break, paragraphs joined by line feeds.
void collect_text(const xmlNode* n, std::string& out) {
  bool first_paragraph = true;
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (is_w(c, "t")) {
      xmlChar* s = xmlNodeGetContent(c);
      out += reinterpret_cast<const char*>(s);
      xmlFree(s);
    } else if (is_w(c, "tab")) {
      out += '\t';
    } else if (is_w(c, "br") || is_w(c, "cr")) {
      out += '\n';
    } else if (is_w(c, "p")) {
      if (!first_paragraph) out += '\n';
      first_paragraph = false;
      collect_text(c, out);
    } else if (c->type == XML_ELEMENT_NODE && !is_w(c, "pPr") && !is_w(c, "rPr") && !is_w(c, "tcPr")) {
      collect_text(c, out);
    }
  }
}

std::string cell_text(const xmlNode* tc) {
  std::string s;
  collect_text(tc, s);
  return s;
}

// The value cells of every two-column row whose key is `key`, in document order.
void find_rows(const xmlNode* n, std::string_view key, std::vector<std::string>& values) {
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (is_w(c, "tr")) {
      std::vector<const xmlNode*> cells;
      for (const xmlNode* tc = c->children; tc; tc = tc->next)
        if (is_w(tc, "tc")) cells.push_back(tc);
      if (cells.size() == 2 && cell_text(cells[0]) == key) values.push_back(cell_text(cells[1]));
    } else if (c->type == XML_ELEMENT_NODE) {
      find_rows(c, key, values);
    }
  }
}

// The last member named `key` wins, as in the payload's own reading.
const rapidjson::Value* last_member(const rapidjson::Value& obj, const char* key) {
  const rapidjson::Value* found = nullptr;
  for (const auto& m : obj.GetObject())
    if (m.name == key) found = &m.value;
  return found;
}

// The settlement the document must show, when the payload names one plainly.
std::optional<std::string> expected_settlement(std::string_view payload) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(payload.data(), payload.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  const rapidjson::Value* meta = last_member(doc, "meta");
  if (!meta) return std::string("населений пункт");
  if (!meta->IsObject()) return std::nullopt;
  const rapidjson::Value* city = last_member(*meta, "city");
  if (!city) return std::string("населений пункт");
  if (!city->IsString()) return std::nullopt;
  // A reader sees each line break (LF, CR or CR LF) as one break.
  std::string shown;
  const std::string_view text(city->GetString(), city->GetStringLength());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    shown += text[i] == '\r' ? '\n' : text[i];
  }
  return shown;
}

void check_document(const fs::path& file, std::string_view payload) {
  kartavel::testing::ZipEntries entries;
  try {
    entries = kartavel::testing::read_zip(file.string());
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, e.what());
  }
  bool saw_document = false;
  for (const auto& [name, bytes] : entries) {
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), name.c_str(), nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    FUZZ_CHECK(doc != nullptr, name + " is not well-formed XML");
    if (name == "word/document.xml") {
      saw_document = true;
      if (auto settlement = expected_settlement(payload)) {
        std::vector<std::string> values;
        find_rows(xmlDocGetRootElement(doc), "Об'єкт проєктування", values);
        FUZZ_CHECK(values.size() == 1, "rows for the settlement: " + std::to_string(values.size()));
        FUZZ_CHECK(values[0] == *settlement, "settlement shown as [" + values[0] + "], payload gave [" + *settlement + "]");
      }
    }
    xmlFreeDoc(doc);
  }
  FUZZ_CHECK(saw_document, "no word/document.xml");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& base = scratch_dir("generate");
  fs::remove_all(base / "output");
  const std::string_view payload(reinterpret_cast<const char*>(data), size);

  const std::size_t held_before = heap::held;
  heap::peak = held_before;
  const std::string answer = kartavel::spec::generate(payload, base, [] { return std::string("15.12.2026"); });
  const std::size_t grown = heap::peak - held_before;
  FUZZ_CHECK(grown <= heap::ALLOWANCE + heap::PER_BYTE * size,
             "held " + std::to_string(grown) + " bytes at the peak for a payload of " + std::to_string(size));

  // No number, however large, fails a request: JSON sets no limit on them.
  FUZZ_CHECK(answer.find("Number too big") == std::string::npos, answer);
  if (const auto file = kartavel::fuzz::written_file(answer, base, "Специфікація_", ".docx")) check_document(*file, payload);
  return 0;
}
