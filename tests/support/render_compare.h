// Compares rendered pictures with reference PNGs kept in the repository: a
// pixel differs when a channel is off by more than `tolerance`; the check
// fails when more than `maxShare` of the pixels differ (or the sizes do).
// On failure the actual picture and a difference picture are written to
// $FQ_RENDER_OUT (default: the system temporary folder). With
// FQ_UPDATE_REFERENCES=1 in the environment the reference is rewritten and
// the check passes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gl/image.h"

namespace fqtest {

// `reference` is relative to the repository root.
::testing::AssertionResult MatchesReference(const platform::gl::RGBAImage& image, const std::string& reference,
                                            int tolerance = 8, double maxShare = 0.005);

// Reads an 8-bit RGBA (or RGB) PNG; empty on failure.
platform::gl::RGBAImage ReadPNG(const std::string& path);

}  // namespace fqtest
