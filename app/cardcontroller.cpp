#include "cardcontroller.h"

#include "cardlink.h"
#include "guillemets.h"
#include "linktexts.h"
#include "listfile.h"
#include "outcometexts.h"
#include "portmemory.h"
#include "ports.h"
#include "portwatcher.h"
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
    setUpSearch();
}

CardController::~CardController() = default;

LinkState CardController::linkState() const
{
    return m_link->state();
}

bool CardController::isBusy() const
{
    return m_link->isBusy() || m_searching;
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
    // leaves the button enabled, as the window opens with it.
    if (m_table.blockedCount() == QLatin1String("0"))
        return m_counterFromStart;
    return !isBusy();
}

// ---- Connection

void CardController::connectOnStart()
{
    // Said once the window is up: a names' file that could not be read at start.
    reportNameProblems();
    startFromMemory();
}

void CardController::choosePort(const QString &name)
{
    // Opening closes the port first: never under a running exchange, which would go on
    // over the port it started on while the title named another.
    if (isBusy())
        return;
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
    if (isBusy())
        return;
    // Another card, or the same one plugged back, may have counted calls since the last
    // load: only a reset the user asked for still holds.
    m_counterUnset = false;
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
    const SaveRequest request = saveRequest();
    m_resetInSave = request.resetCounter;
    m_link->saveToCard(request);
}

SaveRequest CardController::saveRequest() const
{
    SaveRequest request;
    for (int n = 1; n <= SlotCount; ++n)
        request.numbers[size_t(n - 1)] = m_table.slot(n).number;
    request.modeWord = m_table.buildModeWord();
    request.resetCounter = m_resetRequested || m_counterUnset;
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
    updateWatching();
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
        startFailed();
        return;
    }
    if (m_offerLoad && m_questions.askYesNo(texts::connecting(), texts::loadQuestion()))
        startLoad(true);
    else
        m_startUnsettled = false;
}

void CardController::handleLoadResult(const LinkResult &result)
{
    if (result.isOk()) {
        applyLoadedCard(result.card);
        rememberPort();
        return;
    }
    // A load that did not end leaves the table as it was: what it read is only part of the
    // card, and a save of it would replace the card's list. The user's reset stands; the
    // card's counter is no longer known.
    m_counterUnset = false;
    const bool brokeConnection =
        result.error == LinkError::NotANumber || result.error == LinkError::LineLost;
    if (m_loadFromConnection && brokeConnection) {
        // The load offered on connecting is part of the connection: it failed with it.
        m_link->closeDevice();
        m_questions.warning(texts::notTheCardMessage(portLabel()));
        startFailed();
        return;
    }
    reportError(result);
    if (m_loadFromConnection && result.error == LinkError::NoCommunication)
        startFailed();
    else
        m_startUnsettled = false;
}

void CardController::applyLoadedCard(const LoadedCard &card)
{
    m_table.clear();
    if (card.modeWord)
        m_table.applyModeWord(*card.modeWord);
    m_table.setBlockedCount(card.counter);
    m_counterFromStart = false;
    // The card's own count replaces a reset the user had asked for (and agreed to lose).
    m_resetRequested = false;
    m_counterUnset = card.counterUnset;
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
    const bool carriedReset = std::exchange(m_resetInSave, false);
    if (result.isOk()) {
        m_table.setModified(false);
        rememberPort();
        // The card counts from a real 0 now: the next save leaves its count alone.
        if (carriedReset) {
            m_resetRequested = false;
            m_counterUnset = false;
        }
        Q_EMIT outcome(outcometexts::saved());
        return;
    }
    // Whatever the card made of "O", the reset is still asked for: the next save sends it.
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
    // A "0" shown has nothing to reset; a reset during a save would be taken for sent.
    if (isBusy() || m_table.blockedCount() == QLatin1String("0"))
        return;
    m_counterFromStart = false;
    m_resetRequested = true;
    m_table.setBlockedCount(QStringLiteral("0"));
    m_table.markEdited();
}

