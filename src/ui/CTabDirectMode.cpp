/*
 * Edits the settings' domains list as plain text. loadPage copies it in at construction, and
 * storePage copies it back on "Add to list" and on destruction; every edit restarts the base
 * page's one-second timer.
 */
#include "CTabDirectMode.h"

#include "generation/TaskBuilderSettings.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CTabDirectMode::CTabDirectMode(TaskBuilderSettings& settings, QWidget* parent)
    : CTabModePage(MODE_DIRECT, settings, parent), m_domains(new QPlainTextEdit(this)) {
    setObjectName(u"pageDirect"_s);
    m_domains->setObjectName(u"domainsList"_s);
    m_domains->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* label = new QLabel(u"Domains list:"_s, this);
    label->setBuddy(m_domains);
    controlsLayout()->addWidget(label);
    controlsLayout()->addWidget(m_domains, 1);
    loadPage();
    // Connected after loadPage, so filling the editor at construction does not start the timer;
    // showing the page starts it anyway.
    connect(m_domains, &QPlainTextEdit::textChanged, this, &CTabModePage::restartTimer);
}

CTabDirectMode::~CTabDirectMode() {
    storePage();
}

void CTabDirectMode::storePage() {
    m_settings.DomainsList = m_domains->toPlainText();
}

void CTabDirectMode::loadPage() {
    m_domains->setPlainText(m_settings.DomainsList);
}
