// The name score over a list of two million names, with the word dictionary the size of the
// shipped one: what a lookup's start spends ordering the list best first, and a sort by the
// Score column, against a limit of one second per million names.
#include "generation/DNameScore.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr int kNames = 2000000;
constexpr double kLimitSecondsPerMillion = 1.0;

QList<QByteArray> wordList(const char* path) {
    QList<QByteArray> words;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return words;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray word = line.trimmed();
        if (word.size() >= 2 && word.size() <= 15 &&
            std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            words.append(word);
    }
    return words;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/usr/share/dict/american-english";
    const QList<QByteArray> words = wordList(path);
    if (words.isEmpty()) {
        std::printf("name score: no word list at %s\n", path);
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const DScoreWords dictionary(words);
    const double loadSeconds = double(timer.nsecsElapsed()) / 1e9;

    // Two-word names with the zones and hyphens a generation gives, and some without words.
    const char* zones[] = {".com", ".net", ".io", ".de"};
    std::vector<QByteArray> names;
    names.reserve(kNames);
    quint32 seed = 1;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < kNames; ++i) {
        QByteArray name = words[next() % words.size()];
        if (i % 3 == 1)
            name += '-';
        if (i % 10 != 9)
            name += words[next() % words.size()];
        else
            name += QByteArray::number(next() % 100000, 36);
        name += zones[i % 4];
        names.push_back(std::move(name));
    }

    timer.restart();
    std::vector<quint8> scores(names.size());
    std::array<size_t, 102> start{};
    for (size_t i = 0; i < names.size(); ++i) {
        scores[i] = quint8(DNameScore(names[i], dictionary));
        ++start[size_t(100 - scores[i]) + 1];
    }
    for (size_t s = 1; s < start.size(); ++s)
        start[s] += start[s - 1];
    std::vector<const QByteArray*> ordered(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        ordered[start[size_t(100 - scores[i])]++] = &names[i];
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double perMillion = seconds / (kNames / 1e6);
    std::printf(
        "name score: %d names scored and ordered best first in %.2f s (%.0f ns each, %.2f s per "
        "million against a limit of %.1f s: %.2fx); %lld dictionary words loaded in %.2f s; best "
        "%s, worst %s\n",
        kNames, seconds, seconds / kNames * 1e9, perMillion, kLimitSecondsPerMillion,
        perMillion / kLimitSecondsPerMillion, static_cast<long long>(dictionary.size()),
        loadSeconds, ordered.front()->constData(), ordered.back()->constData());
    return perMillion <= kLimitSecondsPerMillion ? 0 : 1;
}
