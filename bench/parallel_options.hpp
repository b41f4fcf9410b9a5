#pragma once
// The options every sheet benchmark driver takes before its file:
//   --threads N   the most threads a read may use (1: the one-thread road)
//   --piece BYTES the size of the pieces a large part is read in
// Applied to the library's policy; argv and argc are moved past them.

#include <cstdlib>
#include <cstring>

#include "platform/parallel.hpp"

inline void apply_parallel_options(int& argc, char**& argv) {
    lorvane::platform::ParallelPolicy policy = lorvane::platform::parallel_policy();
    while (argc > 2 && std::strncmp(argv[1], "--", 2) == 0) {
        if (std::strcmp(argv[1], "--threads") == 0)
            policy.max_threads = static_cast<unsigned>(std::atoi(argv[2]));
        else if (std::strcmp(argv[1], "--piece") == 0)
            policy.piece_bytes = static_cast<std::size_t>(std::atol(argv[2]));
        else
            break;
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    lorvane::platform::set_parallel_policy(policy);
}
