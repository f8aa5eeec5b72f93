// The filter bar over a big list: 2,000,000 rows in the results list, then how long showing only
// the free names, a text filter, and going back to all rows keep the user interface thread
// busy (goal: under a second each, so the list never looks frozen), and how fast rows still
// arrive while a filter is on.
#include "storage/TaskItem.h"
#include "ui/DColorListView.h"
#include "ui/DResultsFilter.h"
#include "ui/DResultsModel.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

int kRows = 2000000;

double seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    QApplication::processEvents();
    return timer.nsecsElapsed() / 1e9;
}

void report(const char* what, const std::function<void()>& work, const DResultsFilter& filter) {
    const double s = seconds(work);
    const int shown = filter.rowCount();
    std::printf("%-40s %8.3f s  %9d rows shown  (goal < 1 s, ratio %.2f)\n", what, s, shown, s);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication app(argc, argv);
    // A smaller list for a quick look: bench_ui_filter ROWS.
    if (argc > 1)
        kRows = QByteArray(argv[1]).toInt();
    DResultsModel model;
    DResultsFilter filter(&model);
    DColorListView view;
    view.setResultsModel(&model, &filter);
    view.resize(1200, 600);
    view.show();

    TaskItem item;
    const double fill = seconds([&] {
        for (int i = 0; i < kRows; ++i) {
            item.id = i + 1;
            item.gui_name = u"name%1.com"_s.arg(i);
            // Every third name checked: free, registered, free, ...
            item.last_checked = i % 3 == 0 ? 1204708020 : 0;
            item.is_registered = (i / 3) % 2;
            model.appendItem(item, Qt::white);
        }
        model.flushPending();
    });
    std::printf("%d rows appended in %.2f s\n", kRows, fill);

    report(
        "show the free names", [&] { filter.setShow(DResultsFilter::Show::Free); }, filter);
    report(
        "free names holding \"99999\"", [&] { filter.setText(u"99999"_s); }, filter);
    report(
        "all names holding \"99999\"", [&] { filter.setShow(DResultsFilter::Show::All); }, filter);
    report(
        "back to all names", [&] { filter.setText({}); }, filter);

    filter.setShow(DResultsFilter::Show::Free);
    constexpr int kMore = 100000;
    const double more = seconds([&] {
        for (int i = 0; i < kMore; ++i) {
            item.id = kRows + i + 1;
            item.gui_name = u"more%1.com"_s.arg(i);
            item.last_checked = 1204708020;
            item.is_registered = 0;
            model.appendItem(item, Qt::white);
        }
        model.flushPending();
    });
    std::printf("%d free rows appended with the filter on: %.0f rows/s\n", kMore, kMore / more);
    return 0;
}
