#include "numbereditor.h"

#include "accessiblenames.h"
#include "cardcontroller.h"
#include "look.h"
#include "namebook.h"
#include "numbertable.h"
#include "numbertext.h"
#include "questions.h"
#include "texts.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <utility>

namespace bloqueur {

namespace {

constexpr int ClientWidth = 135;
constexpr int ClientHeight = 214;
// The name's row, under the keypad and its commands.
constexpr int NameRowHeight = 36;
// The inner border: the controls keep 5 pixels of the window's colour all round.
constexpr int BorderWidth = 5;
constexpr QChar Backspace(8);

QFrame *loweredPanel(const QString &name, const QRect &geometry, QWidget *parent)
{
    auto *panel = new look::Panel(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(geometry);
    return panel;
}

look::ColourButton *button(const QString &name, const QString &caption, const QRect &geometry,
                           QWidget *parent)
{
    auto *b = new look::ColourButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    // Enter is the dialog's to handle, never a default button's.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// What a reader says for the display: its digits, or that there are none.
[[nodiscard]] QString displayDescription(const QString &numberText)
{
    const QString digits = digitsOf(numberText);
    return digits.isEmpty() ? texts::emptyNumber() : digits;
}

} // namespace

NumberEditor::NumberEditor(CardController &controller, Questions &questions, QWidget *parent)
    : QDialog(parent), m_controller(controller), m_questions(questions)
{
    setObjectName(QStringLiteral("Editnum"));
    setWindowTitle(QStringLiteral("Ajout/modification de numéro"));
    // The name says which slot, at each opening.
    setAccessibleDescription(windowTitle());
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(look::sansFont(11, true));
    setFixedSize(ClientWidth + 2 * BorderWidth, ClientHeight + NameRowHeight + 2 * BorderWidth);
    buildControls();
    look::centreOnScreen(*this);
    m_lastKey = m_keys[0];
}

void NumberEditor::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setGeometry(BorderWidth, BorderWidth, ClientWidth, ClientHeight + NameRowHeight);

    m_display = new QLabel(emptyNumberText(), client);
    m_display->setObjectName(QStringLiteral("aff"));
    m_display->setTextFormat(Qt::PlainText);
    m_display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_display->setAlignment(Qt::AlignCenter);
    m_display->setFont(look::sansFont(13, true));
    look::setTextColour(m_display, QPalette::WindowText, look::Navy);
    m_display->setGeometry(1, 2, 132, 20);
    // Its dashes mean nothing spoken: a reader hears the name, and the digits as its
    // description.
    m_display->setAccessibleName(QStringLiteral("Numéro saisi"));
    m_display->setAccessibleDescription(displayDescription(emptyNumberText()));

    QFrame *keypad = loweredPanel(QStringLiteral("Panel1"), QRect(0, 24, 134, 153), client);

    constexpr int columns[] = {10, 50, 90};
    constexpr int rows[] = {8, 33, 58, 83};
    for (int digit = 1; digit <= 9; ++digit) {
        const int x = columns[(digit - 1) % 3];
        const int y = rows[(digit - 1) / 3];
        m_keys[static_cast<size_t>(digit)] =
            button(QStringLiteral("touche%1").arg(digit), QString::number(digit),
                   QRect(x, y, 33, 20), keypad);
    }
    m_keys[0] = button(QStringLiteral("touche0"), QStringLiteral("0"),
                       QRect(columns[0], rows[3], 33, 20), keypad);
    m_erase = button(QStringLiteral("suppr"), QStringLiteral("<-- Eff."),
                     QRect(columns[1], rows[3], 73, 20), keypad);
    m_erase->setAccessibleName(QStringLiteral("Effacer le dernier chiffre"));

    auto *line = new look::Panel(keypad, QAccessible::Separator);
    line->setObjectName(QStringLiteral("Shape1"));
    line->setFrameShape(QFrame::NoFrame);
    look::setBackground(line, look::Teal);
    line->setGeometry(10, 113, 113, 1);

    m_delete = button(QStringLiteral("supprimer"), QStringLiteral("Supprimer ce N°"),
                      QRect(10, 124, 113, 20), keypad);
    m_delete->setFont(look::sansFont(11, false));
    m_delete->setAccessibleName(QStringLiteral("Supprimer ce numéro"));
    look::setTextColour(m_delete, QPalette::ButtonText, look::Maroon);

    QFrame *bottom = loweredPanel(QStringLiteral("Panel2"), QRect(0, 180, 134, 33), client);
    m_validate =
        button(QStringLiteral("Valider"), QStringLiteral("Valider"), QRect(10, 6, 55, 20), bottom);
    m_cancel =
        button(QStringLiteral("Annuler"), QStringLiteral("Annuler"), QRect(69, 6, 55, 20), bottom);

    QWidget *previous = nullptr;
    for (int digit : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
        QPushButton *key = m_keys[static_cast<size_t>(digit)];
        connect(key, &QPushButton::clicked, this, [this, key] { pressKey(key); });
        if (previous)
            setTabOrder(previous, key);
        previous = key;
    }
    setTabOrder(previous, m_erase);
    setTabOrder(m_erase, m_delete);
    setTabOrder(m_delete, m_validate);
    setTabOrder(m_validate, m_cancel);
    buildNameRow(client);
    setTabOrder(m_cancel, m_name);

    connect(m_erase, &QPushButton::clicked, this, &NumberEditor::eraseDigit);
    connect(m_delete, &QPushButton::clicked, this, &NumberEditor::deleteNumber);
    connect(m_validate, &QPushButton::clicked, this, &NumberEditor::validate);
    connect(m_cancel, &QPushButton::clicked, this, &NumberEditor::reject);
}

void NumberEditor::buildNameRow(QWidget *client)
{
    QFrame *row = loweredPanel(QStringLiteral("Panel3"), QRect(0, 216, 134, 33), client);
    auto *label = new QLabel(QStringLiteral("&Nom :"), row);
    label->setObjectName(QStringLiteral("LabelNom"));
    label->setGeometry(8, 6, 32, 20);
    m_name = new QLineEdit(row);
    m_name->setObjectName(QStringLiteral("nom"));
    m_name->setAccessibleName(QStringLiteral("Nom"));
    m_name->setGeometry(40, 6, 86, 20);
    m_name->setFont(look::sansFont(11, false));
    m_name->setMaxLength(NameBook::MaxNameLength);
    label->setBuddy(m_name);
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_nameTyped = true; });
}

