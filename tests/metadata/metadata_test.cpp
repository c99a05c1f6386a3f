/*
 * Tests the metadata helpers: reading an EPSG code out of free text, stripping that tag from a CRS
 * name, turning text or four numbers into a WGS 84 bounding box of decimal strings, and deriving
 * name-based UUIDs. Each test walks a table of inputs and expected outputs under SCOPED_TRACE,
 * with std::nullopt where the input must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

#include "metadata/free_text.h"
#include "metadata/name_uuid.h"

namespace kartavel::metadata {

// Defined in the metadata namespace so that EXPECT_EQ on std::optional<Box> finds this equality
// and PrintTo by argument-dependent lookup. The bounds are strings, so "31" and "31.0" count as
// different.
bool operator==(const Box& a, const Box& b) {
  return a.west == b.west && a.south == b.south && a.east == b.east && a.north == b.north;
}
void PrintTo(const Box& b, std::ostream* os) { *os << b.west << ' ' << b.south << ' ' << b.east << ' ' << b.north; }

namespace {

// A code is the digits after "EPSG:" or "EPSG::" in any case, with leading zeros dropped, so
// "05563" gives "5563". The same code twice still names one. A range, two different codes, ten
// digits, no digits or the tag glued to a preceding word name none.
TEST(EpsgCode, NamesOneCodeOrNone) {
  const struct {
    std::string_view text;
    std::optional<std::string> code;
  } cases[] = {
      {"УСК-2000 / Гаусса–Крюгера, зона 5 (EPSG:5563)", "5563"},
      {"epsg:4326", "4326"},
      {"urn:ogc:def:crs:EPSG::5563", "5563"},
      {"EPSG: 05563", "5563"},
      {"УСК-2000 (EPSG:5563), тобто EPSG:5563", "5563"},
      // A range names none.
      {"УСК-2000 / LCS (EPSG:9821–9865)", std::nullopt},
      {"EPSG:9821-9865", std::nullopt},
      {"EPSG:9821 — 9865", std::nullopt},
      {"EPSG:1..5", std::nullopt},
      {"EPSG:5563 + EPSG:5705", std::nullopt},
      {"УСК-2000", std::nullopt},
      {"EPSG:", std::nullopt},
      {"EPSG:код", std::nullopt},
      {"NOTEPSG:5563", std::nullopt},
      {"EPSG:1234567890", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(epsg_code(c.text), c.code);
  }
}

// Only a trailing parenthesised tag goes, even a range tag, together with the spaces around it. A
// tag in front, or a parenthesis without EPSG, stays.
TEST(EpsgCode, NameIsTheTextWithoutItsTag) {
  const struct {
    std::string_view text, name;
  } cases[] = {
      {"УСК-2000 / Гаусса–Крюгера, зона 5 (EPSG:5563)", "УСК-2000 / Гаусса–Крюгера, зона 5"},
      {"УСК-2000 / LCS (EPSG:9821–9865)  ", "УСК-2000 / LCS"},
      {"WGS 84 (epsg:4326)", "WGS 84"},
      {"(EPSG:4326)", ""},
      {"УСК-2000 (зона 5)", "УСК-2000 (зона 5)"},
      {"EPSG:5563 УСК-2000", "EPSG:5563 УСК-2000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(without_epsg_tag(c.text), c.name);
  }
}

// Exactly four numbers must be found, each within degree ranges, with west not after east and
// south not above north. They are normalised: "+30" to "30", "031" to "31", "51.00." to "51".
// WGS-84, WGS84 and EPSG:4326 add no numbers, but the 2000 in "УСК-2000" makes five and the comma
// decimals make eight.
TEST(WgsBox, ReadsFourBoundsFromTextOrNone) {
  const struct {
    std::string_view text;
    std::optional<Box> box;
  } cases[] = {
      // As the page writes it from the layers.
      {"30.2394, 50.2131, 30.8254, 50.5909 (WGS 84)", Box{"30.2394", "50.2131", "30.8254", "50.5909"}},
      {"30.2394 50.2131 30.8254 50.5909", Box{"30.2394", "50.2131", "30.8254", "50.5909"}},
      {"-70.5, -33.1, -70.2, -33", Box{"-70.5", "-33.1", "-70.2", "-33"}},
      {"+30, 50, 031, 51.00.", Box{"30", "50", "31", "51"}},
      {"WGS-84: 30, 50, 31, 51", Box{"30", "50", "31", "51"}},
      {"WGS84 30, 50, 31, 51", Box{"30", "50", "31", "51"}},
      {"EPSG:4326 — 30, 50, 31, 51", Box{"30", "50", "31", "51"}},
      {"-180, -90, 180, 90", Box{"-180", "-90", "180", "90"}},
      {"не визначено", std::nullopt},
      {"30.2, 50.2, 30.8", std::nullopt},
      {"30,2394; 50,2131; 30,8254; 50,5909", std::nullopt},   // eight numbers
      {"3500000, 5500000, 3600000, 5600000", std::nullopt},  // metres, not degrees
      {"30.8, 50.2, 30.2, 50.6", std::nullopt},              // west after east
      {"30, 50.6, 31, 50.2", std::nullopt},                  // south above north
      {"30, 90.5, 31, 91", std::nullopt},
      {"1.2.3, 50, 31, 51", std::nullopt},
      {"УСК-2000: 30, 50, 31, 51", std::nullopt},  // five numbers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(box_of_text(c.text), c.box);
  }
}

// Numbers are written without an exponent and rounded to nine decimals, so -1e-37 and -0.0 give
// "0" and 30.9999999999 gives "31". West greater than east is kept here as a box across the 180th
// meridian, unlike in the text form. NaN, 181 and south above north give none.
TEST(WgsBox, WritesNumbersAsPlainDecimals) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double w, s, e, n;
    std::optional<Box> box;
  } cases[] = {
      {30.23, 50.21, 30.82, 50.59, Box{"30.23", "50.21", "30.82", "50.59"}},
      {1e-7, -0.0, 2.5e1, 0.1, Box{"0.0000001", "0", "25", "0.1"}},  // no exponent: xs:decimal has none
      // No more than nine decimals: validators need not take over 18 digits.
      {30.1234567894, -1e-37, 30.9999999999, 50, Box{"30.123456789", "0", "31", "50"}},
      {179.5, -10, -179.5, 10, Box{"179.5", "-10", "-179.5", "10"}},  // across the 180th meridian
      {NaN, 50, 31, 51, std::nullopt},
      {30, 50, 181, 51, std::nullopt},
      {30, 51, 31, 50, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << ' ' << c.s << ' ' << c.e << ' ' << c.n);
    EXPECT_EQ(box_of_numbers(c.w, c.s, c.e, c.n), c.box);
  }
}

// The first check pins name_uuid to an expected string for a fixed namespace. The second shows
// RECORD_NAMESPACE giving the same identifier for the same multi-line name on each call.
TEST(NameUuid, IsVersionFiveOfTheRfc) {
  constexpr UuidBytes DNS = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                             0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  EXPECT_EQ(name_uuid(DNS, "www.example.com"), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
  EXPECT_EQ(name_uuid(RECORD_NAMESPACE, "settlement-title\nЖитомир\nГенеральний план"),
            name_uuid(RECORD_NAMESPACE, "settlement-title\nЖитомир\nГенеральний план"));
}

}  // namespace
}  // namespace kartavel::metadata
