#include "COrvandelView.h"

#include "CDlgDetails.h"
#include "CDlgSearchList.h"
#include "CListDomains.h"
#include "CProgressDlg.h"
#include "CTabAdvancedMode.h"
#include "CTabDictionariesMode.h"
#include "CTabDirectMode.h"
#include "CTabSimpleWordsMode.h"
#include "DCommandIcons.h"
#include "DResultsModel.h"
#include "app/DAppState.h"
#include "base/DDataFolderLock.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGuiNamePosition = 12;  // column of gui_name in the active table

// The unsigned number of a digits-only edit; empty is 0, and a number too large for 32 bits
// is the largest there is.
quint32 readNumber(const QLineEdit* edit) {
    bool ok = false;
    const qulonglong value = edit->text().toULongLong(&ok);
    if (!ok) {
        return edit->text().isEmpty() ? 0 : std::numeric_limits<quint32>::max();
    }
    return static_cast<quint32>(qMin<qulonglong>(value, std::numeric_limits<quint32>::max()));
}

quint32 comboIndex(const QComboBox* combo) {
    const int index = combo->currentIndex();
    return index < 0 ? 0xFFFFFFFFu : static_cast<quint32>(index);
}

}  // namespace

QLineEdit* COrvandelView::numberEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), edit));
    edit->setMaxLength(10);
    edit->setMaximumWidth(70);
    return edit;
}

COrvandelView::COrvandelView(DAppState& app, DManagerActiveTaskList& manager, DDesktop& desktop,
                             const DVendorPages& vendor, QWidget* parent)
    : QWidget(parent), m_app(app), m_manager(manager) {
    setObjectName(u"taskBuilderView"_s);
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &COrvandelView::onTimer);

    QWidget* strip = createStrip();

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(u"resultsSplitter"_s);
    m_details = new CDlgDetails(m_splitter);
    m_results = new CDlgSearchList(manager, desktop, vendor, m_details, m_splitter);
    m_splitter->insertWidget(0, m_results);
    m_splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(strip);
    layout->addWidget(m_splitter, 1);

    loadView();
    loadActiveList();
    m_timer.start();
}

COrvandelView::~COrvandelView() {
    storeView();
}

