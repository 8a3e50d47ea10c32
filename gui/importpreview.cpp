#include "importpreview.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace bloqueur {

namespace {

enum Column { SlotColumn, WrittenColumn, StoredColumn, ModeColumn, ChangeColumn, ColumnCount };

// No-break spaces inside the guillemets: they never end a line alone.
QString quoted(const QString &text)
{
    return QStringLiteral("«\u00a0%1\u00a0»").arg(text);
}

QString othersText(bool allow)
{
    return modeCaption(allow ? SlotMode::Authorised : SlotMode::Blocked);
}

// What slot n becomes against what it holds now.
QString change(const ListEntry *now, const ListEntry *then)
{
    if (!then)
        return QStringLiteral("retiré : %1").arg(now->digits);
    if (!now)
        return QStringLiteral("nouveau");
    if (now->digits != then->digits)
        return QStringLiteral("remplace %1").arg(now->digits);
    if (now->mode != then->mode)
        return QStringLiteral("était %1").arg(modeCaption(now->mode));
    return QStringLiteral("inchangé");
}

} // namespace

ImportPreview::ImportPreview(const QString &fileName, const ImportPlan &plan,
                             const NumberList &current, QWidget *parent)
    : QDialog(parent), m_plan(plan), m_current(current)
{
    setObjectName(QStringLiteral("ImportPreview"));
    setWindowTitle(QStringLiteral("Importer une liste"));

    auto *intro =
        new QLabel(QStringLiteral("Voici la liste que donne le fichier %1. Rien ne change avant "
                                  "%2 ; la carte n'est écrite que par %3.")
                       .arg(quoted(fileName), quoted(QStringLiteral("Importer")),
                            quoted(QStringLiteral("Enregistrer dans la carte"))),
                   this);
    intro->setWordWrap(true);

    m_slots = new QTableWidget(0, ColumnCount, this);
    m_slots->setObjectName(QStringLiteral("slots"));
    m_slots->setHorizontalHeaderLabels({QStringLiteral("N°"), QStringLiteral("Dans le fichier"),
                                        QStringLiteral("Enregistré"), QStringLiteral("Mode"),
                                        QStringLiteral("Changement")});
    m_slots->verticalHeader()->hide();
    m_slots->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_slots->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_slots->setTabKeyNavigation(false);
    m_slots->setAccessibleName(QStringLiteral("Liste après l'import"));

    m_others = new QLabel(this);
    m_others->setObjectName(QStringLiteral("others"));
    const QString othersNow = plan.allowOthers == current.allowOthers
                                  ? QStringLiteral("inchangé")
                                  : QStringLiteral("était %1").arg(othersText(current.allowOthers));
    m_others->setText(
        QStringLiteral("Autres numéros : %1 (%2).").arg(othersText(plan.allowOthers), othersNow));

    m_doubts = new QLabel(this);
    m_doubts->setObjectName(QStringLiteral("doubts"));
    m_doubts->setWordWrap(true);
    m_doubts->setTextFormat(Qt::PlainText);
    m_correct = new QCheckBox(QStringLiteral("Corriger ces numéros comme proposé"), this);
    m_correct->setObjectName(QStringLiteral("correct"));
    m_correct->setChecked(true);
    QStringList doubts;
    for (const PlannedNumber &number : plan.numbers) {
        if (number.isDoubtful())
            doubts << QStringLiteral("Ligne %1 : %2 → %3 : %4.")
                          .arg(QString::number(number.line), number.digits, number.correction,
                               number.reason);
    }
    if (doubts.isEmpty()) {
        m_doubts->hide();
        m_correct->hide();
    } else {
        doubts.prepend(doubts.size() == 1
                           ? QStringLiteral("Un numéro est douteux :")
                           : QStringLiteral("%1 numéros sont douteux :").arg(doubts.size()));
        m_doubts->setText(doubts.join(u'\n'));
        // Read once, with the dialog: the box that follows is named by its own caption. The
        // arrow is said in words, not "flèche vers la droite".
        m_doubts->setAccessibleName(
            m_doubts->text().replace(QStringLiteral(" → "), QStringLiteral(" devient ")));
    }
    connect(m_correct, &QCheckBox::toggled, this, &ImportPreview::showSlots);

    auto *buttons = new QDialogButtonBox(this);
    m_import = buttons->addButton(QStringLiteral("Importer"), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("import"));
    m_cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_import->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_slots);
    layout->addWidget(m_others);
    layout->addWidget(m_doubts);
    layout->addWidget(m_correct);
    layout->addWidget(buttons);

    showSlots();
    m_slots->resizeColumnsToContents();
    m_slots->horizontalHeader()->setStretchLastSection(true);
    const int rowsHeight = m_slots->verticalHeader()->length() +
                           m_slots->horizontalHeader()->height() + 2 * m_slots->frameWidth();
    m_slots->setMinimumSize(
        m_slots->horizontalHeader()->length() + 2 * m_slots->frameWidth(),
        std::min(rowsHeight, 16 * m_slots->verticalHeader()->defaultSectionSize()));
    // A doubt is what the user must see first.
    (m_correct->isHidden() ? static_cast<QWidget *>(m_import) : m_correct)->setFocus();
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
    return isCorrecting() ? ImportChoice::Corrected : ImportChoice::AsWritten;
}

bool ImportPreview::isCorrecting() const
{
    return m_plan.hasDoubts() && m_correct->isChecked();
}

void ImportPreview::showSlots()
{
    const NumberList then = m_plan.list(isCorrecting());
    const int rows = int(std::max(then.entries.size(), m_current.entries.size()));
    m_slots->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const ListEntry *now =
            row < m_current.entries.size() ? &m_current.entries.at(row) : nullptr;
        const ListEntry *next = row < then.entries.size() ? &then.entries.at(row) : nullptr;
        const PlannedNumber *planned =
            row < m_plan.numbers.size() ? &m_plan.numbers.at(row) : nullptr;
        const QStringList cells{QString::number(row + 1), planned ? planned->written : QString(),
                                next ? next->digits : QString(),
                                next ? modeCaption(next->mode) : QString(), change(now, next)};
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            if (planned && planned->isDoubtful() && column == StoredColumn)
                item->setToolTip(planned->reason);
            m_slots->setItem(row, column, item);
        }
    }
}

} // namespace bloqueur
