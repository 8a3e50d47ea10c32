/*
 * Shows what importing a list would do to the current one and reports the user's answer. The
 * constructor copies the plan and the current list, builds the labels, the table and the two
 * boxes, then fills the table and sizes the window from it. Toggling either box leads back to
 * showSlots(), which asks the plan for the resulting list and rewrites the rows against the
 * current one. Nothing is imported here: choice() turns the way the dialog closed and the state of
 * the boxes into one value.
 */
#include "importpreview.h"

#include "guillemets.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace bloqueur {

namespace {

// Room kept around the dialog on its screen for the window's frame and title.
constexpr int FrameReserve = 48;

QString othersText(bool allow)
{
    return modeCaption(allow ? SlotMode::Authorised : SlotMode::Blocked);
}

// What slot n becomes against what it holds now.
QString change(const ListEntry *now, const ListEntry *then)
{
    // At most one of the two pointers may be null: now is read here without a test. showSlots()
    // ensures this by stopping at the end of the longer list.
    if (!then)
        return QStringLiteral("retiré : %1").arg(now->digits);
    if (!now)
        return QStringLiteral("nouveau");
    // The digits are compared before the mode, so a slot where both differ is reported only as
    // replaced.
    if (now->digits != then->digits)
        return QStringLiteral("remplace %1").arg(now->digits);
    if (now->mode != then->mode)
        return QStringLiteral("était %1").arg(modeCaption(now->mode));
    return QStringLiteral("inchangé");
}

QLabel *wrappedLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // The text includes the file's name and contents, so it must not be taken for rich text: a
    // name such as <b>x</b> appears as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// "Un numéro est douteux :" then one line each; empty without any.
QString listing(const QStringList &lines, const QString &one, const QString &many)
{
    if (lines.isEmpty())
        return {};
    // Three lines give the heading many with 3 in place of %1; a single line gives the heading
    // one, unchanged.
    return (QStringList{lines.size() == 1 ? one : many.arg(lines.size())} + lines).join(u'\n');
}

} // namespace

