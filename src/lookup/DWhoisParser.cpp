#include "DWhoisParser.h"

#include "DJustDNSCheckSocket.h"
#include "storage/TaskItem.h"

#include <QDateTime>

#include <array>
#include <cstring>

namespace {

struct Label {
    const char* text;
    int field;
};

constexpr std::array<Label, 16> kLabels{{
    {"Domain Name:", 1},
    {"Registrar:", 2},
    {"Sponsoring Registrar:", 2},
    {"Whois Server:", 3},
    {"Referral URL:", 4},
    {"Name Server:", 5},
    {"Status:", 6},
    {"Domain Status:", 6},
    {"Updated Date:", 7},
    {"Domain Last Updated Date:", 7},
    {"Last Updated On:", 7},
    {"Creation Date:", 8},
    {"Domain Registration Date:", 8},
    {"Created On:", 8},
    {"Expiration Date:", 9},
    {"Domain Expiration Date:", 9},
}};

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

int DWhoisParser::Parse(const QByteArray& answer, TaskItem& item) {
    TaskItemResults& results = item.mutableResults();
    results.raw_data = answer;
    item.is_registered = 0;
    item.last_checked = QDateTime::currentSecsSinceEpoch();

    if (answer == DJustDNSCheckSocket::RegisteredText()) {
        item.is_registered = 1;
        return 1;
    }
    if (answer == DJustDNSCheckSocket::NotRegisteredText())
        return 1;

    qsizetype pos = answer.indexOf("Domain Name:");
    if (pos < 0)
        pos = answer.indexOf("Domain name:");
    if (pos < 0)
        return 1;

    const qsizetype size = answer.size();
    bool first = true;
    while (true) {
        while (pos < size && isLineEnd(answer.at(pos)))
            ++pos;
        qsizetype end = pos;
        while (end < size && !isLineEnd(answer.at(end)))
            ++end;
        const QByteArrayView line(answer.constData() + pos, end - pos);
        if (line.isEmpty())
            break;
        if (first) {
            results.status.clear();
            first = false;
        }
        for (const Label& label : kLabels) {
            const qsizetype at = line.indexOf(QByteArrayView(label.text));
            if (at < 0)
                continue;
            QByteArrayView value =
                line.sliced(at + static_cast<qsizetype>(std::strlen(label.text)));
            while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
                value = value.sliced(1);
            const QByteArray text = value.toByteArray();
            switch (label.field) {
                case 2:
                    results.registrar = text;
                    break;
                case 3:
                    results.whois_server = text;
                    break;
                case 4:
                    results.referal_url = text;
                    break;
                case 6:
                    if (!results.status.isEmpty())
                        results.status += ", ";
                    results.status += text;
                    break;
                case 7:
                    results.date_update = text;
                    break;
                case 8:
                    results.date_create = text;
                    break;
                case 9:
                    results.date_expire = text;
                    break;
                default:
                    break;
            }
            break;
        }
        pos = end < size ? end + 1 : end;
    }
    item.is_registered = 1;
    return 1;
}

bool DWhoisParser::IsDoubtful(const QByteArray& answer) {
    return answer.contains("LIMIT EXCEED") || answer.size() < 2;
}
