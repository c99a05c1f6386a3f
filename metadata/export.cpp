/*
 * Renders a payload as an ISO 19115-3 metadata XML record. metadata_xml writes the XML prolog and
 * the mdb:MD_Metadata root with its namespace declarations. A Record then fills in the children
 * through one XmlWriter over the same output string, reading the payload and its optional
 * submission. export_metadata hands metadata_xml to xmlout::export_xml along with the payload
 * JSON, base folder and date source. Optional parts that are empty are left out rather than
 * written as empty elements.
 */
#include "metadata/export.h"

#include <algorithm>
#include <optional>

#include "catalogue/export.h"
#include "common/words.h"
#include "metadata/free_text.h"
#include "metadata/name_uuid.h"
#include "xmlout/export.h"
#include "xmlout/xml_writer.h"

namespace kartavel::metadata {

namespace fs = std::filesystem;

namespace {

// Written only when the submission names no standard of its own, and then always together with the
// edition below.
constexpr std::string_view DEFAULT_STANDARD = "ISO 19115-1:2014, кодування XML за ISO/TS 19115-3";
constexpr std::string_view DEFAULT_STANDARD_EDITION = "2014";
constexpr std::string_view LANGUAGE_CODES = "http://www.loc.gov/standards/iso639-2/";
constexpr std::string_view COUNTRY_CODES = "http://www.iso.org/iso/country_codes";
// The one topic category every record carries.
constexpr std::string_view TOPIC = "planningCadastre";
// The gml:id of the time period. A record holds at most one, since extent() runs once per record,
// so this fixed id stays unique in the document.
constexpr std::string_view TEMPORAL_EXTENT_ID = "temporal-extent";

// Every prefix that Record writes must be declared here; the schema location ties the mdb
// namespace to its schema file.
const char* const ROOT_ATTRIBUTES =
    " xmlns:mdb=\"http://standards.iso.org/iso/19115/-3/mdb/2.0\""
    " xmlns:cit=\"http://standards.iso.org/iso/19115/-3/cit/2.0\""
    " xmlns:gco=\"http://standards.iso.org/iso/19115/-3/gco/1.0\""
    " xmlns:gex=\"http://standards.iso.org/iso/19115/-3/gex/1.0\""
    " xmlns:gml=\"http://www.opengis.net/gml/3.2\""
    " xmlns:lan=\"http://standards.iso.org/iso/19115/-3/lan/1.0\""
    " xmlns:mcc=\"http://standards.iso.org/iso/19115/-3/mcc/1.0\""
    " xmlns:mmi=\"http://standards.iso.org/iso/19115/-3/mmi/1.0\""
    " xmlns:mrc=\"http://standards.iso.org/iso/19115/-3/mrc/2.0\""
    " xmlns:mrd=\"http://standards.iso.org/iso/19115/-3/mrd/1.0\""
    " xmlns:mri=\"http://standards.iso.org/iso/19115/-3/mri/1.0\""
    " xmlns:mrl=\"http://standards.iso.org/iso/19115/-3/mrl/2.0\""
    " xmlns:mrs=\"http://standards.iso.org/iso/19115/-3/mrs/1.0\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xsi:schemaLocation=\"http://standards.iso.org/iso/19115/-3/mdb/2.0"
    " https://schemas.isotc211.org/19115/-3/mdb/2.0/mdb.xsd\"";

// The first web address in a text: from "http://" or "https://" to a space,
// a closing bracket or quote.
std::optional<std::string> web_address(std::string_view text) {
  // Takes whichever scheme occurs first; a missing one is npos, the largest value, so it never
  // wins over one that is found.
  std::size_t at = text.find("https://");
  if (const std::size_t plain = text.find("http://"); plain < at) at = plain;
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at);
  std::size_t end = rest.find_first_of(" \t\r\n)]>\"'");
  // The guillemet and curly quote are multi-byte in UTF-8, hence searched as strings. With neither
  // found and no stop byte, end stays npos and substr keeps the whole rest.
  for (std::string_view close : {"»", "”"}) end = std::min(end, rest.find(close));
  rest = rest.substr(0, end);
  while (!rest.empty() && (rest.back() == '.' || rest.back() == ',' || rest.back() == ';')) rest.remove_suffix(1);
  return std::string(rest);
}

// An ISO 19115 character set code for an encoding's usual name ("UTF-8",
// "utf8", "ISO-8859-5"); nothing for one the code list has not.
std::optional<std::string> character_set(std::string_view name) {
  // The name is normalised by dropping '-', '_' and spaces and lowering ASCII letters, so "UTF-8",
  // "utf_8" and "Utf 8" all become "utf8".
  std::string key;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (std::string_view code : {"utf8", "utf16", "utf7", "ucs2", "ucs4"})
    if (key == code) return std::string(code);
  if (key == "ascii" || key == "usascii") return "usAscii";
  // Only one or two digits may follow "iso8859", so stoi cannot overflow. "ISO-8859-5" becomes
  // "iso88595", part 5, code "8859part5". Plain "iso8859", "iso8859123", part 0 and parts above 16
  // are all refused.
  if (key.starts_with("iso8859") && key.size() > 7 && key.size() <= 9 &&
      key.find_first_not_of("0123456789", 7) == std::string::npos) {
    const int part = std::stoi(key.substr(7));
    if (part >= 1 && part <= 16) return "8859part" + std::to_string(part);
  }
  return std::nullopt;
}

class Record {
 public:
  // An absent submission is replaced by NONE, so every member reads s_ without a check; the record
  // date is converted to ISO once here and reused.
  Record(std::string& out, const spec::Payload& p, std::string_view date)
      : w_(out, 1), p_(p), s_(p.submission ? &*p.submission : &NONE), made_(xmlout::iso_date(date)) {}

