/*
 * Turns the outcome of an exchange with the card into French text for the user. textFor() gives
 * the short first line alone and messageFor() the whole message; both switch on the error in the
 * LinkResult and return an empty string for success and cancellation. Messages of several lines
 * are joined by lines(), the short text first and the advice last. Nothing is kept between calls:
 * the port's name and the numbers sent to the slots come in as arguments.
 */
#include "linktexts.h"

#include "numbertext.h"
#include "texts.h"

#include <QStringList>

namespace bloqueur {

namespace {

QString lines(const QStringList &parts)
{
    return parts.join(QLatin1Char('\n'));
}

QString choosePortHint()
{
    return QStringLiteral("Choisissez le port de la carte dans Gestion carte › Port com.");
}

// Used only after a test for Exchange::Save: a load or a connection leaves no half-sent list to
// warn of.
QString partialSaveHint()
{
    return QStringLiteral(
        "La carte n'a peut-être reçu qu'une partie de la liste : enregistrez à nouveau.");
}

// "la ligne 2 (0612345678)": the slot, and the number it was sent when known, so that "2"
// is not read as a number.
QString slotPhrase(int slot, const SentNumbers &sent)
{
    // Slots count from 1 and the array from 0, so slot must lie in 1..SlotCount: 0 would become a
    // huge index once cast to size_t.
    const QString &number = sent[size_t(slot - 1)];
    if (number.isEmpty())
        return QString::number(slot);
    const QString digits = digitsOf(number);
    // An entry with text but no digits gets the wording for an empty number, unlike the unknown
    // entry above, which shows the slot alone.
    return QStringLiteral("%1 (%2)").arg(slot).arg(digits.isEmpty() ? texts::emptyNumber()
                                                                    : digits);
}

// "la ligne 7 (…)", "les lignes 3 (…) et 7 (…)", "les lignes 2 (…), 3 (…) et 7 (…)"
QString slotsPhrase(const QList<int> &slots, const SentNumbers &sent)
{
    if (slots.size() == 1)
        return QStringLiteral("la ligne %1").arg(slotPhrase(slots.first(), sent));
    QStringList each;
    for (int n : slots)
        each << slotPhrase(n, sent);
    // The last phrase comes off so that "et" can stand before it: slots 2, 3 and 7 leave two
    // phrases for the comma. The list must not be empty here; notStored() checks that before it
    // calls.
    const QString last = each.takeLast();
    return QStringLiteral("les lignes %1 et %2").arg(each.join(QStringLiteral(", ")), last);
}

} // namespace

QString texts::notANumber(const QByteArray &text)
{
    // Latin-1 gives each byte one character, so whatever arrived can be shown, even bytes that are
    // not valid UTF-8.
    return QStringLiteral("'%1' n'est pas une valeur entière valide")
        .arg(QString::fromLatin1(text));
}

QString texts::notStored(const ReadBackMismatch &mismatch, const SentNumbers &sent)
{
    QStringList parts;
    if (!mismatch.slots.isEmpty())
        parts << slotsPhrase(mismatch.slots, sent);
    if (mismatch.modes)
        parts << QStringLiteral("les modes");
    if (mismatch.counter)
        parts << QStringLiteral("la remise à zéro du compteur");
    // With no difference there is nothing to say, and takeLast() below needs at least one part.
    if (parts.isEmpty())
        return {};
    const QString last = parts.takeLast();
    // Slot 3 and the counter give "la ligne 3 (…) ni la remise à zéro du compteur"; with the modes
    // as well, a comma joins the first two parts and "ni" stays before the last.
    const QString what =
        parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" ni ") + last;
    return QStringLiteral("La carte n'a pas enregistré %1. Enregistrez à nouveau.").arg(what);
}

QString textFor(const LinkResult &result, const SentNumbers &sent)
{
    // There is no default label, so a compiler can warn when a new LinkError has no case; the
    // return after the switch covers a value outside the enumeration.
    switch (result.error) {
    case LinkError::None:
    case LinkError::Cancelled:
        return {};
    case LinkError::NotConnected:
        return texts::noConnection();
    case LinkError::NoCommunication:
    case LinkError::Garbled:
        return texts::noCommunication();
    case LinkError::LineLost:
        return texts::lineLost();
    case LinkError::NotANumber:
        return texts::notANumber(result.rejectedText);
    case LinkError::PortUnavailable:
        return texts::portUnavailable();
    case LinkError::NotStored:
        return texts::notStored(result.mismatch, sent);
    }
    return {};
}