QWidget* COrvandelView::createStrip() {
    auto* strip = new QWidget(this);
    strip->setObjectName(u"taskBuilderStrip"_s);
    strip->setFixedHeight(kStripHeight);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);

    TaskBuilderSettings& settings = m_app.taskBuilderSettings();
    m_tabs = new QTabWidget(strip);
    m_tabs->setObjectName(u"modeTabs"_s);
    m_pages = {new CTabDirectMode(settings), new CTabSimpleWordsMode(settings),
               new CTabDictionariesMode(settings), new CTabAdvancedMode(settings)};
    const std::array<QString, 4> titles = {u"Direct"_s, u"Simple words"_s, u"Dictionaries"_s,
                                           u"Advanced"_s};
    for (int i = 0; i < 4; ++i) {
        m_tabs->addTab(m_pages[i], titles[i]);
        connect(m_pages[i], &CTabModePage::taskBuilder, this, &COrvandelView::onTaskBuilder);
    }
    auto* ctrlTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), m_tabs);
    ctrlTab->setContext(Qt::WidgetWithChildrenShortcut);
    connect(ctrlTab, &QShortcut::activated, this, &COrvandelView::nextPage);
    row->addWidget(m_tabs, 3);

    auto* domains = new QGroupBox(u"Domains"_s, strip);
    auto* domainsLayout = new QVBoxLayout(domains);
    domainsLayout->setContentsMargins(4, 4, 4, 4);
    m_zones = new CListDomains(m_app.zones(), domains);
    m_zones->fill();
    domainsLayout->addWidget(m_zones);
    domains->setMinimumWidth(110);
    row->addWidget(domains, 1);

    auto* generation = new QGroupBox(u"Name Generation"_s, strip);
    auto* form = new QFormLayout(generation);
    form->setContentsMargins(6, 4, 6, 4);
    form->setVerticalSpacing(3);
    m_hyphens = new QComboBox(generation);
    m_hyphens->setObjectName(u"hyphens"_s);
    m_hyphens->addItems({u"Never"_s, u"Always"_s, u"Optional"_s});
    m_maxWords = numberEdit(u"maxWords"_s, generation);
    m_maxResults = numberEdit(u"maxResults"_s, generation);
    m_maxLength = numberEdit(u"maxLength"_s, generation);
    m_allResults = new QCheckBox(u"All results"_s, generation);
    m_allResults->setObjectName(u"allResults"_s);
    form->addRow(u"Hyphens:"_s, m_hyphens);
    form->addRow(u"Max.words:"_s, m_maxWords);
    form->addRow(u"Max.results:"_s, m_maxResults);
    form->addRow(u"Max.length:"_s, m_maxLength);
    form->addRow(m_allResults);
    row->addWidget(generation);

    auto* alternatives = new QGroupBox(u"Words Alternatives"_s, strip);
    auto* altLayout = new QVBoxLayout(alternatives);
    altLayout->setContentsMargins(6, 4, 6, 4);
    m_acronyms = new QCheckBox(u"Acronyms"_s, alternatives);
    m_thesaurus = new QCheckBox(u"Thesaurus"_s, alternatives);
    m_netSpeak = new QCheckBox(u"Net Speak Words"_s, alternatives);
    m_popular = new QCheckBox(u"Popular Alternatives"_s, alternatives);
    m_acronyms->setObjectName(u"acronyms"_s);
    m_thesaurus->setObjectName(u"thesaurus"_s);
    m_netSpeak->setObjectName(u"netSpeakWords"_s);
    m_popular->setObjectName(u"popularAlternatives"_s);
    for (QCheckBox* box : {m_acronyms, m_thesaurus, m_netSpeak, m_popular}) {
        altLayout->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this] { m_timer.start(); });
    }
    altLayout->addStretch(1);
    row->addWidget(alternatives);

    auto* buttons = new QVBoxLayout;
    m_start =
        new QPushButton(DCommandIcons::icon(DCommandIcons::Kind::Start), u"Start Lookup"_s, strip);
    m_stop =
        new QPushButton(DCommandIcons::icon(DCommandIcons::Kind::Stop), u"Stop Lookup"_s, strip);
    m_clear =
        new QPushButton(DCommandIcons::icon(DCommandIcons::Kind::Clear), u"Clear All"_s, strip);
    m_start->setObjectName(u"startLookup"_s);
    m_stop->setObjectName(u"stopLookup"_s);
    m_clear->setObjectName(u"clearAll"_s);
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    row->addLayout(buttons);

    connect(m_hyphens, &QComboBox::currentIndexChanged, this, [this] { m_timer.start(); });
    for (QLineEdit* edit : {m_maxWords, m_maxResults, m_maxLength}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { m_timer.start(); });
    }
    connect(m_allResults, &QCheckBox::clicked, this, [this](bool checked) {
        m_maxResults->setEnabled(!checked);
        m_timer.start();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { m_timer.start(); });

    m_lookupWatch.setInterval(500);
    connect(&m_lookupWatch, &QTimer::timeout, this, [this] {
        if (!m_manager.IsWorking()) {
            m_lookupWatch.stop();
            endListChange();
        }
    });
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (lookupRunning() || !lockList())
            return;
        m_manager.StartLookup();
        m_lookupWatch.start();
    });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_manager.Stop();
        m_results->MarkStopped();
        lookupRunning();
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // While a lookup runs the manager refuses to clear; the lookup holds the lock.
        if (lookupRunning()) {
            m_manager.ClearList();
            return;
        }
        if (!lockList())
            return;
        m_manager.ClearList();
        endListChange();
    });
    return strip;
}

void COrvandelView::storeView() {
    TaskBuilderSettings& s = m_app.taskBuilderSettings();
    s.Hyphens = comboIndex(m_hyphens);
    s.MaxWords = readNumber(m_maxWords);
    s.MaxResults = readNumber(m_maxResults);
    s.MaxLength = readNumber(m_maxLength);
    s.AllResults = m_allResults->isChecked() ? 1 : 0;
    s.Acronyms = m_acronyms->isChecked() ? 1 : 0;
    s.Thesaurus = m_thesaurus->isChecked() ? 1 : 0;
    s.NetSpeakWords = m_netSpeak->isChecked() ? 1 : 0;
    s.PopularAlternatives = m_popular->isChecked() ? 1 : 0;
    s.CurrentTab = static_cast<quint32>(qMax(0, m_tabs->currentIndex()));
}

