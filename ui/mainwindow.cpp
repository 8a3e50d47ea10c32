#include "mainwindow.h"

#include "aboutbox.h"
#include "cardlink.h"
#include "cardport.h"
#include "frames.h"
#include "listfile.h"
#include "look.h"
#include "numbereditor.h"
#include "progressshape.h"
#include "questions.h"
#include "texts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
#include <qdrawutil.h>

namespace bloqueur {

namespace {

const QColor Mint(192, 220, 192);
// clInactiveCaptionText of the classic Windows 2000 scheme, fixed so the panel looks
// the same whatever the desktop's theme.
const QColor InactiveCaptionText(212, 208, 200);
// clWindowFrame of the same scheme: the line around a static text's single border.
const QColor WindowFrame(0, 0, 0);

// What the about box shows under the title: exactly 9 characters.
QString authorCredit()
{
    return QStringLiteral("Collectif");
}

// Top edges of the fifteen rows: steps of 21, then 22 from row 13.
constexpr std::array<int, SlotCount> RowTops{27,  48,  69,  90,  111, 132, 153, 174,
                                             195, 216, 237, 258, 280, 302, 324};

QFrame *makePanel(QWidget *parent, const QString &name, const QRect &geometry, int lineWidth)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setGeometry(geometry);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(lineWidth);
    return panel;
}

// A panel with a lowered outer bevel, a border and a spaced inner bevel, each a pixel wide:
// one lowered line, then two pixels of the panel's own colour around its contents.
class SpacedPanel : public QFrame
{
public:
    explicit SpacedPanel(QWidget *parent) : QFrame(parent) { setContentsMargins(3, 3, 3, 3); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
    }
};

template <typename Button = QPushButton>
Button *makeButton(QWidget *parent, const QString &name, const QString &caption,
                   const QRect &geometry)
{
    auto *button = new Button(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &caption, const QPoint &place,
                  const QColor &colour, int pixels)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setFont(look::sansFont(pixels));
    look::setTextColour(label, QPalette::WindowText, colour);
    label->move(place);
    label->adjustSize();
    return label;
}

// A static text with a single border. A plain QFrame box takes the text's colour; the
// border of a static text is the window-frame line whatever its text's colour.
class SingleBorderLabel : public QLabel
{
public:
    explicit SingleBorderLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setContentsMargins(1, 1, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setPen(WindowFrame);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// A column header: teal, yellow bold text, single border.
QLabel *makeHeader(QWidget *parent, const QString &name, const QString &caption,
                   const QRect &geometry)
{
    auto *header = new SingleBorderLabel(caption, parent);
    header->setObjectName(name);
    header->setGeometry(geometry);
    // Centred across and set at the top, as a static text is. Centring down as well put
    // the text half a pixel off, which the painting rounded up or down from one header to
    // the other.
    header->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    header->setFont(look::sansFont(12, true));
    look::setBackground(header, look::Teal);
    look::setTextColour(header, QPalette::WindowText, Qt::yellow);
    return header;
}

} // namespace

MainWindow::MainWindow(Questions *questions, const Timing &timing, QWidget *parent)
    : QMainWindow(parent), m_questions(questions)
{
    if (!m_questions) {
        m_ownQuestions = std::make_unique<MessageBoxQuestions>(this);
        m_questions = m_ownQuestions.get();
    }

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(texts::programTitle());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, look::Silver);
    setPalette(palette);

    buildControls();
    buildMenu();
    // Fixed single border: the window takes the size of the menu bar and the client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(&m_table, &NumberTable::slotChanged, this, &MainWindow::showSlot);
    connect(&m_table, &NumberTable::allowOthersChanged, this, &MainWindow::showAllowOthers);
    connect(&m_table, &NumberTable::blockedCountChanged, this, &MainWindow::showBlockedCount);
    connect(&m_table, &NumberTable::edited, this, &MainWindow::tableEdited);
    for (int n = 1; n <= SlotCount; ++n)
        showSlot(n);
    showAllowOthers(m_table.allowOthers());
    showBlockedCount(m_table.blockedCount());

