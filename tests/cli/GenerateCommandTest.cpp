/*
 * Drives the CLI "generate" command in each of its modes and checks three things: the last line it
 * prints, the names it stores (read back with "list"), and the warnings it writes to stderr. The
 * tests cover per-run options that leave the stored configuration unchanged, usage errors (exit 2)
 * set apart from failures at run time (exit 1), and an interrupted run that keeps and reports
 * exactly what it stored. The last test calls CliProgressBar::line directly with fixed numbers.
 */
#include "cli/CliProgressBar.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Runs "list" and returns, for each row, its first two tab-separated fields (domain_name, then
// gui_name), still joined by a tab.
QStringList listedNames(const CliRunner& cli) {
    const CliResult list = cli.run({u"list"_s});
    QStringList names;
    // mid(1) drops the header line. section(u'\t', 0, 1) turns "car.com\tCar.com\t..." into
    // "car.com\tCar.com".
    for (const QString& line : list.out.split(u'\n', Qt::SkipEmptyParts).mid(1))
        names.append(line.section(u'\t', 0, 1));
    return names;
}

TEST(GenerateCommand, RunsEachModeWithTheGivenOptions) {
    struct Case {
        QStringList args;
        QByteArray input;
        QString lastLine;
        QStringList listed;  // domain_name and gui_name
    };
    // Worked cases. "red car" with hyphens never, no use-all-words and .com gives each word alone
    // plus both orders, so 4 names. Direct input from stdin keeps "shop.com" as given and also
    // appends .net to it. The UTF-8 line München becomes its IDNA form, while gui_name keeps the
    // letter. Three groups with an optional middle give two names. --max-results 3 cuts "a b"
    // across the default zones to 3. --max-words 0 and empty dictionaries both give 0 names and
    // still exit 0.
    const Case cases[] = {
        {{u"--mode"_s, u"words"_s, u"--text"_s, u"red car"_s, u"--hyphens"_s, u"never"_s,
          u"--no-use-all-words"_s, u"--zones"_s, u".com"_s},
         {},
         u"Generated 4 domains"_s,
         {u"car.com\tCar.com"_s, u"carred.com\tCar Red.com"_s, u"red.com\tRed.com"_s,
          u"redcar.com\tRed Car.com"_s}},
        {{u"--mode"_s, u"direct"_s, u"--file"_s, u"-"_s, u"--zones"_s, u"net"_s},
         "M\xc3\xbcnchen\nshop.com\n",
         u"Generated 3 domains"_s,
         {u"shop.com\tshop.com"_s, u"shop.com.net\tshop.com.net"_s,
          u"xn--mnchen-3ya.net\tMünchen.net"_s}},
        {{u"--mode"_s, u"advanced"_s, u"--group"_s, u"best|start"_s, u"--group"_s,
          u"hotel|middle|optional"_s, u"--group"_s, u"deals|end"_s, u"--max-words"_s, u"3"_s,
          u"--hyphens"_s, u"always"_s, u"--zones"_s, u".com"_s},
         {},
         u"Generated 2 domains"_s,
         {u"best-deals.com\tBest-Deals.com"_s, u"best-hotel-deals.com\tBest-Hotel-Deals.com"_s}},
        {{u"--mode"_s, u"words"_s, u"--text"_s, u"a b"_s, u"--max-results"_s, u"3"_s},
         {},
         u"Generated 3 domains"_s,
         {u"ab.com\tA B.com"_s, u"ab.net\tA B.net"_s, u"a-b.com\tA-B.com"_s}},
        {{u"--mode"_s, u"words"_s, u"--text"_s, u"a b"_s, u"--max-words"_s, u"0"_s},
         {},
         u"Generated 0 domains"_s,
         {}},
        {{u"--mode"_s, u"dictionaries"_s, u"--text"_s, u"* ?"_s, u"--no-phrase-dictionary"_s},
         {},
         u"Generated 0 domains"_s,
         {}},
    };
    for (const Case& c : cases) {
        // A fresh runner for each case, so names stored by earlier cases are not listed again.
        CliRunner cli;
        // c.input is written to the process's stdin, which is read by the case that passes "--file
        // -".
        const CliResult result = cli.run(QStringList{u"generate"_s} + c.args, c.input);
        const QString what = c.args.join(u' ');
        EXPECT_EQ(result.exitCode, 0) << what.toStdString() << result.err.toStdString();
        // The count line must be the last line of stdout. Any earlier lines are not checked.
        EXPECT_TRUE(result.out.endsWith(c.lastLine + u'\n')) << result.out.toStdString();
        QStringList listed = listedNames(cli);
        QStringList expected = c.listed;
        // Both lists are sorted, so the order in which names are listed is not under test.
        listed.sort();
        expected.sort();
        EXPECT_EQ(listed, expected) << what.toStdString();
    }
}

