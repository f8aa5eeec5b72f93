#pragma once

#include <QByteArray>

#include <vector>

#include <sys/types.h>

// Starts the program at args[0] with the rest as its arguments: no input, its output dropped and
// its errors written to errorPath. posix_spawn rather than QProcess: the child runs no code of
// ours before exec, which keeps the thread checker's view of this process intact. The child's
// id, or 0 when it did not start.
pid_t spawnQuietly(std::vector<QByteArray> args, const QByteArray& errorPath = "/dev/null");