ImportPreview::ImportPreview(const QString &fileName, const ImportPlan &plan,
                             const NumberList &current, QWidget *parent)
    : QDialog(parent), m_plan(plan), m_current(current)
{
    setObjectName(QStringLiteral("ImportPreview"));
    setWindowTitle(QStringLiteral("Importer une liste"));
    // Worked out once from the plan, so the headers here and the cells in showSlots() agree
    // whatever the boxes say: six columns with names, five without.
    m_hasNames = std::any_of(plan.numbers.cbegin(), plan.numbers.cend(),
                             [](const PlannedNumber &n) { return !n.name.isEmpty(); });

    // It has no parent yet; m_scroll takes ownership of it in setWidget() below.
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("contents"));

    auto *intro = wrappedLabel(QStringLiteral("intro"), contents);
    // One arg() call with three values replaces all the markers in a single pass, so a file name
    // that itself contains %2 stays intact.
    intro->setText(QStringLiteral("Voici la liste que donne le fichier %1. Rien ne change avant "
                                  "%2 ; la carte n'est écrite que par %3.")
                       .arg(guillemets(fileName), guillemets(QStringLiteral("Importer")),
                            guillemets(QStringLiteral("Enregistrer dans la carte"))));

    QStringList headers{QStringLiteral("N°"), QStringLiteral("Dans le fichier"),
                        QStringLiteral("Enregistré"), QStringLiteral("Mode")};
    if (m_hasNames)
        headers << QStringLiteral("Nom");
    headers << QStringLiteral("Changement");
    m_slots = new QTableWidget(0, int(headers.size()), contents);
    m_slots->setObjectName(QStringLiteral("slots"));
    m_slots->setHorizontalHeaderLabels(headers);
    m_slots->verticalHeader()->hide();
    m_slots->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_slots->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab then leaves the table for the next control instead of moving from cell to cell.
    m_slots->setTabKeyNavigation(false);
    m_slots->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_slots->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_slots->setAccessibleName(QStringLiteral("Liste après l'import"));

    m_others = new QLabel(contents);
    m_others->setObjectName(QStringLiteral("others"));
    const QString othersNow = plan.allowOthers == current.allowOthers
                                  ? QStringLiteral("inchangé")
                                  : QStringLiteral("était %1").arg(othersText(current.allowOthers));
    m_others->setText(
        QStringLiteral("Autres numéros : %1 (%2).").arg(othersText(plan.allowOthers), othersNow));

    QStringList doubts;
    QStringList rewrites;
    for (const PlannedNumber &number : plan.numbers) {
        // The two tests are independent: a number that meets both is listed under both headings.
        if (number.isDoubtful())
            doubts << QStringLiteral("Ligne %1 : %2 → %3 : %4.")
                          .arg(QString::number(number.line), number.digits, number.correction,
                               number.reason);
        if (number.isRewritten())
            rewrites << QStringLiteral("Ligne %1 : %2 → %3 (tel qu'écrit : %4).")
                            .arg(QString::number(number.line), number.written, number.digits,
                                 number.asWritten);
    }

    m_doubts = wrappedLabel(QStringLiteral("doubts"), contents);
    m_correct = new QCheckBox(QStringLiteral("Corriger ces numéros comme proposé"), contents);
    m_correct->setObjectName(QStringLiteral("correct"));
    m_correct->setChecked(true);
    m_doubts->setText(listing(doubts, QStringLiteral("Un numéro est douteux :"),
                              QStringLiteral("%1 numéros sont douteux :")));

    m_rewrites = wrappedLabel(QStringLiteral("rewrites"), contents);
    m_keepWritten = new QCheckBox(QStringLiteral("Garder ces numéros tels qu'écrits"), contents);
    m_keepWritten->setObjectName(QStringLiteral("keepWritten"));
    m_keepWritten->setChecked(false);
    m_rewrites->setText(listing(
        rewrites,
        QStringLiteral("Un numéro écrit avec +33 ou 0033 est enregistré sous sa forme nationale :"),
        QStringLiteral(
            "%1 numéros écrits avec +33 ou 0033 sont enregistrés sous leur forme nationale :")));

    // Each label goes with the box that acts on its numbers, and an empty listing hides both.
    // text() returns a copy, so the replacement below changes the accessible name only and the
    // visible text keeps its arrows.
    for (const auto &[label, box] : {std::pair{m_doubts, m_correct}, {m_rewrites, m_keepWritten}}) {
        if (label->text().isEmpty()) {
            label->hide();
            box->hide();
        } else {
            // Read once, with the dialog: the box that follows is named by its own caption.
            // The arrow is said in words, not "flèche vers la droite".
            label->setAccessibleName(
                label->text().replace(QStringLiteral(" → "), QStringLiteral(" devient ")));
        }
        // Connected after the starting states are set, so checking m_correct above does not fill
        // the table early.
        connect(box, &QCheckBox::toggled, this, &ImportPreview::showSlots);
    }

    auto *inner = new QVBoxLayout(contents);
    inner->addWidget(intro);
    inner->addWidget(m_slots);
    inner->addWidget(m_others);
    inner->addWidget(m_doubts);
    inner->addWidget(m_correct);
    inner->addWidget(m_rewrites);
    inner->addWidget(m_keepWritten);
    inner->addStretch();

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(contents);

    auto *buttons = new QDialogButtonBox(this);
    m_import = buttons->addButton(QStringLiteral("Importer"), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("import"));
    m_cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_import->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The order matters to fitScreen(), which finds the buttons as item 1 of this layout.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(buttons);

    // Each step relies on the one before: fitTable() measures the filled rows, and fitScreen()
    // measures contents that include the table's fixed height.
    showSlots();
    fitTable();
    fitScreen();
    // A doubt is what the user must see first, then a number written otherwise.
    QWidget *first = m_import;
    // isHidden() tells whether the loop above hid the box. isVisible() would be false for both
    // boxes here, as the dialog itself is not shown yet.
    if (!m_correct->isHidden())
        first = m_correct;
    else if (!m_keepWritten->isHidden())
        first = m_keepWritten;
    first->setFocus();
}

void ImportPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The focus starts where the keyboard acts: it shows its mark from the start, as after
    // a Tab. Qt sets this only once a key has moved the focus.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

ImportChoice ImportPreview::choice() const
{
    if (result() != QDialog::Accepted)
        return ImportChoice::Cancel;
    // The correction answer is the base value and KeepWritten is added to it. With the first box
    // cleared and the second ticked, the result is AsWritten | KeepWritten.
    const ImportChoice doubts = isCorrecting() ? ImportChoice::Corrected : ImportChoice::AsWritten;
    return isKeepingWritten() ? doubts | ImportChoice::KeepWritten : doubts;
}

