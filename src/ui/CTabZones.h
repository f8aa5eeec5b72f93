#pragma once

#include "DPreferencesContext.h"
#include "storage/Zone.h"

#include <QWidget>

class QTreeWidget;

// The Zones tab: the zone list with add, edit and remove through the zone table's own
// operations. Every change is read back into the one zone list at once and announced, so the
// task builder's zone list follows.
class CTabZones : public QWidget {
    Q_OBJECT
public:
    CTabZones(const DPreferencesContext& context, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    void fill();
    // Store a zone as the edit dialog gives it; an error text when it is refused.
    QString addZone(const Zone& zone);
    QString changeZone(const Zone& zone);
    void removeZone(const QString& name);
    // Asks the zone's server about a random name and about nic.ZONE, as a lookup would, and
    // says how each answer reads, one line each; empty when the zone is not listed.
    QString testZone(const QString& name);

signals:
    void zonesChanged();

private:
    void addClicked();
    void editClicked();
    void removeClicked();
    void testClicked();
    void reload();
    const Zone* findZone(const QString& name) const;

    DPreferencesContext m_context;
    QTreeWidget* m_list = nullptr;
};
