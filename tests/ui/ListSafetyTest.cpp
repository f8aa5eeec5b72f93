/*
 * Checks the guards on adding typed names to the stored list in direct mode. While a second lock
 * holds the same data folder, adding stores nothing and shows one listInUse message naming this
 * process. Once that lock is released, adding stores rows and the view gives its own lock back
 * afterwards. Under a file size limit the writes fail, yet only one writeError message appears,
 * and it names the database path.
 */
#include "UiHarness.h"
#include "base/DDataFolderLock.h"
#include "support/FileSizeLimit.h"
#include "ui/CTabModePage.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace {

// Counts the rows stored for the list; the checks compare this with zero before and after adding.
int tableRows(DDatabase& db) {
    return db.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s);
}

QList<QMessageBox*> boxes(UiHarness& ui, const QString& name) {
    return ui.view->findChildren<QMessageBox*>(name);
}

void typeNames(UiHarness& ui, const QString& names) {
    ui.view->tabs()->setCurrentIndex(MODE_DIRECT);
    ui.view->findChild<QPlainTextEdit*>(u"domainsList"_s)->setPlainText(names);
    ui.view->page(MODE_DIRECT)->storePage();
}

}  // namespace

TEST(ListSafetyTest, GenerationWaitsForTheListLockAndReportsFailedWritesOnce) {
    UiHarness ui;
    DDataFolderLock viewLock(ui.dir.path());
    ui.view->setListLock(&viewLock);
    typeNames(ui, u"alpha beta gamma"_s);

    // This second lock on the same folder holds it first, so the view cannot take its own.
    DDataFolderLock other(ui.dir.path());
    ASSERT_TRUE(other.acquire(false));
    EXPECT_EQ(ui.view->addToList(MODE_DIRECT), 0u);
    ASSERT_EQ(boxes(ui, u"listInUse"_s).size(), 1);
    EXPECT_TRUE(boxes(ui, u"listInUse"_s)
                    .first()
                    ->text()
                    .startsWith(u"The list is in use by test_ui (pid %1)"_s.arg(
                        QCoreApplication::applicationPid())));
    EXPECT_EQ(tableRows(*ui.db), 0);
    boxes(ui, u"listInUse"_s).first()->close();

    other.release();
    EXPECT_GT(ui.view->addToList(MODE_DIRECT), 0u);
    EXPECT_GT(tableRows(*ui.db), 0);
    EXPECT_FALSE(viewLock.isHeld());
    EXPECT_TRUE(boxes(ui, u"writeError"_s).isEmpty());

    // A disk that is full: the failure is told once, not once per name.
    typeNames(ui, u"one two three four five six"_s);
    {
        // The limit lasts only for this block; the message is counted after events are processed,
        // outside it.
        const FileSizeLimit full(1024);
        ui.view->addToList(MODE_DIRECT);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes(ui, u"writeError"_s).size(), 1);
    EXPECT_TRUE(boxes(ui, u"writeError"_s).first()->text().contains(ui.db->path()));
    EXPECT_FALSE(viewLock.isHeld());
    // The user closes the message before the window goes.
    qDeleteAll(boxes(ui, u"writeError"_s));
    qDeleteAll(boxes(ui, u"listInUse"_s));
}
