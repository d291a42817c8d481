// For a fuzz target that lays out text: the font libraries keep
// process-wide caches that are never freed, and the leak check is told so.
// Included by one source file of the target.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n"
         "leak:libcairo.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libharfbuzz.so\nleak:libfreetype.so\n";
}
