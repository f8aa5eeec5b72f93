#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <deque>
#include <mutex>

// What a registry that limits its clients does: it counts the queries that arrived in the last
// second and refuses one past the limit (refused queries count too, as registries count every
// query). Safe to call from the fixture servers' threads.
class ThrottlingWindow {
public:
    explicit ThrottlingWindow(int perSecond) : m_perSecond(perSecond) {}

    // Records an arrival now; false when it is past the limit.
    bool admit() {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        while (!m_window.empty() && now - m_window.front() >= std::chrono::seconds(1))
            m_window.pop_front();
        m_window.push_back(now);
        m_arrivals.append(now);
        if (static_cast<int>(m_window.size()) > m_perSecond) {
            ++m_throttled;
            return false;
        }
        return true;
    }

    int throttled() const {
        std::lock_guard lock(m_mutex);
        return m_throttled;
    }
    int arrivals() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_arrivals.size());
    }
    // The most arrivals seen in any one second.
    int busiestSecond() const {
        std::lock_guard lock(m_mutex);
        int best = 0;
        qsizetype first = 0;
        for (qsizetype i = 0; i < m_arrivals.size(); ++i) {
            while (m_arrivals[i] - m_arrivals[first] >= std::chrono::seconds(1))
                ++first;
            best = std::max(best, static_cast<int>(i - first + 1));
        }
        return best;
    }
    void reset() {
        std::lock_guard lock(m_mutex);
        m_window.clear();
        m_arrivals.clear();
        m_throttled = 0;
    }

    // The WHOIS text such a registry answers with.
    static QByteArray whoisText() { return "% Query rate limit exceeded. Slow down.\n"; }

private:
    const int m_perSecond;
    mutable std::mutex m_mutex;
    std::deque<std::chrono::steady_clock::time_point> m_window;
    QList<std::chrono::steady_clock::time_point> m_arrivals;
    int m_throttled = 0;
};
