#include "mainwindow.h"

#include "accessiblenames.h"
#include "cardcontroller.h"
#include "look.h"
#include "ports.h"
#include "progressshape.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <qdrawutil.h>

// The window's controls and menu: places, colours, borders, object names.
namespace bloqueur {

namespace {

const QColor Mint(192, 220, 192);
// clInactiveCaptionText of the classic Windows 2000 scheme, fixed so the panel looks
// the same whatever the desktop's theme.
const QColor InactiveCaptionText(212, 208, 200);
// clWindowFrame of the same scheme: the line around a static text's single border.
const QColor WindowFrame(0, 0, 0);

// Top edges of the fifteen rows: steps of 21, then 22 from row 13.
constexpr std::array<int, SlotCount> RowTops{27,  48,  69,  90,  111, 132, 153, 174,
                                             195, 216, 237, 258, 280, 302, 324};

QFrame *makePanel(QWidget *parent, const QString &name, const QRect &geometry, int lineWidth)
{
    auto *panel = new look::Panel(parent);
    panel->setObjectName(name);
    panel->setGeometry(geometry);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(lineWidth);
    return panel;
}

// A panel with a lowered outer bevel, a border and a spaced inner bevel, each a pixel wide:
// one lowered line, then two pixels of the panel's own colour around its contents.
class SpacedPanel : public look::Panel
{
public:
    explicit SpacedPanel(QWidget *parent) : look::Panel(parent) { setContentsMargins(3, 3, 3, 3); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
    }
};

// Colour buttons all, for their focus mark; the others keep their palette's caption colour.
template <typename Button = look::ColourButton>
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

// A label that can hold the focus shows it.
class FocusLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        QPainter painter(this);
        look::drawFocusMark(*this, painter);
    }
};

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
        look::drawFocusMark(*this, painter);
    }
};

// A column header: teal, yellow bold text, single border.
QLabel *makeHeader(QWidget *parent, const QString &name, const QString &caption,
                   const QRect &geometry)
{
    auto *header = new SingleBorderLabel(caption, parent);
    header->setObjectName(name);
    header->setGeometry(geometry);
    // Centred across and set at the top: centred down as well, the text would sit half a
    // pixel off, rounded up on one header and down on the other.
    header->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    header->setFont(look::sansFont(12, true));
    look::setBackground(header, look::Teal);
    look::setTextColour(header, QPalette::WindowText, Qt::yellow);
    return header;
}

// The button triggers the action and is enabled exactly when the action is.
void followAction(QPushButton *button, QAction *action)
{
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    button->setEnabled(action->isEnabled());
}

} // namespace

