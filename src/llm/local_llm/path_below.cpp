/*
 * Walks both paths component by component and joins what `path` has left once `root` is used up;
 * equal paths give an empty path, not none.
 */
#include "llm/local_llm/path_below.h"

namespace wim_dax::llm::local_llm {

std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r) {
        if (r->empty()) {
            continue;  // a trailing separator of the root
        }
        // Root /a/b refuses /a/bc, because the component bc is not b.
        if (p == path.end() || *p != *r) {
            return std::nullopt;
        }
        ++p;
    }
    std::filesystem::path rest;
    for (; p != path.end(); ++p) {
        rest /= *p;
    }
    return rest;
}

}  // namespace wim_dax::llm::local_llm
