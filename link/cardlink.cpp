#include "cardlink.h"

#include "cardsession.h"

namespace bloqueur {

CardLink::CardLink(const Timing &timing, QObject *parent) : QObject(parent)
{
    qRegisterMetaType<LinkResult>();
    qRegisterMetaType<LinkState>();
    m_session = new CardSession(timing, m_cancelRequested, m_sendObserver);
    m_session->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_session, &QObject::deleteLater);
    // Qt joins the thread where ThreadSanitizer cannot see it: this flag shows it that
    // all the thread did comes before the link is gone.
    connect(
        &m_thread, &QThread::finished, this,
        [this] { m_threadEnded.store(true, std::memory_order_release); }, Qt::DirectConnection);
    connect(m_session, &CardSession::connectedChanged, this, &CardLink::portChanged);
    connect(m_session, &CardSession::progress, this, &CardLink::progress);
    connect(m_session, &CardSession::finished, this, &CardLink::deliver);
    connect(m_session, &CardSession::probing, this, &CardLink::probing);
    connect(m_session, &CardSession::probeFinished, this, &CardLink::probeFinished);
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
    // Closed from here on for the window: nothing more is handed to the port, which the
    // link's thread closes in a moment.
    portChanged(false);
}

void CardLink::loadFromCard()
{
    if (!startExchange(Exchange::Load))
        return;
    CardSession *session = m_session;
    QMetaObject::invokeMethod(session, [session] { session->loadFromCard(); });
}

void CardLink::saveToCard(const SaveRequest &request)
{
    if (!startExchange(Exchange::Save))
        return;
    CardSession *session = m_session;
    QMetaObject::invokeMethod(session, [session, request] { session->saveToCard(request); });
}

void CardLink::cancel()
{
    m_cancelRequested.store(true, std::memory_order_release);
}

void CardLink::setSendObserver(SendObserver *observer)
{
    m_sendObserver.store(observer, std::memory_order_release);
}

bool CardLink::startExchange(Exchange exchange)
{
    if (isBusy())
        return false;
    if (m_state == LinkState::Closed) {
        // Nothing to run: the answer comes as any other would, after the call returns.
        LinkResult result;
        result.exchange = exchange;
        result.error = LinkError::NotConnected;
        QMetaObject::invokeMethod(
            this, [this, result] { Q_EMIT finished(result); }, Qt::QueuedConnection);
        return false;
    }
    m_cancelRequested.store(false, std::memory_order_release);
    setState(exchange == Exchange::Load ? LinkState::Loading : LinkState::Saving);
    return true;
}

void CardLink::portChanged(bool open)
{
    m_portOpen = open;
    // During an exchange the change shows once its result is out.
    if (!isBusy())
        setState(open ? LinkState::Idle : LinkState::Closed);
}

void CardLink::deliver(const LinkResult &result)
{
    Q_EMIT finished(result);
    if (result.exchange != Exchange::Connect)
        setState(m_portOpen ? LinkState::Idle : LinkState::Closed);
}

void CardLink::setState(LinkState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

} // namespace bloqueur
