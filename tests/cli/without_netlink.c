// Runs a program with netlink sockets refused (EACCES), as a locked-down sandbox does: the
// kernel's socket list cannot be asked. Usage: without_netlink PROGRAM ARGS...
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs("usage: without_netlink PROGRAM ARGS...\n", stderr);
        return 2;
    }
    // Jump counts start from the next instruction. Another architecture skips five, another system
    // call three and another socket family one, all landing on the final ALLOW; only a full match
    // falls through to the EACCES line.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {.len = sizeof(filter) / sizeof(filter[0]), .filter = filter};
    // The order matters: without no-new-privileges the kernel lets no unprivileged process install
    // a filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        perror("without_netlink: seccomp");
        return 2;
    }
    // The filter survives exec and is inherited by child processes. PROGRAM must be a path, as
    // execv does not search PATH, and the lines after it run only when exec fails.
    execv(argv[1], argv + 1);
    perror("without_netlink: exec");
    return 2;
}
