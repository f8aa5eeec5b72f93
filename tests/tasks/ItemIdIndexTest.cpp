#include "tasks/DItemIdIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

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

// A list is read by name: a generation numbered its rows word by word, one row per zone, so by
// name the ids come as 1, 1+n/3, 1+2n/3, 2, ... (or in any other order). The slots looked at to
// find an item must stay a few whatever order the ids were inserted in.
TEST(ItemIdIndex, ProbesStayFewForAnyInsertOrder) {
    constexpr qint32 kCount = 300000;
    enum class Order { Id, ByNameThreeZones, ByNameTenZones, Shuffled };
    for (const Order order :
         {Order::Id, Order::ByNameThreeZones, Order::ByNameTenZones, Order::Shuffled}) {
        std::vector<qint32> ids;
        ids.reserve(kCount);
        if (order == Order::Id || order == Order::Shuffled) {
            for (qint32 id = 1; id <= kCount; ++id)
                ids.push_back(id);
            if (order == Order::Shuffled)
                std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
        } else {
            const qint32 zones = order == Order::ByNameThreeZones ? 3 : 10;
            const qint32 perZone = kCount / zones;
            for (qint32 word = 0; word < perZone; ++word) {
                for (qint32 zone = 0; zone < zones; ++zone)
                    ids.push_back(zone * perZone + word + 1);
            }
        }
        // Looked at while the table fills (between its growths too), not only once full.
        std::deque<TaskItem> items(ids.size());
        DItemIdIndex index;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            items[i].id = ids[i];
            index.insert(&items[i]);
            if ((i + 1) % (ids.size() / 7) != 0 && i + 1 != ids.size())
                continue;
            qint64 total = 0;
            int longest = 0;
            for (std::size_t j = 0; j <= i; ++j) {
                const int probes = index.probesToFind(items[j].id);
                total += probes;
                longest = std::max(longest, probes);
            }
            const double mean = static_cast<double>(total) / static_cast<double>(i + 1);
            ASSERT_LT(mean, 3.0) << "order " << static_cast<int>(order) << ", " << i + 1;
            ASSERT_LT(longest, 200) << "order " << static_cast<int>(order) << ", " << i + 1;
        }
        ASSERT_EQ(index.size(), static_cast<qsizetype>(ids.size()));
        for (const TaskItem& item : items)
            ASSERT_EQ(index.find(item.id), &item);
    }
}

}  // namespace
