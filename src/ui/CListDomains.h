#pragma once

#include <QListWidget>

class DLanguageTranslator;
class ZoneTable;

// The zone list of the task builder: one row per zone in the zone table's order, a check box
// for its selection mark and the zone's colour behind it. A check takes effect at once, in
// memory and in the table.
class CListDomains : public QListWidget {
    Q_OBJECT
public:
    CListDomains(ZoneTable& zones, QWidget* parent = nullptr);

    void fill();
    void setAll(bool selected);
    // The translator of the context menu's texts; none leaves them in English.
    void setTranslator(DLanguageTranslator* translator) { m_translator = translator; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void onItemChanged(QListWidgetItem* item);

    ZoneTable& m_zones;
    DLanguageTranslator* m_translator = nullptr;
    bool m_ignoreChanges = true;  // until filled, and during Check All
};