    m_link = std::make_unique<CardLink>(timing);
    connect(m_link.get(), &CardLink::connectedChanged, this, &MainWindow::showConnected);
    connect(m_link.get(), &CardLink::busyChanged, this, &MainWindow::setBusy);
    connect(m_link.get(), &CardLink::finished, this, &MainWindow::handleResult);
    connect(m_link.get(), &CardLink::progress, this, &MainWindow::showProgress);

    layout()->activate();
    // Before the first showing the frame is not known yet: the outer size is then the
    // window's own.
    look::centreOnScreen(*this);
    m_about = std::make_unique<AboutBox>(authorCredit(), this);
    m_about->setContact(QStringLiteral("Service assistance"));
    m_editor = std::make_unique<NumberEditor>(m_table, *m_questions, this);
}

MainWindow::~MainWindow()
{
    setBusy(false); // gives the cursor back
}

void MainWindow::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    client->setFont(look::sansFont(11));
    setCentralWidget(client);

    // The number table
    QFrame *tablePanel = makePanel(client, QStringLiteral("Panel2"), {12, 8, 178, 353}, 2);
    m_header = makeHeader(tablePanel, QStringLiteral("StaticText6"), QStringLiteral("NUMERO"),
                          {8, 8, 97, 17});
    // A label takes no focus by itself; the handlers park it here, away from the buttons.
    m_header->setFocusPolicy(Qt::StrongFocus);
    makeHeader(tablePanel, QStringLiteral("StaticText37"), QStringLiteral("MODE"),
               {104, 8, 67, 17});
    for (int n = 1; n <= SlotCount; ++n) {
        const int top = RowTops[static_cast<size_t>(n - 1)];
        auto *numberButton = makeButton<look::ColourButton>(
            tablePanel, QStringLiteral("Nfil%1").arg(n), emptyNumberText(), {8, top, 97, 21});
        numberButton->setTextColour(look::Navy);
        auto *modeButton =
            makeButton<look::ColourButton>(tablePanel, QStringLiteral("Mod%1").arg(n),
                                           modeCaption(SlotMode::Authorised), {106, top, 67, 21});
        connect(numberButton, &QPushButton::clicked, this, [this, n] { changeNumber(n); });
        connect(modeButton, &QPushButton::clicked, this, [this, n] { toggleMode(n); });
        m_numberButtons[static_cast<size_t>(n - 1)] = numberButton;
        m_modeButtons[static_cast<size_t>(n - 1)] = modeButton;
    }

    QFrame *commandPanel = makePanel(client, QStringLiteral("Panel4"), {200, 8, 178, 353}, 1);

    auto *allowOthersPanel = new SpacedPanel(commandPanel);
    allowOthersPanel->setObjectName(QStringLiteral("Panel3"));
    allowOthersPanel->setGeometry(6, 10, 168, 28);
    look::setBackground(allowOthersPanel, InactiveCaptionText);
    QLabel *allowOthersLabel =
        makeLabel(allowOthersPanel, QStringLiteral("Label1"),
                  QStringLiteral("Autoriser les autres N°"), {14, 8}, look::Purple, 11);
    allowOthersLabel->resize(113, 17);
    allowOthersLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_allowOthers = new QCheckBox(allowOthersPanel);
    m_allowOthers->setObjectName(QStringLiteral("CheckBox1"));
    m_allowOthers->setGeometry(135, 6, 16, 17);
    look::setBackground(m_allowOthers, look::Silver);
    // clicked is the user's click only; mirroring the table must not count as an edit.
    connect(m_allowOthers, &QCheckBox::clicked, this, &MainWindow::allowOthersClicked);

    QFrame *addPanel = makePanel(commandPanel, QStringLiteral("Panel1"), {5, 45, 168, 41}, 1);
    m_addButton = makeButton(addPanel, QStringLiteral("Ajouter"),
                             QStringLiteral("Ajouter un numéro"), {6, 8, 155, 25});
    connect(m_addButton, &QPushButton::clicked, this, &MainWindow::addNumber);

