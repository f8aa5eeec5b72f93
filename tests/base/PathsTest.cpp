/*
 * Checks the order in which DPaths picks its folders: a command-line option first, then the
 * environment variable, then the XDG folder.
 */
#include "base/DPaths.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QDir>

using namespace Qt::StringLiterals;

TEST(PathsTest, FoldersFromArgumentsThenEnvironmentThenXdg) {
    qputenv("ORVANDEL_CONFIG_DIR", "/env/config");
    qunsetenv("ORVANDEL_DATA_DIR");
    qputenv("XDG_DATA_HOME", "/xdg/data");

    // The options DPaths used are removed from args and the others stay in order. The data folder
    // comes from XDG_DATA_HOME because ORVANDEL_DATA_DIR is unset.
    QStringList args = {u"list"_s, u"--config-dir"_s, u"/a/c"_s, u"--format"_s, u"csv"_s};
    DPaths paths = DPaths::fromArguments(args);
    EXPECT_EQ(paths.configDir, u"/a/c"_s);
    EXPECT_EQ(paths.dataDir, u"/xdg/data/Orvandel"_s);
    EXPECT_EQ(args, (QStringList{u"list"_s, u"--format"_s, u"csv"_s}));
    EXPECT_EQ(paths.databaseFile(), u"/xdg/data/Orvandel/Orvandel.db"_s);

    // The "=" form also works, and the path is cleaned: "/d/x/../y" becomes "/d/y".
    args = {u"--data-dir=/d/x/../y"_s};
    paths = DPaths::fromArguments(args);
    EXPECT_EQ(paths.configDir, u"/env/config"_s);
    EXPECT_EQ(paths.dataDir, u"/d/y"_s);
    EXPECT_TRUE(args.isEmpty());

    // An option with no value yields an error that names the option.
    args = {u"--data-dir"_s};
    QString error;
    DPaths::fromArguments(args, &error);
    EXPECT_TRUE(error.contains(u"--data-dir"_s));

    qunsetenv("ORVANDEL_CONFIG_DIR");
    qunsetenv("XDG_DATA_HOME");
}
