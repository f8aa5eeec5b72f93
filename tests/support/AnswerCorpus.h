#pragma once

#include "lookup/DVerdictEngine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The recorded WHOIS answers of tests/lookup/answers and their truth table (truth.tsv: file,
// server asked, verdict, registrar WHOIS server or "-", expiry date present yes/no).
struct CorpusAnswer {
    QString file;  // relative to the corpus folder
    QByteArray server;
    WhoisVerdict::Outcome expected = WhoisVerdict::Doubtful;
    QByteArray registrarServer;  // empty when the answer names none
    bool expiry = false;
    QByteArray answer;
};

// Reads the truth table and every answer it names, from dir or else the corpus of the source
// tree; on a fault returns an empty list and says why in error.
QList<CorpusAnswer> loadAnswerCorpus(QString* error, const QString& dir = {});

// The engine's verdicts over the corpus.
struct CorpusScore {
    int total = 0;
    int correct = 0;
    int falseFree = 0;  // registered, reserved, throttled or error answers read as Not Registered
    int serversNamed = 0;
    int serversCaptured = 0;
    int expiryNamed = 0;
    int expiryCaptured = 0;
    QStringList mismatches;  // one line per wrong verdict or missed field, naming the file
};

CorpusScore scoreAnswerCorpus(const QList<CorpusAnswer>& corpus);

const char* outcomeName(WhoisVerdict::Outcome outcome);
