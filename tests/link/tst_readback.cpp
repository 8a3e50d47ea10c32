/*
 * Checks readBackMismatch() as a plain function, with no link or simulated card involved. Each
 * data row pairs a request built by sent() with a card built by read(), and gives the slots, modes
 * flag and counter flag that should come out as different. Both builders pad numbers to the same
 * fixed width, so a row differs only where its author wrote a difference. Slots in the expected
 * lists count from 1, while the arrays behind them count from 0.
 */
#include "readback.h"

#include <QTest>

using namespace bloqueur;

// QTest::addColumn and QFETCH carry these types through Qt's meta-type system; the macro has to
// stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(bloqueur::SaveRequest)
Q_DECLARE_METATYPE(bloqueur::LoadedCard)

namespace {

// Slot texts as the table holds them ("0123" for "0123----------", "" for an empty slot).
SaveRequest sent(const QList<QByteArray> &numbers, quint16 modeWord)
{
    SaveRequest request;
    // All slots are filled, whatever the length of the list: value(n) gives an empty array past
    // its end, so {"0123"} leaves slots 2 and up as nothing but EmptyPosition.
    for (int n = 0; n < SlotCount; ++n)
        request.numbers[size_t(n)] = QString::fromLatin1(numbers.value(n))
                                         .leftJustified(NumberLength, QLatin1Char(EmptyPosition));
    request.modeWord = modeWord;
    return request;
}

// What a load shows: the card's numbers from slot 1, as 14 characters.
LoadedCard read(const QList<QByteArray> &numbers, qint32 modeWord, const QString &counter = "0")
{
    LoadedCard card;
    card.stage = LoadStage::Complete;
    // Unlike sent(), only the listed slots are filled, and count says how many. The list must fit
    // in entries, as nothing here checks its length.
    card.count = int(numbers.size());
    for (int n = 0; n < numbers.size(); ++n)
        card.entries[size_t(n)] = numbers.at(n).leftJustified(NumberLength, EmptyPosition);
    card.modeWord = modeWord;
    card.counter = counter;
    return card;
}

SaveRequest withReset(SaveRequest request)
{
    request.resetCounter = true;
    return request;
}

} // namespace

// The check after a save, from what was sent and what the card gives back.
class TestReadBack : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mismatch_data();
    void mismatch();
};

