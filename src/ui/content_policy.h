#pragma once

// The security policy of one page answer: the configured policy with the answer's nonces and
// the recorded hashes added to its style and script directives.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::ui {

struct PolicySources {
    std::vector<std::uint64_t> style_nonces;
    std::vector<std::uint64_t> script_nonces;
    std::vector<std::string> style_hashes;   // "'sha256-...'"
    std::vector<std::string> script_hashes;  // "'sha256-...'"
};

// `policy` is directives joined by "; ", each a name and its sources joined by spaces. A
// directive that gains sources and lacks "'self'" gets it first; a directive the policy does
// not name is added at its end.
std::string page_content_policy(std::string_view policy, const PolicySources& sources);

}  // namespace wim_dax::ui
