// wim_dax_accessibility: the accessibility service program of wim_dax (accessibility_service.h).
#include <unistd.h>

#include "platform/accessibility/accessibility_service.h"
#include "platform/accessibility/atspi_accessibility.h"

// libatspi keeps the pending D-Bus call of a call that timed out for the life of the process;
// a sanitizer build's leak check at the end would report it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libatspi.so\nleak:libglib-2.0.so\n";
}

int main() {
    // The service is started by the program it reads for.
    wim_dax::accessibility::AtspiAccessibility accessibility(::getppid());
    wim_dax::accessibility::serve_accessibility(STDIN_FILENO, STDOUT_FILENO, accessibility);
    return 0;
}