  // The elements in the order MD_Metadata takes them.
  void write() {
    identifier();
    // The record's own locale is always utf8 and names the country; the resource locale written in
    // identification() takes the delivery encoding and no country.
    locale("mdb:defaultLocale", "utf8", true);
    w_.element("mdb:metadataScope", [&] {
      w_.element("mdb:MD_MetadataScope", [&] { w_.code("mdb:resourceScope", "mcc:MD_ScopeCode", "dataset"); });
    });
    responsibility("mdb:contact", "pointOfContact", p_.developer);
    date("mdb:dateInfo", made_, "creation");
    standard();
    reference_systems();
    w_.element("mdb:identificationInfo", [&] { identification(); });
    content();
    distribution();
    lineage();
  }

 private:
  // An empty submission stands for an absent one: every field of the
  // record that it feeds is optional.
  static inline const spec::Submission NONE{};

  void identifier() {
    // Stable while the project is the same one: its code when it has one,
    // else its settlement and title.
    const std::string& code = s_->project_code;
    // The two different prefixes mean a project-code name never equals a settlement-and-title
    // name, so the two kinds of record get distinct identifiers.
    const std::string name = code.empty() ? "settlement-title\n" + p_.city + "\n" + p_.title : "project-code\n" + code;
    w_.element("mdb:metadataIdentifier", [&] {
      w_.element("mcc:MD_Identifier", [&] {
        w_.characters("mcc:code", name_uuid(RECORD_NAMESPACE, name));
        // urn:uuid as code space tells readers that the code is a UUID.
        w_.characters("mcc:codeSpace", "urn:uuid");
      });
    });
  }

  void locale(std::string_view property, std::string_view encoding, bool with_country) {
    w_.element(property, [&] {
      w_.element("lan:PT_Locale", [&] {
        w_.element("lan:language", [&] {
          // The language is always Ukrainian, given as the ISO 639-2 code ukr with its name as the
          // element text.
          w_.leaf("lan:LanguageCode", "українська",
                  " codeList=\"" + std::string(LANGUAGE_CODES) + "\" codeListValue=\"ukr\"");
        });
        if (with_country) {
          w_.element("lan:country", [&] {
            w_.leaf("lan:CountryCode", "Україна", " codeList=\"" + std::string(COUNTRY_CODES) + "\" codeListValue=\"UA\"");
          });
        }
        w_.code("lan:characterEncoding", "lan:MD_CharacterSetCode", encoding);
      });
    });
  }

  void responsibility(std::string_view property, std::string_view role, std::string_view organisation) {
    w_.element(property, [&] {
      w_.element("cit:CI_Responsibility", [&] {
        w_.code("cit:role", "cit:CI_RoleCode", role);
        w_.element("cit:party", [&] {
          w_.element("cit:CI_Organisation", [&] { w_.characters("cit:name", organisation); });
        });
      });
    });
  }

  void date(std::string_view property, std::string_view iso, std::string_view type) {
    w_.element(property, [&] {
      w_.element("cit:CI_Date", [&] {
        w_.element("cit:date", [&] { w_.leaf("gco:Date", iso); });
        w_.code("cit:dateType", "cit:CI_DateTypeCode", type);
      });
    });
  }

