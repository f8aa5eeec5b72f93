/*
 * Runs the name generator once from the command line. Every option becomes an override on a copy
 * of the stored builder settings, and a bad value is recorded with setError so all options are
 * still taken before args.finish() is checked. With the list lock and core held, input from
 * --text, --file or stdin goes into the list the mode uses, and --zones sets the zone selection.
 * The generator then runs on a worker QThread while the main thread waits in an event loop.
 * Progress passes through StopOnWriteFailure to the terminal bar, and SIGINT cancels through the
 * atomic bar pointer. After a failed write, the open transaction is rolled back and the rows
 * actually stored are reported.
 */
#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "CliProgressBar.h"
#include "app/DAppCore.h"
#include "app/DAppState.h"
#include "base/AnsiText.h"
#include "storage/ZoneTable.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStringDecoder>
#include <QThread>

#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The bar that Ctrl+C cancels while a run is going; a lock-free pointer, so the signal handler
// may read it.
std::atomic<CliProgressBar*> g_interruptible{nullptr};

// The handler only loads an atomic pointer and sets an atomic flag.
void onInterrupt(int) {
    if (CliProgressBar* bar = g_interruptible.load())
        bar->cancel();
}

// Ctrl+C cancels the run for as long as this object lives.
class InterruptGuard {
public:
    // The previous SIGINT action is kept in m_previous and restored by the destructor.
    explicit InterruptGuard(CliProgressBar& bar) {
        g_interruptible.store(&bar);
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptGuard() {
        // The old handler is restored before the pointer is cleared, and the bar outlives the
        // guard, so the handler never reaches a destroyed bar.
        sigaction(SIGINT, &m_previous, nullptr);
        g_interruptible.store(nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction m_previous = {};
};

// Mode names must match exactly; positions, by contrast, ignore case.
std::optional<int> modeFromName(const QString& name) {
    if (name == u"direct"_s)
        return MODE_DIRECT;
    if (name == u"words"_s)
        return MODE_SIMPLE_WORDS;
    if (name == u"dictionaries"_s)
        return MODE_DICTIONARIES;
    if (name == u"advanced"_s)
        return MODE_ADVANCED;
    return std::nullopt;
}

// The index is the Position value: "start" is 0, "middle" 1, and so on up to "start/end" at 6.
std::optional<quint32> positionFromName(const QString& name) {
    static const QString names[] = {u"start"_s,     u"middle"_s,  u"end"_s,      u"anywhere"_s,
                                    u"start/mid"_s, u"mid/end"_s, u"start/end"_s};
    for (quint32 i = 0; i < 7; ++i) {
        if (name.compare(names[i], Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

// Surrounding spaces are trimmed, 0 is accepted, and anything over 4294967295 is refused.
std::optional<quint32> parseCount(const QString& text) {
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<quint32>(value);
}

// "--name" sets the flag to 1, "--no-name" to 0.
void takeSwitch(CliArgs& args, const QString& name, quint32& field) {
    if (args.takeFlag(u"--"_s + name))
        field = 1;
    if (args.takeFlag(u"--no-"_s + name))
        field = 0;
}

// Example: "red blue|END" gives words "red blue", position 2 and not optional; "a|start|opt" is
// refused. The words themselves cannot contain '|' and are not trimmed.
std::optional<TaskBuilderGroup> parseGroup(const QString& text) {
    const QStringList parts = text.split(u'|');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    const auto position = positionFromName(parts[1].trimmed());
    if (!position)
        return std::nullopt;
    TaskBuilderGroup group;
    group.Words = parts[0];
    group.Position = *position;
    group.Optional = 0;
    if (parts.size() == 3) {
        if (parts[2].trimmed().compare(u"optional"_s, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        group.Optional = 1;
    }
    return group;
}

// The largest input file taken: far more names than a run can use, and a bound on what a
// device that never ends (/dev/zero) or a mistaken file costs.
constexpr qint64 kMaxInputBytes = 16 * 1024 * 1024;

// Reads the whole input in pieces, refusing more than kMaxInputBytes. A file that starts with a
// byte order mark is decoded by it (UTF-16, UTF-32, UTF-8); other text is 8-bit text.
std::optional<QString> readInput(QFile& file, QString& error) {
    // The size is checked before each append, so exactly 16 MiB is accepted and one more byte is
    // refused without the excess being stored.
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            error = file.errorString();
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (bytes.size() + n > kMaxInputBytes) {
            error = u"the input is larger than 16 MiB"_s;
            return std::nullopt;
        }
        bytes.append(buffer, n);
    }
    // A byte order mark picks the decoder, and invalid data for it is an error; input without a
    // mark goes through Ansi::toWide.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            error = u"the input is not valid %1"_s.arg(
                QString::fromLatin1(QStringConverter::nameForEncoding(*encoding)));
            return std::nullopt;
        }
        return text;
    }
    return Ansi::toWide(bytes);
}

// The bar's progress and cancel, and a stop as soon as a write to the database failed: the
// rest of the run could not be stored either.
class StopOnWriteFailure : public DGenerationProgress {
public:
    StopOnWriteFailure(DGenerationProgress& inner, const DDatabase& db)
        : m_inner(inner), m_db(db) {}
    void SetRange(quint32 max, const QString& caption) override { m_inner.SetRange(max, caption); }
    void Update(quint32 count, quint32 position) override { m_inner.Update(count, position); }
    // Cancelling also happens when the database has reported a write error, so the generator stops
    // at the first failed write.
    bool isCancelled() const override { return m_inner.isCancelled() || m_db.hasWriteError(); }

private:
    DGenerationProgress& m_inner;
    const DDatabase& m_db;
};

qint64 storedRows(DDatabase& db) {
    return db.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s);
}

}  // namespace

int runGenerateCommand(CliContext& context, CliArgs& args) {
    std::optional<int> mode;
    if (const auto name = args.takeOption(u"--mode"_s)) {
        mode = modeFromName(*name);
        if (!mode)
            args.setError(u"--mode wants direct, words, dictionaries or advanced"_s);
    }
    const std::optional<QString> text = args.takeOption(u"--text"_s);
    const std::optional<QString> file = args.takeOption(u"--file"_s);
    if (text && file)
        args.setError(u"give either --text or --file, not both"_s);

    QList<TaskBuilderGroup> groups;
    const QStringList groupTexts = args.takeOptionAll(u"--group"_s);
    for (const QString& g : groupTexts) {
        if (const auto group = parseGroup(g))
            groups.append(*group);
        else
            args.setError(
                u"--group wants \"WORDS|POSITION[|optional]\" with POSITION one of "
                u"start, middle, end, anywhere, start/mid, mid/end, start/end"_s);
    }
    const std::optional<QString> zones = args.takeOption(u"--zones"_s);

    // Overrides for this run only; the stored settings stay as they are.
    std::optional<quint32> hyphens;
    if (const auto h = args.takeOption(u"--hyphens"_s)) {
        if (*h == u"never"_s)
            hyphens = HYPHENS_NEVER;
        else if (*h == u"always"_s)
            hyphens = HYPHENS_ALWAYS;
        else if (*h == u"optional"_s)
            hyphens = HYPHENS_OPTIONAL;
        else
            args.setError(u"--hyphens wants never, always or optional"_s);
    }
    std::optional<quint32> maxWords, maxResults, maxLength, maxAlternatives;
    std::optional<QString> v;
    if ((v = args.takeOption(u"--max-words"_s))) {
        maxWords = parseCount(*v);
        if (!maxWords)
            args.setError(u"--max-words wants a number from 0 to 4294967295"_s);
    }
    if ((v = args.takeOption(u"--max-results"_s))) {
        maxResults = parseCount(*v);
        if (!maxResults)
            args.setError(u"--max-results wants a number from 0 to 4294967295"_s);
    }
    if ((v = args.takeOption(u"--max-length"_s))) {
        maxLength = parseCount(*v);
        if (!maxLength)
            args.setError(u"--max-length wants a number from 0 to 4294967295"_s);
    }
    if ((v = args.takeOption(u"--max-word-alternatives"_s))) {
        if (*v == u"none"_s)
            maxAlternatives = 0;
        else if (const auto n = parseCount(*v); n && *n >= 1 && *n <= 10)
            maxAlternatives = *n;
        else
            args.setError(u"--max-word-alternatives wants none or a number from 1 to 10"_s);
    }
    const bool allResults = args.takeFlag(u"--all-results"_s);
    std::optional<quint32> useAllWords, phraseDictionary;
    {
        // The value 2 means neither switch was given, so the stored setting is left alone.
        quint32 value = 2;
        takeSwitch(args, u"use-all-words"_s, value);
        if (value != 2)
            useAllWords = value;
        value = 2;
        takeSwitch(args, u"phrase-dictionary"_s, value);
        if (value != 2)
            phraseDictionary = value;
    }
    const bool acronyms = args.takeFlag(u"--acronyms"_s);
    const bool thesaurus = args.takeFlag(u"--thesaurus"_s);
    const bool netspeak = args.takeFlag(u"--netspeak"_s);
    const bool popular = args.takeFlag(u"--popular"_s);
    const bool wait = args.takeFlag(u"--wait"_s);
    if (!args.finish())
        return context.usage(args.error());
    // The lock is taken only after the whole command line has been checked, so a bad option never
    // waits for another holder.
    DAppCore* core = context.lockedCore(wait);
    if (!core)
        return kExitFailure;
    DDatabase* db = &core->database();
    core->manager().setHoldItems(false);
    DAppState& state = core->state();

    TaskBuilderSettings run = state.taskBuilderSettings();
    // Without --mode, the run uses the mode stored as CurrentTab.
    const int runMode = mode ? *mode : static_cast<int>(run.CurrentTab);
    if (runMode == MODE_ADVANCED && (text || file))
        return context.usage(u"the advanced mode takes its words from --group"_s);
    if (runMode != MODE_ADVANCED && !groups.isEmpty())
        return context.usage(u"--group belongs to the advanced mode"_s);

    if (text || file) {
        QString input;
        if (text) {
            input = *text;
        } else {
            QFile f;
            // "-" reads standard input.
            const bool opened = *file == u"-"_s
                                    ? f.open(stdin, QIODevice::ReadOnly)
                                    : (f.setFileName(*file), f.open(QIODevice::ReadOnly));
            if (!opened)
                return context.fail(u"cannot read %1: %2"_s.arg(*file, f.errorString()));
            QString error;
            const std::optional<QString> read = readInput(f, error);
            if (!read)
                return context.fail(u"cannot read %1: %2"_s.arg(*file, error));
            input = *read;
        }
        // The input fills the list the mode reads: domains for direct, words for words, patterns
        // for dictionaries (advanced was refused above).
        if (runMode == MODE_DIRECT)
            run.DomainsList = input;
        else if (runMode == MODE_SIMPLE_WORDS)
            run.WordsList = input;
        else
            run.PatternsList = input;
    }
    if (!groups.isEmpty())
        run.Groups = groups;
    if (hyphens)
        run.Hyphens = *hyphens;
    if (maxWords)
        run.MaxWords = *maxWords;
    if (maxResults)
        run.MaxResults = *maxResults;
    if (maxLength)
        run.MaxLength = *maxLength;
    if (maxAlternatives)
        run.MaxWordsAlternatives = *maxAlternatives;
    if (allResults)
        run.AllResults = 1;
    if (useAllWords)
        run.UseAllWords = *useAllWords;
    if (phraseDictionary)
        run.UsePhraseDictionary = *phraseDictionary;
    if (acronyms)
        run.Acronyms = 1;
    if (thesaurus)
        run.Thesaurus = 1;
    if (netspeak)
        run.NetSpeakWords = 1;
    if (popular)
        run.PopularAlternatives = 1;

    if (zones) {
        // Exactly the zones named are selected for this run; the stored selection stays.
        QList<Zone>& list = state.zones().zones();
        QList<bool> chosen(list.size(), false);
        // "com" and ".com" name the same zone, and case is ignored. The choice is collected in
        // full before it is applied, so an unknown name returns before any zone's selection
        // changes.
        for (QString name : zones->split(u',', Qt::SkipEmptyParts)) {
            name = name.trimmed();
            if (!name.startsWith(u'.'))
                name.prepend(u'.');
            qsizetype found = -1;
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (list[i].name_zone.compare(name, Qt::CaseInsensitive) == 0) {
                    found = i;
                    break;
                }
            }
            if (found < 0)
                return context.usage(u"unknown zone \"%1\""_s.arg(name));
            chosen[found] = true;
        }
        for (qsizetype i = 0; i < list.size(); ++i)
            list[i].is_selected = chosen[i] ? 1 : 0;
    }

    // The bar draws only when standard error is a terminal.
    CliProgressBar bar(stderr, isatty(fileno(stderr)) != 0);
    StopOnWriteFailure progress(bar, *db);
    // The row count before the run lets a failed run report how many of its names were stored.
    const qint64 before = storedRows(*db);
    quint32 count = 0;
    {
        InterruptGuard guard(bar);
        DNameGenerator& generator = state.nameGenerator();
        // The lambda writes count on the worker, and it is read only after wait(). The finished
        // signal is connected before start(), so the loop cannot miss the end of the run.
        QThread* worker = QThread::create([&] { count = generator.Run(runMode, run, progress); });
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        worker->wait();
        delete worker;
    }
    // The bar is erased before the warnings, so they do not land on the bar's line.
    bar.finish();
    // Why names were left out, or none came, as the desktop page says it.
    for (const QString& reason : state.nameGenerator().reasons())
        context.warn(reason);
    const QString writeError = db->writeError();
    if (!writeError.isEmpty()) {
        // What a failed commit left open is not stored: roll it back before counting.
        if (db->inTransaction())
            db->ExecDml(u"ROLLBACK;"_s);
        // Example: 100 rows before, 340 after the rollback, gives "Stored 240 of" the generated
        // count.
        const qint64 stored = storedRows(*db) - before;
        context.fail(u"cannot write the database %1: %2"_s.arg(QDir::toNativeSeparators(db->path()),
                                                               writeError));
        context.out() << u"Stored "_s << stored << u" of "_s << count << u" domains\n"_s;
        // finish() checks the write error only on success, so this failure is not reported a
        // second time.
        return kExitFailure;
    }
    context.out() << u"Generated "_s << count << u" domains\n"_s;
    return kExitOk;
}