bool ImportPreview::isCorrecting() const
{
    // The box starts checked even when it is hidden for lack of doubts, so its state alone would
    // report a correction with nothing to correct.
    return m_plan.hasDoubts() && m_correct->isChecked();
}

bool ImportPreview::isKeepingWritten() const
{
    return m_plan.hasRewrites() && m_keepWritten->isChecked();
}

void ImportPreview::showSlots()
{
    const NumberList then = m_plan.list(isCorrecting(), isKeepingWritten());
    // The longer list sets the row count, so removed slots still get a row: three entries in the
    // file against five now give five rows, the last two marked as removed.
    const int rows = int(std::max(then.entries.size(), m_current.entries.size()));
    m_slots->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const ListEntry *now =
            row < m_current.entries.size() ? &m_current.entries.at(row) : nullptr;
        const ListEntry *next = row < then.entries.size() ? &then.entries.at(row) : nullptr;
        const PlannedNumber *planned =
            row < m_plan.numbers.size() ? &m_plan.numbers.at(row) : nullptr;
        // The second column keeps the number as the file has it, whatever the boxes say; the third
        // follows the boxes. Past the end of the resulting list these cells are empty and only the
        // change column speaks.
        QStringList cells{QString::number(row + 1), planned ? planned->written : QString(),
                          next ? next->digits : QString(),
                          next ? modeCaption(next->mode) : QString()};
        if (m_hasNames)
            cells << (next ? next->name : QString());
        cells << change(now, next);
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            // Only the stored number explains itself, and the reason for a doubt takes precedence
            // over the written form.
            if (planned && column == 2) {
                if (planned->isDoubtful())
                    item->setToolTip(planned->reason);
                else if (planned->isRewritten())
                    item->setToolTip(QStringLiteral("Écrit %1").arg(planned->written));
            }
            // The table owns the item and deletes the one it replaces, so repeated calls do not
            // pile up items.
            m_slots->setItem(row, column, item);
        }
    }
}

void ImportPreview::fitTable()
{
    m_slots->resizeColumnsToContents();
    m_slots->resizeRowsToContents();
    m_slots->horizontalHeader()->setStretchLastSection(true);
    const int frame = 2 * m_slots->frameWidth();
    // Header, rows and both frame edges: a 25 pixel header, ten rows of 30 and a 1 pixel frame
    // make 327. The table's own scroll bars are off, so a smaller height would put rows out of
    // reach.
    m_slots->setFixedHeight(m_slots->horizontalHeader()->sizeHint().height() +
                            m_slots->verticalHeader()->length() + frame);
    m_slots->setMinimumWidth(m_slots->horizontalHeader()->length() + frame);
}

void ImportPreview::fitScreen()
{
    QWidget *contents = m_scroll->widget();
    QLayout *inner = contents->layout();
    const int width = std::max(contents->sizeHint().width(), inner->minimumSize().width());
    // Wrapped labels grow taller as they get narrower, so the height must be asked for at the
    // chosen width.
    const int height = inner->hasHeightForWidth() ? inner->totalHeightForWidth(width)
                                                  : contents->sizeHint().height();
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // The scroll area takes what it needs; it may show less and scroll.
    m_scroll->setMinimumSize(std::min(width, 240), std::min(height, 160));
    const QMargins margins = layout()->contentsMargins();
    const int buttonsHeight = layout()->itemAt(1)->sizeHint().height() + layout()->spacing();
    // The vertical bar's width is always included, so that the bar, when it appears, does not cut
    // into the width the contents need.
    QSize wanted(width + margins.left() + margins.right() + bar->sizeHint().width(),
                 height + margins.top() + margins.bottom() + buttonsHeight);

    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (screen) {
        const QRect free = screen->availableGeometry();
        // FrameReserve / 3 is 16, so a free area of 1920 by 1080 limits the dialog to 1904 by
        // 1032.
        wanted =
            wanted.boundedTo(QSize(free.width() - FrameReserve / 3, free.height() - FrameReserve));
    }
    // The minimum is applied last and wins over the screen limit if the two conflict.
    resize(wanted.expandedTo(minimumSizeHint()));
}

} // namespace bloqueur