EditOutcome CardController::addNumber(const NumberText &number,
                                      const std::optional<QString> &name)
{
    if (!canEditTable())
        return refuse(EditOutcome::Refused);
    if (holdsNumber(number))
        return refuse(EditOutcome::Duplicate);
    const bool empty = number == emptyNumberText();
    const int slot = firstFreeSlot();
    // The menu can open an add on a full table: refused before anything is marked.
    if (!empty && slot == 0)
        return refuse(EditOutcome::NoRoom);

    m_table.markEdited();
    if (!empty) {
        m_table.setNumber(slot, number);
        // The mode that makes a new number worth adding: the exception to the rule for the
        // others. The user can still toggle it.
        m_table.setMode(slot, m_table.allowOthers() ? SlotMode::Blocked : SlotMode::Authorised);
        m_table.setOccupied(slot, true);
        if (name)
            setNameOfNumber(number, *name);
    }
    return EditOutcome::Done;
}

EditOutcome CardController::changeNumber(int slot, const NumberText &number,
                                         const std::optional<QString> &name)
{
    if (!canEditTable() || slot < 1 || slot > SlotCount || !m_table.slot(slot).occupied)
        return refuse(EditOutcome::Refused);
    // The same number under another name: the card has nothing new to store.
    if (name && number == m_table.slot(slot).number && *name != nameOfNumber(number)) {
        setNameOfNumber(number, *name);
        return EditOutcome::Done;
    }
    // The slot's own number counts: validating it unchanged is a duplicate too.
    if (holdsNumber(number))
        return refuse(EditOutcome::Duplicate);
    m_table.markEdited();
    m_table.setNumber(slot, number);
    // A slot whose digits were all erased goes away, wherever it sits.
    if (number == emptyNumberText())
        m_table.deleteNumber(slot);
    else if (name)
        setNameOfNumber(number, *name);
    return EditOutcome::Done;
}

EditOutcome CardController::deleteNumber(int slot)
{
    if (!canEditTable() || slot < 1 || slot > SlotCount || !m_table.slot(slot).occupied)
        return refuse(EditOutcome::Refused);
    // The table moves the following slots up and marks itself edited.
    m_table.deleteNumber(slot);
    return EditOutcome::Done;
}

bool CardController::holdsNumber(const NumberText &number) const
{
    // Every occupied slot, not just 1..occupiedCount(): a load can leave gaps.
    for (int n = 1; n <= SlotCount; ++n) {
        const NumberSlot &s = m_table.slot(n);
        if (s.occupied && s.number == number)
            return true;
    }
    return false;
}

int CardController::firstFreeSlot() const
{
    for (int n = 1; n <= SlotCount; ++n) {
        if (!m_table.slot(n).occupied)
            return n;
    }
    return 0;
}

EditOutcome CardController::refuse(EditOutcome outcome)
{
    m_questions.beep();
    if (outcome == EditOutcome::Duplicate)
        m_questions.error(texts::error(), texts::duplicateNumber());
    return outcome;
}

// ---- The list file

