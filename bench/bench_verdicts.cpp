// Verdicts of the WHOIS verdict engine over the corpus of recorded answers: how many are right,
// how many registered, reserved, throttled or error answers would be shown as free, how often
// the registrar's WHOIS server and the expiry date are read, and how fast answers are judged.
#include "support/AnswerCorpus.h"

#include <QElapsedTimer>

#include <cstdio>
#include <utility>

int main(int argc, char** argv) {
    // Arguments: -v lists every miss; a folder with a truth.tsv of its own is judged instead of
    // the corpus of the source tree.
    bool verbose = false;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "-v")
            verbose = true;
        else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    QString error;
    const QList<CorpusAnswer> corpus = loadAnswerCorpus(&error, folder);
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const CorpusScore s = scoreAnswerCorpus(corpus);
    if (verbose) {
        for (const QString& m : s.mismatches)
            std::printf("  %s\n", qPrintable(m));
    }
    std::printf("verdicts: %d/%d correct, false free %d (%.1f%% correct; limits: >= 97%%, 0)\n",
                s.correct, s.total, s.falseFree, 100.0 * s.correct / s.total);
    std::printf("registrar server captured: %d/%d (%.1f%%; limit >= 95%%)\n", s.serversCaptured,
                s.serversNamed, s.serversNamed ? 100.0 * s.serversCaptured / s.serversNamed : 0.0);
    std::printf("expiry date captured: %d/%d (%.1f%%)\n", s.expiryCaptured, s.expiryNamed,
                s.expiryNamed ? 100.0 * s.expiryCaptured / s.expiryNamed : 0.0);

    qint64 bytes = 0;
    for (const CorpusAnswer& a : corpus)
        bytes += a.answer.size();
    QElapsedTimer timer;
    timer.start();
    int rounds = 0;
    while (timer.elapsed() < 1000) {
        for (const CorpusAnswer& a : corpus)
            DVerdictEngine::judge(a.answer, a.server);
        ++rounds;
    }
    const double secs = timer.nsecsElapsed() / 1e9;
    std::printf("judged: %.0f answers/s, %.1f MB/s\n", rounds * corpus.size() / secs,
                rounds * bytes / secs / 1e6);

    // Bad input: 32 MiB answers of several shapes, and the time per byte of a 64 MiB answer
    // against that of the 32 MiB one (about 1 when judging is linear; both are beyond the
    // caches, so memory-bound shapes compare fairly).
    const QList<std::pair<const char*, QByteArray>> shapes{
        {"no line ends", QByteArray(1 << 20, 'a')},
        {"CR only", QByteArray("~\r").repeated(1 << 19)},
        {"NUL bytes", QByteArray(1 << 20, '\0')},
        {"short lines", QByteArray("ab: c\n").repeated((1 << 20) / 6)},
        {"status lines",
         QByteArray("Domain Name: A.COM\n") + QByteArray("Status: s\n").repeated((1 << 20) / 10)},
    };
    for (const auto& [name, small] : shapes) {
        const QByteArray middle = small.repeated(32);
        const QByteArray big = small.repeated(64);
        const auto perByte = [](const QByteArray& answer, int times) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < times; ++i)
                DVerdictEngine::judge(answer);
            return double(t.nsecsElapsed()) / answer.size() / times;
        };
        perByte(big, 1);  // warm: the first pass over fresh memory pays its page faults
        perByte(middle, 1);
        const double a = perByte(middle, 2);
        const double b = perByte(big, 1);
        std::printf(
            "bad input, %s: 32 MiB in %.0f ms, %.1f MB/s; per-byte time 64 MiB / 32 MiB = "
            "%.2f\n",
            name, a * middle.size() / 1e6, 1e3 / a, b / a);
    }
    return 0;
}
