// A build made without GDAL (as the Windows one is) tells the page to hide
// inspection and the check, and says why in the words the page's users and
// the operations' tests look for.
#define KARTAVEL_WITH_GDAL 0
#include "common/build_features.h"

#include <gtest/gtest.h>

#include <string>

namespace kartavel {
namespace {

TEST(BuildFeatures, ABuildWithoutGdalOffersNeitherInspectionNorTheCheck) {
  EXPECT_FALSE(WITH_GDAL);
  EXPECT_STREQ(CAPABILITIES_JSON, R"({"inspect":false,"check":false})");
  EXPECT_NE(std::string(UNAVAILABLE_IN_BUILD).find("недоступно в цій збірці"), std::string::npos);
}

}  // namespace
}  // namespace kartavel
