#pragma once

#include <QString>
#include <QStringList>

// The update files that ship with the program (dictionaries, phrases, thesaurus, zones) are
// applied once per data folder, on its first start, through the ordinary update folder: they are
// copied into it and the list updates apply and delete them. A small state file in the data
// folder records that they were applied, so deleting the applied files does not bring them
// back; until then each start stages the missing ones again (a record applies twice without harm).
class DFirstStart {
public:
    // Where the shipped update files are, found relative to the executable: "updates" in the
    // build tree's resources/data or in the installed share/orvandel; empty when neither exists.
    static QString shippedFolder();

    explicit DFirstStart(QString dataDir, QString shipped = shippedFolder());

    // The shipped files, sorted by name.
    QStringList shippedFiles() const;
    // True while the shipped files have not all been applied to this data folder.
    bool pending() const;
    // Copies the shipped files into the update folder (a file of the same name already waiting
    // there is kept). Returns the files copied.
    QStringList stage();
    // Records that the first start is done: called once every staged file was applied and its
    // transaction committed, never after a failed one, whose file must come back.
    void markApplied();
    // True once while pending: a front end that does not apply the files says so one time.
    bool tellOnce();

private:
    QString stateFile() const;
    QString readState() const;
    bool writeState(const QString& state);

    QString m_dataDir;
    QString m_shipped;
};
