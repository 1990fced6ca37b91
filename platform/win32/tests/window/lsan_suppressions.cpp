// The process-lifetime caches of the system libraries that LeakSanitizer
// would report, for runs that do not pass the suppression file.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libglib\nleak:libdbus\n";
}
