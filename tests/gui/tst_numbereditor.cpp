#include "cardcontroller.h"
#include "look.h"
#include "numbereditor.h"
#include "numbertable.h"
#include "quicktiming.h"
#include "scriptedquestions.h"
#include "tablelayout.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace bloqueur;

namespace {

using tablelayout::fill;
using tablelayout::Layout;
using tablelayout::padded;

// Trailing empty Authorised slots left out.
Layout layoutOf(const NumberTable &table)
{
    return tablelayout::layoutOf(table, true);
}

Layout fullLayout()
{
    Layout layout;
    for (int n = 1; n <= SlotCount; ++n)
        layout << QStringLiteral("%1%2").arg(100 + n).arg(QChar(n % 2 ? u'a' : u'b'));
    return layout;
}

const QString Empty = QStringLiteral("--------------");

} // namespace

class TestNumberEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void controls();
    void innerBorder_data();
    void innerBorder();
    void centredOrigin();
    void showingModes_data();
    void showingModes();
    void fifteenthDigitBeeps();
    void typedDigitMovesFocus_data();
    void typedDigitMovesFocus();
    void eraseRules_data();
    void eraseRules();
    void duplicateChangesNothing_data();
    void duplicateChangesNothing();
    void commandsReachTheController_data();
    void commandsReachTheController();
    void cancelLeavesEverything_data();
    void cancelLeavesEverything();
    void keysWhateverTheFocus_data();
    void keysWhateverTheFocus();
    void readerNames();
    void focusIsVisible_data();
    void focusIsVisible();
    void lastKeySurvivesShowings();
    void fullTableAdd_data();
    void fullTableAdd();

    // The name of the number
    void nameReachedWithTab();
    void typedInTheName_data();
    void typedInTheName();
    void renameKeepsTheNumber();
    void nameFollowsTheNumber();

private:
    // Opens the dialog as the main window does, for an add (slot 0) or a change of slot,
    // and runs steps inside its modal loop. A dialog the steps leave open is closed after
    // them. Gives what the opening's exec() gave.
    int open(int slot, const std::function<void()> &steps);
    void type(const QString &keys);
    void click(const QString &name);
    [[nodiscard]] QPushButton *button(const QString &name) const;
    [[nodiscard]] QWidget *focused() const { return m_dialog->focusWidget(); }
    [[nodiscard]] QStringList askedKinds() const;
    void forget(); // clears what the set-up recorded

    std::unique_ptr<ScriptedQuestions> m_questions;
    std::unique_ptr<CardController> m_controller;
    NumberTable *m_table = nullptr; // the controller's
    std::unique_ptr<NumberEditor> m_dialog;
    int m_edits = 0; // edited() announcements, each of which enables the save button
};

void TestNumberEditor::init()
{
    m_questions = std::make_unique<ScriptedQuestions>();
    m_controller = std::make_unique<CardController>(*m_questions, quickTiming());
    m_table = &m_controller->table();
    m_edits = 0;
    connect(m_table, &NumberTable::edited, this, [this] { ++m_edits; });
    m_dialog = std::make_unique<NumberEditor>(*m_controller, *m_questions);
}

void TestNumberEditor::cleanup()
{
    m_dialog.reset();
    m_table = nullptr;
    m_controller.reset();
    m_questions.reset();
    // Names are kept on disk: each test starts with none.
    QVERIFY(QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/bloqueur"))
                .removeRecursively());
}

void TestNumberEditor::forget()
{
    m_table->setModified(false);
    m_edits = 0;
    m_questions->clear();
}