  void standard() {
    const std::string& named = s_->metadata.standard;
    w_.element("mdb:metadataStandard", [&] {
      w_.element("cit:CI_Citation", [&] {
        // A named standard is written as given without an edition; only the default title comes
        // with its edition.
        w_.characters("cit:title", named.empty() ? DEFAULT_STANDARD : named);
        if (named.empty()) w_.characters("cit:edition", DEFAULT_STANDARD_EDITION);
      });
    });
    // Where the record is published, when that is given as a web address.
    const std::string& published = s_->metadata.published_at;
    // The linkage is written only when the text contains an http or https address; otherwise
    // published_at is dropped.
    if (const auto address = web_address(published)) {
      w_.element("mdb:metadataLinkage", [&] {
        w_.element("cit:CI_OnlineResource", [&] {
          w_.characters("cit:linkage", *address);
          if (published != *address) w_.characters("cit:description", published);
          w_.code("cit:function", "cit:CI_OnLineFunctionCode", "completeMetadata");
        });
      });
    }
  }

  // The horizontal system as the document names it (submission's, else the
  // project's), and the vertical one when given.
  void reference_systems() {
    const std::string& horizontal = s_->reference_systems.horizontal;
    // The horizontal system gets no type code; when both the submission's and the project's text
    // are blank, reference_system writes nothing.
    reference_system(horizontal.empty() ? p_.crs : horizontal, {});
    if (const std::string& vertical = s_->reference_systems.vertical; !vertical.empty())
      reference_system(vertical, "vertical");
  }

  void reference_system(const std::string& text, std::string_view type) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;  // names nothing
    w_.element("mdb:referenceSystemInfo", [&] {
      w_.element("mrs:MD_ReferenceSystem", [&] {
        w_.element("mrs:referenceSystemIdentifier", [&] {
          w_.element("mcc:MD_Identifier", [&] {
            // When epsg_code finds a code in the text, it is written with the EPSG code space.
            // Whatever without_epsg_tag leaves of the text becomes the description, if anything is
            // left.
            if (const auto code = epsg_code(text)) {
              w_.characters("mcc:code", *code);
              w_.characters("mcc:codeSpace", "EPSG");
              if (const std::string name = without_epsg_tag(text); !name.empty())
                w_.characters("mcc:description", name);
            } else {
              w_.characters("mcc:code", text);  // a system without one code: known by its name
            }
          });
        });
        if (!type.empty()) w_.code("mrs:referenceSystemType", "mrs:MD_ReferenceSystemTypeCode", type);
      });
    });
  }

  std::string specification_date() const {
    const std::string& given = s_->date;
    // The specification's own date when given, else the record date; the resource citation and the
    // feature catalogue citation both use it.
    return given.empty() ? made_ : given;
  }

  std::string version() const {
    const std::string& given = s_->version;
    return given.empty() ? std::string(spec::VERSION_FALLBACK) : given;
  }

  std::string abstract() const {
    // A given abstract wins. Otherwise one is built from the document type, or its fallback, and
    // adds the settlement in brackets when it differs from the fallback.
    if (const std::string& given = s_->abstract; !given.empty()) return given;
    std::string text = "Геопросторові дані містобудівної документації «" +
                       std::string(p_.doc_type && !p_.doc_type->empty() ? *p_.doc_type : spec::DOC_TYPE_FALLBACK) + "»";
    if (p_.city != spec::SETTLEMENT_FALLBACK) text += " (" + p_.city + ")";
    return text + ".";
  }

  void identification() {
    w_.element("mri:MD_DataIdentification", [&] {
      w_.element("mri:citation", [&] {
        w_.element("cit:CI_Citation", [&] {
          w_.characters("cit:title", p_.title);
          date("cit:date", specification_date(), "creation");
          // The adoption date becomes a second cit:date only when an approval date is given.
          if (const std::string& approved = s_->approval.date; !approved.empty())
            date("cit:date", approved, "adopted");
          w_.characters("cit:edition", version());
          if (const std::string& code = s_->project_code; !code.empty()) {
            w_.element("cit:identifier", [&] {
              w_.element("mcc:MD_Identifier", [&] { w_.characters("mcc:code", code); });
            });
          }
        });
      });
      w_.characters("mri:abstract", abstract());
      // A customer of "—" stands for none, so no owner contact is written; the developer is always
      // written as originator.
      if (p_.customer != "—") responsibility("mri:pointOfContact", "owner", p_.customer);
      responsibility("mri:pointOfContact", "originator", p_.developer);
      w_.code("mri:spatialRepresentationType", "mcc:MD_SpatialRepresentationTypeCode", "vector");
      w_.element("mri:topicCategory", [&] { w_.leaf("mri:MD_TopicCategoryCode", TOPIC); });
      extent();
      maintenance();
      keywords();
      locale("mri:defaultLocale", resource_encoding(), false);
    });
  }

