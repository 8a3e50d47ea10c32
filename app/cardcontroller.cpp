#include "cardcontroller.h"

#include "cardlink.h"
#include "linktexts.h"
#include "listfile.h"
#include "outcometexts.h"
#include "ports.h"
#include "questions.h"
#include "texts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

namespace bloqueur {

CardController::CardController(Questions &questions, const Timing &timing, QObject *parent)
    : QObject(parent), m_questions(questions), m_link(std::make_unique<CardLink>(timing))
{
    connect(m_link.get(), &CardLink::stateChanged, this, &CardController::linkStateChanged);
    connect(m_link.get(), &CardLink::finished, this, &CardController::handleResult);
    connect(m_link.get(), &CardLink::progress, this, &CardController::progress);
    // The commands that follow the table: adding, saving, resetting the counter.
    connect(&m_table, &NumberTable::slotChanged, this, &CardController::stateChanged);
    connect(&m_table, &NumberTable::modifiedChanged, this, &CardController::stateChanged);
    connect(&m_table, &NumberTable::blockedCountChanged, this, &CardController::stateChanged);
}

CardController::~CardController() = default;

LinkState CardController::linkState() const
{
    return m_link->state();
}

bool CardController::isBusy() const
{
    return m_link->isBusy();
}

bool CardController::isConnected() const
{
    return m_link->isConnected();
}

bool CardController::canEditTable() const
{
    // The table is being sent or loaded: an edit now would be lost or half sent.
    return !isBusy();
}

bool CardController::canAdd() const
{
    // Nothing to add to a full table: the user sees it before typing a number.
    return !isBusy() && m_table.occupiedCount() < SlotCount;
}

bool CardController::canSave() const
{
    return !isBusy() && m_table.isModified();
}

bool CardController::canResetCounter() const
{
    // A "0" that a load showed or a reset set has nothing left to reset; the start's "0"
    // leaves the button as it was drawn.
    if (m_table.blockedCount() == QLatin1String("0"))
        return m_counterFromStart;
    return !isBusy();
}

// ---- Connection

void CardController::connectOnStart()
{
    openPort(true);
}

void CardController::choosePort(const QString &name)
{
    // Opening closes the port first.
    m_portName = name;
    openPort(true);
}

void CardController::reconnectCard()
{
    openPort(false);
}

void CardController::disconnectCard()
{
    m_closingOnPurpose = true;
    m_link->closeDevice();
}

void CardController::openPort(bool offerLoad)
{
    // The counter shown is that of the card loaded last: another card, or the same one
    // plugged back, may count otherwise.
    m_counterZeroIsKnown = false;
    m_offerLoad = offerLoad;
    m_opening = true;
    m_link->openDevice(m_portName);
}

bool CardController::isConnectedOrReport()
{
    if (m_link->isConnected())
        return true;
    m_questions.beep();
    m_questions.warning(texts::noConnectionMessage());
    return false;
}

QString CardController::portLabel() const
{
    return texts::portLabel(m_portName, resolveDevice(m_portName));
}

// ---- Exchanges

void CardController::loadFromCard()
{
    startLoad(false);
}

void CardController::startLoad(bool fromConnection)
{
    // A load inside a running exchange would mix two conversations with the card.
    if (isBusy() || !isConnectedOrReport())
        return;
    if (!mayDiscardEdits())
        return;
    m_loadFromConnection = fromConnection;
    // The table stays as it is until the whole card has been read.
    m_link->loadFromCard();
}

void CardController::saveToCard()
{
    if (isBusy() || !isConnectedOrReport() || !confirmSave())
        return;
    m_link->saveToCard(saveRequest());
}

SaveRequest CardController::saveRequest() const
{
    SaveRequest request;
    for (int n = 1; n <= SlotCount; ++n)
        request.numbers[size_t(n - 1)] = m_table.slot(n).number;
    request.modeWord = m_table.buildModeWord();
    // The card's counter is reset whenever the display reads "0", once that "0" is the card's
    // or the user's: before any load it stands for nothing, and the card's count would go.
    request.resetCounter = m_table.blockedCount() == QLatin1String("0") && m_counterZeroIsKnown;
    return request;
}

bool CardController::confirmSave()
{
    // Counted over the occupied slots, so that a gap left by a load does not count.
    int occupied = 0;
    int authorised = 0;
    for (int n = 1; n <= SlotCount; ++n) {
        const NumberSlot &slot = m_table.slot(n);
        if (!slot.occupied)
            continue;
        ++occupied;
        if (slot.mode == SlotMode::Authorised)
            ++authorised;
    }
    const bool allowOthers = m_table.allowOthers();
    if (occupied == 0) {
        m_questions.beep();
        return m_questions.askYesNo(texts::confirmation(), allowOthers ? texts::allowAllQuestion()
                                                                       : texts::blockAllQuestion());
    }
    if (authorised == occupied && allowOthers)
        return m_questions.askYesNo(texts::confirmation(), texts::allowAllQuestion());
    if (authorised == 0 && !allowOthers)
        return m_questions.askYesNo(texts::confirmation(), texts::blockAllQuestion());
    return true;
}

void CardController::linkStateChanged(LinkState state)
{
    const LinkState before = std::exchange(m_linkState, state);
    // The card unplugged while nothing ran: told once, as soon as the port says so.
    const bool lostWhileIdle = before == LinkState::Idle && state == LinkState::Closed &&
                               !m_opening && !std::exchange(m_closingOnPurpose, false);
    Q_EMIT stateChanged();
    if (lostWhileIdle)
        m_questions.warning(texts::lineLostMessage(Exchange::Connect));
    const bool ended = state == LinkState::Idle || state == LinkState::Closed;
    if (ended && m_closePending) {
        m_closePending = false;
        Q_EMIT closeReady();
    }
}

void CardController::handleResult(const LinkResult &result)
{
    if (result.exchange != Exchange::Connect)
        Q_EMIT exchangeEnded();
    switch (result.exchange) {
    case Exchange::Connect:
        handleConnectResult(result);
        break;
    case Exchange::Load:
        handleLoadResult(result);
        break;
    case Exchange::Save:
        handleSaveResult(result);
        break;
    }
}

void CardController::handleConnectResult(const LinkResult &result)
{
    m_opening = false;
    m_closingOnPurpose = false;
    if (!result.isOk()) {
        m_questions.warning(texts::portUnavailableMessage(portLabel(), result.portFault));
        return;
    }
    if (m_offerLoad && m_questions.askYesNo(texts::connecting(), texts::loadQuestion()))
        startLoad(true);
}

void CardController::handleLoadResult(const LinkResult &result)
{
    if (result.isOk()) {
        applyLoadedCard(result.card);
        return;
    }
    // A load that did not end leaves the table as it was: what it read is only part of the
    // card, and a save of it would replace the card's list. The counter it did not read is
    // no longer known to be the card's.
    m_counterZeroIsKnown = false;
    const bool brokeConnection =
        result.error == LinkError::NotANumber || result.error == LinkError::LineLost;
    if (m_loadFromConnection && brokeConnection) {
        // The load offered on connecting is part of the connection: it failed with it.
        m_link->closeDevice();
        m_questions.warning(texts::notTheCardMessage(portLabel()));
        return;
    }
    reportError(result);
}

void CardController::applyLoadedCard(const LoadedCard &card)
{
    m_table.clear();
    if (card.modeWord)
        m_table.applyModeWord(*card.modeWord);
    m_table.setBlockedCount(card.counter);
    m_counterFromStart = false;
    m_counterZeroIsKnown = true;
    for (int n = 1; n <= std::min(card.count, SlotCount); ++n) {
        const QString number = QString::fromLatin1(card.entries[size_t(n - 1)]);
        // An empty entry leaves its slot empty; the slots after it keep their numbers.
        if (number != emptyNumberText()) {
            m_table.setNumber(n, number);
            m_table.setOccupied(n, true);
        }
    }
    m_table.setModified(false);
    Q_EMIT outcome(outcometexts::loaded(m_table.occupiedCount(), m_table.blockedCount()));
}

void CardController::handleSaveResult(const LinkResult &result)
{
    if (result.isOk()) {
        m_table.setModified(false);
        Q_EMIT outcome(outcometexts::saved());
        return;
    }
    reportError(result);
}

void CardController::reportError(const LinkResult &result)
{
    if (result.error == LinkError::None || result.error == LinkError::Cancelled)
        return;
    // The card's silence and a check that failed come with the sound as well.
    const bool beeps = result.error == LinkError::NotConnected ||
                       result.error == LinkError::NoCommunication ||
                       result.error == LinkError::Garbled || result.error == LinkError::NotStored;
    if (beeps)
        m_questions.beep();
    m_questions.warning(texts::messageFor(result, portLabel(), sentNumbers()));
}

std::array<QString, SlotCount> CardController::sentNumbers() const
{
    // Nothing is edited while a save runs: the table is what was sent.
    std::array<QString, SlotCount> numbers{};
    for (int n = 1; n <= SlotCount; ++n)
        numbers[size_t(n - 1)] = m_table.slot(n).number;
    return numbers;
}

// ---- Editing

void CardController::toggleMode(int slot)
{
    if (!canEditTable())
        return;
    m_table.toggleMode(slot);
    m_table.markEdited();
}

void CardController::setAllowOthers(bool allow)
{
    // The table marks itself edited only on a real change.
    m_table.setAllowOthers(allow);
}

void CardController::resetCounter()
{
    if (m_table.blockedCount() == QLatin1String("0"))
        return;
    // The card's counter is reset by the next save, which sends it whenever this reads "0".
    m_counterFromStart = false;
    m_counterZeroIsKnown = true;
    m_table.setBlockedCount(QStringLiteral("0"));
    m_table.markEdited();
}

// ---- The list file

namespace {
QString listFilter()
{
    return QStringLiteral("Liste de numéros (*.csv);;Tous les fichiers (*)");
}

QString documentsFolder()
{
    // A desktop without a documents folder: the home folder, not wherever the program runs.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

// The folder last used for a list in this run while it is there, else the documents.
QString listFolder(const QString &last)
{
    return !last.isEmpty() && QDir(last).exists() ? last : documentsFolder();
}
} // namespace

void CardController::exportList()
{
    const QString path = m_questions.askSaveFile(
        QStringLiteral("Exporter la liste"),
        listFolder(m_listFolder) + QStringLiteral("/liste-bloqueur.csv"), listFilter());
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    m_listFolder = file.absolutePath();
    const ListFileResult result = exportListFile(path, m_table);
    if (!result.ok()) {
        m_questions.message(result.error);
        return;
    }
    // Said in passing: the export is done, nothing to answer.
    const qsizetype count = listFromTable(m_table).entries.size();
    const QString what = count == 0   ? QStringLiteral("Aucun numéro exporté")
                         : count == 1 ? QStringLiteral("1 numéro exporté")
                                      : QStringLiteral("%1 numéros exportés").arg(count);
    m_questions.notify(QStringLiteral("%1 dans «\u00a0%2\u00a0»\n(dossier «\u00a0%3\u00a0»).")
                           .arg(what, file.fileName(), QDir::toNativeSeparators(m_listFolder)));
    Q_EMIT outcome(outcometexts::exported(int(count), file.fileName()));
}

void CardController::importList()
{
    // As a load does: the user's edits are not dropped without asking.
    if (isBusy() || !mayDiscardEdits())
        return;
    const QString path = m_questions.askOpenFile(QStringLiteral("Importer une liste"),
                                                 listFolder(m_listFolder), listFilter());
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    m_listFolder = file.absolutePath();
    const ImportPlan plan = readListFile(path, m_table);
    if (!plan.ok()) {
        m_questions.message(QStringLiteral("Le fichier «\u00a0%1\u00a0» n'a pas été importé.\n%2")
                                .arg(file.fileName(), plan.errorText()));
        return;
    }
    // Nothing changes before the user has seen the list, doubts included; the card is
    // written only by a save.
    const ImportChoice choice =
        m_questions.previewImport(file.fileName(), plan, listFromTable(m_table));
    if (choice == ImportChoice::Cancel)
        return;
    applyImport(m_table, plan, choice == ImportChoice::Corrected);
    Q_EMIT outcome(outcometexts::imported(m_table.occupiedCount()));
}

// ---- Ending

bool CardController::mayDiscardEdits()
{
    return !m_table.isModified() ||
           m_questions.askOkCancel(texts::attention(), texts::unsavedChanges());
}

bool CardController::requestClose()
{
    if (isBusy()) {
        // A load stops at once; a save runs to its end, so that the card is never left
        // half-written.
        m_closePending = true;
        m_link->cancel();
        Q_EMIT stateChanged();
        return false;
    }
    return mayDiscardEdits();
}

} // namespace bloqueur
