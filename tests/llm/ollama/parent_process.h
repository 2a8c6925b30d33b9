#pragma once

#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

namespace wim_dax::test {

struct ProcessStat {
    char state = '?';  // 'Z' for a zombie, '?' when the process is gone
    pid_t parent = 0;
};

// What /proc says of `pid`.
inline ProcessStat process_stat_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    if (line.empty()) {
        return {};
    }
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    ProcessStat result;
    fields >> result.state >> result.parent;
    return result;
}

inline pid_t parent_process_of(pid_t pid) {
    return process_stat_of(pid).parent;
}

}  // namespace wim_dax::test
