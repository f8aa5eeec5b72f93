/*
 * Edits a working copy of the settings' word groups. loadPage copies TaskBuilderSettings.Groups
 * into m_groups and rebuilds the list widget. storePage copies m_groups back, and the destructor
 * also runs it. The list widget has one row per group, in the same order, so a list row is also an
 * index into m_groups. Selecting a row fills the words, position and optional editors through
 * showGroup. Add appends the editors' contents as a new group, Apply overwrites the selected
 * group, and Del removes it and selects a neighbouring row.
 */
#include "CTabAdvancedMode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Items are added to the position combo box in this order, so a group's Position is both an index
// into this array and a combo index; valid positions are 0 to 6.
const std::array<const char16_t*, 7> kPositions = {
    u"Start", u"Middle", u"End", u"AnyWhere", u"Start/Mid", u"Mid/End", u"Start/End"};

}  // namespace

// A position outside the array gives an empty string instead of reading past the end; for example
// 9 gives "".
QString CTabAdvancedMode::positionText(quint32 position) {
    return position < kPositions.size() ? QString::fromUtf16(kPositions[position]) : QString();
}

CTabAdvancedMode::CTabAdvancedMode(TaskBuilderSettings& settings, QWidget* parent)
    : CTabModePage(MODE_ADVANCED, settings, parent),
      m_list(new QListWidget(this)),
      m_words(new QLineEdit(this)),
      m_position(new QComboBox(this)),
      m_optional(new QCheckBox(u"Optional"_s, this)) {
    setObjectName(u"pageAdvanced"_s);
    m_list->setObjectName(u"groupsList"_s);
    m_words->setObjectName(u"groupWords"_s);
    m_position->setObjectName(u"groupPosition"_s);
    m_optional->setObjectName(u"groupOptional"_s);
    for (const char16_t* text : kPositions) {
        m_position->addItem(QString::fromUtf16(text));
    }
    auto* add = new QPushButton(u"Add"_s, this);
    auto* del = new QPushButton(u"Del"_s, this);
    auto* apply = new QPushButton(u"Apply"_s, this);
    add->setObjectName(u"groupAdd"_s);
    del->setObjectName(u"groupDel"_s);
    apply->setObjectName(u"groupApply"_s);

    auto* label = new QLabel(u"Groups list:"_s, this);
    label->setBuddy(m_list);
    controlsLayout()->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    auto* editors = new QGridLayout;
    editors->addWidget(m_words, 0, 0, 1, 3);
    auto* posLabel = new QLabel(u"Pos:"_s, this);
    posLabel->setBuddy(m_position);
    editors->addWidget(posLabel, 1, 0);
    editors->addWidget(m_position, 1, 1);
    editors->addWidget(m_optional, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addWidget(apply);
    editors->addLayout(buttons, 2, 0, 1, 3);
    editors->setRowStretch(3, 1);
    row->addLayout(editors, 1);
    controlsLayout()->addLayout(row, 1);

    // These are the editor defaults when there are no groups; loadPage overwrites them from the
    // first group when there is one.
    m_optional->setChecked(true);
    m_position->setCurrentIndex(POS_START);
    loadPage();

    connect(add, &QPushButton::clicked, this, &CTabAdvancedMode::addGroup);
    connect(del, &QPushButton::clicked, this, &CTabAdvancedMode::deleteGroup);
    connect(apply, &QPushButton::clicked, this, &CTabAdvancedMode::applyGroup);
    connect(m_list, &QListWidget::currentRowChanged, this, &CTabAdvancedMode::showGroup);
}

CTabAdvancedMode::~CTabAdvancedMode() {
    storePage();
}

void CTabAdvancedMode::storePage() {
    m_settings.Groups = m_groups;
}

void CTabAdvancedMode::loadPage() {
    m_groups = m_settings.Groups;
    // Blocked so that clear() and addItem cannot fire currentRowChanged into showGroup while the
    // list and m_groups are out of step; the first group is then shown explicitly.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const TaskBuilderGroup& group : m_groups) {
        m_list->addItem(group.Words);
    }
    if (!m_groups.isEmpty()) {
        m_list->setCurrentRow(0);
        showGroup(0);
    }
}

TaskBuilderGroup CTabAdvancedMode::editorGroup() const {
    TaskBuilderGroup group;
    group.Words = m_words->text();
    const int position = m_position->currentIndex();
    // currentIndex is -1 when the combo box has no selection, for example after showGroup met a
    // stored Position of 7 or more; that case is stored as POS_START.
    group.Position = position < 0 ? POS_START : static_cast<quint32>(position);
    group.Optional = m_optional->isChecked() ? 1 : 0;
    return group;
}

void CTabAdvancedMode::showGroup(int index) {
    if (index < 0 || index >= m_groups.size()) {
        return;
    }
    const TaskBuilderGroup& group = m_groups[index];
    m_words->setText(group.Words);
    // A Position past the last entry clears the combo box selection (-1) rather than picking an
    // unrelated item.
    m_position->setCurrentIndex(
        group.Position < kPositions.size() ? static_cast<int>(group.Position) : -1);
    m_optional->setChecked(group.Optional != 0);
}

void CTabAdvancedMode::addGroup() {
    // An empty words field adds no group.
    if (m_words->text().isEmpty()) {
        return;
    }
    m_groups.append(editorGroup());
    m_list->addItem(m_groups.constLast().Words);
    // Selecting the new row emits currentRowChanged, so showGroup reloads the editors from the
    // group just appended.
    m_list->setCurrentRow(m_list->count() - 1);
}

void CTabAdvancedMode::applyGroup() {
    const int index = m_list->currentRow();
    if (index < 0 || index >= m_groups.size()) {
        return;
    }
    m_groups[index] = editorGroup();
    // Only the row's text must follow, since the editors already hold the values just stored.
    m_list->item(index)->setText(m_groups[index].Words);
}

void CTabAdvancedMode::deleteGroup() {
    const int index = m_list->currentRow();
    if (index < 0 || index >= m_groups.size()) {
        return;
    }
    // m_groups shrinks first, and the row is removed with signals blocked, so showGroup never sees
    // an index that no longer matches.
    m_groups.removeAt(index);
    {
        const QSignalBlocker block(m_list);
        delete m_list->takeItem(index);
    }
    if (m_groups.isEmpty()) {
        return;
    }
    // The row that moved into the deleted slot is chosen, or the new last row when the last one
    // went; for example deleting index 2 of 3 groups leaves 2 groups, so next is 1.
    const int next = index < m_groups.size() ? index : static_cast<int>(m_groups.size()) - 1;
    // Selection changes silently and showGroup is called once by hand, keeping the editors on the
    // chosen group.
    const QSignalBlocker block(m_list);
    m_list->setCurrentRow(next);
    showGroup(next);
}
