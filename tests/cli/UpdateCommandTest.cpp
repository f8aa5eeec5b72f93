/*
 * Drives the command line's "update" command through CliRunner, whose runs in one test share a
 * data folder. The first test applies the shipped update files to a fresh folder, then checks the
 * zone list and dictionary and thesaurus generation. It also checks that a second update finds
 * nothing and leaves the zone list byte-for-byte unchanged. The second test applies files from a
 * given folder and checks the per-file change summary, that the applied files are gone and that a
 * bad option gives exit code 2.
 */
#include "support/CliRunner.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// The first start of a fresh data folder: "update" applies the shipped files, after which the
// popular zones (unselected), the dictionaries, the phrases and the thesaurus serve; a second
// run finds nothing and changes nothing.
TEST(UpdateCommand, FirstStartFillsTheDictionariesAndZonesOnce) {
    CliRunner cli;
    // The first run in a fresh folder must report "First start" and name the dictionary file it
    // applies, with nothing on stderr.
    const CliResult first = cli.run({u"update"_s});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.startsWith(u"First start: applying "_s)) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(u"dctDictionary.upd: "_s));
    EXPECT_TRUE(first.err.isEmpty()) << first.err.toStdString();

    const CliResult zones = cli.run({u"zones"_s, u"list"_s});
    const QStringList rows = lines(zones.out);
    // The list must have at least one line more than 62.
    EXPECT_GE(rows.size(), 1 + 62);
    // An exact whole line for .com, ending in an empty last field; .io must match from its tab-led
    // zone field to the end of the line.
    EXPECT_TRUE(rows.contains(u"1\t.com\twhois.verisign-grs.com\t1\t0x00FF00\t1\t"_s));
    EXPECT_TRUE(zones.out.contains(u"\t.io\twhois.nic.io\t1\t0xFFFFFF\t0\t\n"_s));
    // A zone whose registry documents an RDAP service the IANA file lacks comes with it.
    EXPECT_TRUE(
        zones.out.contains(u"\t.de\twhois.denic.de\t1\t0xFFFFFF\t0\thttps://rdap.denic.de/\n"_s));
    for (const QString& zone :
         {u".ai"_s, u".co"_s, u".me"_s, u".tv"_s, u".app"_s, u".dev"_s, u".de"_s, u".uk"_s,
          u".fr"_s, u".nl"_s, u".eu"_s, u".ca"_s, u".au"_s, u".jp"_s})
        EXPECT_TRUE(zones.out.contains(u'\t' + zone + u'\t')) << qPrintable(zone);

    // A wildcard word with a 50-result cap; ending in exactly "Generated 50 domains" means the
    // dictionaries held at least 50 matches.
    const CliResult words =
        cli.run({u"generate"_s, u"--mode"_s, u"dictionaries"_s, u"--text"_s, u"sun*"_s,
                 u"--zones"_s, u".com"_s, u"--max-results"_s, u"50"_s});
    ASSERT_EQ(words.exitCode, 0) << words.err.toStdString();
    EXPECT_TRUE(words.out.endsWith(u"Generated 50 domains\n"_s)) << words.out.toStdString();
    const CliResult synonyms =
        cli.run({u"generate"_s, u"--mode"_s, u"words"_s, u"--text"_s, u"quick"_s, u"--thesaurus"_s,
                 u"--zones"_s, u".com"_s, u"--max-word-alternatives"_s, u"1"_s});
    ASSERT_EQ(synonyms.exitCode, 0) << synonyms.err.toStdString();
    // The word itself and at least one synonym from its first thesaurus group.
    EXPECT_TRUE(synonyms.out.endsWith(u" domains\n"_s));
    // With one alternative per word, the output must report more than one domain, which proves the
    // thesaurus was used and not just the word itself.
    EXPECT_FALSE(synonyms.out.endsWith(u"Generated 1 domains\n"_s)) << synonyms.out.toStdString();
    // Generated names join the task list; the leading newline ties the match to the start of a
    // line, so "quick.com" cannot match as the tail of a longer name.
    EXPECT_TRUE(cli.run({u"list"_s}).out.contains(u"\nquick.com\t"_s));

    const CliResult again = cli.run({u"update"_s});
    EXPECT_EQ(again.exitCode, 0);
    // The applied files are gone after the first run, so a second run reports there is nothing to
    // apply.
    EXPECT_TRUE(again.out.startsWith(u"No update files in "_s)) << again.out.toStdString();
    // Comparing the whole output shows the second run changed no zone.
    EXPECT_EQ(cli.run({u"zones"_s, u"list"_s}).out, zones.out);
}

TEST(UpdateCommand, AppliesAFolderAndSaysWhatEachFileChanged) {
    CliRunner cli;
    QTemporaryDir folder;
    // A header line and three records, of which the "?" record is counted as ignored, giving 3
    // records with 2 added.
    writeFile(folder.filePath(u"dctNetSpeek.upd"_s), "op,a,b\n+,4,for\n+,u,you\n?,x,y\n");
    // A header and one proxy record; after the update the proxy list must show its address.
    writeFile(folder.filePath(u"Proxy.upd"_s), "IP,Port,Type,flag\n127.0.0.1,1080,3,+\n");
    const CliResult r = cli.run({u"update"_s, u"--folder"_s, folder.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.contains(u"Proxy.upd: 1 records (1 added, 0 removed, 0 changed, 0 ignored); "
                       u"rows: proxies +1\n"_s))
        << r.out.toStdString();
    // The two added records each add a row to all three NetSpeek tables, hence +2 three times.
    EXPECT_TRUE(
        r.out.contains(u"dctNetSpeek.upd: 3 records (2 added, 0 removed, 0 changed, 1 "
                       u"ignored); rows: NetSpeek1Dict +2, NetSpeek2Dict +2, "
                       u"NetSpeekGroups +2\n"_s))
        << r.out.toStdString();
    // Each file applied is removed from the folder it came from.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(cli.run({u"proxies"_s, u"list"_s}).out.contains(u"127.0.0.1"_s));

    const CliResult usage = cli.run({u"update"_s, u"--bogus"_s});
    // An unknown option is a usage error with exit code 2, unlike the 0 of a run that applies
    // nothing.
    EXPECT_EQ(usage.exitCode, 2);
}