    QFrame *counterPanel = makePanel(commandPanel, QStringLiteral("Panel6"), {5, 96, 168, 105}, 1);
    QLabel *callsLabel =
        makeLabel(counterPanel, QStringLiteral("Label2"), QStringLiteral("Nombre total d'appels"),
                  {12, 16}, look::Navy, 13);
    callsLabel->setWordWrap(true);
    callsLabel->resize(150, callsLabel->heightForWidth(150));
    makeLabel(counterPanel, QStringLiteral("Label3"), QStringLiteral("bloqués :"), {14, 40},
              look::Navy, 13);
    m_counter = new QLabel(QStringLiteral("0"), counterPanel);
    m_counter->setObjectName(QStringLiteral("StaticText1"));
    m_counter->setGeometry(80, 40, 60, 20);
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_counter->setFont(look::sansFont(13, true));
    look::setBackground(m_counter, Mint);
    look::setTextColour(m_counter, QPalette::WindowText, Qt::black);
    m_resetButton = makeButton(counterPanel, QStringLiteral("raz"),
                               QStringLiteral("Remettre à zéro"), {5, 72, 155, 25});
    connect(m_resetButton, &QPushButton::clicked, this, &MainWindow::resetCounter);

    QFrame *exchangePanel = makePanel(commandPanel, QStringLiteral("Panel5"), {5, 212, 168, 73}, 1);
    m_saveButton = makeButton(exchangePanel, QStringLiteral("enregistrer"),
                              QStringLiteral("Enregistrer dans la carte"), {6, 6, 155, 25});
    look::setTextColour(m_saveButton, QPalette::ButtonText, Qt::red);
    m_saveButton->setEnabled(false);
    connect(m_saveButton, &QPushButton::clicked, this, &MainWindow::saveToCard);
    m_loadButton = makeButton(exchangePanel, QStringLiteral("Button1"),
                              QStringLiteral("Charger depuis la carte"), {6, 40, 155, 25});
    connect(m_loadButton, &QPushButton::clicked, this, &MainWindow::loadFromCard);

    m_progress = new ProgressShape(commandPanel);
    m_progress->setObjectName(QStringLiteral("Shape1"));
    m_progress->setGeometry(8, 295, 161, 5);

    m_quitButton = makeButton(commandPanel, QStringLiteral("quitter"), QStringLiteral("Quitter"),
                              {9, 308, 160, 35});
    connect(m_quitButton, &QPushButton::clicked, this, &MainWindow::quitAfterAsking);
}

