#include "mainwindow.h"

#include "aboutbox.h"
#include "cardlink.h"
#include "look.h"
#include "numbereditor.h"
#include "questions.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <exception>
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

MainWindow::MainWindow(Questions *questions, QWidget *parent)
    : QMainWindow(parent), m_questions(questions)
{
    if (!m_questions) {
        m_ownQuestions = std::make_unique<MessageBoxQuestions>(this);
        m_questions = m_ownQuestions.get();
    }

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Bloqueur d'appels"));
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
    for (int n = 1; n <= SlotCount; ++n)
        showSlot(n);
    showAllowOthers(m_table.allowOthers());
    showBlockedCount(m_table.blockedCount());

    m_link = std::make_unique<CardLink>(m_table, *this);
    FormCreate();
    m_about = std::make_unique<AboutBox>(authorCredit(), this);
    m_about->setContact(QStringLiteral("Service assistance"));
    m_editor = std::make_unique<NumberEditor>(m_table, *m_questions, this);
}

MainWindow::~MainWindow()
{
    if (m_cursorOverridden)
        QApplication::restoreOverrideCursor();
}

void MainWindow::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    client->setFont(look::sansFont(11));
    setCentralWidget(client);

    // The number table
    QFrame *panel2 = makePanel(client, QStringLiteral("Panel2"), {12, 8, 178, 353}, 2);
    m_header =
        makeHeader(panel2, QStringLiteral("StaticText6"), QStringLiteral("NUMERO"), {8, 8, 97, 17});
    // A label takes no focus by itself; the handlers park it here, away from the buttons.
    m_header->setFocusPolicy(Qt::StrongFocus);
    makeHeader(panel2, QStringLiteral("StaticText37"), QStringLiteral("MODE"), {104, 8, 67, 17});
    for (int n = 1; n <= SlotCount; ++n) {
        const int top = RowTops[static_cast<size_t>(n - 1)];
        auto *nfil = makeButton<look::ColourButton>(panel2, QStringLiteral("Nfil%1").arg(n),
                                                    emptyNumberText(), {8, top, 97, 21});
        nfil->setTextColour(look::Navy);
        auto *mod =
            makeButton<look::ColourButton>(panel2, QStringLiteral("Mod%1").arg(n),
                                           modeCaption(SlotMode::Authorised), {106, top, 67, 21});
        connect(nfil, &QPushButton::clicked, this, [this, n] { Nfil1Click(n); });
        connect(mod, &QPushButton::clicked, this, [this, n] { Mod1Click(n); });
        m_nfil[static_cast<size_t>(n - 1)] = nfil;
        m_mod[static_cast<size_t>(n - 1)] = mod;
    }

    QFrame *panel4 = makePanel(client, QStringLiteral("Panel4"), {200, 8, 178, 353}, 1);

    auto *panel3 = new SpacedPanel(panel4);
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setGeometry(6, 10, 168, 28);
    look::setBackground(panel3, InactiveCaptionText);
    QLabel *label1 =
        makeLabel(panel3, QStringLiteral("Label1"), QStringLiteral("Autoriser les autres N°"),
                  {14, 8}, look::Purple, 11);
    label1->resize(113, 17);
    label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_allowOthers = new QCheckBox(panel3);
    m_allowOthers->setObjectName(QStringLiteral("CheckBox1"));
    m_allowOthers->setGeometry(135, 6, 16, 17);
    look::setBackground(m_allowOthers, look::Silver);
    // clicked is the user's click only; mirroring the table must not count as an edit.
    connect(m_allowOthers, &QCheckBox::clicked, this, &MainWindow::CheckBox1Click);

    QFrame *panel1 = makePanel(panel4, QStringLiteral("Panel1"), {5, 45, 168, 41}, 1);
    m_ajouter = makeButton(panel1, QStringLiteral("Ajouter"), QStringLiteral("Ajouter un numéro"),
                           {6, 8, 155, 25});
    connect(m_ajouter, &QPushButton::clicked, this, &MainWindow::AjouterClick);

    QFrame *panel6 = makePanel(panel4, QStringLiteral("Panel6"), {5, 96, 168, 105}, 1);
    QLabel *label2 = makeLabel(panel6, QStringLiteral("Label2"),
                               QStringLiteral("Nombre total d'appels"), {12, 16}, look::Navy, 13);
    label2->setWordWrap(true);
    label2->resize(150, label2->heightForWidth(150));
    makeLabel(panel6, QStringLiteral("Label3"), QStringLiteral("bloqués :"), {14, 40}, look::Navy,
              13);
    m_counter = new QLabel(QStringLiteral("0"), panel6);
    m_counter->setObjectName(QStringLiteral("StaticText1"));
    m_counter->setGeometry(80, 40, 60, 20);
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_counter->setFont(look::sansFont(13, true));
    look::setBackground(m_counter, Mint);
    look::setTextColour(m_counter, QPalette::WindowText, Qt::black);
    m_raz = makeButton(panel6, QStringLiteral("raz"), QStringLiteral("Remettre à zéro"),
                       {5, 72, 155, 25});
    connect(m_raz, &QPushButton::clicked, this, &MainWindow::razClick);

    QFrame *panel5 = makePanel(panel4, QStringLiteral("Panel5"), {5, 212, 168, 73}, 1);
    m_enregistrer = makeButton(panel5, QStringLiteral("enregistrer"),
                               QStringLiteral("Enregistrer dans la carte"), {6, 6, 155, 25});
    look::setTextColour(m_enregistrer, QPalette::ButtonText, Qt::red);
    m_enregistrer->setEnabled(false);
    connect(m_enregistrer, &QPushButton::clicked, this, &MainWindow::enregistrerClick);
    m_charger = makeButton(panel5, QStringLiteral("Button1"),
                           QStringLiteral("Charger depuis la carte"), {6, 40, 155, 25});
    connect(m_charger, &QPushButton::clicked, this, &MainWindow::Button1Click);

    auto *shape = new QFrame(panel4);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setGeometry(8, 295, 161, 5);
    shape->setStyleSheet(
        QStringLiteral("QFrame#Shape1 { background: rgb(0, 128, 128); border: 1px solid black; }"));

    m_quitter =
        makeButton(panel4, QStringLiteral("quitter"), QStringLiteral("Quitter"), {9, 308, 160, 35});
    connect(m_quitter, &QPushButton::clicked, this, &MainWindow::quitterClick);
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

    m_gestion = bar->addMenu(QStringLiteral("Gestion carte"));
    m_gestion->setObjectName(QStringLiteral("Gestioncarte1"));
    m_gestion->menuAction()->setObjectName(QStringLiteral("Gestioncarte1"));
    connect(m_gestion, &QMenu::aboutToShow, this, &MainWindow::Gestioncarte1Click);

    auto addItem = [](QMenu *menu, const QString &name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };

    connect(addItem(m_gestion, QStringLiteral("Ajoutermodifiersupprimer1"),
                    QStringLiteral("Ajouter un numéro")),
            &QAction::triggered, this, &MainWindow::Ajoutermodifiersupprimer1Click);
    connect(addItem(m_gestion, QStringLiteral("Rafraichir1"),
                    QStringLiteral("Charger depuis la carte")),
            &QAction::triggered, this, &MainWindow::Rafraichir1Click);
    m_enregistrerItem = addItem(m_gestion, QStringLiteral("Enregistrerdanslacarte1"),
                                QStringLiteral("Enregistrer dans la carte"));
    connect(m_enregistrerItem, &QAction::triggered, this,
            &MainWindow::Enregistrerdanslacarte1Click);
    m_gestion->addSeparator();

    QMenu *ports = m_gestion->addMenu(QStringLiteral("Port com"));
    ports->setObjectName(QStringLiteral("Portcom1"));
    m_comGroup = new QActionGroup(ports);
    m_comGroup->setExclusive(true);
    const std::array<void (MainWindow::*)(), 4> comHandlers{
        &MainWindow::Com11Click, &MainWindow::Com21Click, &MainWindow::Com31Click,
        &MainWindow::Com41Click};
    for (int n = 1; n <= 4; ++n) {
        QAction *item = addItem(ports, QStringLiteral("Com%1").arg(n) + QLatin1Char('1'),
                                QStringLiteral("Com%1").arg(n));
        item->setCheckable(true);
        m_comGroup->addAction(item);
        connect(item, &QAction::triggered, this, comHandlers[static_cast<size_t>(n - 1)]);
        m_comItems[static_cast<size_t>(n - 1)] = item;
    }
    m_comItems[0]->setChecked(true);
    m_gestion->addSeparator();

    m_dconnecter = addItem(m_gestion, QStringLiteral("Dconnecter1"), QStringLiteral("Déconnecter"));
    connect(m_dconnecter, &QAction::triggered, this, &MainWindow::Dconnecter1Click);
    m_reconnecter =
        addItem(m_gestion, QStringLiteral("Reconnecter1"), QStringLiteral("Reconnecter"));
    connect(m_reconnecter, &QAction::triggered, this, &MainWindow::Reconnecter1Click);
    m_gestion->addSeparator();
    connect(addItem(m_gestion, QStringLiteral("Quitter1"), QStringLiteral("Quitter")),
            &QAction::triggered, this, &MainWindow::Quitter1Click);

    m_apropos = bar->addAction(QStringLiteral("A propos..."));
    m_apropos->setObjectName(QStringLiteral("Apropos1"));
    connect(m_apropos, &QAction::triggered, this, &MainWindow::Apropos1Click);
}

