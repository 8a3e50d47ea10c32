/*
 * Checks the French sentence that textFor gives for the outcome of an exchange with the card.
 * text_data builds each LinkResult, through failed or notStored where there is an error, and sets
 * the expected sentence beside it; text() compares the two for one row at a time. An empty
 * sentence stands for an outcome with nothing to tell the user.
 */
#include "linktexts.h"

#include <QTest>

using namespace bloqueur;

namespace {
// Marks the result as coming from a save, so the rows built on it show the wording for that
// exchange.
LinkResult failed(LinkError error)
{
    LinkResult result;
    result.exchange = Exchange::Save;
    result.error = error;
    return result;
}

// Lists the parts that differ on the card: slot numbers, modes, counter. The parameter name slots
// compiles only while Qt's keyword macros are off, as slots is otherwise a macro that expands to
// nothing; hence also Q_SLOTS below.
LinkResult notStored(const QList<int> &slots, bool modes, bool counter)
{
    LinkResult result = failed(LinkError::NotStored);
    result.mismatch = {slots, modes, counter};
    return result;
}
} // namespace

// What the user reads of the link's results, written out here rather than taken from the
// program.
class TestLinkTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data();
    void text();
};

void TestLinkTexts::text_data()
{
    QTest::addColumn<LinkResult>("result");
    QTest::addColumn<QString>("expected");
    // Common start and end of the NotStored sentences; the rows below differ in the list between
    // them.
    const QString prefix = QStringLiteral("La carte n'a pas enregistré ");
    const QString again = QStringLiteral(". Enregistrez à nouveau.");

    QTest::newRow("success") << LinkResult{} << QString();
    // A cancel is an error in the result but gives no text, the same as success.
    QTest::newRow("cancelled") << failed(LinkError::Cancelled) << QString();
    QTest::newRow("not connected")
        << failed(LinkError::NotConnected) << QStringLiteral("La connexion n'est pas active !");
    QTest::newRow("no communication") << failed(LinkError::NoCommunication)
                                      << QStringLiteral("Pas de communication avec la carte..");
    QTest::newRow("line lost") << failed(LinkError::LineLost)
                               << QStringLiteral("La liaison avec la carte est coupée");
    QTest::newRow("port unavailable")
        << failed(LinkError::PortUnavailable) << QStringLiteral("Port occupé ou inexistant");
    // The one error here whose message quotes data from the result, so rejectedText has to be
    // filled in.
    LinkResult abc = failed(LinkError::NotANumber);
    abc.rejectedText = "abc";
    QTest::newRow("not a number") << abc
                                  << QStringLiteral("'abc' n'est pas une valeur entière valide");

    // A single slot takes the singular "le numéro"; two or more take "les numéros", with "et"
    // before the last.
    QTest::newRow("one slot") << notStored({2}, false, false)
                              << prefix + QStringLiteral("le numéro 2") + again;
    QTest::newRow("two slots, modes")
        << notStored({1, 2}, true, false)
        << prefix + QStringLiteral("les numéros 1 et 2 ni les modes") + again;
    QTest::newRow("one slot, modes") << notStored({3}, true, false)
                                     << prefix + QStringLiteral("le numéro 3 ni les modes") + again;
    QTest::newRow("three slots, modes")
        << notStored({1, 2, 3}, true, false)
        << prefix + QStringLiteral("les numéros 1, 2 et 3 ni les modes") + again;
    // With no slot in the list the sentence starts straight at the counter, without "ni".
    QTest::newRow("counter") << notStored({}, false, true)
                             << prefix + QStringLiteral("la remise à zéro du compteur") + again;
    // With three parts, "ni" stands before the last one and a comma separates the first two.
    QTest::newRow("slot, modes, counter")
        << notStored({7}, true, true)
        << prefix + QStringLiteral("le numéro 7, les modes ni la remise à zéro du compteur") +
               again;
}

void TestLinkTexts::text()
{
    QFETCH(LinkResult, result);
    QFETCH(QString, expected);
    QCOMPARE(textFor(result), expected);
}

QTEST_GUILESS_MAIN(TestLinkTexts)
#include "tst_linktexts.moc"