void MainWindow::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Busy mode disables both titles. The style's disabled grey is all but the silver of the
    // bar; this one keeps a contrast of 3.4:1 and still reads as disabled beside black.
    QPalette barPalette = bar->palette();
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        barPalette.setColor(QPalette::Disabled, role, QColor(96, 96, 96));
    bar->setPalette(barPalette);

    m_cardMenu = bar->addMenu(QStringLiteral("Gestion carte"));
    m_cardMenu->setObjectName(QStringLiteral("Gestioncarte1"));
    m_cardMenu->menuAction()->setObjectName(QStringLiteral("Gestioncarte1"));

    auto addItem = [](QMenu *menu, const QString &name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };

    m_addItem = addItem(m_cardMenu, QStringLiteral("Ajoutermodifiersupprimer1"),
                        QStringLiteral("Ajouter un numéro"));
    connect(m_addItem, &QAction::triggered, this, &MainWindow::addNumber);
    connect(addItem(m_cardMenu, QStringLiteral("Rafraichir1"),
                    QStringLiteral("Charger depuis la carte")),
            &QAction::triggered, this, &MainWindow::loadFromCard);
    connect(addItem(m_cardMenu, QStringLiteral("Exporterlaliste1"),
                    QStringLiteral("Exporter la liste...")),
            &QAction::triggered, this, &MainWindow::exportList);
    connect(addItem(m_cardMenu, QStringLiteral("Importeruneliste1"),
                    QStringLiteral("Importer une liste...")),
            &QAction::triggered, this, &MainWindow::importList);
    m_saveItem = addItem(m_cardMenu, QStringLiteral("Enregistrerdanslacarte1"),
                         QStringLiteral("Enregistrer dans la carte"));
    m_saveItem->setEnabled(false);
    connect(m_saveItem, &QAction::triggered, this, &MainWindow::saveToCard);
    m_cardMenu->addSeparator();

    m_portMenu = m_cardMenu->addMenu(QStringLiteral("Port com"));
    m_portMenu->setObjectName(QStringLiteral("Portcom1"));
    m_portMenu->menuAction()->setObjectName(QStringLiteral("Portcom1"));
    m_portGroup = new QActionGroup(m_portMenu);
    m_portGroup->setExclusive(true);
    for (int n = 1; n <= 4; ++n) {
        QAction *item = addItem(m_portMenu, QStringLiteral("Com%1").arg(n) + QLatin1Char('1'),
                                QStringLiteral("Com%1").arg(n));
        item->setCheckable(true);
        item->setChecked(n == 1);
        item->setData(n);
        m_portGroup->addAction(item);
    }
    connect(m_portGroup, &QActionGroup::triggered, this, [this](QAction *item) {
        if (item->data().typeId() == QMetaType::Int)
            choosePort(item->data().toInt());
        else
            chooseDevice(item->data().toString());
    });
    // The machine's own ports, read again each time the menu opens: an adapter comes and
    // goes.
    connect(m_portMenu, &QMenu::aboutToShow, this, &MainWindow::listMachinePorts);
    m_cardMenu->addSeparator();

    m_disconnectItem =
        addItem(m_cardMenu, QStringLiteral("Dconnecter1"), QStringLiteral("Déconnecter"));
    connect(m_disconnectItem, &QAction::triggered, this, &MainWindow::disconnectCard);
    m_reconnectItem =
        addItem(m_cardMenu, QStringLiteral("Reconnecter1"), QStringLiteral("Reconnecter"));
    connect(m_reconnectItem, &QAction::triggered, this, &MainWindow::reconnectCard);
    m_cardMenu->addSeparator();
    connect(addItem(m_cardMenu, QStringLiteral("Quitter1"), QStringLiteral("Quitter")),
            &QAction::triggered, this, &MainWindow::quitNow);

    m_aboutItem = bar->addAction(QStringLiteral("A propos..."));
    m_aboutItem->setObjectName(QStringLiteral("Apropos1"));
    connect(m_aboutItem, &QAction::triggered, this, &MainWindow::showAbout);
}

