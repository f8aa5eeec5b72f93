/*
 * Lists the available languages for choosing one: a "Default" row first, then a row for each
 * readable .lng file in the translator's languages folder. Each row keeps its file path in its
 * item data, and pathOf reads it back. fill rebuilds the list from scratch and marks the row of
 * the language in use in bold.
 */
#include "CListLanguages.h"

#include "l10n/DLanguageTranslator.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

CListLanguages::CListLanguages(DLanguageTranslator& translator, QWidget* parent)
    : QTreeWidget(parent), m_translator(translator) {
    // Two columns: the name in English and the name in the language itself; only one row can be
    // chosen.
    setObjectName(u"languageList"_s);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setHeaderLabels({u"Standard name"_s, u"Local name"_s});
}

QString CListLanguages::pathOf(const QTreeWidgetItem* row) {
    // The path sits in column 0 under Qt::UserRole; a null row gives an empty path, the same as
    // "Default".
    return row ? row->data(0, Qt::UserRole).toString() : QString();
}

void CListLanguages::fill() {
    clear();
    // clear() deletes every row, so the old current-row pointer must not outlive it.
    m_current = nullptr;
    auto* byDefault = new QTreeWidgetItem(this);
    byDefault->setText(0, m_translator.translate(u"Default"_s));
    // An empty path marks "Default"; fill() matches an empty chosen file name to this row.
    byDefault->setData(0, Qt::UserRole, QString());

    const QDir folder(m_translator.languagesFolder());
    const QStringList files =
        folder.entryList({u"*.lng"_s}, QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QString& name : files) {
        const QString path = folder.absoluteFilePath(name);
        // A separate translator reads each file only for its header names, so the one in use is
        // not touched.
        DLanguageTranslator headers(false);
        headers.load(path);
        auto* row = new QTreeWidgetItem(this);
        // A file without names shows its file name.
        const QString fallback = QFileInfo(name).completeBaseName();
        row->setText(0, headers.standardName().isEmpty() ? fallback : headers.standardName());
        row->setText(1, headers.localName());
        row->setData(0, Qt::UserRole, path);
    }

    const QString chosen = m_translator.languageFileName();
    if (chosen.isEmpty()) {
        m_current = byDefault;
    } else {
        // Starts at 1 to skip "Default". Paths are compared case-insensitively, and when several
        // rows match, the last one wins.
        for (int i = 1; i < topLevelItemCount(); ++i) {
            if (pathOf(topLevelItem(i)).compare(chosen, Qt::CaseInsensitive) == 0) {
                m_current = topLevelItem(i);
            }
        }
    }
    // If a file is chosen but no row matches it, m_current stays null and no row is bold.
    if (m_current) {
        QFont bold = font();
        bold.setBold(true);
        m_current->setFont(0, bold);
        m_current->setFont(1, bold);
        setCurrentItem(m_current);
    }
}