QPushButton *MainWindow::slotButton(const QString &name) const
{
    for (int n = 1; n <= SlotCount; ++n) {
        for (QPushButton *button :
             {m_nfil[static_cast<size_t>(n - 1)], m_mod[static_cast<size_t>(n - 1)]}) {
            if (button->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return button;
        }
    }
    return nullptr;
}

template <typename Body> void MainWindow::guarded(Body body)
{
    try {
        body();
    } catch (const std::exception &e) {
        // The place of the default error report: the text, and the program goes on.
        m_questions->error(QStringLiteral("Bloqueur d'appels"), QString::fromUtf8(e.what()));
    }
}

// ---- Handlers

void MainWindow::FormCreate()
{
    layout()->activate();
    // Before the first showing the frame is not known yet: the outer size is then the
    // window's own.
    look::centreOnScreen(*this);
    m_link->rs232().setDeviceName(QStringLiteral("COM1"));
}

void MainWindow::FormActivate()
{
    guarded([this] {
        parkFocus();
        m_link->ConnectCard(true);
    });
}

bool MainWindow::FormCloseQuery()
{
    return !m_table.isModified() || askUnsavedChanges();
}

void MainWindow::Mod1Click(int n)
{
    // The table is being sent or loaded: an edit now would be lost or half sent.
    if (m_link->exchangeRunning())
        return;
    guarded([this, n] {
        m_table.toggleMode(n);
        parkFocus();
        m_table.markEdited();
    });
}

void MainWindow::Nfil1Click(int n)
{
    if (m_link->exchangeRunning())
        return;
    guarded([this, n] {
        m_editor->openForChange(n);
        parkFocus();
    });
}

void MainWindow::OpenEditorForAdd()
{
    guarded([this] {
        parkFocus();
        // With 15 numbers the editor itself refuses the add.
        m_editor->openForAdd();
    });
}

void MainWindow::CheckBox1Click()
{
    // The table marks itself edited only on a real change; the link then enables the save.
    guarded([this] { m_table.setAllowOthers(m_allowOthers->isChecked()); });
}

void MainWindow::razClick()
{
    guarded([this] {
        if (m_table.blockedCount() == QLatin1String("0"))
            return;
        // The card's counter is reset by the next save, which sends it whenever this reads "0".
        m_table.setBlockedCount(QStringLiteral("0"));
        setEnabled(Control::Raz, false);
        m_table.markEdited();
    });
}

void MainWindow::Button1Click()
{
    // A load inside a running exchange would mix the two conversations with the card.
    if (m_link->exchangeRunning())
        return;
    guarded([this] { m_link->LoadFromCard(); });
}

void MainWindow::enregistrerClick()
{
    guarded([this] { m_link->SaveToCard(); });
}

void MainWindow::Gestioncarte1Click()
{
    m_enregistrerItem->setEnabled(m_enregistrer->isEnabled());
}

void MainWindow::Com11Click()
{
    guarded([this] { m_link->Com11Click(); });
}

void MainWindow::Com21Click()
{
    guarded([this] { m_link->Com21Click(); });
}

void MainWindow::Com31Click()
{
    guarded([this] { m_link->Com31Click(); });
}

void MainWindow::Com41Click()
{
    guarded([this] { m_link->Com41Click(); });
}

void MainWindow::Dconnecter1Click()
{
    guarded([this] { m_link->Dconnecter1Click(); });
}

void MainWindow::Reconnecter1Click()
{
    guarded([this] { m_link->Reconnecter1Click(); });
}

void MainWindow::quitterClick()
{
    if (m_table.isModified() && !askUnsavedChanges())
        return;
    endApplication();
}

void MainWindow::Quitter1Click()
{
    // The menu command asks nothing: unsaved changes are dropped.
    endApplication();
}

void MainWindow::Apropos1Click()
{
    guarded([this] { m_about->exec(); });
}

bool MainWindow::askUnsavedChanges()
{
    return askOkCancel(texts::attention(), texts::unsavedChanges());
}

void MainWindow::endApplication()
{
    // exit() rather than quit(): quit() would close the windows first and ask again.
    QCoreApplication::exit(0);
}

bool MainWindow::event(QEvent *e)
{
    // Only the first activation connects; coming back from a dialog, a message box or
    // another application must not ask again.
    if (e->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        // Queued, so that the window is up and painted before the question shows.
        QMetaObject::invokeMethod(this, &MainWindow::FormActivate, Qt::QueuedConnection);
    }
    return QMainWindow::event(e);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    // Ending the event loop under a running exchange would leave its waits without events;
    // the exchange ends within its time limits, the window can close then.
    if (m_link->exchangeRunning()) {
        e->ignore();
        return;
    }
    if (FormCloseQuery())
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

// ---- Mirroring the table

void MainWindow::showSlot(int n)
{
    const NumberSlot &slot = m_table.slot(n);
    QPushButton *nfil = m_nfil[static_cast<size_t>(n - 1)];
    // Built as colour buttons: their colour never touches their palette.
    auto *mod = static_cast<look::ColourButton *>(m_mod[static_cast<size_t>(n - 1)]);
    nfil->setText(slot.number);
    nfil->setEnabled(slot.occupied);
    mod->setText(modeCaption(slot.mode));
    mod->setTextColour(slot.mode == SlotMode::Blocked ? QColor(Qt::red) : QColor(Qt::black));
    mod->setEnabled(slot.occupied);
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

// ---- Services for the link

void MainWindow::messageBox(const QString &text)
{
    m_questions->message(text);
}

bool MainWindow::askYesNo(const QString &title, const QString &text)
{
    return m_questions->askYesNo(title, text);
}

bool MainWindow::askOkCancel(const QString &title, const QString &text)
{
    return m_questions->askOkCancel(title, text);
}

void MainWindow::beep()
{
    QApplication::beep();
}

void MainWindow::pumpMessages()
{
    QCoreApplication::processEvents();
}

void MainWindow::refresh()
{
    repaint();
}

void MainWindow::setBusyCursor(bool on)
{
    // Kept balanced: the override cursor is a stack.
    if (on == m_cursorOverridden)
        return;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    m_cursorOverridden = on;
}

void MainWindow::setEnabled(Control control, bool enabled)
{
    switch (control) {
    case Control::GestionCarte:
        m_gestion->menuAction()->setEnabled(enabled);
        break;
    case Control::Apropos:
        m_apropos->setEnabled(enabled);
        break;
    case Control::Ajouter:
        m_ajouter->setEnabled(enabled);
        break;
    case Control::CheckBox:
        m_allowOthers->setEnabled(enabled);
        break;
    case Control::Quitter:
        m_quitter->setEnabled(enabled);
        break;
    case Control::Raz:
        m_raz->setEnabled(enabled);
        break;
    case Control::Enregistrer:
        m_enregistrer->setEnabled(enabled);
        break;
    case Control::Dconnecter:
        m_dconnecter->setEnabled(enabled);
        break;
    case Control::Reconnecter:
        m_reconnecter->setEnabled(enabled);
        break;
    }
}

bool MainWindow::isEnabled(Control control) const
{
    switch (control) {
    case Control::GestionCarte:
        return m_gestion->menuAction()->isEnabled();
    case Control::Apropos:
        return m_apropos->isEnabled();
    case Control::Ajouter:
        return m_ajouter->isEnabled();
    case Control::CheckBox:
        return m_allowOthers->isEnabled();
    case Control::Quitter:
        return m_quitter->isEnabled();
    case Control::Raz:
        return m_raz->isEnabled();
    case Control::Enregistrer:
        return m_enregistrer->isEnabled();
    case Control::Dconnecter:
        return m_dconnecter->isEnabled();
    case Control::Reconnecter:
        return m_reconnecter->isEnabled();
    }
    return false;
}

void MainWindow::checkPortItem(int n)
{
    if (n >= 1 && n <= 4)
        m_comItems[static_cast<size_t>(n - 1)]->setChecked(true);
}

void MainWindow::parkFocus()
{
    m_header->setFocus(Qt::OtherFocusReason);
}

} // namespace bloqueur
