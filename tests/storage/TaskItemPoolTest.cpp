#include "storage/TaskItem.h"

#include <gtest/gtest.h>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// Items made on one thread and freed on another, in an order that empties some chunks and
// leaves others partly used, keep their own contents throughout.
TEST(TaskItemPool, ItemsKeepTheirContentsAcrossThreadsAndReuse) {
    constexpr int kItems = 20000;
    std::vector<std::unique_ptr<TaskItem>> items;
    auto make = [&items](int from, int to) {
        for (int i = from; i < to; ++i) {
            auto item = std::make_unique<TaskItem>();
            item->id = i;
            item->domain_name = QByteArray::number(i);
            items.push_back(std::move(item));
        }
    };
    make(0, kItems);
    std::vector<std::unique_ptr<TaskItem>> freed;
    for (int i = 0; i < kItems; ++i) {
        if (i % 3 != 0 || i < kItems / 2)
            freed.push_back(std::move(items[i]));
    }
    QThread* other = QThread::create([&freed] { freed.clear(); });
    other->start();
    other->wait();
    delete other;
    make(kItems, 2 * kItems);
    for (const auto& item : items) {
        if (item) {
            EXPECT_EQ(item->domain_name, QByteArray::number(item->id));
        }
    }
}

}  // namespace
