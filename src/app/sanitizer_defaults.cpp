// The sanitizer build's defaults for UndefinedBehaviorSanitizer: the project's suppressions.
// Options from UBSAN_OPTIONS are read afterwards and keep these unless they name their own.
extern "C" const char* __ubsan_default_options() {
    return "suppressions=" WIM_DAX_UBSAN_SUPPRESSIONS;
}