  // meta.bbox when it reads as a box, else the layers' box the page sent.
  std::optional<Box> box() const {
    // Text that does not read as a box falls through to the page's numbers.
    if (auto typed = box_of_text(p_.bbox)) return typed;
    if (s_->bbox_wgs84) {
      const auto& b = *s_->bbox_wgs84;
      return box_of_numbers(b[0], b[1], b[2], b[3]);
    }
    return std::nullopt;
  }

  void extent() {
    const bool named = p_.city != spec::SETTLEMENT_FALLBACK;
    const auto b = box();
    const std::string &from = s_->temporal_extent.from, &to = s_->temporal_extent.to;
    // The whole extent is left out when it would be empty; otherwise each part is written only
    // when it has data.
    if (!named && !b && from.empty() && to.empty()) return;
    w_.element("mri:extent", [&] {
      w_.element("gex:EX_Extent", [&] {
        if (named) w_.characters("gex:description", p_.city);
        if (b) {
          w_.element("gex:geographicElement", [&] {
            w_.element("gex:EX_GeographicBoundingBox", [&] {
              const auto bound = [&](std::string_view property, const std::string& value) {
                w_.element(property, [&] { w_.leaf("gco:Decimal", value); });
              };
              bound("gex:westBoundLongitude", b->west);
              bound("gex:eastBoundLongitude", b->east);
              bound("gex:southBoundLatitude", b->south);
              bound("gex:northBoundLatitude", b->north);
            });
          });
        }
        if (!from.empty() || !to.empty()) {
          w_.element("gex:temporalElement", [&] {
            w_.element("gex:EX_TemporalExtent", [&] {
              w_.element("gex:extent", [&] {
                w_.element("gml:TimePeriod", [&] {
                  // An open end is "unknown" rather than left out: the period needs both.
                  const auto position = [&](std::string_view element, const std::string& value) {
                    if (value.empty()) {
                      w_.empty(element, " indeterminatePosition=\"unknown\"");
                    } else {
                      w_.leaf(element, value);
                    }
                  };
                  position("gml:beginPosition", from);
                  position("gml:endPosition", to);
                }, " gml:id=\"" + std::string(TEMPORAL_EXTENT_ID) + "\"");
              });
            });
          });
        }
      });
    });
  }

  void maintenance() {
    const std::string &frequency = s_->maintenance.frequency, &responsible = s_->maintenance.responsible;
    if (frequency.empty() && responsible.empty()) return;
    w_.element("mri:resourceMaintenance", [&] {
      w_.element("mmi:MD_MaintenanceInformation", [&] {
        if (!frequency.empty()) {
          // The code value is the frequency as given; the extra argument is the label words has
          // for it, or the frequency itself when there is none.
          w_.code("mmi:maintenanceAndUpdateFrequency", "mmi:MD_MaintenanceFrequencyCode", frequency,
                  words::label("maintenance_frequency", frequency).value_or(frequency));
        }
        if (!responsible.empty()) responsibility("mmi:contact", "custodian", responsible);
      });
    });
  }

  void keywords() {
    const auto group = [&](const std::vector<std::string>& words, std::string_view type) {
      w_.element("mri:descriptiveKeywords", [&] {
        w_.element("mri:MD_Keywords", [&] {
          for (const std::string& word : words) w_.characters("mri:keyword", word);
          w_.code("mri:type", "mri:MD_KeywordTypeCode", type);
        });
      });
    };
    // Theme keywords come only from the submission; the place group holds just the settlement, and
    // only when it is not the fallback.
    if (!s_->keywords.empty()) group(s_->keywords, "theme");
    if (p_.city != spec::SETTLEMENT_FALLBACK) group({p_.city}, "place");
  }

  std::string resource_encoding() const {
    // An unknown or empty encoding name maps to nothing, so the resource falls back to utf8.
    return character_set(s_->delivery.encoding).value_or("utf8");
  }