void COrvandelView::loadView() {
    const TaskBuilderSettings& s = m_app.taskBuilderSettings();
    m_hyphens->setCurrentIndex(s.Hyphens < 3 ? static_cast<int>(s.Hyphens) : -1);
    m_maxWords->setText(QString::number(s.MaxWords));
    m_maxResults->setText(QString::number(s.MaxResults));
    m_maxLength->setText(QString::number(s.MaxLength));
    m_allResults->setChecked(s.AllResults != 0);
    m_maxResults->setEnabled(s.AllResults == 0);
    m_acronyms->setChecked(s.Acronyms != 0);
    m_thesaurus->setChecked(s.Thesaurus != 0);
    m_netSpeak->setChecked(s.NetSpeakWords != 0);
    m_popular->setChecked(s.PopularAlternatives != 0);
    m_tabs->setCurrentIndex(s.CurrentTab < 4 ? static_cast<int>(s.CurrentTab) : 0);
}

void COrvandelView::loadActiveList() {
    DActiveTaskTable& table = m_manager.table();
    auto item = std::make_unique<TaskItem>();
    if (table.SelectAll(kGuiNamePosition, true, item.get())) {
        do {
            m_manager.LoadItem(std::move(item));
            item = std::make_unique<TaskItem>();
        } while (table.Next(item.get()));
    }
    table.Close();
    m_results->model()->flushPending();
}

void COrvandelView::onTimer() {
    m_timer.stop();
    storeView();
    if (CTabModePage* shown = qobject_cast<CTabModePage*>(m_tabs->currentWidget())) {
        shown->storePage();
    }
}

void COrvandelView::onTaskBuilder(int mode, int changed) {
    if (mode < 0 || mode >= 4) {
        return;
    }
    if (changed) {
        storeView();
        m_pages[mode]->storePage();
        return;
    }
    const quint32 count = addToList(mode);
    if (mode == MODE_SIMPLE_WORDS || mode == MODE_ADVANCED) {
        m_pages[mode]->statusLabel()->setText(QString::asprintf(
            "%s %d %s", "Generated", static_cast<int>(count), count == 1 ? "domain" : "domains"));
    }
}

bool COrvandelView::lookupRunning() {
    if (!m_lookupWatch.isActive())
        return false;
    if (m_manager.IsWorking())
        return true;
    m_lookupWatch.stop();
    endListChange();
    return false;
}

bool COrvandelView::lockList() {
    QString error;
    if (!m_listLock || m_listLock->acquire(false, &error))
        return true;
    auto* box = new QMessageBox(QMessageBox::Warning, u"Orvandel"_s, error, QMessageBox::Ok, this);
    box->setObjectName(u"listInUse"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

void COrvandelView::endListChange() {
    if (m_listLock)
        m_listLock->release();
    DDatabase& db = m_manager.database();
    const QString error = db.writeError();
    if (error.isEmpty())
        return;
    db.clearWriteError();
    auto* box = new QMessageBox(
        QMessageBox::Critical, u"Orvandel"_s,
        u"Cannot write the database %1: %2"_s.arg(QDir::toNativeSeparators(db.path()), error),
        QMessageBox::Ok, this);
    box->setObjectName(u"writeError"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

quint32 COrvandelView::addToList(int mode) {
    storeView();
    quint32 result = 0;
    if (lookupRunning() || !lockList())
        return 0;
    const TaskBuilderSettings settings = m_app.taskBuilderSettings();
    CProgressDlg dialog(
        [&](CProgressDlg& progress) {
            result = m_app.nameGenerator().Run(mode, settings, progress);
        },
        u"Generating domain names..."_s, window());
    dialog.exec();
    m_results->model()->flushPending();
    endListChange();
    return result;
}

void COrvandelView::nextPage() {
    m_tabs->setCurrentIndex((m_tabs->currentIndex() + 1) % m_tabs->count());
    m_tabs->tabBar()->setFocus();
}

void COrvandelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_splitterPlaced) {
        m_splitterPlaced = true;
        const int half = qMax(1, m_splitter->height() / 2);
        m_splitter->setSizes({half, half});
    }
}
