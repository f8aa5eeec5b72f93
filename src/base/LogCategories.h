#pragma once

#include <QLoggingCategory>

// The program's logging categories, silent by default; QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcLookup)    // orvandel.lookup: queries, sockets, the pool
Q_DECLARE_LOGGING_CATEGORY(lcSql)       // orvandel.sql: every statement run
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)  // orvandel.database: failures of the database layer
