#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// What one language file holds: its translation pairs and its two names.
struct LanguageFile {
    QMap<QString, QString> pairs;  // English text -> translation
    QString standardName;          // $langname
    QString localName;             // $langname_loc
    bool hasStandardName = false;
    bool hasLocalName = false;
};

// Translates user-interface texts with the chosen language file: a built-in (English) text
// becomes its translation, or stays as it is when the file has none. Windows that are
// re-labelled remember their own built-in texts (see DWindowTranslator).
class DLanguageTranslator {
public:
    // A language file is read up to this size; the rest of a larger one is ignored.
    static constexpr qsizetype kMaxFileSize = 4 * 1024 * 1024;

    // Parses the bytes of a language file (UTF-16 little-endian, optional byte-order mark). With
    // readPairs false only the header lines are read.
    static LanguageFile parse(const QByteArray& bytes, bool readPairs = true);

    explicit DLanguageTranslator(bool readPairs = true);

    // Clears the dictionary and reads the file; false (built-in texts in force) when it cannot
    // be read. An empty path means no language.
    bool load(const QString& path);
    QString translate(const QString& text) const;

    bool isLoaded() const { return m_loaded; }
    const QString& fileName() const { return m_fileName; }
    const QString& standardName() const { return m_standardName; }
    const QString& localName() const { return m_localName; }

    // The Languages settings: the chosen file and the folder that holds the language files.
    const QString& languageFileName() const { return m_languageFileName; }
    void setLanguageFileName(const QString& path) { m_languageFileName = path; }
    const QString& languagesPath() const { return m_languagesPath; }
    void setLanguagesPath(const QString& path) { m_languagesPath = path; }
    bool reloadFromSettings() { return load(m_languageFileName); }

    // LanguagesPath when set, else the folder the program ships its language files in.
    QString languagesFolder() const;
    // The shipped languages: <prefix>/share/orvandel/languages when installed, the source
    // tree's resources/data/languages when run from the build.
    static QString defaultLanguagesFolder();

private:
    bool m_readPairs;
    bool m_loaded = false;
    QMap<QString, QString> m_dictionary;
    QString m_fileName;
    QString m_standardName;
    QString m_localName;
    QString m_languageFileName;
    QString m_languagesPath;
};
