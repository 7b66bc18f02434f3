/*
 * Checks that the version is non-empty and holds only digits and dots, and that the installed
 * executable path ends in /bin/ploverkit.
 */
#include "Ploverkit/agent/wire/ProductInfo.h"

#include <gtest/gtest.h>

TEST(ProductInfo, VersionIsTheConfiguredOne) {
    const std::string version = ploverkit::productVersion();
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
    EXPECT_TRUE(ploverkit::installedExecutablePath().ends_with("/bin/ploverkit"));
}