void MainWindow::buildActions()
{
    // Each command once: its button, its menu item and its shortcut trigger the same action,
    // so they are enabled together. The letter after "&" is the item's access key.
    auto command = [this](const QString &name, const QString &caption,
                          const QKeySequence &shortcut = {}) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        // Shortcuts work while the menu is closed, from anywhere in the window.
        addAction(action);
        return action;
    };
    CardController *c = m_controller.get();
    // Commands that may open a dialog run once the trigger has returned: an assistive tool
    // that pressed the button is not held until the dialog closes.
    m_addAction = command(QStringLiteral("Ajoutermodifiersupprimer1"),
                          QStringLiteral("&Ajouter un numéro"), QKeySequence::New);
    connect(m_addAction, &QAction::triggered, this, &MainWindow::addNumber, Qt::QueuedConnection);
    m_loadAction = command(QStringLiteral("Rafraichir1"),
                           QStringLiteral("&Charger depuis la carte"), QKeySequence(Qt::Key_F5));
    connect(m_loadAction, &QAction::triggered, c, &CardController::loadFromCard,
            Qt::QueuedConnection);
    m_exportAction =
        command(QStringLiteral("Exporterlaliste1"), QStringLiteral("E&xporter la liste..."),
                QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(m_exportAction, &QAction::triggered, c, &CardController::exportList,
            Qt::QueuedConnection);
    m_importAction = command(QStringLiteral("Importeruneliste1"),
                             QStringLiteral("&Importer une liste..."), QKeySequence::Open);
    connect(m_importAction, &QAction::triggered, c, &CardController::importList,
            Qt::QueuedConnection);
    m_saveAction = command(QStringLiteral("Enregistrerdanslacarte1"),
                           QStringLiteral("&Enregistrer dans la carte"), QKeySequence::Save);
    connect(m_saveAction, &QAction::triggered, this, &MainWindow::saveToCard, Qt::QueuedConnection);
    m_resetAction = command(QStringLiteral("remettreazero"), QStringLiteral("Remettre à zéro"));
    connect(m_resetAction, &QAction::triggered, c, &CardController::resetCounter);
    m_disconnectAction = command(QStringLiteral("Dconnecter1"), QStringLiteral("&Déconnecter"));
    connect(m_disconnectAction, &QAction::triggered, c, &CardController::disconnectCard);
    m_reconnectAction = command(QStringLiteral("Reconnecter1"), QStringLiteral("&Reconnecter"));
    connect(m_reconnectAction, &QAction::triggered, c, &CardController::reconnectCard);
    m_quitAction = command(QStringLiteral("Quitter1"), QStringLiteral("&Quitter"),
                           QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quitAction, &QAction::triggered, this, &MainWindow::quit, Qt::QueuedConnection);
    m_aboutAction = command(QStringLiteral("Apropos1"), QStringLiteral("&A propos..."),
                            QKeySequence(Qt::Key_F1));
    connect(m_aboutAction, &QAction::triggered, this, &MainWindow::showAbout, Qt::QueuedConnection);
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
    // Out of the Tab chain: neither Tab nor a disabled button sends the focus here.
    m_header->setFocusPolicy(Qt::ClickFocus);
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
        connect(
            numberButton, &QPushButton::clicked, this, [this, n] { changeNumber(n); },
            Qt::QueuedConnection);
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
    // Its caption is the label beside it: the box carries the name a screen reader reads.
    m_allowOthers->setAccessibleName(accessiblenames::allowOthersName());
    allowOthersLabel->setBuddy(m_allowOthers);
    // A reader names the box after this label: in words, not "N°".
    allowOthersLabel->setAccessibleName(accessiblenames::allowOthersName());
    m_allowOthers->setGeometry(135, 6, 16, 17);
    look::setBackground(m_allowOthers, look::Silver);
    // Whatever toggles the box (a click, Space, an assistive tool) edits the table; mirroring
    // the table blocks the box's signals.
    connect(m_allowOthers, &QCheckBox::toggled, m_controller.get(),
            &CardController::setAllowOthers);

    QFrame *addPanel = makePanel(commandPanel, QStringLiteral("Panel1"), {5, 45, 168, 41}, 1);
    followAction(makeButton(addPanel, QStringLiteral("Ajouter"),
                            QStringLiteral("Ajouter un numéro"), {6, 8, 155, 25}),
                 m_addAction);

    QFrame *counterPanel = makePanel(commandPanel, QStringLiteral("Panel6"), {5, 96, 168, 105}, 1);
    QLabel *callsLabel =
        makeLabel(counterPanel, QStringLiteral("Label2"), QStringLiteral("Nombre total d'appels"),
                  {12, 16}, look::Navy, 13);
    callsLabel->setWordWrap(true);
    callsLabel->resize(150, callsLabel->heightForWidth(150));
    makeLabel(counterPanel, QStringLiteral("Label3"), QStringLiteral("bloqués :"), {14, 40},
              look::Navy, 13);
    m_counter = new FocusLabel(QStringLiteral("0"), counterPanel);
    // Where "Remettre à zéro" leaves the focus once it is disabled: the count it set.
    m_counter->setFocusPolicy(Qt::ClickFocus);
    m_counter->setObjectName(QStringLiteral("StaticText1"));
    m_counter->setGeometry(80, 40, 60, 20);
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_counter->setFont(look::sansFont(13, true));
    look::setBackground(m_counter, Mint);
    look::setTextColour(m_counter, QPalette::WindowText, Qt::black);
    followAction(makeButton(counterPanel, QStringLiteral("raz"), QStringLiteral("Remettre à zéro"),
                            {5, 72, 155, 25}),
                 m_resetAction);

    QFrame *exchangePanel = makePanel(commandPanel, QStringLiteral("Panel5"), {5, 212, 168, 73}, 1);
    QPushButton *saveButton =
        makeButton(exchangePanel, QStringLiteral("enregistrer"),
                   QStringLiteral("Enregistrer dans la carte"), {6, 6, 155, 25});
    look::setTextColour(saveButton, QPalette::ButtonText, Qt::red);
    followAction(saveButton, m_saveAction);
    followAction(makeButton(exchangePanel, QStringLiteral("Button1"),
                            QStringLiteral("Charger depuis la carte"), {6, 40, 155, 25}),
                 m_loadAction);

    m_progress = new ProgressShape(commandPanel);
    m_progress->setObjectName(QStringLiteral("Shape1"));
    m_progress->setGeometry(8, 295, 161, 5);

    followAction(makeButton(commandPanel, QStringLiteral("quitter"), QStringLiteral("Quitter"),
                            {9, 308, 160, 35}),
                 m_quitAction);
}

