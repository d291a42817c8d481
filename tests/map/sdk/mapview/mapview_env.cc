/*
 * Registers the shared engine start-up with GoogleTest during static initialisation, once per
 * program.
 */
#include "tests/map/sdk/mapview/mapview_fixture.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kEnvironment = fqtest::KitEnvironment::Register();
}  // namespace