int TestNumberEditor::open(int slot, const std::function<void()> &steps)
{
    // Stays open past this only if a step failed before closing it.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, m_dialog.get(), [this] { m_dialog->done(-1); });
    guard.start(10000);
    QTimer::singleShot(0, m_dialog.get(), [this, steps] {
        if (!QTest::qWaitForWindowActive(m_dialog.get()))
            QTest::qFail("the dialog did not become active", __FILE__, __LINE__);
        else
            steps();
        if (m_dialog->isVisible())
            m_dialog->done(-2);
    });
    if (slot == 0)
        m_dialog->openForAdd();
    else
        m_dialog->openForChange(slot);
    return m_dialog->result();
}

// Each key goes to whichever control has the focus at that moment, as a user's would.
void TestNumberEditor::type(const QString &keys)
{
    for (const QChar c : keys) {
        QWidget *target = focused();
        QVERIFY(target);
        if (c == QLatin1Char('\b'))
            QTest::keyClick(target, Qt::Key_Backspace);
        else
            QTest::keyClick(target, c.toLatin1());
    }
}

void TestNumberEditor::click(const QString &name)
{
    QPushButton *b = button(name);
    QVERIFY2(b, qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
}

QPushButton *TestNumberEditor::button(const QString &name) const
{
    return m_dialog->findChild<QPushButton *>(name);
}

QStringList TestNumberEditor::askedKinds() const
{
    QStringList kinds;
    for (const auto &asked : m_questions->asked())
        kinds << asked.kind;
    return kinds;
}

void TestNumberEditor::controls()
{
    NumberEditor &d = *m_dialog;
    QCOMPARE(d.windowTitle(), QStringLiteral("Ajout/modification de numéro"));
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QVERIFY(d.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!d.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(d.font().bold());
    QCOMPARE(d.font().pixelSize(), 11);
    QVERIFY(d.isHidden());

    auto *aff = d.findChild<QLabel *>(QStringLiteral("aff"));
    QVERIFY(aff);
    QCOMPARE(aff->text(), Empty);
    QCOMPARE(aff->alignment(), Qt::AlignCenter);
    QCOMPARE(aff->frameShadow(), QFrame::Sunken);
    QCOMPARE(aff->font().pixelSize(), 13);
    QCOMPARE(aff->palette().color(QPalette::Active, QPalette::WindowText), QColor(0, 0, 128));
    for (const char *name : {"Panel1", "Shape1", "Panel2"})
        QVERIFY2(d.findChild<QFrame *>(QLatin1String(name)), name);

    const QList<QPair<QString, QString>> captions{
        {QStringLiteral("suppr"), QStringLiteral("<-- Eff.")},
        {QStringLiteral("supprimer"), QStringLiteral("Supprimer ce N°")},
        {QStringLiteral("Valider"), QStringLiteral("Valider")},
        {QStringLiteral("Annuler"), QStringLiteral("Annuler")}};
    for (const auto &[name, caption] : captions)
        QCOMPARE(button(name)->text(), caption);
    QPushButton *supprimer = button(QStringLiteral("supprimer"));
    QVERIFY(!supprimer->font().bold());
    QCOMPARE(supprimer->palette().color(QPalette::Active, QPalette::ButtonText), QColor(128, 0, 0));

    // Tab order, and no button that Enter would press by default.
    const QStringList order{"touche1", "touche2",   "touche3", "touche4", "touche5",
                            "touche6", "touche7",   "touche8", "touche9", "touche0",
                            "suppr",   "supprimer", "Valider", "Annuler"};
    for (int i = 0; i < order.size(); ++i) {
        QPushButton *b = button(order.at(i));
        QVERIFY2(b, qPrintable(order.at(i)));
        QVERIFY(!b->autoDefault());
        QVERIFY(!b->isDefault());
        if (order.at(i).startsWith(QLatin1String("touche")))
            QCOMPARE(b->text(), order.at(i).right(1));
        if (i + 1 < order.size()) {
            QWidget *next = b->nextInFocusChain();
            while (!(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            QCOMPARE(next->objectName(), order.at(i + 1));
        }
    }
}

void TestNumberEditor::innerBorder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // in the window, inside its frame

    QTest::newRow("aff") << QStringLiteral("aff") << QRect(6, 7, 132, 20);
    QTest::newRow("Panel1") << QStringLiteral("Panel1") << QRect(5, 29, 134, 153);
    QTest::newRow("Panel2") << QStringLiteral("Panel2") << QRect(5, 185, 134, 33);
    QTest::newRow("name's row") << QStringLiteral("Panel3") << QRect(5, 221, 134, 33);
}

// The keypad's client area of 135 x 214 and the name's row of 36 under it, inside a border
// of 5 pixels: the window is 145 x 260 inside its frame, the controls 5 pixels in from its
// edges, and the centring counts the border.
void TestNumberEditor::innerBorder()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);

    QCOMPARE(m_dialog->size(), QSize(145, 260));
    QCOMPARE(m_dialog->frameGeometry().size(), m_dialog->size()); // no frame offscreen
    const auto *control = m_dialog->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(QRect(control->mapTo(m_dialog.get(), QPoint(0, 0)), control->size()), place);
    QCOMPARE(m_dialog->pos(),
             look::centredOrigin(QGuiApplication::primaryScreen()->geometry(), QSize(145, 260)));
}

void TestNumberEditor::centredOrigin()
{
    QCOMPARE(look::centredOrigin(QRect(0, 0, 1024, 768), QSize(389, 241)), QPoint(317, 263));
    const QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(m_dialog->pos(),
             look::centredOrigin(screen->geometry(), m_dialog->frameGeometry().size()));

    // A later showing keeps the place the window had.
    m_dialog->move(40, 50);
    open(0, [this] { click(QStringLiteral("Annuler")); });
    open(0, [this] { QCOMPARE(m_dialog->pos(), QPoint(40, 50)); });
}

void TestNumberEditor::showingModes_data()
{
    QTest::addColumn<int>("slot"); // 0: an add
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("supprimerEnabled");

    QTest::newRow("add") << 0 << Empty << false;
    QTest::newRow("change") << 2 << QStringLiteral("102-----------") << true;
}

void TestNumberEditor::showingModes()
{
    QFETCH(int, slot);
    QFETCH(QString, display);
    QFETCH(bool, supprimerEnabled);

    fill(*m_table, {QStringLiteral("101a"), QStringLiteral("102b")});
    // An earlier change leaves its display behind, and its last key.
    open(1, [this] { type(QStringLiteral("9")); });
    open(slot, [&] {
        QCOMPARE(m_dialog->display(), display);
        QCOMPARE(button(QStringLiteral("supprimer"))->isEnabled(), supprimerEnabled);
        QCOMPARE(focused(), button(QStringLiteral("touche0")));
    });
}

void TestNumberEditor::fifteenthDigitBeeps()
{
    open(0, [this] {
        type(QStringLiteral("12345678901234"));
        QCOMPARE(m_dialog->display(), QStringLiteral("12345678901234"));
        QVERIFY(m_questions->asked().isEmpty());
        QCOMPARE(focused(), button(QStringLiteral("touche4")));

        type(QStringLiteral("7"));
        QCOMPARE(askedKinds(), QStringList{QStringLiteral("beep")});
        QCOMPARE(m_dialog->display(), QStringLiteral("12345678901234"));
        QCOMPARE(focused(), button(QStringLiteral("touche4")));

        // A click is refused the same way, though the clicked key becomes the last key.
        click(QStringLiteral("touche9"));
        QCOMPARE(askedKinds(), (QStringList{QStringLiteral("beep"), QStringLiteral("beep")}));
        QCOMPARE(m_dialog->display(), QStringLiteral("12345678901234"));
        click(QStringLiteral("suppr"));
        QCOMPARE(focused(), button(QStringLiteral("touche9")));
    });
}

void TestNumberEditor::typedDigitMovesFocus_data()
{
    QTest::addColumn<bool>("backspace"); // erase with the key rather than "<-- Eff."

    QTest::newRow("<-- Eff.") << false;
    QTest::newRow("backspace") << true;
}

void TestNumberEditor::typedDigitMovesFocus()
{
    QFETCH(bool, backspace);

    open(0, [&] {
        type(QStringLiteral("5"));
        QCOMPARE(m_dialog->display(), QStringLiteral("5-------------"));
        QCOMPARE(focused(), button(QStringLiteral("touche5")));

        if (backspace)
            type(QStringLiteral("\b"));
        else
            click(QStringLiteral("suppr"));
        QCOMPARE(m_dialog->display(), Empty);
        QCOMPARE(focused(), button(QStringLiteral("touche5")));
    });
}

void TestNumberEditor::eraseRules_data()
{
    QTest::addColumn<QString>("digits"); // of the slot opened for a change; none: an add
    QTest::addColumn<QString>("after");

    QTest::newRow("empty stays empty") << QString() << Empty;
    QTest::newRow("14 digits") << QStringLiteral("12345678901234")
                               << QStringLiteral("1234567890123-");
    QTest::newRow("3 digits") << QStringLiteral("123") << QStringLiteral("12------------");
    QTest::newRow("1 digit") << QStringLiteral("7") << Empty;
}

void TestNumberEditor::eraseRules()
{
    QFETCH(QString, digits);
    QFETCH(QString, after);

    if (!digits.isEmpty())
        fill(*m_table, {digits + QLatin1Char('a')});
    open(digits.isEmpty() ? 0 : 1, [&] {
        click(QStringLiteral("suppr"));
        QCOMPARE(m_dialog->display(), after);
        // Before any key, the last key is "0".
        QCOMPARE(focused(), button(QStringLiteral("touche0")));
    });
    QVERIFY(m_questions->asked().isEmpty());
}

void TestNumberEditor::duplicateChangesNothing_data()
{
    QTest::addColumn<int>("slot");     // the slot opened for a change; 0: an add
    QTest::addColumn<QString>("keys"); // typed after opening
    QTest::addColumn<QString>("lastKey");

    QTest::newRow("add an existing number") << 0 << QStringLiteral("102") << "touche2";
    QTest::newRow("change unchanged") << 3 << QString() << "touche0";
    QTest::newRow("change into another slot's") << 1 << QStringLiteral("\b2") << "touche2";
}

void TestNumberEditor::duplicateChangesNothing()
{
    QFETCH(int, slot);
    QFETCH(QString, keys);
    QFETCH(QString, lastKey);

    const Layout layout{QStringLiteral("101a"), QStringLiteral("102b"), QStringLiteral("103a")};
    fill(*m_table, layout);
    forget();
    open(slot, [&] {
        type(keys);
        click(QStringLiteral("Valider"));

        QCOMPARE(askedKinds(), (QStringList{QStringLiteral("beep"), QStringLiteral("error")}));
        QCOMPARE(m_questions->asked().at(1).title, QStringLiteral("Erreur"));
        QCOMPARE(m_questions->asked().at(1).text, QStringLiteral("Ce numéro existe déjà !!"));
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(focused(), button(lastKey));
    });
    QCOMPARE(layoutOf(*m_table), layout);
    QVERIFY(!m_table->isModified());
    QCOMPARE(m_edits, 0);
}

void TestNumberEditor::commandsReachTheController_data()
{
    // The dialog closes once the controller has made the edit; what the table then holds is
    // the controller's rule.
    QTest::addColumn<int>("slot");        // opened for a change; 0: an add
    QTest::addColumn<QString>("keys");    // typed after opening
    QTest::addColumn<QString>("command"); // the button clicked then
    QTest::addColumn<Layout>("after");

    const QString validate = QStringLiteral("Valider");
    QTest::newRow("add") << 0 << QStringLiteral("0612") << validate
                         << Layout{"101a", "102b", "0612b"};
    QTest::newRow("add the empty number") << 0 << QString() << validate << Layout{"101a", "102b"};
    QTest::newRow("change") << 2 << QStringLiteral("\b56") << validate << Layout{"101a", "1056b"};
    QTest::newRow("erase all") << 1 << QStringLiteral("\b\b\b") << validate << Layout{"102b"};
    QTest::newRow("Supprimer ce N°")
        << 1 << QString() << QStringLiteral("supprimer") << Layout{"102b"};
}

void TestNumberEditor::commandsReachTheController()
{
    QFETCH(int, slot);
    QFETCH(QString, keys);
    QFETCH(QString, command);
    QFETCH(Layout, after);

    fill(*m_table, {QStringLiteral("101a"), QStringLiteral("102b")});
    forget();
    const int result = open(slot, [&] {
        type(keys);
        click(command);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(layoutOf(*m_table), after);
    QVERIFY(m_table->isModified());
    QVERIFY(m_edits > 0);
    QVERIFY(m_questions->asked().isEmpty());
}

void TestNumberEditor::cancelLeavesEverything_data()
{
    QTest::addColumn<int>("slot"); // 0: an add
    QTest::addColumn<bool>("escape");

    QTest::newRow("add, Annuler") << 0 << false;
    QTest::newRow("add, Esc") << 0 << true;
    QTest::newRow("change, Annuler") << 2 << false;
    QTest::newRow("change, Esc") << 2 << true;
}

void TestNumberEditor::cancelLeavesEverything()
{
    QFETCH(int, slot);
    QFETCH(bool, escape);

    const Layout layout{QStringLiteral("101a"), QStringLiteral("102b")};
    fill(*m_table, layout);
    forget();
    const int result = open(slot, [&] {
        type(QStringLiteral("\b\b\b789"));
        if (escape)
            QTest::keyClick(focused(), Qt::Key_Escape);
        else
            click(QStringLiteral("Annuler"));
    });

    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(layoutOf(*m_table), layout);
    QVERIFY(!m_table->isModified());
    QCOMPARE(m_edits, 0);
}

void TestNumberEditor::keysWhateverTheFocus_data()
{
    QTest::addColumn<QString>("focus"); // given before each key; empty: where the keys put it
    QTest::addColumn<int>("key");       // pressed after the digits
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("result"); // of the opening; -2: still open
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("added"); // the digits of slot 1 afterwards

    const int none = Qt::NoModifier;
    const int keypad = Qt::KeypadModifier;
    const int accepted = QDialog::Accepted;
    const int rejected = QDialog::Rejected;
    const int open = -2;
    const QString typed = QStringLiteral("062");
    const QString empty;

    // Enter on the key that the last digit focused must not type that digit again.
    QTest::newRow("keypad key, Return")
        << empty << int(Qt::Key_Return) << none << accepted << typed << typed;
    QTest::newRow("keypad key, keypad Enter")
        << empty << int(Qt::Key_Enter) << keypad << accepted << typed << typed;
    QTest::newRow("keypad key, Esc")
        << empty << int(Qt::Key_Escape) << none << rejected << typed << empty;
    QTest::newRow("keypad key, Space presses it")
        << empty << int(Qt::Key_Space) << none << open << QStringLiteral("0622") << empty;
    QTest::newRow("Valider, keypad Enter")
        << QStringLiteral("Valider") << int(Qt::Key_Enter) << keypad << accepted << typed << typed;
    QTest::newRow("Valider, Esc") << QStringLiteral("Valider") << int(Qt::Key_Escape) << none
                                  << rejected << typed << empty;
    // On the other commands Enter does what they say, as in any dialog.
    QTest::newRow("Annuler, Return")
        << QStringLiteral("Annuler") << int(Qt::Key_Return) << none << rejected << typed << empty;
    QTest::newRow("<-- Eff., Return") << QStringLiteral("suppr") << int(Qt::Key_Return) << none
                                      << open << QStringLiteral("06") << empty;
}

// Digits and Backspace go to the number, Return and Enter validate and Esc cancels,
// whichever control has the focus.
void TestNumberEditor::keysWhateverTheFocus()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, result);
    QFETCH(QString, display);
    QFETCH(QString, added);

    auto giveFocus = [&] {
        if (!focus.isEmpty())
            button(focus)->setFocus();
    };
    QCOMPARE(open(0,
                  [&] {
                      for (const QChar c : QStringLiteral("061\b2")) {
                          giveFocus();
                          type(QString(c));
                      }
                      QCOMPARE(m_dialog->display(), padded(QStringLiteral("062")));
                      giveFocus();
                      QTest::keyClick(focused(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
                      QCOMPARE(m_dialog->display(), padded(display));
                  }),
             result);
    QCOMPARE(m_table->slot(1).number, padded(added));
    QCOMPARE(m_table->slot(1).occupied, !added.isEmpty());
}

// What a screen reader hears: which slot the dialog works on, and the number typed.
void TestNumberEditor::readerNames()
{
    auto reader = [this](const QString &name) {
        return QAccessible::queryAccessibleInterface(m_dialog->findChild<QWidget *>(name));
    };
    auto dialog = [this] {
        return QAccessible::queryAccessibleInterface(m_dialog.get());
    };

    fill(*m_table, {QStringLiteral("101a"), QStringLiteral("102b"), QStringLiteral("0612a")});
    open(3, [&] {
        QCOMPARE(dialog()->text(QAccessible::Name), QStringLiteral("Numéro 3"));
        QCOMPARE(dialog()->role(), QAccessible::Dialog);
        QCOMPARE(reader(QStringLiteral("aff"))->text(QAccessible::Name),
                 QStringLiteral("Numéro saisi"));
        QCOMPARE(reader(QStringLiteral("aff"))->text(QAccessible::Description),
                 QStringLiteral("0612"));
        type(QStringLiteral("\b\b\b\b"));
        QCOMPARE(reader(QStringLiteral("aff"))->text(QAccessible::Description),
                 QStringLiteral("vide"));
    });
    open(0, [&] {
        QCOMPARE(dialog()->text(QAccessible::Name), QStringLiteral("Nouveau numéro"));
        type(QStringLiteral("45"));
        QCOMPARE(reader(QStringLiteral("aff"))->text(QAccessible::Description),
                 QStringLiteral("45"));
        QCOMPARE(reader(QStringLiteral("suppr"))->text(QAccessible::Name),
                 QStringLiteral("Effacer le dernier chiffre"));
        QCOMPARE(reader(QStringLiteral("touche4"))->text(QAccessible::Name), QStringLiteral("4"));
    });

    // Panels are panes, the line a separator: none of them a window of its own.
    QCOMPARE(reader(QStringLiteral("Panel1"))->role(), QAccessible::Pane);
    QCOMPARE(reader(QStringLiteral("Panel2"))->role(), QAccessible::Pane);
    QCOMPARE(reader(QStringLiteral("Shape1"))->role(), QAccessible::Separator);
}

void TestNumberEditor::focusIsVisible_data()
{
    QTest::addColumn<QString>("keys"); // typed after opening; "+n": a click on key n
    QTest::addColumn<QString>("focused");

    QTest::newRow("opening") << QString() << "touche0";
    QTest::newRow("typed digit") << QStringLiteral("5") << "touche5";
    QTest::newRow("clicked key") << QStringLiteral("+3") << "touche3";
    QTest::newRow("erase") << QStringLiteral("58\b") << "touche8";
}

// Wherever the keypad puts the focus, the key is drawn otherwise than without it, so
// the user sees what Enter or Space would press.
void TestNumberEditor::focusIsVisible()
{
    QFETCH(QString, keys);
    QFETCH(QString, focused);

    open(0, [&] {
        if (keys.startsWith(QLatin1Char('+')))
            click(QStringLiteral("touche") + keys.mid(1));
        else
            type(keys);
        QPushButton *key = button(focused);
        QCOMPARE(this->focused(), key);
        const QImage withFocus = key->grab().toImage();
        button(QStringLiteral("Annuler"))->setFocus();
        QVERIFY(!key->hasFocus());
        QVERIFY(key->grab().toImage() != withFocus);
    });
}

void TestNumberEditor::lastKeySurvivesShowings()
{
    open(0, [this] {
        click(QStringLiteral("suppr"));
        QCOMPARE(focused(), button(QStringLiteral("touche0")));
        click(QStringLiteral("touche7"));
        click(QStringLiteral("Annuler"));
    });
    open(0, [this] {
        QCOMPARE(focused(), button(QStringLiteral("touche0")));
        click(QStringLiteral("suppr"));
        QCOMPARE(focused(), button(QStringLiteral("touche7")));
    });
}

void TestNumberEditor::fullTableAdd_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("stays");

    QTest::newRow("new number") << QStringLiteral("4321") << QStringList{"beep"} << true;
    QTest::newRow("existing number")
        << QStringLiteral("115") << QStringList{"beep", "error"} << true;
    QTest::newRow("empty display") << QString() << QStringList{} << false;
}

void TestNumberEditor::fullTableAdd()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, asked);
    QFETCH(bool, stays);

    // The menu command can open an add on a full table.
    fill(*m_table, fullLayout());
    forget();
    open(0, [&] {
        type(keys);
        QWidget *last = focused();
        click(QStringLiteral("Valider"));
        QCOMPARE(askedKinds(), asked);
        QCOMPARE(m_dialog->isVisible(), stays);
        if (stays) {
            QCOMPARE(m_dialog->display(), padded(keys));
            QCOMPARE(focused(), last);
        }
    });
    QCOMPARE(layoutOf(*m_table), fullLayout());
    QCOMPARE(m_table->isModified(), !stays);
    QCOMPARE(m_edits > 0, !stays);
}

