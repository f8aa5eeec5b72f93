/*
 * Defines each category with the lowest message level it enables by default.
 */
#include "LogCategories.h"

Q_LOGGING_CATEGORY(lcLookup, "orvandel.lookup", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSql, "orvandel.sql", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDatabase, "orvandel.database", QtCriticalMsg)