QString NumberEditor::name() const
{
    return m_name->text();
}

void NumberEditor::followNumberWithName()
{
    const QString known = m_controller.nameOfNumber(display());
    m_name->setText(known.isEmpty() ? m_openingName : known);
}

void NumberEditor::openForAdd()
{
    m_adding = true;
    m_openingName.clear();
    m_nameTyped = false;
    setAccessibleName(QStringLiteral("Nouveau numéro"));
    prepare();
    exec();
}

void NumberEditor::openForChange(int slot)
{
    m_adding = false;
    m_editedSlot = slot;
    m_openingName = m_controller.nameOf(slot);
    m_nameTyped = false;
    setAccessibleName(QStringLiteral("Numéro %1").arg(slot));
    setDisplay(std::as_const(m_controller).table().slot(slot).number);
    prepare();
    exec();
}

void NumberEditor::prepare()
{
    if (m_adding)
        setDisplay(emptyNumberText());
    m_delete->setEnabled(!m_adding);
    // The last key is kept from earlier showings; only the focus starts on "0".
    showFocusOn(m_keys[0]);
}

void NumberEditor::setDisplay(const QString &numberText)
{
    m_display->setText(numberText);
    m_display->setAccessibleDescription(displayDescription(numberText));
    if (!m_nameTyped)
        followNumberWithName();
    // Read when the dialog opens, with its name; then said after each key, in pairs as
    // numbers are said, so that it can be checked before "Valider".
    const QString spoken = accessiblenames::spokenNumber(numberText);
    setAccessibleDescription(QStringLiteral("%1 ; numéro saisi : %2").arg(windowTitle(), spoken));
    if (isVisible())
        Q_EMIT numberSpoken(spoken);
}

