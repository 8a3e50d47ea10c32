#include "cardlink.h"

#include "cardsession.h"

namespace bloqueur {

CardLink::CardLink(const Timing &timing, QObject *parent) : QObject(parent)
{
    qRegisterMetaType<LinkResult>();
    m_session = new CardSession(timing, m_cancelRequested);
    m_session->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_session, &QObject::deleteLater);
    // Qt joins the thread where ThreadSanitizer cannot see it: this flag shows it that
    // all the thread did comes before the link is gone.
    connect(
        &m_thread, &QThread::finished, this,
        [this] { m_threadEnded.store(true, std::memory_order_release); }, Qt::DirectConnection);
    connect(m_session, &CardSession::connectedChanged, this, [this](bool connected) {
        m_connected = connected;
        Q_EMIT connectedChanged(connected);
    });
    connect(m_session, &CardSession::progress, this, &CardLink::progress);
    connect(m_session, &CardSession::finished, this, &CardLink::deliver);
    m_thread.setObjectName(QStringLiteral("carte"));
    // Bytes are taken as they arrive and paced to the card's needs.
    m_thread.start(QThread::TimeCriticalPriority);
}

CardLink::~CardLink()
{
    m_cancelRequested.store(true, std::memory_order_release);
    CardSession *session = m_session;
    QMetaObject::invokeMethod(session, [session] { session->closeDevice(); });
    m_thread.quit();
    m_thread.wait();
    (void)m_threadEnded.load(std::memory_order_acquire);
}

void CardLink::openDevice(const QString &name)
{
    CardSession *session = m_session;
    QMetaObject::invokeMethod(session, [session, name] { session->openDevice(name); });
}

void CardLink::closeDevice()
{
    CardSession *session = m_session;
    QMetaObject::invokeMethod(session, [session] { session->closeDevice(); });
}

void CardLink::loadFromCard()
{
    if (!startExchange())
        return;
    CardSession *session = m_session;
    QMetaObject::invokeMethod(session, [session] { session->loadFromCard(); });
}

void CardLink::saveToCard(const SaveRequest &request)
{
    if (!startExchange())
        return;
    CardSession *session = m_session;
    QMetaObject::invokeMethod(session, [session, request] { session->saveToCard(request); });
}

void CardLink::cancel()
{
    m_cancelRequested.store(true, std::memory_order_release);
}

bool CardLink::startExchange()
{
    if (m_busy)
        return false;
    m_cancelRequested.store(false, std::memory_order_release);
    m_busy = true;
    Q_EMIT busyChanged(true);
    return true;
}

void CardLink::deliver(const LinkResult &result)
{
    if (result.exchange == Exchange::Connect) {
        Q_EMIT finished(result);
        return;
    }
    // The result first, so that whoever shows it does so before busy mode ends.
    Q_EMIT finished(result);
    m_busy = false;
    Q_EMIT busyChanged(false);
}

} // namespace bloqueur
