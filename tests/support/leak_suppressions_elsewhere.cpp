// A file that asks for suppressions and has no test: its lines are never chosen.

#include "support/leak_suppressions.h"

namespace wim_dax::test {

bool suppress_leaks_elsewhere() {
    return suppress_leaks("leak:libwim_dax_other_leaks.so\n");
}

}  // namespace wim_dax::test
