/*
 * Draws generation progress on one terminal line. Update() may be called from the generating
 * thread. It stores the count and position under the mutex, and draw() throttles redraws: nothing
 * appears in the first 500 ms after construction, then at most one redraw per 100 ms. Each redraw
 * overwrites the line with a carriage return and an erase-line sequence. SetRange() starts a new
 * range, and finish() erases the line if anything was drawn.
 */
#include "CliProgressBar.h"

#include "base/AnsiText.h"

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kShowAfterMs = 500;
constexpr qint64 kRedrawMs = 100;
constexpr int kBarWidth = 30;
}  // namespace

CliProgressBar::CliProgressBar(std::FILE* stream, bool terminal)
    : m_stream(stream), m_terminal(terminal) {
    m_started.start();
}

CliProgressBar::~CliProgressBar() {
    finish();
}

// Example: count 50, position 25, max 100, width 30 gives share 0.25 and 7 '#' (7.5 truncated)
// plus 23 spaces, then "] " + " 25% Generated 50 domains". With max 0 only the text is returned,
// and a position past max shows 100%.
QString CliProgressBar::line(quint32 count, quint32 position, quint32 max, int width) {
    QString text = u"Generated %1 domains"_s.arg(count);
    if (max == 0)
        return text;
    const double share = std::min(1.0, double(position) / double(max));
    const int filled = static_cast<int>(share * width);
    return u"["_s + QString(filled, u'#') + QString(width - filled, u' ') + u"] "_s +
           QString::number(static_cast<int>(share * 100)).rightJustified(3) + u"% "_s + text;
}

void CliProgressBar::SetRange(quint32 max, const QString&) {
    QMutexLocker lock(&m_mutex);
    m_max = max;
    m_position = 0;
    // Resetting the last-drawn values to the largest quint32 keeps the next Update from being
    // dropped as unchanged.
    m_lastCount = 0xFFFFFFFFu;
    m_lastPosition = 0xFFFFFFFFu;
}

void CliProgressBar::Update(quint32 count, quint32 position) {
    // Off a terminal nothing is stored or drawn, so finish() has nothing to erase.
    if (!m_terminal)
        return;
    QMutexLocker lock(&m_mutex);
    // A repeat of the last drawn count and position is skipped.
    if (count == m_lastCount && position == m_lastPosition)
        return;
    m_count = count;
    m_position = position;
    draw(false);
}

void CliProgressBar::draw(bool force) {
    const qint64 now = m_started.elapsed();
    // Example of the throttle: an update at 450 ms is dropped, one at 520 ms is drawn, one at 580
    // ms is dropped, one at 620 ms is drawn.
    if (!force && (now < kShowAfterMs || (m_lastDrawMs >= 0 && now - m_lastDrawMs < kRedrawMs)))
        return;
    m_lastDrawMs = now;
    m_lastCount = m_count;
    m_lastPosition = m_position;
    const QByteArray text = Ansi::fromWide(line(m_count, m_position, m_max, kBarWidth));
    std::fprintf(m_stream, "\r\033[K%s", text.constData());
    std::fflush(m_stream);
    m_drawn = true;
}

void CliProgressBar::finish() {
    QMutexLocker lock(&m_mutex);
    // The line is erased only if the bar was drawn, so output that never showed a bar is left
    // alone.
    if (m_drawn) {
        std::fputs("\r\033[K", m_stream);
        std::fflush(m_stream);
        m_drawn = false;
    }
}
