/*
 * Tests the CliArgs parser directly, then runs the CLI binary through CliRunner to check exit
 * codes and error output. CliArgs hands out options, flags and positional words by name in any
 * order. finish() then reports whatever was never taken, or an option that lacks its value. A "--"
 * argument ends option parsing. The CliTest cases check several things for each case: the exit
 * status, exactly one error line with the program prefix, empty stdout, and settings left byte for
 * byte as they were.
 */
#include "cli/CliArgs.h"
#include "support/CliRunner.h"

#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CliArgsTest, OptionsFlagsAndWordsInAnyOrder) {
    // Both the separate-value form and the "--name=value" form appear here, for --zones and for
    // --group.
    CliArgs args({u"add"_s, u"--format"_s, u"csv"_s, u"--dns"_s, u"x"_s, u"--zones=.com,.net"_s,
                  u"--group"_s, u"a|start"_s, u"--group=b|end"_s});
    EXPECT_EQ(args.takeOption(u"--format"_s), u"csv"_s);
    EXPECT_EQ(args.takeOption(u"--zones"_s), u".com,.net"_s);
    // takeOptionAll gathers every --group, whichever form it was given in, in argument order.
    EXPECT_EQ(args.takeOptionAll(u"--group"_s), (QStringList{u"a|start"_s, u"b|end"_s}));
    EXPECT_TRUE(args.takeFlag(u"--dns"_s));
    // The first take consumes the flag, so asking again finds nothing.
    EXPECT_FALSE(args.takeFlag(u"--dns"_s));
    EXPECT_EQ(args.takePositional(), u"add"_s);
    EXPECT_EQ(args.takePositional(), u"x"_s);
    // Positionals come back in their original order once the options and flags between them are
    // taken, then nullopt.
    EXPECT_EQ(args.takePositional(), std::nullopt);
    EXPECT_TRUE(args.finish());
}

TEST(CliArgsTest, LeftoversAndMissingValuesAreErrors) {
    struct Case {
        QStringList args;
        QString error;
    };
    const Case cases[] = {
        {{u"--bogus"_s}, u"unknown option --bogus"_s},
        {{u"word"_s}, u"unexpected argument \"word\""_s},
        {{u"--format"_s}, u"option --format needs a value"_s},
    };
    for (const Case& c : cases) {
        CliArgs args(c.args);
        // Only --format is ever taken. That leaves "--bogus" or "word" over, and a trailing
        // "--format" has no value to take, so each case fails only at finish().
        args.takeOption(u"--format"_s);
        EXPECT_FALSE(args.finish());
        EXPECT_EQ(args.error(), c.error) << c.args.join(u' ').toStdString();
    }
}

TEST(CliArgsTest, DoubleDashEndsOptions) {
    CliArgs args({u"--"_s, u"--not-an-option"_s, u"-"_s});
    // After "--" the word is positional, not a flag, so takeFlag does not consume it and takeRest
    // still returns it, along with "-".
    EXPECT_FALSE(args.takeFlag(u"--not-an-option"_s));
    EXPECT_EQ(args.takeRest(), (QStringList{u"--not-an-option"_s, u"-"_s}));
    EXPECT_TRUE(args.finish());
}

TEST(CliTest, ExitStatusAndOneErrorLine) {
    CliRunner cli;
    const QByteArray settingsBefore = readFile(cli.settingsFile());
    struct Case {
        QStringList args;
        int exitCode;
    };
    // Exit status 2 marks rejected usage: no command, an unknown command, an unknown option, a
    // missing key, or a value or key the type rejects. A well-formed get of an absent key gives 1.
    const Case cases[] = {
        {{}, 2},
        {{u"frobnicate"_s}, 2},
        {{u"config"_s, u"list"_s, u"--bogus"_s}, 2},
        {{u"config"_s, u"get"_s}, 2},
        {{u"config"_s, u"get"_s, u"Options\\Missing"_s}, 1},
        {{u"config"_s, u"set"_s, u"Options\\X"_s, u"dword"_s, u"-1"_s}, 2},
        {{u"config"_s, u"set"_s, u"Options\\X"_s, u"float"_s, u"1"_s}, 2},
        {{u"config"_s, u"set"_s, u"Options\\X"_s, u"binary"_s, u"abc"_s}, 2},
        {{u"config"_s, u"set"_s, u"Options\\\\X"_s, u"dword"_s, u"1"_s}, 2},
    };
    for (const Case& c : cases) {
        const CliResult r = cli.run(c.args);
        const std::string what = c.args.join(u' ').toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what;
        EXPECT_TRUE(r.err.startsWith(u"orvandel-cli: "_s)) << what;
        EXPECT_EQ(r.err.count(u'\n'), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what;
    }
    // The settings are compared with the bytes read before any case ran.
    EXPECT_EQ(readFile(cli.settingsFile()), settingsBefore)
        << "a failed command wrote the settings";
}

TEST(CliTest, HelpListsTheCommands) {
    CliRunner cli;
    const CliResult r = cli.run({u"help"_s});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(u"config list"_s));
    EXPECT_TRUE(r.err.isEmpty());
}
