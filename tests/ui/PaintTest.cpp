/*
 * Checks that the results list paints rows in their zone's tint. It stores eight lookup results
 * straight into the task table, then closes and reopens the harness so the window loads them. It
 * then reads single pixels from one grab of the list's viewport. The rows differ in zone,
 * registration and check time, and only three of them are sampled.
 */
#include "UiHarness.h"

#include "storage/DActiveTaskTable.h"
#include "storage/ZoneTable.h"
#include "ui/CDlgSearchList.h"
#include "ui/DColorListView.h"
#include "ui/DResultsModel.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPixmap>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One stored lookup row. registered is 1 or 0, and checked is a time in seconds that is 0 in the
// rows with no reply; the three text fields go into the item's results.
struct Stored {
    const char* name;
    const char* display;
    qint32 registered;
    qint64 checked;
    const char* registrar;
    const char* expire;
    const char* reply;
};

void storeItems(DDatabase& db) {
    const Stored rows[] = {
        {"bluehotel.com", "Blue Hotel.com", 1, 1765890000, "Names Registrar Inc.", "2027-03-01",
         "Domain Name: BLUEHOTEL.COM\r\nRegistrar: Names Registrar Inc.\r\n"
         "Registrar WHOIS Server: whois.names.example\r\nName Server: NS1.NAMES.EXAMPLE\r\n"
         "Updated Date: 2025-03-01\r\nCreation Date: 2011-03-01\r\n"
         "Registry Expiry Date: 2027-03-01\r\n"},
        {"bluehotel.net", "Blue Hotel.net", 0, 1765890060, "", "", "No match for BLUEHOTEL.NET"},
        {"bluehotel.org", "Blue Hotel.org", 1, 1765890120, "Public Names Ltd", "2026-11-20",
         "Domain Name: BLUEHOTEL.ORG"},
        {"blue-hotel.com", "Blue-Hotel.com", 0, 1765890180, "", "", "No match"},
        {"blue-hotel.net", "Blue-Hotel.net", 0, 0, "", "", ""},
        {"hotelblue.com", "Hotel Blue.com", 1, 1765890240, "Example Domains LLC", "2028-01-15",
         "Domain Name: HOTELBLUE.COM"},
        {"hotelblue.info", "Hotel Blue.info", 0, 0, "", "", ""},
        {"hotelblue.org", "Hotel Blue.org", 0, 0, "", "", ""},
    };
    // Each row is inserted and then updated, and both steps must succeed. An ASSERT here returns
    // from storeItems only, so the test goes on and fails again at the row count.
    DActiveTaskTable table(db);
    for (const Stored& r : rows) {
        TaskItem item;
        item.domain_name = r.name;
        item.gui_name = QString::fromUtf8(r.display);
        item.is_registered = r.registered;
        item.last_checked = r.checked;
        TaskItemResults& res = item.mutableResults();
        res.registrar = r.registrar;
        res.date_expire = r.expire;
        res.raw_data = r.reply;
        // Only registered rows get a server, status, create and update dates and the two rank
        // fields.
        if (r.registered) {
            res.whois_server = "whois.names.example";
            res.status = "clientTransferProhibited";
            res.date_create = "2011-03-01";
            res.date_update = "2025-03-01";
            res.rank_google = "4";
            res.rank_alexa = "182344";
        }
        ASSERT_TRUE(table.Insert(&item));
        ASSERT_TRUE(table.Update(&item));
    }
}

}  // namespace

// Rows are painted in a light tint of their zone's colour, white when no zone matches. Set
// ORVANDEL_SCREENSHOT to a file name to keep a picture of the window.
TEST(PaintTest, RowsShowTheirZoneColours) {
    UiHarness ui;
    // Adds an .org zone beside the harness's .com and .net. The zone edit test turns red 0x11,
    // green 0x22, blue 0x33 into 0x332211, so red sits in the low byte and 0xFFE8D0 here is the
    // 0xD0E8FF named below.
    ui.state->zones().addZone(Zone{0, u".org"_s, u"whois.org.example"_s, 1, 0xFFE8D0, 1});
    storeItems(*ui.db);
    // Reopening makes the window read the rows written to the database under it; the count of 8
    // checks that all of them arrived.
    ui.close();
    ui.open();

    CDlgSearchList* pane = ui.view->resultsPane();
    ASSERT_EQ(pane->model()->rowCount(), 8);
    ui.settings.openKey(u"WndPosition"_s)
        .writeBinary(u"PosData"_s, QByteArray());  // default placement
    ui.frame->resize(1280, 800);
    ui.frame->showNormal();
    // Row 0 is selected and its colour is not checked; rows 1, 2 and 6 are sampled while
    // unselected.
    pane->view()->selectRow(0);
    QTest::qWait(50);

    const QImage image = pane->view()->viewport()->grab().toImage();
    // Reads the pixel two in from the top-right corner of the cell that viewIndex gives for the
    // row, taken from the single grab above.
    const auto colourOfRow = [&](int row) {
        const QRect cell = pane->view()->visualRect(pane->view()->viewIndex(row));
        return image.pixelColor(cell.right() - 2, cell.top() + 2);
    };
    // bluehotel.net falls in the harness's .net zone and bluehotel.org in the added .org zone.
    // hotelblue.info's .info is in neither list, so its row stays white.
    EXPECT_EQ(colourOfRow(1), QColor(204, 0xFF, 204)) << "bluehotel.net, green";
    EXPECT_EQ(colourOfRow(2), QColor(246, 251, 0xFF)) << "bluehotel.org, 0xD0E8FF";
    EXPECT_EQ(colourOfRow(6), QColor(Qt::white)) << "hotelblue.info, no zone";

    const QString shot = qEnvironmentVariable("ORVANDEL_SCREENSHOT");
    if (!shot.isEmpty()) {
        EXPECT_TRUE(ui.frame->grab().save(shot));
    }
}
