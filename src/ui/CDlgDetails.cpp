#include "CDlgDetails.h"

#include "base/AnsiText.h"
#include "storage/ItemVerdict.h"
#include "storage/TaskItem.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CDlgDetails::CDlgDetails(QWidget* parent) : QWidget(parent), m_edit(new QPlainTextEdit(this)) {
    setObjectName(u"detailsPane"_s);
    m_edit->setObjectName(u"detailsEdit"_s);
    m_edit->setReadOnly(true);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_edit->setPlaceholderText(u"Select a name to see its reply"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
}

void CDlgDetails::showItem(const TaskItem* item, const QString& note) {
    if (!item) {
        m_edit->clear();
        return;
    }
    // Replies end their lines with CR LF, LF or CR, and some are stored with CR CR LF; each
    // line end shows as one break. The stored reply itself is not changed.
    QString text = Ansi::toWide(item->results().raw_data);
    static const QRegularExpression lineEnd(u"\r+\n|\r"_s);
    text.replace(lineEnd, u"\n"_s);
    // Why the name is to be checked again, or what failed, stands above the reply.
    const ItemVerdict verdict = ItemVerdict::of(*item);
    QString head;
    if (verdict.outcome == TaskOutcome::Failed) {
        head = u"Check again: the query failed: "_s + verdict.reason;
    } else if (verdict.checkAgain()) {
        head = u"Check again: "_s +
               (verdict.reason.isEmpty() ? u"the answer does not tell"_s : verdict.reason);
    } else if (!verdict.reason.isEmpty()) {
        head = verdict.reason;
    }
    if (!note.isEmpty()) {
        head = head.isEmpty() ? note : note + u"\n"_s + head;
    }
    if (!head.isEmpty()) {
        text = text.isEmpty() ? head : head + u"\n\n"_s + text;
    }
    m_edit->setPlainText(text);
}

QString CDlgDetails::text() const {
    return m_edit->toPlainText();
}
