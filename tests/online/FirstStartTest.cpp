#include "online/DFirstStart.h"
#include "online/DUpdateManager.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

TEST(FirstStart, StagesTheShippedFilesOnceAndKeepsWaitingOnes) {
    QTemporaryDir shipped, data;
    writeFile(shipped.filePath(u"Domain.upd"_s), "shipped zones");
    writeFile(shipped.filePath(u"dctDictionary.upd"_s), "shipped words");
    writeFile(shipped.filePath(u"notes.txt"_s), "not an update file");
    const QString update = DUpdateManager::updateFolder(data.path());
    writeFile(update + u"/Domain.upd"_s, "waiting zones");

    DFirstStart first(data.path(), shipped.path());
    EXPECT_TRUE(first.pending());
    // Told once while pending, never again.
    EXPECT_TRUE(first.tellOnce());
    EXPECT_FALSE(first.tellOnce());
    EXPECT_EQ(first.stage(), QStringList{u"dctDictionary.upd"_s});
    EXPECT_EQ(readFile(update + u"/Domain.upd"_s), "waiting zones");
    EXPECT_EQ(readFile(update + u"/dctDictionary.upd"_s), "shipped words");
    EXPECT_FALSE(first.tellOnce());

    // Until every file applied, a start that finds one gone (deleted though its transaction
    // failed) stages it again.
    EXPECT_TRUE(first.pending());
    QFile::remove(update + u"/dctDictionary.upd"_s);
    EXPECT_EQ(DFirstStart(data.path(), shipped.path()).stage(),
              QStringList{u"dctDictionary.upd"_s});

    // Applied files are deleted; once marked done, a later start does not bring them back.
    first.markApplied();
    EXPECT_FALSE(first.pending());
    QFile::remove(update + u"/dctDictionary.upd"_s);
    DFirstStart later(data.path(), shipped.path());
    EXPECT_FALSE(later.pending());
    EXPECT_TRUE(later.stage().isEmpty());
    EXPECT_FALSE(QFile::exists(update + u"/dctDictionary.upd"_s));
}

TEST(FirstStart, NothingShippedIsNothingPending) {
    QTemporaryDir data;
    DFirstStart none(data.path(), QString());
    EXPECT_FALSE(none.pending());
    EXPECT_FALSE(none.tellOnce());
    EXPECT_TRUE(none.stage().isEmpty());
}