  // The feature catalogue written beside this record, and its types.
  void content() {
    w_.element("mdb:contentInfo", [&] {
      w_.element("mrc:MD_FeatureCatalogueDescription", [&] {
        // Each named feature type is listed by name; the catalogue citation below is written even
        // when no type is.
        for (const spec::FeatureType& t : p_.types) {
          if (t.type_name.empty()) continue;  // names nothing
          w_.element("mrc:featureTypes", [&] {
            w_.element("mrc:MD_FeatureTypeInfo", [&] {
              w_.element("mrc:featureTypeName", [&] { w_.leaf("gco:ScopedName", t.type_name); });
            });
          });
        }
        // The same bare file name serves as both linkage and name, a relative link rather than a
        // web address.
        const std::string file = catalogue::catalogue_file_name(p_.city);
        w_.element("mrc:featureCatalogueCitation", [&] {
          w_.element("cit:CI_Citation", [&] {
            w_.characters("cit:title", "Каталог типів об'єктів (ISO 19110)");
            // Date and edition repeat the specification's, so the catalogue and the record cite
            // the same release.
            date("cit:date", specification_date(), "creation");
            w_.characters("cit:edition", version());
            w_.element("cit:onlineResource", [&] {
              w_.element("cit:CI_OnlineResource", [&] {
                w_.characters("cit:linkage", file);
                w_.characters("cit:name", file);
              });
            });
          });
        });
      });
    });
  }

  void distribution() {
    // Distribution is left out when neither formats nor a medium are given; each format becomes
    // its own distributionFormat.
    if (s_->delivery.formats.empty() && s_->delivery.medium.empty()) return;
    w_.element("mdb:distributionInfo", [&] {
      w_.element("mrd:MD_Distribution", [&] {
        for (const std::string& format : s_->delivery.formats) {
          w_.element("mrd:distributionFormat", [&] {
            w_.element("mrd:MD_Format", [&] {
              w_.element("mrd:formatSpecificationCitation", [&] {
                w_.element("cit:CI_Citation", [&] { w_.characters("cit:title", format); });
              });
            });
          });
        }
        if (!s_->delivery.medium.empty()) {
          w_.element("mrd:transferOptions", [&] {
            w_.element("mrd:MD_DigitalTransferOptions", [&] {
              w_.element("mrd:offLine", [&] {
                w_.element("mrd:MD_Medium", [&] {
                  w_.element("mrd:name", [&] {
                    w_.element("cit:CI_Citation", [&] { w_.characters("cit:title", s_->delivery.medium); });
                  });
                });
              });
            });
          });
        }
      });
    });
  }

  void lineage() {
    // Lineage is left out when both statement and sources are empty; when present, its scope is
    // always the dataset level.
    if (s_->lineage.statement.empty() && s_->lineage.sources.empty()) return;
    w_.element("mdb:resourceLineage", [&] {
      w_.element("mrl:LI_Lineage", [&] {
        if (!s_->lineage.statement.empty()) w_.characters("mrl:statement", s_->lineage.statement);
        w_.element("mrl:scope", [&] {
          w_.element("mcc:MD_Scope", [&] { w_.code("mcc:level", "mcc:MD_ScopeCode", "dataset"); });
        });
        for (const std::string& source : s_->lineage.sources) {
          w_.element("mrl:source", [&] {
            w_.element("mrl:LI_Source", [&] { w_.characters("mrl:description", source); });
          });
        }
      });
    });
  }

  // Writes into the output string that metadata_xml opened with the root element.
  xmlout::XmlWriter w_;
  const spec::Payload& p_;
  const spec::Submission* s_;  // never null
  const std::string made_;  // the record's own date, ISO
};

}  // namespace

std::string metadata_xml(const spec::Payload& payload, std::string_view date) {
  // The root element is opened and closed here as plain text; Record writes only its children, so
  // they land between the two.
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mdb:MD_Metadata";
  out += ROOT_ATTRIBUTES;
  out += ">\n";
  // A temporary Record is enough, since the payload it references outlives this statement.
  Record(out, payload, date).write();
  out += "</mdb:MD_Metadata>\n";
  return out;
}

std::string export_metadata(std::string_view payload_json, const fs::path& base_dir, const spec::DateSource& today) {
  // payload_json, base_dir and today pass through unchanged. Alongside them go the file name
  // prefix, two word forms for this kind of file, and metadata_xml as the renderer.
  return xmlout::export_xml(payload_json, base_dir, today, {"Метадані_", {"метаданих", "метадані"}, metadata_xml});
}

}  // namespace kartavel::metadata
