// ThreadSanitizer suppressions of a map view test program. The label texts
// are laid out by Pango, whose font libraries start threads of their own;
// races inside those libraries are theirs.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libpangoft2-1.0.so\nrace:libpango-1.0.so\nrace:libglib-2.0.so\n"
         "race:libharfbuzz.so\nrace:libfreetype.so\n";
}
#endif