void TestNumberEditor::nameReachedWithTab()
{
    auto *name = m_dialog->findChild<QLineEdit *>(QStringLiteral("nom"));
    QVERIFY(name);
    QCOMPARE(QAccessible::queryAccessibleInterface(name)->text(QAccessible::Name),
             QStringLiteral("Nom"));
    QCOMPARE(open(0,
                  [&] {
                      type(QStringLiteral("0612"));
                      // After the commands, before the keypad again.
                      for (int tabs = 0; tabs < 20 && focused() != name; ++tabs)
                          QTest::keyClick(focused(), Qt::Key_Tab);
                      QCOMPARE(focused(), name);
                      QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
                      QCOMPARE(focused(), button(QStringLiteral("Annuler")));
                      QTest::keyClick(focused(), Qt::Key_Tab);
                      QCOMPARE(focused(), name);
                      type(QStringLiteral("Mamie Jeanne"));
                      QCOMPARE(m_dialog->display(), padded(QStringLiteral("0612")));
                      QTest::keyClick(focused(), Qt::Key_Return);
                  }),
             int(QDialog::Accepted));
    QCOMPARE(m_table->slot(1).number, padded(QStringLiteral("0612")));
    QCOMPARE(m_controller->nameOf(1), QStringLiteral("Mamie Jeanne"));

    // Alt+N, the label's access key, reaches it as well.
    open(0, [&] {
        QTest::keyClick(focused(), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(focused(), name);
    });
}

void TestNumberEditor::typedInTheName_data()
{
    QTest::addColumn<QString>("keys"); // typed in the name field; "\b" Backspace
    QTest::addColumn<bool>("keypad");  // the digits from the keypad
    QTest::addColumn<QString>("name"); // the field afterwards

    QTest::newRow("digits") << QStringLiteral("06 12") << false << QStringLiteral("06 12");
    QTest::newRow("keypad digits") << QStringLiteral("45") << true << QStringLiteral("45");
    QTest::newRow("backspace") << QStringLiteral("ab1\b") << false << QStringLiteral("ab");
    // A full field takes no more, and the number none of them either.
    QTest::newRow("past 40") << QString(45, QLatin1Char('7')) << false
                             << QString(40, QLatin1Char('7'));
}

// What is typed while the name field has the focus goes to the name, digits included.
void TestNumberEditor::typedInTheName()
{
    QFETCH(QString, keys);
    QFETCH(bool, keypad);
    QFETCH(QString, name);
    auto *field = m_dialog->findChild<QLineEdit *>(QStringLiteral("nom"));
    open(0, [&] {
        type(QStringLiteral("0612"));
        field->setFocus(Qt::TabFocusReason);
        for (const QChar c : keys) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(focused(), Qt::Key_Backspace);
            else
                QTest::keyClick(focused(), c.toLatin1(),
                                keypad ? Qt::KeypadModifier : Qt::NoModifier);
        }
        QCOMPARE(field->text(), name);
        QCOMPARE(m_dialog->display(), padded(QStringLiteral("0612")));
        QCOMPARE(focused(), field);
        QVERIFY(m_questions->asked().isEmpty());
    });
}

