#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class DSettingsStore;

// The program update check: at most once per check-in interval it asks the update service
// whether a newer version exists; when one is offered and the user agrees, it downloads the
// package and its minisign signature, checks the signature, unpacks the ZIP and places its
// files: the program file (only when the program's folder can be written; otherwise the package
// is kept in the data folder and the user told where) and the other files into the update
// folder. The caller holds the single-run lock and applies the list updates afterwards.
class DProgramUpdate {
public:
    static constexpr qint64 kEntryBufferBytes = 3000000;
    static constexpr int kMaxEntries = 256;
    static constexpr qint64 kMaxUnpackedBytes = 100 * 1024 * 1024;
    static constexpr qint64 kMaxPackageBytes = 100 * 1024 * 1024;
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    static QString defaultCheckinUrl();

    struct Environment {
        QString dataDir;
        QString programFile;  // the running executable
        QString tempDir;      // downloads go into a private folder made below it
        QByteArray publicKey;
        QString version;        // "1.0.0.23", "1, 0, 0, 23", ...
        QStringList arguments;  // the running program's arguments, handed to the new one
        int timeoutMs = 30000;
        std::function<qint64()> now;                 // seconds since 1970 UTC
        std::function<bool(const QString& id)> ask;  // the question; true: Yes
        // Starts the new program with the arguments.
        std::function<bool(const QString& programFile, const QStringList& arguments)> start;
        std::function<void(const QString& message)> tell;  // where a package was kept
    };
    // The environment of the running program: its executable, its arguments, its version, the
    // built-in key.
    static Environment defaults(const QString& dataDir);

    // Kept: the program's folder cannot be written, the package waits in the data folder;
    // DataInstalled: only update files came, the list updates apply them in this run.
    enum class Outcome {
        NotDue,
        NoAnswer,
        Current,
        Declined,
        Failed,
        Kept,
        DataInstalled,
        Installed,
        Restarted
    };

    DProgramUpdate(DSettingsStore& settings, Environment environment);

    // Deletes a previous program file left by an update, then checks when due. True when a new
    // program was installed and started, so the caller ends the run.
    bool run();
    Outcome outcome() const { return m_outcome; }

    // Downloads, checks and installs the package at the address (step 8 after "Yes").
    Outcome installFrom(const QString& packageUrl);

    static std::array<int, 4> parseVersion(const QString& text);
    static QString versionText(const std::array<int, 4>& version);
    static QString checkinAddress(const QString& templ, int build);
    // The decimal digits of a text in order; every other character is skipped.
    static quint32 digitsOf(const QString& text);

private:
    Outcome install(const QString& packageFile, const QString& privateDir);

    DSettingsStore& m_settings;
    Environment m_env;
    Outcome m_outcome = Outcome::NotDue;
};