QString NumberEditor::display() const
{
    return m_display->text();
}

void NumberEditor::pressKey(QPushButton *key)
{
    m_lastKey = key;
    const QString caption = key->text();
    if (!caption.isEmpty())
        typeDigit(caption.at(0));
}

void NumberEditor::typeDigit(QChar c)
{
    if (c == Backspace) {
        eraseDigit();
        return;
    }
    if (!isAsciiDigit(c))
        return;

    QString text = paddedNumber(display());
    const auto digits = static_cast<int>(
        std::count_if(text.cbegin(), text.cend(), [](QChar ch) { return isAsciiDigit(ch); }));
    if (digits >= NumberLength) {
        m_questions.beep();
        return;
    }
    text[digits] = c;
    setDisplay(text);

    QPushButton *key = m_keys[static_cast<size_t>(c.digitValue())];
    showFocusOn(key);
    m_lastKey = key;
}

void NumberEditor::eraseDigit()
{
    focusLastKey();

    QString text = paddedNumber(display());
    const QChar dash(EmptyPosition);
    if (text.at(NumberLength - 1) != dash) {
        text[NumberLength - 1] = dash;
        setDisplay(text);
        return;
    }
    const auto firstGap =
        std::find_if(text.cbegin(), text.cend(), [](QChar ch) { return !isAsciiDigit(ch); });
    const auto p = static_cast<int>(firstGap - text.cbegin()); // 0-based
    if (p >= 1) {
        text[p - 1] = dash;
        setDisplay(text);
    }
}

void NumberEditor::deleteNumber()
{
    if (m_controller.deleteNumber(m_editedSlot) == EditOutcome::Done)
        accept();
    else
        focusLastKey();
}

void NumberEditor::validate()
{
    const QString shown = display();
    const EditOutcome outcome = m_adding
                                    ? m_controller.addNumber(shown, name())
                                    : m_controller.changeNumber(m_editedSlot, shown, name());
    if (outcome != EditOutcome::Done) {
        // The controller has told the user why; the typing goes on from the last key.
        focusLastKey();
        return;
    }
    m_adding = false;
    accept();
}

void NumberEditor::reject()
{
    m_adding = false;
    QDialog::reject();
}

void NumberEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt forgets the keyboard focus of a window it hides; the focus that prepare() put on
    // "0" must show all the same.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void NumberEditor::keyPressEvent(QKeyEvent *event)
{
    // The name field keeps what is typed in it, digits and Backspace included.
    const bool toName =
        focusWidget() == m_name && event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter;
    if (toName) {
        QDialog::keyPressEvent(event);
        return;
    }
    // The buttons take Space only: every other key comes here, wherever the focus is.
    const bool command =
        event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter on a keypad key would type its digit again: it validates there, and presses
        // "<-- Eff.", "Supprimer ce N°", "Valider" or "Annuler" when one of them has the focus.
        if (isKeypadKey(focusWidget()) || !look::pressFocusedButton(*this, event))
            validate();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace && !command) {
        typeDigit(Backspace);
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!command && text.size() == 1 && isAsciiDigit(text.at(0))) {
        typeDigit(text.at(0));
        event->accept();
        return;
    }
    // Esc reaches QDialog, which cancels.
    QDialog::keyPressEvent(event);
}

bool NumberEditor::isKeypadKey(const QWidget *widget) const
{
    return std::find(m_keys.cbegin(), m_keys.cend(), widget) != m_keys.cend();
}

void NumberEditor::focusLastKey()
{
    showFocusOn(m_lastKey);
}

void NumberEditor::showFocusOn(QPushButton *button)
{
    // The style frames the focused button only in a window whose focus moved by keyboard.
    // The keypad moves it itself, and Enter or Space then press that key: the frame must
    // show it, whatever moved the focus last.
    setAttribute(Qt::WA_KeyboardFocusChange);
    button->setFocus(Qt::OtherFocusReason);
    button->update();
}

} // namespace bloqueur
