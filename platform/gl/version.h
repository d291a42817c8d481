// The GL_VERSION text of an OpenGL ES context.
#pragma once

#include <optional>

namespace platform::gl {

struct ESVersion {
  enum Profile { kCommon, kCommonLite, kES };
  Profile profile = kCommon;
  int major = 0;
  int minor = 0;
};

// Reads "OpenGL ES-CM 1.1 Mesa 22.3.6" (common), "OpenGL ES-CL 1.0" (common
// lite) and "OpenGL ES 3.2 ..." (ES 2 and later). Answers empty for null or
// any other text. Later words (driver versions) are never read as the
// version.
std::optional<ESVersion> parseESVersion(const char* text);

// Vertex and index buffer objects: core from ES 1.1 on. Empty when the text
// cannot be read.
std::optional<bool> hasBufferObjects(const char* versionText);

}  // namespace platform::gl
