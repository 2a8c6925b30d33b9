// leftover_sweep_child LINE: a test program in small, for the tests of the leftover sweep. It
// starts the shell line beside itself, as a fixture starts a program, then waits to be killed.

#include <unistd.h>

#include "support/background_process.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    wim_dax::test::BackgroundProcess beside({"sh", "-c", argv[1]});
    for (;;) {
        ::pause();
    }
}