namespace {
QString exportFilter()
{
    return QStringLiteral("Listes (*.csv);;Tous les fichiers (*)");
}

QString importFilter()
{
    return QStringLiteral("Listes (*.csv *.txt);;Tous les fichiers (*)");
}

// A name typed without an extension: the export is CSV, and the import's filter shows it.
QString withListSuffix(const QString &path)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path.endsWith(u'.') ? path + QStringLiteral("csv") : path + QStringLiteral(".csv");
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
    const QString title = QStringLiteral("Exporter la liste");
    const QString chosen = m_questions.askSaveFile(
        title, listFolder(m_listFolder) + QStringLiteral("/liste-bloqueur.csv"), exportFilter());
    if (chosen.isEmpty())
        return;
    // The dialog asked before replacing the name it gave, not the one completed here.
    const QString path = withListSuffix(chosen);
    const QFileInfo file(path);
    if (path != chosen && file.exists() &&
        !m_questions.askYesNo(title, QStringLiteral("Le fichier %1 existe déjà. Le remplacer ?")
                                         .arg(guillemets(file.fileName()))))
        return;
    m_listFolder = file.absolutePath();
    const ListFileResult result = exportListFile(path, m_table, namesBySlot());
    if (!result.ok()) {
        m_questions.message(result.error);
        return;
    }
    // Said in passing: the export is done, nothing to answer.
    const qsizetype count = listFromTable(m_table).entries.size();
    const QString what = count == 0   ? QStringLiteral("Aucun numéro exporté")
                         : count == 1 ? QStringLiteral("1 numéro exporté")
                                      : QStringLiteral("%1 numéros exportés").arg(count);
    m_questions.notify(QStringLiteral("%1 dans %2\n(dossier %3).")
                           .arg(what, guillemets(file.fileName()),
                                guillemets(QDir::toNativeSeparators(m_listFolder))));
    Q_EMIT outcome(outcometexts::exported(int(count), file.fileName()));
}

void CardController::importList()
{
    // As a load does: the user's edits are not dropped without asking.
    if (isBusy() || !mayDiscardEdits())
        return;
    const QString path = m_questions.askOpenFile(QStringLiteral("Importer une liste"),
                                                 listFolder(m_listFolder), importFilter());
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    m_listFolder = file.absolutePath();
    const ImportPlan plan = readListFile(path, m_table);
    if (!plan.ok()) {
        m_questions.message(QStringLiteral("Le fichier %1 n'a pas été importé.\n%2")
                                .arg(guillemets(file.fileName()), plan.errorText()));
        return;
    }
    // Nothing changes before the user has seen the list, doubts included; the card is
    // written only by a save.
    const ImportChoice choice =
        m_questions.previewImport(file.fileName(), plan, listFromTable(m_table, namesBySlot()));
    if (choice == ImportChoice::Cancel)
        return;
    applyImport(m_table, plan, includes(choice, ImportChoice::Corrected),
                includes(choice, ImportChoice::KeepWritten));
    // The file's rows fill the slots in order; each name goes with the number as stored.
    for (int n = 1; n <= plan.numbers.size() && n <= SlotCount; ++n)
        takeImportedName(m_table.slot(n).number, plan.numbers.at(n - 1).name);
    Q_EMIT outcome(outcometexts::imported(m_table.occupiedCount()));
}

// ---- Names

QString CardController::nameOf(int slot) const
{
    const NumberSlot &s = m_table.slot(slot);
    return s.occupied ? m_names.nameOf(s.number) : QString();
}

QString CardController::nameOfNumber(const NumberText &number) const
{
    return m_names.nameOf(number);
}

void CardController::setName(int slot, const QString &name)
{
    const NumberSlot &s = m_table.slot(slot);
    if (s.occupied)
        setNameOfNumber(s.number, name);
}

void CardController::setNameOfNumber(const NumberText &number, const QString &name)
{
    // The card stores no name: the table is not edited, nothing waits for a save.
    m_names.setName(number, name);
    reportNameProblems();
    Q_EMIT namesChanged();
}

std::array<QString, SlotCount> CardController::namesBySlot() const
{
    std::array<QString, SlotCount> names{};
    for (int n = 1; n <= SlotCount; ++n)
        names[size_t(n - 1)] = nameOf(n);
    return names;
}

void CardController::takeImportedName(const NumberText &number, const QString &name)
{
    if (!NameBook::cleanName(name).isEmpty())
        setNameOfNumber(number, name);
}

void CardController::reportNameProblems()
{
    const QVector<NameBookProblem> problems = m_names.takeProblems();
    for (const NameBookProblem &problem : problems)
        m_questions.warning(texts::nameBookProblem(problem));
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
        // A search stops at the port it is trying.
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
