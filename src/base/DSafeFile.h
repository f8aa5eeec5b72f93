#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file as a whole: the bytes go to a temporary file beside it, which is flushed to
// the disk and only then renamed over the old one. On any failure (a full disk, a read-only
// folder) the old file stays as it was and reason names the cause in the system's words.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* reason = nullptr);
