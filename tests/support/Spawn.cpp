/*
 * Starts a child with posix_spawn, its standard streams redirected by file actions applied in the
 * child before exec.
 */
#include "Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

pid_t spawnQuietly(std::vector<QByteArray> args, const QByteArray& errorPath) {
    // args is taken by value, so these pointers into its own copies stay valid until posix_spawn
    // has returned.
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so argv[0] must already be a path to the program.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : 0;
}
