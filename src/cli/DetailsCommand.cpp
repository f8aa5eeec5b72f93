#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "app/DAppCore.h"
#include "base/AnsiText.h"
#include "storage/DActiveTaskTable.h"
#include "storage/ItemVerdict.h"
#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DTaskListObserver.h"

#include <QEventLoop>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGuiNamePosition = 12;

// Keeps the message of a failed details query.
class DetailsObserver : public DTaskListObserver {
public:
    void onTaskProgress(const QueryTask&) override {}
    void onTaskFailure(const QueryTask& task) override {
        failure = task.message.simplified();
        server = task.server;
    }
    void onTaskFinished(const QueryTask&) override {}
    void onItemAdded(TaskItem*) override {}
    void onListCleared() override {}
    void onColumnsChanged(quint32) override {}
    void collectItems(QList<TaskItem*>&) override {}
    void onLookupIdle() override { loop.quit(); }

    QByteArray failure;
    QByteArray server;  // the server of the failed query
    QEventLoop loop;
};

}  // namespace

// "Get details": asks the registrar's WHOIS server (or the RDAP link) that the registry's
// answer named, prints its answer and stores the fields it adds.
int runDetailsCommand(CliContext& context, CliArgs& args) {
    const bool wait = args.takeFlag(u"--wait"_s);
    const std::optional<QString> name = args.takePositional();
    if (!name)
        return context.usage(u"details takes the name to ask about"_s);
    if (!args.finish())
        return context.usage(args.error());
    DAppCore* core = context.lockedCore(wait);
    if (!core)
        return kExitFailure;
    DDatabase* db = &core->database();
    DManagerActiveTaskList& manager = core->manager();
    for (auto& row : DActiveTaskTable(*db).LoadAll(kGuiNamePosition, true))
        manager.LoadItem(std::move(row));

    const QByteArray wanted = Ansi::fromWide(name->trimmed().toLower());
    TaskItem* item = nullptr;
    for (const auto& listed : manager.items()) {
        if (listed->query_name().toLower() == wanted ||
            listed->gui_name.compare(name->trimmed(), Qt::CaseInsensitive) == 0) {
            item = listed.get();
            break;
        }
    }
    if (!item)
        return context.fail(u"%1 is not in the list"_s.arg(*name));
    // A name DNS found delegated has its record at the registry.
    const bool byDns = DManagerActiveTaskList::registeredByDns(*item);
    if (!ItemVerdict::of(*item).isRegistered() ||
        (item->results().whois_server.isEmpty() && !byDns))
        return context.fail(
            u"%1 has no registrar's server to ask: details come after a lookup that found it "
            u"registered"_s.arg(*name));

    const QByteArray asked = byDns ? QByteArray("the registry") : item->results().whois_server;
    DetailsObserver observer;
    manager.setObserver(&observer);
    manager.GetDetails(item);
    // The end of the query reaches the observer, which ends the wait.
    if (!manager.IsIdle())
        observer.loop.exec();
    manager.StopAllWorkAndGetOut();
    manager.setObserver(nullptr);
    manager.saveStatistics();

    if (!observer.failure.isEmpty())
        return context.fail(
            u"%1: %2"_s.arg(Ansi::toWide(observer.server), Ansi::toWide(observer.failure)));
    const ItemVerdict verdict = ItemVerdict::of(*item);
    if (!verdict.reason.isEmpty()) {
        // No record at the registrar: the registry's verdict stands.
        context.err() << verdict.reason << u'\n';
        return kExitFailure;
    }
    if (!(item->check_flags & DETAILS_FETCHED))
        return context.fail(u"no answer from %1"_s.arg(Ansi::toWide(asked)));
    const QString text = Ansi::toWide(item->results().raw_data);
    context.out() << text;
    if (!text.endsWith(u'\n'))
        context.out() << u'\n';
    context.err() << u"Stored the details of %1"_s.arg(item->gui_name) << u'\n';
    return kExitOk;
}