void MainWindow::buildNameColumn()
{
    // Beside the modes, in the table's panel, on the rows of the numbers. Hidden until a
    // number has a name; showNameColumn() then widens the panel and moves the commands.
    QWidget *tablePanel = m_header->parentWidget();
    m_nameHeader = makeHeader(tablePanel, QStringLiteral("StaticTextNom"), QStringLiteral("NOM"),
                              {170, 8, NameColumnWidth, 17});
    m_nameHeader->hide();
    for (int n = 1; n <= SlotCount; ++n) {
        const QPushButton *numberButton = m_numberButtons[static_cast<size_t>(n - 1)];
        auto *label = new QLabel(tablePanel);
        label->setObjectName(QStringLiteral("Nom%1").arg(n));
        // A name is shown as typed, never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(176, numberButton->y(), NameColumnWidth - 7, numberButton->height());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        look::setTextColour(label, QPalette::WindowText, look::Navy);
        label->hide();
        m_nameLabels[static_cast<size_t>(n - 1)] = label;
    }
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

    m_cardMenu = bar->addMenu(QStringLiteral("&Gestion carte"));
    m_cardMenu->setObjectName(QStringLiteral("Gestioncarte1"));
    m_cardMenu->menuAction()->setObjectName(QStringLiteral("Gestioncarte1"));

    m_cardMenu->addActions(
        {m_addAction, m_loadAction, m_exportAction, m_importAction, m_saveAction});
    m_cardMenu->addSeparator();

    m_portMenu = m_cardMenu->addMenu(QStringLiteral("&Port com"));
    m_portMenu->setObjectName(QStringLiteral("Portcom1"));
    m_portMenu->menuAction()->setObjectName(QStringLiteral("Portcom1"));
    m_portGroup = new QActionGroup(m_portMenu);
    m_portGroup->setExclusive(true);
    for (int n = 1; n <= ComPortCount; ++n) {
        QAction *item = m_portMenu->addAction(QStringLiteral("Com&%1").arg(n));
        item->setObjectName(QStringLiteral("Com%1").arg(n) + QLatin1Char('1'));
        item->setCheckable(true);
        item->setChecked(n == 1);
        item->setData(n);
        m_portGroup->addAction(item);
    }
    connect(m_portGroup, &QActionGroup::triggered, this, &MainWindow::portChosen);
    // The machine's own ports, read again each time the menu opens: an adapter comes and
    // goes.
    connect(m_portMenu, &QMenu::aboutToShow, this, &MainWindow::listMachinePorts);
    m_cardMenu->addSeparator();

    m_cardMenu->addActions({m_disconnectAction, m_reconnectAction});
    m_cardMenu->addSeparator();
    m_cardMenu->addAction(m_quitAction);

    bar->addAction(m_aboutAction);
}

} // namespace bloqueur
