/*
 * Builds the French texts shown when a port will not open, the card does not answer or the line
 * drops. A message starts with a short general sentence, goes on with the cause or the remedy, and
 * is joined into one string with a line break between sentences. The two hints are helpers because
 * two messages use each of them. Nothing is kept between calls.
 */
#include "messages.h"

#include <QStringList>

namespace bloqueur::texts {

namespace {

QString lines(const QStringList &parts)
{
    return parts.join(QLatin1Char('\n'));
}

QString choosePortHint()
{
    return QStringLiteral("Choisissez le port de la carte dans Gestion carte › Port com.");
}

QString partialSaveHint()
{
    return QStringLiteral(
        "La carte n'a peut-être reçu qu'une partie de la liste : enregistrez à nouveau.");
}

} // namespace

QString portLabel(const QString &portName, const QString &device)
{
    if (portName == device)
        return device;
    // Both values go into one arg call, so a percent sign followed by a digit in the port name is
    // not taken for a second placeholder.
    return QStringLiteral("%1 (%2)").arg(portName, device);
}

QString portUnavailableMessage(const QString &port, PortProblem problem)
{
    QString what;
    // Each case sets only the middle line. A new PortProblem value without a case here would leave
    // that line blank in the message.
    switch (problem) {
    case PortProblem::Missing:
        what = QStringLiteral("%1 n'existe pas sur cet ordinateur.").arg(port);
        break;
    case PortProblem::NoRights:
#ifdef Q_OS_LINUX
        what = QStringLiteral("Vous n'avez pas le droit d'ouvrir %1 : ajoutez votre compte au "
                              "groupe « dialout » (sudo adduser $USER dialout), puis fermez la "
                              "session et reconnectez-vous.")
                   .arg(port);
#else
        what = QStringLiteral("Vous n'avez pas le droit d'ouvrir %1.").arg(port);
#endif
        break;
    case PortProblem::NotTheCard:
        what = QStringLiteral("Ce qui répond sur %1 n'est pas la carte.").arg(port);
        break;
    case PortProblem::Other:
        what = QStringLiteral("%1 n'a pas pu être ouvert : un autre programme l'utilise "
                              "peut-être.")
                   .arg(port);
        break;
    }
    return lines({portUnavailable(), what, choosePortHint()});
}

QString noConnectionMessage()
{
    return lines({noConnection(), QStringLiteral("Choisissez Gestion carte › Reconnecter, ou le "
                                                 "port de la carte dans Gestion carte › Port "
                                                 "com.")});
}

QString noCommunicationMessage(Exchange exchange, const QString &port)
{
    QStringList parts{noCommunication(),
                      QStringLiteral("La carte ne répond pas sur %1 : vérifiez qu'elle est "
                                     "branchée et sous tension.")
                          .arg(port)};
    // Only a save can leave the card with part of the list, so it gets the advice to save again;
    // Connect and Load point to the port choice instead.
    if (exchange == Exchange::Save)
        parts << partialSaveHint();
    else
        parts << choosePortHint();
    return lines(parts);
}

QString lineLostMessage(Exchange exchange)
{
    QStringList parts{lineLost(), QStringLiteral("Rebranchez la carte, puis choisissez Gestion "
                                                 "carte › Reconnecter.")};
    // The text has three lines after a save and two after any other exchange.
    if (exchange == Exchange::Save)
        parts << partialSaveHint();
    return lines(parts);
}

} // namespace bloqueur::texts
