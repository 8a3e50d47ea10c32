/*
 * Checks the French texts made from a link result, first the short text alone and then the whole
 * message of several lines. Small helpers build a result for each kind of failure, and the data
 * rows pair it with the wording expected. Both tests pass the same list of sent numbers, because a
 * refused slot is named with the number it was sent. The short text is the first line of the
 * message, so a change to its wording has to be made in both tables.
 */
#include "linktexts.h"

#include <QTest>

using namespace bloqueur;

namespace {
// The exchange is a save unless during() replaces it. The short text rows rely on that default.
LinkResult failed(LinkError error)
{
    LinkResult result;
    result.exchange = Exchange::Save;
    result.error = error;
    return result;
}

// Slots are counted from 1, as the user sees them. The two flags say whether the modes and the
// counter reset also failed to be stored.
LinkResult notStored(const QList<int> &slots, bool modes, bool counter)
{
    LinkResult result = failed(LinkError::NotStored);
    result.mismatch = {slots, modes, counter};
    return result;
}

// Needed where the advice depends on what was running: a broken save can leave the card with part
// of the list, a load cannot.
LinkResult during(Exchange exchange, LinkError error)
{
    LinkResult result = failed(error);
    result.exchange = exchange;
    return result;
}

LinkResult portFailed(PortFault fault)
{
    // A port that does not open fails while connecting, and the fault then selects the second line
    // of the message.
    LinkResult result = during(Exchange::Connect, LinkError::PortUnavailable);
    result.portFault = fault;
    return result;
}

// What a save sent: three numbers, then free slots.
SentNumbers threeSent()
{
    SentNumbers sent;
    // Fourteen dashes are a free slot, and shorter numbers are filled up with dashes. Index 0 is
    // slot 1, so slot 2 was sent 0612345678, and the slots from 4 on are free.
    sent.fill(QStringLiteral("--------------"));
    sent[0] = QStringLiteral("0123456789----");
    sent[1] = QStringLiteral("0612345678----");
    sent[2] = QStringLiteral("0498765432----");
    return sent;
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
    void message_data();
    void message();
};

void TestLinkTexts::text_data()
{
    QTest::addColumn<LinkResult>("result");
    QTest::addColumn<QString>("expected");
    const QString prefix = QStringLiteral("La carte n'a pas enregistré ");
    const QString again = QStringLiteral(". Enregistrez à nouveau.");

    QTest::newRow("success") << LinkResult{} << QString();
    // A cancelled exchange gives no text, just like a success: the user has nothing to be told.
    QTest::newRow("cancelled") << failed(LinkError::Cancelled) << QString();
    QTest::newRow("not connected")
        << failed(LinkError::NotConnected) << QStringLiteral("La connexion n'est pas active !");
    QTest::newRow("no communication") << failed(LinkError::NoCommunication)
                                      << QStringLiteral("Pas de communication avec la carte..");
    QTest::newRow("line lost") << failed(LinkError::LineLost)
                               << QStringLiteral("La liaison avec la carte est coupée");
    QTest::newRow("port unavailable")
        << failed(LinkError::PortUnavailable) << QStringLiteral("Port occupé ou inexistant");
    LinkResult abc = failed(LinkError::NotANumber);
    // The text the card sent in place of a number is quoted in the message as it came.
    abc.rejectedText = "abc";
    QTest::newRow("not a number") << abc
                                  << QStringLiteral("'abc' n'est pas une valeur entière valide");

    // Each slot named with the number it was sent, so that "2" is not read as a number.
    QTest::newRow("one slot") << notStored({2}, false, false)
                              << prefix + QStringLiteral("la ligne 2 (0612345678)") + again;
    // Two slots take the plural and are joined by "et"; the modes follow with "ni", as the
    // sentence is negative.
    QTest::newRow("two slots, modes")
        << notStored({1, 2}, true, false)
        << prefix + QStringLiteral("les lignes 1 (0123456789) et 2 (0612345678) ni les modes") +
               again;
    QTest::newRow("one slot, modes")
        << notStored({3}, true, false)
        << prefix + QStringLiteral("la ligne 3 (0498765432) ni les modes") + again;
    // From three slots on, commas come before the final "et". Slot 4 was sent fourteen dashes,
    // which read as "vide" rather than being shown.
    QTest::newRow("three slots, one sent empty")
        << notStored({1, 2, 4}, true, false)
        << prefix +
               QStringLiteral(
                   "les lignes 1 (0123456789), 2 (0612345678) et 4 (vide) ni les modes") +
               again;
    // With no slot in the list the sentence begins directly with the part that failed, without
    // "ni".
    QTest::newRow("counter") << notStored({}, false, true)
                             << prefix + QStringLiteral("la remise à zéro du compteur") + again;
    // With three parts "ni" stands only before the last, and a comma separates the first two. The
    // slot is singular although several things failed.
    QTest::newRow("slot, modes, counter")
        << notStored({7}, true, true)
        << prefix + QStringLiteral("la ligne 7 (vide), les modes ni la remise à zéro du compteur") +
               again;
}

void TestLinkTexts::text()
{
    QFETCH(LinkResult, result);
    QFETCH(QString, expected);
    QCOMPARE(textFor(result, threeSent()), expected);
}

void TestLinkTexts::message_data()
{
    // The first line is the program's short text, as above; then what happened and what to
    // do, naming the port.
    QTest::addColumn<LinkResult>("result");
    QTest::addColumn<QStringList>("lines");
    const QString port = QStringLiteral("COM3 (/dev/ttyS2)");
    const QString choosePort =
        QStringLiteral("Choisissez le port de la carte dans Gestion carte › Port com.");
    // Closes the messages of a save that broke off, and no others: the card may then hold a
    // mixture of the old list and the new.
    const QString partial = QStringLiteral(
        "La carte n'a peut-être reçu qu'une partie de la liste : enregistrez à nouveau.");
    const QString replug =
        QStringLiteral("Rebranchez la carte, puis choisissez Gestion carte › Reconnecter.");
    const QString silent = QStringLiteral(
        "La carte ne répond pas sur COM3 (/dev/ttyS2) : vérifiez qu'elle est branchée et sous "
        "tension.");

    // The four port faults share their first and last lines. Only the middle one tells them apart,
    // so it has to name the cause.
    QTest::newRow("no such port")
        << portFailed(PortFault::Missing)
        << QStringList{QStringLiteral("Port occupé ou inexistant"),
                       QStringLiteral("COM3 (/dev/ttyS2) n'existe pas sur cet ordinateur."),
                       choosePort};
    QTest::newRow("no rights")
        << portFailed(PortFault::NoRights)
        << QStringList{QStringLiteral("Port occupé ou inexistant"),
                       QStringLiteral("Vous n'avez pas le droit d'ouvrir COM3 (/dev/ttyS2) : "
                                      "ajoutez votre compte au groupe « dialout » (sudo adduser "
                                      "$USER dialout), puis fermez la session et ouvrez-la à "
                                      "nouveau."),
                       choosePort};
    QTest::newRow("port held")
        << portFailed(PortFault::InUse)
        << QStringList{QStringLiteral("Port occupé ou inexistant"),
                       QStringLiteral("COM3 (/dev/ttyS2) n'a pas pu être ouvert : un autre "
                                      "programme l'utilise peut-être."),
                       choosePort};
    QTest::newRow("not a serial port")
        << portFailed(PortFault::NotSerial)
        << QStringList{QStringLiteral("Port occupé ou inexistant"),
                       QStringLiteral("COM3 (/dev/ttyS2) n'est pas un port série : la carte ne "
                                      "peut pas y être branchée."),
                       choosePort};
    QTest::newRow("not connected")
        << during(Exchange::Load, LinkError::NotConnected)
        << QStringList{QStringLiteral("La connexion n'est pas active !"),
                       QStringLiteral("Choisissez Gestion carte › Reconnecter, ou le port de la "
                                      "carte dans Gestion carte › Port com.")};
    QTest::newRow("silent card, load")
        << during(Exchange::Load, LinkError::NoCommunication)
        << QStringList{QStringLiteral("Pas de communication avec la carte.."), silent, choosePort};
    // The same silence as in the row above, but the last line changes: after a save, the list
    // possibly cut short matters more than the choice of port.
    QTest::newRow("silent card, save")
        << during(Exchange::Save, LinkError::NoCommunication)
        << QStringList{QStringLiteral("Pas de communication avec la carte.."), silent, partial};
    QTest::newRow("line lost, load")
        << during(Exchange::Load, LinkError::LineLost)
        << QStringList{QStringLiteral("La liaison avec la carte est coupée"), replug};
    // The advice to save again comes after the one to plug the card back in, in the order the user
    // has to act.
    QTest::newRow("line lost, save")
        << during(Exchange::Save, LinkError::LineLost)
        << QStringList{QStringLiteral("La liaison avec la carte est coupée"), replug, partial};
    // Too much data has the same first line as a silent card; the second line makes the difference
    // and sends the user to the port chosen, not to the plug.
    QTest::newRow("flood, save")
        << during(Exchange::Save, LinkError::Garbled)
        << QStringList{QStringLiteral("Pas de communication avec la carte.."),
                       QStringLiteral("Ce qui répond sur COM3 (/dev/ttyS2) envoie bien plus que "
                                      "la carte : vérifiez le port choisi."),
                       partial};
}

void TestLinkTexts::message()
{
    QFETCH(LinkResult, result);
    QFETCH(QStringList, lines);
    // Compared as a list of lines, so that a missing, extra or misplaced line fails too. The port
    // text passed here must be the one written in the rows.
    QCOMPARE(texts::messageFor(result, QStringLiteral("COM3 (/dev/ttyS2)"), threeSent())
                 .split(QLatin1Char('\n')),
             lines);
}

QTEST_GUILESS_MAIN(TestLinkTexts)
#include "tst_linktexts.moc"
