#pragma once

// LeakSanitizer suppressions that belong to the tests of one file: libraries such as GTK keep
// caches for the life of the process, which the leak check at its end would report. They apply
// in a process that ran a test of that file, so the other tests of the same program keep the
// whole check.

#include <source_location>
#include <string>

namespace wim_dax::test {

// Suppresses `suppressions` (LeakSanitizer's lines, "leak:libgtk-3.so\n...") in a process that
// runs a test of `caller`'s file. Returns true, for a namespace-scope constant.
bool suppress_leaks(std::string suppressions,
                    std::source_location caller = std::source_location::current());

}  // namespace wim_dax::test
