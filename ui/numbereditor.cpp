/*
 * Runs a modal keypad on which one number is typed, corrected, stored or deleted. Opening it sets
 * the mode, add or change, before the dialog is shown, because the show event prepares the
 * controls from that mode. Clicks on the digit keys and typed characters meet in one digit
 * routine, which works directly on the text of the display label. That label is the only place the
 * number lives until Valider checks it and writes it to the table. Cancelling leaves the table
 * untouched.
 */
#include "numbereditor.h"

#include "look.h"
#include "numbertable.h"
#include "questions.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

namespace bloqueur {

namespace {

constexpr int ClientWidth = 135;
constexpr int ClientHeight = 214;
// The character code of the Backspace key. The event filter supplies it when a key event carries
// no text, so KeyDigit has a single value to test.
constexpr QChar Backspace(8);

QFrame *loweredPanel(const QString &name, const QRect &geometry, QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(geometry);
    return panel;
}

QPushButton *button(const QString &name, const QString &caption, const QRect &geometry,
                    QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    // Enter must press the focused button, never a default one.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

[[nodiscard]] bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The display always has 14 positions; a shorter text is completed with dashes.
[[nodiscard]] QString fullWidth(const QString &text)
{
    // The last argument also cuts a longer text, so callers can index any position below
    // NumberLength. "06" becomes "06" followed by 12 dashes.
    return text.leftJustified(NumberLength, QLatin1Char('-'), true);
}

} // namespace

NumberEditor::NumberEditor(NumberTable &table, Questions &questions, QWidget *parent)
    : QDialog(parent), m_table(table), m_questions(questions)
{
    setObjectName(QStringLiteral("Editnum"));
    setWindowTitle(QStringLiteral("Ajout/modification de numéro"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(look::sansFont(11, true));
    setFixedSize(ClientWidth, ClientHeight);
    buildControls();
    // Has to follow buildControls, since it takes the 0 key from the array filled there.
    FormCreate();
}

void NumberEditor::buildControls()
{
    m_aff = new QLabel(emptyNumberText(), this);
    m_aff->setObjectName(QStringLiteral("aff"));
    m_aff->setTextFormat(Qt::PlainText);
    m_aff->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_aff->setAlignment(Qt::AlignCenter);
    m_aff->setFont(look::sansFont(13, true));
    look::setTextColour(m_aff, QPalette::WindowText, look::Navy);
    m_aff->setGeometry(1, 2, 132, 20);

    m_panel1 = loweredPanel(QStringLiteral("Panel1"), QRect(0, 24, 134, 153), this);

    constexpr int columns[] = {10, 50, 90};
    constexpr int rows[] = {8, 33, 58, 83};
    for (int digit = 1; digit <= 9; ++digit) {
        // Digits fill the grid from left to right, three to a row. For 5, (5 - 1) % 3 = 1 gives x
        // = 50 and (5 - 1) / 3 = 1 gives y = 33.
        const int x = columns[(digit - 1) % 3];
        const int y = rows[(digit - 1) / 3];
        m_keys[static_cast<size_t>(digit)] =
            button(QStringLiteral("touche%1").arg(digit), QString::number(digit),
                   QRect(x, y, 33, 20), m_panel1);
    }
    m_keys[0] = button(QStringLiteral("touche0"), QStringLiteral("0"),
                       QRect(columns[0], rows[3], 33, 20), m_panel1);
    m_suppr = button(QStringLiteral("suppr"), QStringLiteral("<-- Eff."),
                     QRect(columns[1], rows[3], 73, 20), m_panel1);

    m_shape1 = new QFrame(m_panel1);
    m_shape1->setObjectName(QStringLiteral("Shape1"));
    m_shape1->setFrameShape(QFrame::NoFrame);
    m_shape1->setAutoFillBackground(true);
    QPalette line = m_shape1->palette();
    line.setColor(QPalette::Window, look::Teal);
    m_shape1->setPalette(line);
    m_shape1->setGeometry(10, 113, 113, 1);

    m_supprimer = button(QStringLiteral("supprimer"), QStringLiteral("Supprimer ce N°"),
                         QRect(10, 124, 113, 20), m_panel1);
    m_supprimer->setFont(look::sansFont(11, false));
    look::setTextColour(m_supprimer, QPalette::ButtonText, look::Maroon);

    m_panel2 = loweredPanel(QStringLiteral("Panel2"), QRect(0, 180, 134, 33), this);
    m_valider = button(QStringLiteral("Valider"), QStringLiteral("Valider"), QRect(10, 6, 55, 20),
                       m_panel2);
    m_annuler = button(QStringLiteral("Annuler"), QStringLiteral("Annuler"), QRect(69, 6, 55, 20),
                       m_panel2);

    QWidget *previous = nullptr;
    // The 0 comes last so that the Tab order follows the keypad from top to bottom. The filter
    // goes on the digit keys only, so typed digits are caught while one of them has the focus.
    for (int digit : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
        QPushButton *key = m_keys[static_cast<size_t>(digit)];
        connect(key, &QPushButton::clicked, this, [this, key] { touche1Click(key); });
        key->installEventFilter(this);
        if (previous)
            setTabOrder(previous, key);
        previous = key;
    }
    setTabOrder(previous, m_suppr);
    setTabOrder(m_suppr, m_supprimer);
    setTabOrder(m_supprimer, m_valider);
    setTabOrder(m_valider, m_annuler);

    connect(m_suppr, &QPushButton::clicked, this, &NumberEditor::supprClick);
    connect(m_supprimer, &QPushButton::clicked, this, &NumberEditor::supprimerClick);
    connect(m_valider, &QPushButton::clicked, this, &NumberEditor::ValiderClick);
    connect(m_annuler, &QPushButton::clicked, this, &NumberEditor::annulerClick);
}

void NumberEditor::setDisplay(const QString &numberText)
{
    m_aff->setText(numberText);
}

QString NumberEditor::display() const
{
    return m_aff->text();
}

void NumberEditor::openForAdd()
{
    // Set before exec, because FormShow reads it while the dialog opens. exec returns only once
    // the dialog is closed, so the reset below covers every way out.
    m_adding = true;
    exec();
    m_adding = false;
}

void NumberEditor::openForChange(int slot)
{
    m_adding = false;
    m_editedSlot = slot;
    // The number must be in the display before exec: FormShow clears the display for an add but
    // leaves it alone for a change.
    setDisplay(m_table.slot(slot).number);
    exec();
}

void NumberEditor::FormCreate()
{
    look::centreOnScreen(*this);
    // Gives focusLastKey a target before any digit has been pressed.
    m_lastKey = m_keys[0];
}

void NumberEditor::FormShow()
{
    if (m_adding) {
        setDisplay(emptyNumberText());
        // An add has no slot to delete, and m_editedSlot may still hold the one from an earlier
        // change.
        m_supprimer->setEnabled(false);
    } else {
        m_supprimer->setEnabled(true);
    }
    // With the focus on a digit key, the event filter sees the keyboard from the start.
    m_keys[0]->setFocus(Qt::OtherFocusReason);
}

void NumberEditor::touche1Click(QPushButton *key)
{
    m_lastKey = key;
    const QString caption = key->text();
    if (!caption.isEmpty())
        KeyDigit(caption.at(0));
}

void NumberEditor::touche1KeyPress(QChar c)
{
    KeyDigit(c);
}

void NumberEditor::KeyDigit(QChar c)
{
    if (c == Backspace) {
        EraseDigit();
        return;
    }
    if (!isDigit(c))
        return;

    QString text = fullWidth(display());
    // The number of digits serves as the index of the next free position, which holds as long as
    // the digits stand together at the left. With "06" shown the count is 2, so the new digit goes
    // to index 2.
    const auto digits = static_cast<int>(
        std::count_if(text.cbegin(), text.cend(), [](QChar ch) { return isDigit(ch); }));
    if (digits >= NumberLength) {
        m_questions.beep();
        return;
    }
    text[digits] = c;
    setDisplay(text);

    // The focus follows the digit even when it was typed, so Enter would then enter the same digit
    // again.
    QPushButton *key = m_keys[static_cast<size_t>(c.digitValue())];
    key->setFocus(Qt::OtherFocusReason);
    m_lastKey = key;
}

void NumberEditor::EraseDigit()
{
    // Done first, so that the focus returns to a digit key even when there is nothing left to
    // erase.
    focusLastKey();

    QString text = fullWidth(display());
    const QChar dash = QLatin1Char('-');
    // A full display has no dash to search for, so its last digit is handled here. Past this test
    // the last position is a dash and the search below always finds a gap.
    if (text.at(NumberLength - 1) != dash) {
        text[NumberLength - 1] = dash;
        setDisplay(text);
        return;
    }
    const auto firstGap =
        std::find_if(text.cbegin(), text.cend(), [](QChar ch) { return !isDigit(ch); });
    const auto p = static_cast<int>(firstGap - text.cbegin()); // 0-based
    // With "061" and 11 dashes the first gap is at index 3, so index 2 becomes a dash. At 0 the
    // display is already empty and stays as it is.
    if (p >= 1) {
        text[p - 1] = dash;
        setDisplay(text);
    }
}

void NumberEditor::supprClick()
{
    EraseDigit();
}

void NumberEditor::supprimerClick()
{
    deleteEditedSlot();
    accept();
}

void NumberEditor::ValiderClick()
{
    const QString shown = display();

    // Every occupied slot, not just 1..occupiedCount: a load can leave gaps.
    for (int n = 1; n <= SlotCount; ++n) {
        const NumberSlot &s = m_table.slot(n);
        if (s.occupied && s.number == shown) {
            reportDuplicate();
            return;
        }
    }

    // Copied because m_adding is cleared below, before the last test that needs the mode.
    const bool adding = m_adding;
    const bool empty = shown == emptyNumberText();
    const int freeSlot = firstFreeSlot();
    if (adding && !empty && freeSlot == 0) {
        // The menu can open an add on a full table: refuse before anything is marked.
        m_questions.beep();
        focusLastKey();
        return;
    }

    m_table.markEdited();
    if (adding) {
        // An add with no digits fills no slot, yet the dialog still closes.
        if (!empty) {
            m_table.setNumber(freeSlot, shown);
            m_table.setOccupied(freeSlot, true);
        }
    } else {
        m_table.setNumber(m_editedSlot, shown);
    }
    m_adding = false;

    // A slot whose digits were all erased goes away, wherever it sits.
    if (!adding) {
        const NumberSlot &edited = m_table.slot(m_editedSlot);
        if (edited.occupied && edited.number == emptyNumberText())
            deleteEditedSlot();
    }
    accept();
}

void NumberEditor::annulerClick()
{
    m_adding = false;
    // Calls the base class directly: the override of reject comes back to this method, so a plain
    // reject() would recurse without end.
    QDialog::reject();
}

void NumberEditor::reject()
{
    annulerClick();
}

void NumberEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window restored by the system is no new showing.
    if (!event->spontaneous())
        FormShow();
}

void NumberEditor::keyPressEvent(QKeyEvent *event)
{
    // No default button: Enter presses whichever button has the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *focused = qobject_cast<QPushButton *>(focusWidget());
            focused && focused->isEnabled()) {
            focused->click();
            event->accept();
            return;
        }
    }
    // Esc reaches the override of reject through the base class.
    QDialog::keyPressEvent(event);
}

bool NumberEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first because the cast below is valid only for key events.
    if (event->type() == QEvent::KeyPress &&
        std::find(m_keys.cbegin(), m_keys.cend(), watched) != m_keys.cend()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Stays the null character for a key without text, such as an arrow, and so fails both
        // tests below.
        QChar c;
        if (!key->text().isEmpty())
            c = key->text().at(0);
        else if (key->key() == Qt::Key_Backspace)
            c = Backspace;
        // Other characters (Esc, Enter, Space) carry on to the button and the dialog.
        if (isDigit(c) || c == Backspace) {
            touche1KeyPress(c);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void NumberEditor::focusLastKey()
{
    if (m_lastKey)
        m_lastKey->setFocus(Qt::OtherFocusReason);
}

void NumberEditor::reportDuplicate()
{
    m_questions.beep();
    m_questions.error(QStringLiteral("Erreur"), QStringLiteral("Ce numéro existe déjà !!"));
    // The error box takes the focus while it is open, so the digit key gets it back only
    // afterwards.
    focusLastKey();
}

void NumberEditor::deleteEditedSlot()
{
    // The table moves the following slots up and marks itself edited.
    m_table.deleteNumber(m_editedSlot);
}

int NumberEditor::firstFreeSlot() const
{
    // Slots count from 1, which leaves 0 free to mean that the table is full. With 1, 2 and 4
    // occupied the result is 3.
    for (int n = 1; n <= SlotCount; ++n) {
        if (!m_table.slot(n).occupied)
            return n;
    }
    return 0;
}

} // namespace bloqueur