void TestReadBack::mismatch_data()
{
    QTest::addColumn<SaveRequest>("request");
    QTest::addColumn<LoadedCard>("card");
    QTest::addColumn<QList<int>>("slots");
    QTest::addColumn<bool>("modes");
    QTest::addColumn<bool>("counter");
    const QList<int> none;

    QTest::newRow("same") << sent({"0123", "4567"}, 65533) << read({"0123", "4567"}, 65533) << none
                          << false << false;
    QTest::newRow("empty card, empty list")
        << sent({}, 65535) << read({}, 65535) << none << false << false;
    QTest::newRow("one digit changed")
        << sent({"0123", "4567"}, 65533) << read({"0123", "4568"}, 65533) << QList<int>{2} << false
        << false;
    QTest::newRow("a number too many") << sent({"0123"}, 65533) << read({"0123", "4567"}, 65533)
                                       << QList<int>{2} << false << false;
    // Slot 3 was sent as 89 but lies past the card's count of 2, so it reads empty and differs.
    // 65533 is 0xFFFD and 32771 is 0x8003, so the modes differ as well.
    QTest::newRow("a number missing, modes")
        << sent({"0123", "4567", "89"}, 65533) << read({"0123", "4567"}, 32771) << QList<int>{3}
        << true << false;
    // Slot 3 is expected too: it was sent empty, yet the card lists 6666 there.
    QTest::newRow("the old list") << sent({"0123", "4567"}, 65533)
                                  << read({"4444", "5555", "6666"}, 32771) << QList<int>{1, 2, 3}
                                  << true << false;
    // Every slot counts, past a gap too; one the card does not list reads empty.
    QTest::newRow("gap, listed") << sent({"0123456789", "", "0498765432"}, 65533)
                                 << read({"0123456789", "", "0498765432"}, 65533) << none << false
                                 << false;
    QTest::newRow("gap, the number after it wrong")
        << sent({"0123456789", "", "0498765432"}, 65533)
        << read({"0123456789", "", "1498765432"}, 65533) << QList<int>{3} << false << false;
    // Slot 2 is not listed either, but it was sent empty and so agrees; only slot 3 is reported.
    QTest::newRow("gap, the number after it not listed")
        << sent({"0123", "", "89"}, 65533) << read({"0123"}, 65533) << QList<int>{3} << false
        << false;
    QTest::newRow("gap, first slot wrong")
        << sent({"0123", "", "89"}, 65533) << read({"0124", "", "89"}, 65533) << QList<int>{1}
        << false << false;
    QTest::newRow("slot sent empty, a number read")
        << sent({"0123", "", "89"}, 65533) << read({"0123", "55", "89"}, 65533) << QList<int>{2}
        << false << false;
    // The earlier 7 is never passed in: the check sees only the value read back, which must be 0
    // after a reset.
    QTest::newRow("counter reset, 0 after 7")
        << withReset(sent({"0123"}, 1)) << read({"0123"}, 1, "0") << none << false << false;
    QTest::newRow("counter reset, one call blocked since")
        << withReset(sent({"0123"}, 1)) << read({"0123"}, 1, "1") << none << false << true;
    QTest::newRow("counter not reset")
        << withReset(sent({"0123"}, 1)) << read({"0123"}, 1, "7") << none << false << true;
    // Text that is no number cannot confirm the reset, so it counts as a mismatch.
    QTest::newRow("counter unreadable")
        << withReset(sent({"0123"}, 1)) << read({"0123"}, 1, "abc") << none << false << true;
    QTest::newRow("counter not asked to reset")
        << sent({"0123"}, 1) << read({"0123"}, 1, "9") << none << false << false;
    // Only the low 16 bits of what the card answers are its modes.
    QTest::newRow("mode word above 16 bits")
        << sent({"0123"}, 4464) << read({"0123"}, 70000) << none << false << false;
    // "-1" as a load shows it: slot 1 Authorised, nothing else.
    QTest::newRow("mode answer -1, 1 sent")
        << sent({"0123"}, 1) << read({"0123"}, -1) << none << false << false;
    // The low 16 bits of -1 would be 65535 and match, so this row proves that -1 is taken as 1
    // before any masking.
    QTest::newRow("mode answer -1, 65535 sent")
        << sent({"0123"}, 65535) << read({"0123"}, -1) << none << true << false;
    QTest::newRow("others bit alone differs")
        << sent({"0123"}, 1) << read({"0123"}, 1 + 32768) << none << true << false;
    LoadedCard noModes = read({"0123"}, 1);
    // modeWord can be absent; that must be reported as a mode mismatch, not passed over.
    noModes.modeWord.reset();
    QTest::newRow("no mode word") << sent({"0123"}, 1) << noModes << none << true << false;
}

void TestReadBack::mismatch()
{
    QFETCH(SaveRequest, request);
    QFETCH(LoadedCard, card);
    QFETCH(QList<int>, slots);
    QFETCH(bool, modes);
    QFETCH(bool, counter);

    const ReadBackMismatch found = readBackMismatch(request, card);

    QCOMPARE(found.slots, slots);
    QCOMPARE(found.modes, modes);
    QCOMPARE(found.counter, counter);
    // isEmpty() has to agree with the three parts, so a difference in any one of them makes it
    // false.
    QCOMPARE(found.isEmpty(), slots.isEmpty() && !modes && !counter);
}

QTEST_GUILESS_MAIN(TestReadBack)
#include "tst_readback.moc"
