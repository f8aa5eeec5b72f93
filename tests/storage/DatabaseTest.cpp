#include "storage/DDatabase.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

TEST(DatabaseTest, OpensAndCreatesFile) {
    QTemporaryDir dir;
    DDatabase db(dir.filePath(u"Orvandel.db"_s));
    EXPECT_TRUE(db.isOpen());
}
