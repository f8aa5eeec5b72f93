/*
 * Tallies lookup outcomes per id. m_queued holds every id seen, and m_outcomes keeps the latest
 * outcome of each. m_counts holds the number per outcome and is kept in step as outcomes change,
 * while m_confirmed holds the free ids confirmed by DNS. line() turns these into one line of text,
 * translated when a translator is given.
 */
#include "DLookupProgress.h"

#include "l10n/DLanguageTranslator.h"

#include <QLocale>

using namespace Qt::StringLiterals;

void DLookupProgress::begin() {
    m_started = true;
    m_end = End::Running;
    m_queued.clear();
    m_outcomes.clear();
    m_confirmed.clear();
    // One slot per outcome, indexed by the outcome's integer value.
    m_counts[0] = m_counts[1] = m_counts[2] = 0;
}

void DLookupProgress::reset() {
    begin();
    // Differs from begin only in leaving the progress unstarted, so line() returns empty.
    m_started = false;
}

void DLookupProgress::finish(End how) {
    // An end is taken only while running.
    if (isRunning()) {
        m_end = how;
    }
}

void DLookupProgress::addQueued(qint32 id) {
    m_queued.insert(id);
}

void DLookupProgress::record(qint32 id, Outcome outcome, bool confirmed) {
    m_queued.insert(id);
    // Confirmation stays only with a free outcome; a later non-free or unconfirmed record for the
    // same id removes it.
    if (confirmed && outcome == Outcome::Free) {
        m_confirmed.insert(id);
    } else {
        m_confirmed.remove(id);
    }
    // A repeated id moves its count from the old outcome to the new, e.g. Free then Registered
    // leaves Free at 0 and Registered at 1, so no id is counted twice.
    auto it = m_outcomes.find(id);
    if (it != m_outcomes.end()) {
        --m_counts[static_cast<int>(*it)];
        *it = outcome;
    } else {
        m_outcomes.insert(id, outcome);
    }
    ++m_counts[static_cast<int>(outcome)];
}

int DLookupProgress::count(Outcome outcome) const {
    return m_counts[static_cast<int>(outcome)];
}

QString DLookupProgress::line(const DLanguageTranslator* translator, const QString& stages) const {
    if (!m_started) {
        return {};
    }
    const auto tr = [translator](const QString& text) {
        return translator ? translator->translate(text) : text;
    };
    const QLocale locale;
    QString confirmedNote;
    if (confirmed() > 0) {
        confirmedNote = u' ' + tr(u"(%1 confirmed by DNS)"_s).arg(locale.toString(confirmed()));
    }
    const QString counts =
        tr(u"Checked %1 of %2 \u2014 %3 registered, %4 free%5, %6 to check again"_s)
            .arg(locale.toString(checked()), locale.toString(total()),
                 locale.toString(count(Outcome::Registered)), locale.toString(count(Outcome::Free)),
                 confirmedNote, locale.toString(count(Outcome::CheckAgain)));
    switch (m_end) {
        case End::Finished:
            return tr(u"Lookup finished."_s) + u' ' + counts;
        case End::Stopped:
            return tr(u"Lookup stopped."_s) + u' ' + counts;
        default:
            // While running, the stage text follows the counts after a dash, when there is any.
            return stages.isEmpty() ? counts : counts + u" \u2014 "_s + stages;
    }
}
