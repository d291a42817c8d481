/*
 * Registers the town environment during static initialisation, ahead of every test; GoogleTest
 * owns it.
 */
#include "tests/map/sdk/mapview_e2e/e2e_fixture.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kTown =
    ::testing::AddGlobalTestEnvironment(new fqtest::TownEnvironment());
}  // namespace