QPushButton *MainWindow::slotButton(const QString &name) const
{
    for (int n = 1; n <= SlotCount; ++n) {
        for (QPushButton *button : {m_numberButtons[static_cast<size_t>(n - 1)],
                                    m_modeButtons[static_cast<size_t>(n - 1)]}) {
            if (button->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return button;
        }
    }
    return nullptr;
}

// ---- The user's commands

void MainWindow::firstActivation()
{
    parkFocus();
    connectCard(true);
}

void MainWindow::connectCard(bool ask)
{
    m_askOnConnect = ask;
    m_link->openDevice(m_portName);
}

void MainWindow::choosePort(int port)
{
    chooseDevice(QStringLiteral("COM%1").arg(port));
}

void MainWindow::chooseDevice(const QString &device)
{
    // The group has checked the chosen item already; opening closes the port first.
    m_portName = device;
    connectCard(true);
}

void MainWindow::listMachinePorts()
{
    for (QAction *item : std::as_const(m_machinePortItems)) {
        m_portGroup->removeAction(item);
        m_portMenu->removeAction(item);
        delete item;
    }
    m_machinePortItems.clear();

    QStringList comDevices;
    for (int n = 1; n <= 4; ++n)
        comDevices << resolveDevice(QStringLiteral("COM%1").arg(n));
    for (const AvailablePort &port : m_portLister()) {
        // COM1..COM4 stand for their devices already.
        if (comDevices.contains(port.location))
            continue;
        if (m_machinePortItems.isEmpty())
            m_machinePortItems.append(m_portMenu->addSeparator());
        QAction *item = m_portMenu->addAction(port.caption());
        item->setCheckable(true);
        item->setData(port.location);
        item->setChecked(port.location == m_portName);
        m_portGroup->addAction(item);
        m_machinePortItems.append(item);
    }
}

void MainWindow::disconnectCard()
{
    m_link->closeDevice();
    showConnected(false);
}

void MainWindow::reconnectCard()
{
    connectCard(false);
}

void MainWindow::loadFromCard()
{
    startLoad(false);
}

void MainWindow::startLoad(bool fromConnection)
{
    // A load inside a running exchange would mix two conversations with the card.
    if (m_link->isBusy() || !isConnectedOrReport())
        return;
    if (m_table.isModified() && !askUnsavedChanges())
        return;
    m_loadFromConnection = fromConnection;
    m_table.clear();
    m_savingToCard = false;
    m_link->loadFromCard();
}

void MainWindow::saveToCard()
{
    if (m_link->isBusy() || !isConnectedOrReport() || !confirmSave())
        return;
    parkFocus();
    SaveRequest request;
    for (int n = 1; n <= SlotCount; ++n)
        request.numbers[static_cast<size_t>(n - 1)] = wireNumber(m_table.slot(n).number);
    request.modeWord = m_table.buildModeWord();
    // The card's counter is reset whenever the display reads "0", once that "0" is the card's
    // or the user's: before any load it stands for nothing, and the card's count would go.
    request.resetCounter = m_table.blockedCount() == QLatin1String("0") && m_counterShownIsKnown;
    if (request.resetCounter)
        request.counterBefore = m_loadedCounter;
    m_savingToCard = true;
    m_link->saveToCard(request);
}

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
} // namespace

void MainWindow::exportList()
{
    const QString path = m_questions->askSaveFile(
        QStringLiteral("Exporter la liste"),
        documentsFolder() + QStringLiteral("/liste-bloqueur.csv"), listFilter());
    if (path.isEmpty())
        return;
    const ListFileResult result = exportListFile(path, m_table);
    if (!result.ok())
        m_questions->message(result.error);
}

void MainWindow::importList()
{
    // As a load does: the user's edits are not dropped without asking.
    if (m_link->isBusy() || (m_table.isModified() && !askUnsavedChanges()))
        return;
    const QString path = m_questions->askOpenFile(QStringLiteral("Importer une liste"),
                                                  documentsFolder(), listFilter());
    if (path.isEmpty())
        return;
    // Nothing changes unless the whole file is good; the card is written only by a save.
    const ListFileResult result = importListFile(path, m_table);
    if (!result.ok()) {
        m_questions->message(QStringLiteral("Le fichier « %1 » n'a pas été importé.\n%2")
                                 .arg(QFileInfo(path).fileName(), result.error));
    }
}

bool MainWindow::confirmSave()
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
        m_questions->beep();
        return m_questions->askYesNo(texts::confirmation(), allowOthers
                                                                ? texts::allowAllQuestion()
                                                                : texts::blockAllQuestion());
    }
    if (authorised == occupied && allowOthers)
        return m_questions->askYesNo(texts::confirmation(), texts::allowAllQuestion());
    if (authorised == 0 && !allowOthers)
        return m_questions->askYesNo(texts::confirmation(), texts::blockAllQuestion());
    return true;
}

void MainWindow::toggleMode(int slot)
{
    // The table is being sent or loaded: an edit now would be lost or half sent.
    if (m_link->isBusy())
        return;
    m_table.toggleMode(slot);
    parkFocus();
    m_table.markEdited();
}

void MainWindow::changeNumber(int slot)
{
    if (m_link->isBusy())
        return;
    m_editor->openForChange(slot);
    parkFocus();
}

void MainWindow::addNumber()
{
    if (m_link->isBusy())
        return;
    parkFocus();
    m_editor->openForAdd();
}

void MainWindow::allowOthersClicked()
{
    // The table marks itself edited only on a real change.
    m_table.setAllowOthers(m_allowOthers->isChecked());
}

