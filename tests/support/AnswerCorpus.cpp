/*
 * Loads a labelled set of stored whois answers and scores DVerdictEngine's verdicts against it.
 * loadAnswerCorpus reads truth.tsv from the given folder, or from the build-time corpus path when
 * none is given, and reads each listed answer file in full. scoreAnswerCorpus judges each answer
 * and counts correct verdicts, registrar servers captured and expiry dates captured, adding one
 * text line per miss. outcomeName produces the same words the truth file uses.
 */
#include "support/AnswerCorpus.h"

#include <QFile>

// Doubtful and any value outside the enum both fall through to "doubtful".
const char* outcomeName(WhoisVerdict::Outcome outcome) {
    switch (outcome) {
        case WhoisVerdict::Registered:
            return "registered";
        case WhoisVerdict::NotRegistered:
            return "not-registered";
        case WhoisVerdict::Doubtful:
            break;
    }
    return "doubtful";
}

// Any failure writes to *error and returns an empty list, discarding rows already read, so error
// must point to a string whenever a failure can occur.
QList<CorpusAnswer> loadAnswerCorpus(QString* error, const QString& folder) {
    const QString dir = folder.isEmpty() ? QStringLiteral(ORVANDEL_ANSWER_CORPUS) : folder;
    QFile truth(dir + QStringLiteral("/truth.tsv"));
    if (!truth.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + truth.fileName();
        return {};
    }
    QList<CorpusAnswer> corpus;
    int lineNo = 0;
    while (!truth.atEnd()) {
        // Lines are trimmed so a trailing CR or spaces do not join the last column; lineNo also
        // counts skipped lines so messages match the file.
        const QByteArray line = truth.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Columns: answer file, server queried ("-" for none), expected verdict, registrar server
        // ("-" for none), and "yes" when an expiry date is expected.
        const QList<QByteArray> cols = line.split('\t');
        if (cols.size() != 5) {
            *error = QStringLiteral("truth.tsv line %1: %2 columns").arg(lineNo).arg(cols.size());
            return {};
        }
        CorpusAnswer a;
        a.file = QString::fromUtf8(cols[0]);
        a.server = cols[1] == "-" ? QByteArray() : cols[1];
        if (cols[2] == "registered") {
            a.expected = WhoisVerdict::Registered;
        } else if (cols[2] == "not-registered") {
            a.expected = WhoisVerdict::NotRegistered;
        } else if (cols[2] == "doubtful") {
            a.expected = WhoisVerdict::Doubtful;
        } else {
            *error = QStringLiteral("truth.tsv line %1: verdict %2")
                         .arg(lineNo)
                         .arg(QString::fromUtf8(cols[2]));
            return {};
        }
        a.registrarServer = cols[3] == "-" ? QByteArray() : cols[3];
        // Any value other than "yes" means no expiry date is expected.
        a.expiry = cols[4] == "yes";
        // Answer files are resolved relative to the corpus folder.
        QFile file(dir + QLatin1Char('/') + a.file);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read ") + file.fileName();
            return {};
        }
        a.answer = file.readAll();
        corpus.append(a);
    }
    return corpus;
}

CorpusScore scoreAnswerCorpus(const QList<CorpusAnswer>& corpus) {
    CorpusScore score;
    for (const CorpusAnswer& a : corpus) {
        const WhoisVerdict v = DVerdictEngine::judge(a.answer, a.server);
        ++score.total;
        if (v.outcome == a.expected) {
            ++score.correct;
        } else {
            // falseFree counts wrong NotRegistered verdicts, i.e. answers called free when the
            // truth says otherwise.
            if (v.outcome == WhoisVerdict::NotRegistered)
                ++score.falseFree;
            score.mismatches.append(QStringLiteral("%1: expected %2, got %3 (%4)")
                                        .arg(a.file, QLatin1String(outcomeName(a.expected)),
                                             QLatin1String(outcomeName(v.outcome)),
                                             QString::fromUtf8(v.reason)));
        }
        if (!a.registrarServer.isEmpty()) {
            ++score.serversNamed;
            // The captured server is trimmed and compared without case against the expected one.
            if (v.whois_server.trimmed().compare(a.registrarServer, Qt::CaseInsensitive) == 0)
                ++score.serversCaptured;
            else
                score.mismatches.append(QStringLiteral("%1: registrar server %2, got \"%3\"")
                                            .arg(a.file, QString::fromUtf8(a.registrarServer),
                                                 QString::fromUtf8(v.whois_server)));
        }
        if (a.expiry) {
            ++score.expiryNamed;
            if (!v.date_expire.isEmpty())
                ++score.expiryCaptured;
            else
                score.mismatches.append(QStringLiteral("%1: expiry date missed").arg(a.file));
        }
    }
    return score;
}
