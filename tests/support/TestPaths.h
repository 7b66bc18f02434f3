#pragma once

// Paths the build hands to the tests.
#ifndef PLOVERKIT_TEST_CHILD
#error "PLOVERKIT_TEST_CHILD must be defined by the build"
#endif

namespace ploverkit::test {

// The program of tests/support/TestChild.cpp.
inline constexpr const char* kTestChild = PLOVERKIT_TEST_CHILD;
// tests/fixtures in the source tree.
inline constexpr const char* kFixtures = PLOVERKIT_FIXTURES_DIR;
// Where the set-up script installs pnpm, Yarn, Bun and the MCP SDK.
inline constexpr const char* kToolsBin = PLOVERKIT_TOOLS_BIN;
// The built executable.
inline constexpr const char* kExecutable = PLOVERKIT_EXECUTABLE;

} // namespace ploverkit::test
