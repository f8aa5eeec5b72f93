#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the real orvandel-cli binary with its own temporary config and data folders.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class CliRunner {
public:
    CliRunner();

    QString configDir() const;
    QString dataDir() const;
    QString databaseFile() const;
    QString settingsFile() const;

    // Runs "orvandel-cli --config-dir C --data-dir D ARGS", with input written to its standard
    // input.
    CliResult run(const QStringList& arguments, const QByteArray& input = {}) const;
    // Runs it as a user without privileges (root cannot be refused a write to a read-only
    // file): as root through setpriv as nobody, with the folders opened to that user.
    CliResult runUnprivileged(const QStringList& arguments) const;

    static QString binary();

private:
    CliResult start(const QString& program, const QStringList& arguments,
                    const QByteArray& input) const;

    QTemporaryDir m_dir;
};
