#include "DCandidatePipe.h"

#include "base/ThreadHandOver.h"

#include <QCoreApplication>

DCandidatePipe::DCandidatePipe(DCandidateReceiver& target) : m_target(target) {
    m_batch.reserve(kBatchSize);
}

DCandidatePipe::~DCandidatePipe() {
    drain();
}

void DCandidatePipe::AddCandidate(const QByteArray& name, const QString& display) {
    // Shared copies: the texts are not copied, only counted.
    m_batch.emplace_back(name, display);
    if (m_batch.size() >= kBatchSize)
        send();
}

void DCandidatePipe::send() {
    if (m_batch.empty())
        return;
    // The thread's calls come through an event loop, which needs the application object; a
    // program without one hands its candidates over directly, and so does a receiver that
    // would wait for this thread.
    if (!m_thread && (!QCoreApplication::instance() || !m_target.MayAddFromAnotherThread())) {
        deliverHere();
        return;
    }
    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("candidate store"));
        m_context = std::make_unique<QObject>();
        m_context->moveToThread(m_thread.get());
        m_thread->start();
    }
    m_free.acquire();
    HandOver::post(m_context.get(), [this, batch = std::move(m_batch)] {
        for (const auto& [name, display] : batch)
            m_target.AddCandidate(name, display);
        m_free.release();
    });
    m_batch = Batch();
    m_batch.reserve(kBatchSize);
}

void DCandidatePipe::deliverHere() {
    for (const auto& [name, display] : m_batch)
        m_target.AddCandidate(name, display);
    m_batch.clear();
}

void DCandidatePipe::drain() {
    if (!m_thread)
        return;
    QThread* here = QThread::currentThread();
    // Queued after every batch: when it returns, the receiver has taken them all. The context
    // comes back to this thread, which deletes it.
    HandOver::call(m_context.get(), [this, here] { m_context->moveToThread(here); });
    m_thread->quit();
    m_thread->wait();
    m_context.reset();
    m_thread.reset();
}

void DCandidatePipe::EndCandidates() {
    // A short run never starts the thread: its candidates go straight to the receiver.
    if (!m_thread) {
        deliverHere();
    } else {
        send();
        drain();
    }
    m_target.EndCandidates();
}