QString texts::portLabel(const QString &portName, const QString &device)
{
    if (portName == device)
        return device;
    // Both texts go in through one arg() call, so a "%2" inside the port name would not be taken
    // for a place marker.
    return QStringLiteral("%1 (%2)").arg(portName, device);
}

QString texts::portUnavailableMessage(const QString &port, PortFault fault)
{
    QString what;
    switch (fault) {
    case PortFault::Missing:
        what = QStringLiteral("%1 n'existe pas sur cet ordinateur.").arg(port);
        break;
    case PortFault::NoRights:
#ifdef Q_OS_LINUX
        what = QStringLiteral("Vous n'avez pas le droit d'ouvrir %1 : ajoutez votre compte au "
                              "groupe « dialout » (sudo adduser $USER dialout), puis fermez la "
                              "session et ouvrez-la à nouveau.")
                   .arg(port);
#else
        what = QStringLiteral("Vous n'avez pas le droit d'ouvrir %1.").arg(port);
#endif
        break;
    case PortFault::NotSerial:
        what = QStringLiteral("%1 n'est pas un port série : la carte ne peut pas y être "
                              "branchée.")
                   .arg(port);
        break;
    // None shares the cautious wording of InUse, so a failure without a stated fault still gets a
    // complete message.
    case PortFault::None:
    case PortFault::InUse:
        what = QStringLiteral("%1 n'a pas pu être ouvert : un autre programme l'utilise "
                              "peut-être.")
                   .arg(port);
        break;
    }
    return lines({portUnavailable(), what, choosePortHint()});
}

QString texts::notTheCardMessage(const QString &port)
{
    return lines({portUnavailable(),
                  QStringLiteral("Ce qui répond sur %1 n'est pas la carte.").arg(port),
                  choosePortHint()});
}

QString texts::noConnectionMessage()
{
    return lines({noConnection(), QStringLiteral("Choisissez Gestion carte › Reconnecter, ou le "
                                                 "port de la carte dans Gestion carte › Port "
                                                 "com.")});
}

QString texts::lineLostMessage(Exchange exchange)
{
    QStringList parts{lineLost(), QStringLiteral("Rebranchez la carte, puis choisissez Gestion "
                                                 "carte › Reconnecter.")};
    if (exchange == Exchange::Save)
        parts << partialSaveHint();
    return lines(parts);
}

QString texts::messageFor(const LinkResult &result, const QString &port, const SentNumbers &sent)
{
    // When the card is silent or garbled, the last line depends on this: after a save the state of
    // the list matters most, otherwise the choice of port.
    const bool saving = result.exchange == Exchange::Save;
    switch (result.error) {
    case LinkError::None:
    case LinkError::Cancelled:
        return {};
    case LinkError::NotConnected:
        return noConnectionMessage();
    case LinkError::PortUnavailable:
        return portUnavailableMessage(port, result.portFault);
    case LinkError::LineLost:
        return lineLostMessage(result.exchange);
    case LinkError::NoCommunication:
        return lines({noCommunication(),
                      QStringLiteral("La carte ne répond pas sur %1 : vérifiez qu'elle est "
                                     "branchée et sous tension.")
                          .arg(port),
                      saving ? partialSaveHint() : choosePortHint()});
    case LinkError::Garbled:
        return lines({noCommunication(),
                      QStringLiteral("Ce qui répond sur %1 envoie bien plus que la carte : "
                                     "vérifiez le port choisi.")
                          .arg(port),
                      saving ? partialSaveHint() : choosePortHint()});
    case LinkError::NotANumber:
        return lines({notANumber(result.rejectedText),
                      QStringLiteral("La carte sur %1 a répondu autre chose que ses modes : "
                                     "chargez à nouveau.")
                          .arg(port)});
    case LinkError::NotStored:
        // This text already ends with what to do, so no line is added. An empty mismatch gives an
        // empty message.
        return notStored(result.mismatch, sent);
    }
    return {};
}

} // namespace bloqueur
