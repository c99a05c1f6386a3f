// The Ukrainian plural category of a whole number, by ICU's plural rules
// (the same CLDR rules the page's Intl.PluralRules applies).
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kartavel::words {

std::string plural_category(std::int64_t n) {
  static const std::unique_ptr<icu::PluralRules> rules = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> made(icu::PluralRules::forLocale(icu::Locale("uk"), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  if (!rules) return "many";
  std::string category;
  // Counts stay far below 2^53, where a double holds every whole number.
  rules->select(static_cast<double>(n)).toUTF8String(category);
  return category;
}

}  // namespace kartavel::words
