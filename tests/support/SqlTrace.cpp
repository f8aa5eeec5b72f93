/*
 * A process-wide Qt message handler moves debug messages of the "orvandel.sql" category into a
 * list guarded by a mutex, and passes every other message to the handler it replaced.
 */
#include "SqlTrace.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>

namespace {

QMutex g_mutex;
QStringList g_statements;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only debug messages are taken; warnings of the same category still reach the previous
    // handler.
    if (type == QtDebugMsg && context.category &&
        std::strcmp(context.category, "orvandel.sql") == 0) {
        QMutexLocker lock(&g_mutex);
        g_statements << message;
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
}

}  // namespace

SqlTrace::SqlTrace() {
    {
        QMutexLocker lock(&g_mutex);
        g_statements.clear();
    }
    g_previous = qInstallMessageHandler(collect);
    // Without this rule the category's debug messages may be filtered out before collect sees
    // them.
    QLoggingCategory::setFilterRules(QStringLiteral("orvandel.sql.debug=true"));
}

SqlTrace::~SqlTrace() {
    // An empty rule string drops every rule set through setFilterRules, not only the one set
    // above.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

QStringList SqlTrace::statements() const {
    QMutexLocker lock(&g_mutex);
    return g_statements;
}

QStringList SqlTrace::take() {
    QMutexLocker lock(&g_mutex);
    QStringList taken;
    // Swapping empties the shared list in the same locked step that hands its contents out.
    taken.swap(g_statements);
    return taken;
}
