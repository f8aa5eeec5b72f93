#include "tasks/DItemIdIndex.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

TEST(ItemIdIndex, FindsEveryItemThroughInsertsAndErases) {
    std::deque<TaskItem> items(5000);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].id = static_cast<qint32>(i * 64);  // ids that share low bits collide often
    DItemIdIndex index;
    for (TaskItem& item : items)
        index.insert(&item);
    TaskItem duplicate;
    duplicate.id = 64;
    index.insert(&duplicate);
    EXPECT_EQ(index.find(64), &items[1]);

    for (std::size_t i = 0; i < items.size(); i += 3)
        index.erase(&items[i]);
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(index.find(items[i].id), i % 3 == 0 ? nullptr : &items[i]) << i;
    EXPECT_EQ(index.find(-1), nullptr);
    index.clear();
    EXPECT_EQ(index.find(64), nullptr);
}

}  // namespace