void MainWindow::resetCounter()
{
    if (m_table.blockedCount() == QLatin1String("0"))
        return;
    // The card's counter is reset by the next save, which sends it whenever this reads "0".
    m_table.setBlockedCount(QStringLiteral("0"));
    m_counterShownIsKnown = true;
    m_resetButton->setEnabled(false);
    m_table.markEdited();
}

void MainWindow::quitAfterAsking()
{
    if (m_table.isModified() && !askUnsavedChanges())
        return;
    quitNow();
}

void MainWindow::quitNow()
{
    // exit() rather than quit(): quit() would close the window first and ask again.
    QCoreApplication::exit(0);
}

void MainWindow::showAbout()
{
    m_about->exec();
}

bool MainWindow::askUnsavedChanges()
{
    return m_questions->askOkCancel(texts::attention(), texts::unsavedChanges());
}

bool MainWindow::isConnectedOrReport()
{
    if (m_link->isConnected())
        return true;
    showConnected(false);
    m_questions->beep();
    m_questions->message(texts::noConnection());
    return false;
}

void MainWindow::parkFocus()
{
    m_header->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::event(QEvent *e)
{
    // Only the first activation connects; coming back from a dialog, a message box or
    // another application must not ask again.
    if (e->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        // Queued, so that the window is up and painted before the question shows.
        QMetaObject::invokeMethod(this, &MainWindow::firstActivation, Qt::QueuedConnection);
    }
    return QMainWindow::event(e);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    if (m_busy) {
        // A load stops at once; a save runs to its end, so that the card is never left
        // half-written. The window closes as soon as the exchange is over.
        e->ignore();
        m_closeWhenIdle = true;
        m_link->cancel();
        return;
    }
    if (!m_table.isModified() || askUnsavedChanges())
        e->accept();
    else
        e->ignore();
}

void MainWindow::keyPressEvent(QKeyEvent *e)
{
    // Enter presses the focused button as Space does; a button outside a dialog would
    // leave it unused, and this window has no default button to give it to.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget());
            button && button->isEnabled()) {
            e->accept();
            button->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(e);
}

// ---- What the link reports

void MainWindow::showConnected(bool connected)
{
    m_disconnectItem->setEnabled(connected);
    m_reconnectItem->setEnabled(!connected);
}

void MainWindow::setBusy(bool on)
{
    if (on == m_busy)
        return;
    m_busy = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    m_cardMenu->menuAction()->setEnabled(!on);
    m_aboutItem->setEnabled(!on);
    m_allowOthers->setEnabled(!on);
    m_quitButton->setEnabled(!on);
    if (m_table.blockedCount() != QLatin1String("0"))
        m_resetButton->setEnabled(!on);
    if (on)
        setSaveEnabled(false);
    else if (m_table.isModified())
        setSaveEnabled(true);
    updateAddCommands();

    if (!on && m_closeWhenIdle) {
        m_closeWhenIdle = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void MainWindow::showProgress(int sent, int total)
{
    if (total <= 0)
        return;
    m_progress->setFraction(double(sent) / total);
    const QString step =
        m_savingToCard ? QStringLiteral("enregistrement") : QStringLiteral("chargement");
    const QString title =
        QStringLiteral("%1 — %2 %3 %").arg(texts::programTitle(), step).arg(sent * 100 / total);
    // A title is worth changing once per percent, not once per byte.
    if (title != windowTitle())
        setWindowTitle(title);
}

void MainWindow::handleResult(const LinkResult &result)
{
    // Every way out brings the bar and the title back to rest.
    m_progress->reset();
    setWindowTitle(texts::programTitle());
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

void MainWindow::handleConnectResult(const LinkResult &result)
{
    if (!result.isOk()) {
        m_questions->message(result.text);
        return;
    }
    if (m_askOnConnect && m_questions->askYesNo(texts::connecting(), texts::loadQuestion()))
        startLoad(true);
}

void MainWindow::handleLoadResult(const LinkResult &result)
{
    const LoadedCard &card = result.card;
    if (card.modeWord)
        m_table.applyModeWord(*card.modeWord);
    if (card.stage == LoadStage::Complete) {
        m_table.setBlockedCount(card.counter);
        m_counterShownIsKnown = true;
        bool isNumber = false;
        const uint counter = card.counter.toUInt(&isNumber);
        m_loadedCounter = isNumber ? std::optional<quint32>(counter) : std::nullopt;
        m_resetButton->setEnabled(card.counter != QLatin1String("0"));
        for (int n = 1; n <= std::min(card.count, SlotCount); ++n) {
            const QString number = QString::fromLatin1(card.entries[static_cast<size_t>(n - 1)]);
            // An empty entry leaves its slot empty; the slots after it keep their numbers.
            if (number != emptyNumberText()) {
                m_table.setNumber(n, number);
                m_table.setOccupied(n, true);
            }
        }
    }
    // A card that does not echo "?" leaves an empty table that matches nothing to save.
    const bool finishes = result.isOk() || (result.error == LinkError::NoCommunication &&
                                            card.stage == LoadStage::CountEcho);
    if (finishes) {
        m_table.setModified(false);
        setSaveEnabled(false);
    }
    const bool brokeConnection =
        result.error == LinkError::NotANumber || result.error == LinkError::LineLost;
    if (m_loadFromConnection && brokeConnection) {
        // The load offered on connecting is part of the connection: it failed with it.
        m_link->closeDevice();
        showConnected(false);
        m_questions->message(texts::portUnavailable());
        return;
    }
    reportError(result);
}

void MainWindow::handleSaveResult(const LinkResult &result)
{
    if (result.isOk()) {
        m_table.setModified(false);
        setSaveEnabled(false);
        return;
    }
    reportError(result);
}

void MainWindow::reportError(const LinkResult &result)
{
    switch (result.error) {
    case LinkError::None:
    case LinkError::Cancelled:
        break;
    case LinkError::NotConnected:
        showConnected(false);
        m_questions->beep();
        m_questions->message(result.text);
        break;
    case LinkError::NoCommunication:
    case LinkError::NotStored:
        m_questions->beep();
        m_questions->message(result.text);
        break;
    case LinkError::PortUnavailable:
        m_questions->message(result.text);
        break;
    case LinkError::LineLost:
    case LinkError::NotANumber:
        m_questions->error(texts::programTitle(), result.text);
        break;
    }
}

// ---- Mirroring the table

void MainWindow::showSlot(int n)
{
    const NumberSlot &slot = m_table.slot(n);
    QPushButton *numberButton = m_numberButtons[static_cast<size_t>(n - 1)];
    // Built as colour buttons: their colour never touches their palette.
    auto *modeButton = static_cast<look::ColourButton *>(m_modeButtons[static_cast<size_t>(n - 1)]);
    numberButton->setText(slot.number);
    numberButton->setEnabled(slot.occupied);
    modeButton->setText(modeCaption(slot.mode));
    modeButton->setTextColour(slot.mode == SlotMode::Blocked ? QColor(Qt::red) : QColor(Qt::black));
    modeButton->setEnabled(slot.occupied);
    updateAddCommands();
}

void MainWindow::showAllowOthers(bool allow)
{
    const QSignalBlocker blocker(m_allowOthers);
    m_allowOthers->setChecked(allow);
}

void MainWindow::showBlockedCount(const QString &text)
{
    m_counter->setText(text);
}

void MainWindow::tableEdited()
{
    // During a load the card's mode word may change the check box; the save waits for the
    // end of the exchange.
    if (!m_busy)
        setSaveEnabled(true);
}

void MainWindow::updateAddCommands()
{
    // Nothing to add to a full table: the user sees it before typing a number.
    const bool enabled = !m_busy && m_table.occupiedCount() < SlotCount;
    if (m_addButton)
        m_addButton->setEnabled(enabled);
    if (m_addItem)
        m_addItem->setEnabled(enabled);
}

void MainWindow::setSaveEnabled(bool enabled)
{
    m_saveButton->setEnabled(enabled);
    m_saveItem->setEnabled(enabled);
}

} // namespace bloqueur
