#include "mailbox.h"

#include <QTest>
#include <atomic>
#include <thread>

// The hand-off between the receive thread and the window's thread, on its own, so that
// ThreadSanitizer sees every store and read of the text.
class TestMailbox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void linesPassWholeAndInOrder();
    void waitReadyHonoursDeadlineAndInterrupt();
};

void TestMailbox::linesPassWholeAndInOrder()
{
    bloqueur::RxMailbox mailbox;
    constexpr int Lines = 2000;
    std::thread receiver([&mailbox] {
        for (int i = 0; i < Lines; ++i) {
            // Store only into an empty mailbox, as the receive handler does.
            while (mailbox.RxReady())
                mailbox.waitReady(bloqueur::RxMailbox::Clock::now() +
                                  std::chrono::microseconds(50));
            mailbox.store(QByteArray::number(i).repeated(1 + i % 7) + '\r');
        }
    });

    for (int i = 0; i < Lines; ++i) {
        QVERIFY(mailbox.waitReady(bloqueur::RxMailbox::Clock::now() + std::chrono::seconds(10)));
        const QByteArray text = mailbox.RxText();
        QCOMPARE(text, QByteArray::number(i).repeated(1 + i % 7) + '\r');
        mailbox.setRxText({});
        mailbox.clearReady();
    }
    receiver.join();
}

void TestMailbox::waitReadyHonoursDeadlineAndInterrupt()
{
    bloqueur::RxMailbox mailbox;
    const auto start = bloqueur::RxMailbox::Clock::now();
    QVERIFY(!mailbox.waitReady(start + std::chrono::milliseconds(30)));
    QVERIFY(bloqueur::RxMailbox::Clock::now() - start >= std::chrono::milliseconds(30));

    // Interrupted until the wait has returned, however late it starts.
    std::atomic<bool> returned{false};
    std::thread other([&] {
        while (!returned) {
            mailbox.interrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto waitStart = bloqueur::RxMailbox::Clock::now();
    QVERIFY(!mailbox.waitReady(waitStart + std::chrono::seconds(30)));
    returned = true;
    other.join();
    QVERIFY(bloqueur::RxMailbox::Clock::now() - waitStart < std::chrono::seconds(30));
}

QTEST_GUILESS_MAIN(TestMailbox)
#include "tst_mailbox.moc"
