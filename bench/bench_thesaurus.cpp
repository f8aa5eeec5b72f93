// Synonym look-ups in a thesaurus the size of the shipped one (about 25,000 groups, 65,000
// member rows), with the indexes the dictionaries make on open and without them (as in a file
// from before them): a thesaurus run asks one look-up per word and alternative.
#include "generation/DDictionaries.h"
#include "storage/DDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWords = 40000;
constexpr int kGroups = 25000;

QString wordOf(int i) {
    return u"w"_s + QString::number(static_cast<quint32>(i) * 2654435761u, 36);
}

// Seconds per look-up over count words.
double lookUpSeconds(DDictionaries& dict, int count, int* found) {
    QElapsedTimer timer;
    timer.start();
    *found = 0;
    for (int i = 0; i < count; ++i) {
        QStringList synonyms;
        dict.Thesaurus.Synonyms(wordOf((i * 7919) % kWords), synonyms);
        *found += static_cast<int>(synonyms.size());
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9 / count;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    DDatabase db(dir.filePath(u"Orvandel.db"_s));
    DDictionaries dict(db);
    QList<int> ids;
    dict.Dictionary.Begin();
    for (int i = 0; i < kWords; ++i)
        ids << dict.Dictionary.Insert(wordOf(i));
    dict.Dictionary.Commit();
    dict.Thesaurus.Begin();
    for (int g = 0; g < kGroups; ++g) {
        // Groups of two to four words, 65,000 member rows in all.
        QList<int> members;
        for (int m = 0; m < 2 + (g % 5 == 0 ? 2 : g % 5 < 3 ? 1 : 0); ++m)
            members << ids[(g * 31 + m * 977) % kWords];
        dict.Thesaurus.AddGroup(members);
    }
    dict.Thesaurus.Commit();
    const int rows = db.ExecScalar(u"SELECT COUNT(*) FROM Thesaurus;"_s);

    int foundWith = 0;
    int foundWithout = 0;
    const double with = lookUpSeconds(dict, 20000, &foundWith);
    db.ExecDml(u"DROP INDEX Thesaurus_WordID;"_s);
    db.ExecDml(u"DROP INDEX Thesaurus_GroupID;"_s);
    const int slowCount = 300;
    const double without = lookUpSeconds(dict, slowCount, &foundWithout);
    std::printf(
        "thesaurus look-ups (%d member rows): %.1f us each with the indexes, %.1f us "
        "without; %.0fx faster (a run of 13,528 names asking one look-up each: %.2f s "
        "before, %.3f s after)\n",
        rows, with * 1e6, without * 1e6, without / with, without * 13528, with * 13528);
    return foundWith > 0 && foundWithout > 0 ? 0 : 1;
}
