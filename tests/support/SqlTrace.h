#pragma once

#include <QStringList>

// Collects every statement text the database layer compiles while it lives (through the
// "orvandel.sql" logging category). One at a time.
class SqlTrace {
public:
    SqlTrace();
    ~SqlTrace();
    SqlTrace(const SqlTrace&) = delete;
    SqlTrace& operator=(const SqlTrace&) = delete;

    QStringList statements() const;
    // The statements collected so far, which are then forgotten.
    QStringList take();
};