// The run's reasons for giving no names, or fewer, are the warnings before the count line.
TEST(GenerateCommand, SaysWhyNamesWereLeftOut) {
    // Worked warnings. Three groups, none optional, need 3 words, but --max-words is 2. The
    // dictionaries mode is given "* ?" with the phrase dictionary off, so nothing is left to draw
    // from. Direct "a b c" with --max-results 2 keeps 2 of the 3 names.
    const struct {
        QStringList args;
        QString warning;
    } cases[] = {
        {{u"--mode"_s, u"advanced"_s, u"--group"_s, u"best|start"_s, u"--group"_s,
          u"hotel|middle"_s, u"--group"_s, u"deals|end"_s, u"--max-words"_s, u"2"_s},
         u"The combinations of the groups need at least 3 words, but Max.words is 2"_s},
        {{u"--mode"_s, u"dictionaries"_s, u"--text"_s, u"* ?"_s, u"--no-phrase-dictionary"_s},
         u"The dictionaries are empty"_s},
        {{u"--mode"_s, u"direct"_s, u"--text"_s, u"a b c"_s, u"--max-results"_s, u"2"_s,
          u"--zones"_s, u".com"_s},
         u"2 of 3 (Max.results)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        CliRunner cli;
        const CliResult result = cli.run(QStringList{u"generate"_s} + c.args);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        // Warnings go to stderr after a ": warning: " prefix and end in a newline. They do not
        // change the exit code, which stays 0.
        EXPECT_TRUE(result.err.contains(u": warning: "_s + c.warning + u'\n'))
            << result.err.toStdString();
    }
}

TEST(GenerateCommand, OptionsGivenApplyToThisRunOnly) {
    CliRunner cli;
    // The word list is stored in the configuration, so a generate run given no --text or --file
    // takes it from there. With --max-words 1, no use-all-words and .com, "one two" gives one.com
    // and two.com, hence the 2 checked next.
    ASSERT_EQ(cli.run({u"config"_s, u"set"_s, u"TaskBuilder\\TabSimpleWords\\WordsList"_s,
                       u"string"_s, u"one two"_s})
                  .exitCode,
              0);
    CliResult result = cli.run({u"generate"_s, u"--mode"_s, u"words"_s, u"--max-words"_s, u"1"_s,
                                u"--no-use-all-words"_s, u"--zones"_s, u".com"_s});
    EXPECT_TRUE(result.out.endsWith(u"Generated 2 domains\n"_s)) << result.err.toStdString();
    // Neither the run's value nor the default read for the absent one is written back.
    result = cli.run({u"config"_s, u"get"_s, u"TaskBuilder\\GroupNameGeneration\\MaxWords"_s});
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
    result = cli.run({u"zones"_s, u"list"_s});
    EXPECT_TRUE(result.out.contains(u".net\t"_s)) << result.out.toStdString();
    // The run's --zones .com must not change the stored zone selection. .net is still listed, and
    // no zone line ends in a tab followed by 0.
    EXPECT_FALSE(result.out.contains(u"\t0\n"_s)) << "the stored zone selection changed";
}

TEST(GenerateCommand, RefusesBadUsage) {
    // Each case is a usage error: an unknown mode, text and file together, an unknown zone, an
    // unknown group position, --text in advanced mode, --group in words mode, an unknown hyphens
    // value, a negative --max-words, and 11 word alternatives, which is out of range.
    const QStringList cases[] = {
        {u"--mode"_s, u"fancy"_s},
        {u"--text"_s, u"a"_s, u"--file"_s, u"x"_s},
        {u"--mode"_s, u"words"_s, u"--zones"_s, u".nowhere"_s},
        {u"--mode"_s, u"advanced"_s, u"--group"_s, u"a|sideways"_s},
        {u"--mode"_s, u"advanced"_s, u"--text"_s, u"a"_s},
        {u"--mode"_s, u"words"_s, u"--group"_s, u"a|start"_s},
        {u"--hyphens"_s, u"sometimes"_s},
        {u"--max-words"_s, u"-1"_s},
        {u"--max-word-alternatives"_s, u"11"_s},
    };
    for (const QStringList& args : cases) {
        CliRunner cli;
        const CliResult result = cli.run(QStringList{u"generate"_s} + args);
        EXPECT_EQ(result.exitCode, 2) << args.join(u' ').toStdString();
        // A usage error prints exactly one line on stderr.
        EXPECT_EQ(result.err.count(u'\n'), 1) << result.err.toStdString();
    }
    CliRunner cli;
    // A missing input file is a failure at run time, so it exits 1 rather than the usage code 2.
    EXPECT_EQ(cli.run({u"generate"_s, u"--mode"_s, u"words"_s, u"--file"_s,
                       cli.dataDir() + u"/missing.txt"_s})
                  .exitCode,
              1);
}

// Interrupts a long generate run with SIGINT and expects a normal exit with code 0. The count
// printed on stdout must equal the number of rows that "list" finds afterwards.
TEST(GenerateCommand, CtrlCStopsAndKeepsWhatWasAccepted) {
    CliRunner cli;
    QStringList words;
    // 1000 words combined up to 3 at a time with --all-results make enough names for the run to
    // still be going when the signal arrives.
    for (int i = 0; i < 1000; ++i)
        words.append(u"w"_s + QString::number(i));
    QProcess process;
    // The binary is started directly instead of through cli.run, which gives the process id for
    // kill. The config and data directories are passed by hand so the run uses the runner's files.
    process.setProgram(CliRunner::binary());
    process.setArguments({u"--config-dir"_s, cli.configDir(), u"--data-dir"_s, cli.dataDir(),
                          u"generate"_s, u"--mode"_s, u"words"_s, u"--file"_s, u"-"_s,
                          u"--all-results"_s, u"--max-words"_s, u"3"_s, u"--zones"_s, u".com"_s});
    process.start();
    ASSERT_TRUE(process.waitForStarted(30000));
    process.write(words.join(u' ').toUtf8());
    // Closing stdin ends the word list that "--file -" reads.
    process.closeWriteChannel();
    // Wait until the run has stored something, then interrupt it.
    QElapsedTimer waited;
    waited.start();
    // Polls in 50 ms steps, for up to 30 s, until the database's -wal file exists, which shows the
    // run has started writing. waitForFinished also returns early if the process has already
    // ended.
    while (waited.elapsed() < 30000 && !QFile::exists(cli.dataDir() + u"/Orvandel.db-wal"_s))
        process.waitForFinished(50);
    // A further half second lets more rows be stored. The process must still be running, otherwise
    // the signal would test nothing.
    process.waitForFinished(500);
    ASSERT_EQ(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // The count is the second space-separated word of stdout, so "Generated 57 domains" gives 57.
    const qsizetype generated = out.section(u' ', 1, 1).toLongLong();
    EXPECT_GT(generated, 0) << out.toStdString();
    EXPECT_EQ(listedNames(cli).size(), generated);
}

// Worked lines for a bar 10 cells wide. max 0 gives no bar, only the count. Position 5 of 10 gives
// 5 '#' and 50%. Position 30 of 10 is drawn full at 100%. Position 0 of 0xFFFFFFFF gives an empty
// bar at 0%.
TEST(CliProgressBar, DrawsCountAndShare) {
    struct Case {
        quint32 count, position, max;
        QString line;
    };
    const Case cases[] = {
        {7, 0, 0, u"Generated 7 domains"_s},
        {5, 5, 10, u"[#####     ]  50% Generated 5 domains"_s},
        {9, 30, 10, u"[##########] 100% Generated 9 domains"_s},
        {0, 0, 0xFFFFFFFFu, u"[          ]   0% Generated 0 domains"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CliProgressBar::line(c.count, c.position, c.max, 10), c.line);
}

}  // namespace
