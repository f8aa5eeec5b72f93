/*
 * Lays out a controls area for the subclass above a status label and an "Add to list" button, and
 * holds the settings record that subclasses read in loadPage and write in storePage. Each watched
 * change, and each showing of the page, restarts a single-shot timer that emits taskBuilder(mode,
 * 1) one second after the last restart. The button instead writes the page into the record and
 * emits taskBuilder(mode, 0).
 */
#include "CTabModePage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CTabModePage::CTabModePage(int mode, TaskBuilderSettings& settings, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_mode(mode),
      m_status(new QLabel(this)),
      m_add(new QPushButton(u"Add to list"_s, this)),
      m_controls(new QVBoxLayout) {
    m_status->setObjectName(u"statusLabel"_s);
    m_status->setAlignment(Qt::AlignCenter);
    // A count line with its reason may be longer than the page is wide.
    m_status->setWordWrap(true);
    m_add->setObjectName(u"addToList"_s);
    // Single-shot, and restarted on each change, so a burst of edits (several keystrokes within a
    // second) gives one signal, a second after the last edit.
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { emit taskBuilder(m_mode, 1); });
    connect(m_add, &QPushButton::clicked, this, &CTabModePage::addToList);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addLayout(m_controls, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_add);
    layout->addLayout(bottom);
}

void CTabModePage::restartTimer() {
    m_timer.start();
}

void CTabModePage::showEvent(QShowEvent* event) {
    restartTimer();
    QWidget::showEvent(event);
}

void CTabModePage::addToList() {
    // The page is written first so that whatever handles the signal finds the page's current
    // values in the record.
    storePage();
    emit taskBuilder(m_mode, 0);
}
