// Under the leak checker, the font library's caches are never freed (it keeps them for the
// life of the process by design); they are not ours to report.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
