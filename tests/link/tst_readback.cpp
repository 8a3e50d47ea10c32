#include "readback.h"

#include <QTest>

using namespace bloqueur;

Q_DECLARE_METATYPE(bloqueur::SaveRequest)
Q_DECLARE_METATYPE(bloqueur::LoadedCard)

namespace {

// Slot texts as the table writes them ("0123", "" for an empty slot), to the wire.
SaveRequest sent(const QList<QByteArray> &numbers, quint16 modeWord)
{
    SaveRequest request;
    for (int n = 0; n < 15; ++n) {
        const QByteArray digits = numbers.value(n);
        request.numbers[size_t(n)] = digits + QByteArray(14 - digits.size(), char(0xFF));
    }
    request.modeWord = modeWord;
    return request;
}

// What a load shows: the card's numbers from slot 1, as 14 characters.
LoadedCard read(const QList<QByteArray> &numbers, qint32 modeWord, const QString &counter = "0")
{
    LoadedCard card;
    card.stage = LoadStage::Complete;
    card.count = int(numbers.size());
    for (int n = 0; n < numbers.size(); ++n)
        card.entries[size_t(n)] = numbers.at(n) + QByteArray(14 - numbers.at(n).size(), '-');
    card.modeWord = modeWord;
    card.counter = counter;
    return card;
}

SaveRequest withReset(SaveRequest request, std::optional<quint32> before)
{
    request.resetCounter = true;
    request.counterBefore = before;
    return request;
}

} // namespace

// The check after a save, from what was sent and what the card gives back.
class TestReadBack : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void difference_data();
    void difference();
};

void TestReadBack::difference_data()
{
    QTest::addColumn<SaveRequest>("request");
    QTest::addColumn<LoadedCard>("card");
    QTest::addColumn<QString>("expected");
    const QString again = QStringLiteral(". Enregistrez à nouveau.");
    const QString prefix = QStringLiteral("La carte n'a pas enregistré ");

    QTest::newRow("same") << sent({"0123", "4567"}, 65533) << read({"0123", "4567"}, 65533)
                          << QString();
    QTest::newRow("empty card, empty list") << sent({}, 65535) << read({}, 65535) << QString();
    QTest::newRow("one digit changed")
        << sent({"0123", "4567"}, 65533) << read({"0123", "4568"}, 65533)
        << prefix + QStringLiteral("le numéro 2") + again;
    QTest::newRow("a number too many") << sent({"0123"}, 65533) << read({"0123", "4567"}, 65533)
                                       << prefix + QStringLiteral("le numéro 2") + again;
    QTest::newRow("a number missing, modes")
        << sent({"0123", "4567", "89"}, 65533) << read({"0123", "4567"}, 32771)
        << prefix + QStringLiteral("le numéro 3 ni les modes") + again;
    QTest::newRow("the old list") << sent({"0123", "4567"}, 65533)
                                  << read({"4444", "5555", "6666"}, 32771)
                                  << prefix + QStringLiteral("les numéros 1, 2 et 3 ni les modes") +
                                         again;
    // The card lists its numbers up to its first empty slot: past a gap nothing shows.
    QTest::newRow("gap in the list")
        << sent({"0123", "", "89"}, 65533) << read({"0123"}, 65533) << QString();
    QTest::newRow("gap, first slot wrong")
        << sent({"0123", "", "89"}, 65533) << read({"0124"}, 65533)
        << prefix + QStringLiteral("le numéro 1") + again;
    QTest::newRow("counter reset, 0 after 7")
        << withReset(sent({"0123"}, 1), 7) << read({"0123"}, 1, "0") << QString();
    QTest::newRow("counter reset, a call blocked since")
        << withReset(sent({"0123"}, 1), 7) << read({"0123"}, 1, "1") << QString();
    QTest::newRow("counter not reset")
        << withReset(sent({"0123"}, 1), 7) << read({"0123"}, 1, "9")
        << prefix + QStringLiteral("la remise à zéro du compteur") + again;
    QTest::newRow("counter unreadable")
        << withReset(sent({"0123"}, 1), 7) << read({"0123"}, 1, "abc")
        << prefix + QStringLiteral("la remise à zéro du compteur") + again;
    QTest::newRow("counter before unknown")
        << withReset(sent({"0123"}, 1), std::nullopt) << read({"0123"}, 1, "9") << QString();
    // Only the low 16 bits of what the card answers are its modes.
    QTest::newRow("mode word above 16 bits")
        << sent({"0123"}, 4464) << read({"0123"}, 70000) << QString();
}

void TestReadBack::difference()
{
    QFETCH(SaveRequest, request);
    QFETCH(LoadedCard, card);
    QFETCH(QString, expected);
    QCOMPARE(readBackDifference(request, card), expected);
}

QTEST_GUILESS_MAIN(TestReadBack)
#include "tst_readback.moc"