// A new name for a number already held: the name alone changes, nothing for the card.
void TestNumberEditor::renameKeepsTheNumber()
{
    fill(*m_table, {QStringLiteral("0611a"), QStringLiteral("0612b")});
    forget();
    m_controller->setName(2, QStringLiteral("Mamie"));
    auto *field = m_dialog->findChild<QLineEdit *>(QStringLiteral("nom"));
    QCOMPARE(open(2,
                  [&] {
                      QCOMPARE(field->text(), QStringLiteral("Mamie"));
                      // Tab selects the whole name; End goes past it.
                      field->setFocus(Qt::TabFocusReason);
                      QTest::keyClick(field, Qt::Key_End);
                      type(QStringLiteral(" Jeanne"));
                      click(QStringLiteral("Valider"));
                  }),
             int(QDialog::Accepted));
    QCOMPARE(m_controller->nameOf(2), QStringLiteral("Mamie Jeanne"));
    QVERIFY(!m_table->isModified());
    QCOMPARE(m_edits, 0);
    QVERIFY(m_questions->asked().isEmpty());
}

// Until the user types a name, the field shows the name of the number on display; a number
// without one keeps the name the dialog opened with, as when a wrong digit is put right.
void TestNumberEditor::nameFollowsTheNumber()
{
    fill(*m_table, {QStringLiteral("0611a")});
    m_controller->setNameOfNumber(padded(QStringLiteral("0611")), QStringLiteral("Alice"));
    m_controller->setNameOfNumber(padded(QStringLiteral("0622")), QStringLiteral("Bob"));
    auto *field = m_dialog->findChild<QLineEdit *>(QStringLiteral("nom"));
    open(1, [&] {
        QCOMPARE(field->text(), QStringLiteral("Alice"));
        type(QStringLiteral("\b\b22"));
        QCOMPARE(field->text(), QStringLiteral("Bob"));
        type(QStringLiteral("\b3"));
        QCOMPARE(field->text(), QStringLiteral("Alice"));
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_End);
        type(QStringLiteral("!"));
        click(QStringLiteral("touche2"));
        QCOMPARE(m_dialog->display(), padded(QStringLiteral("06232")));
        QCOMPARE(field->text(), QStringLiteral("Alice!"));
    });
    open(0, [&] {
        QCOMPARE(field->text(), QString());
        type(QStringLiteral("0622"));
        QCOMPARE(field->text(), QStringLiteral("Bob"));
    });
}

QTEST_MAIN(TestNumberEditor)
#include "tst_numbereditor.moc"
