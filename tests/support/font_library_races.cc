// ThreadSanitizer suppressions for a test program that lays out text: Pango
// initialises its font libraries on threads of their own, and races inside
// those libraries are theirs. Add this file to the test's sources.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libpangoft2-1.0.so\nrace:libpango-1.0.so\nrace:libglib-2.0.so\n"
         "race:libharfbuzz.so\nrace:libfreetype.so\n";
}
#endif
