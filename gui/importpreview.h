#pragma once

#include "listfile.h"
#include "questions.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace bloqueur {

// The list a file would give, before anything changes: each slot's number as written and
// as stored, its mode, what differs from the table now, the others setting, and every
// doubtful number with its correction, which the user accepts or not. "Importer" is the
// default button; Escape and "Annuler" cancel.
class ImportPreview : public QDialog
{
    Q_OBJECT
public:
    // plan must be ok(); current is the table's list now.
    ImportPreview(const QString &fileName, const ImportPlan &plan, const NumberList &current,
                  QWidget *parent = nullptr);

    // Cancel until "Importer" closes the dialog.
    [[nodiscard]] ImportChoice choice() const;
    [[nodiscard]] bool isCorrecting() const;

    [[nodiscard]] QTableWidget *slotTable() const { return m_slots; }
    [[nodiscard]] QLabel *othersLabel() const { return m_others; }
    [[nodiscard]] QLabel *doubtsLabel() const { return m_doubts; }
    [[nodiscard]] QCheckBox *correctBox() const { return m_correct; }
    [[nodiscard]] QPushButton *importButton() const { return m_import; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The rows as they will be with the box as it is.
    void showSlots();

    ImportPlan m_plan;
    NumberList m_current;
    QTableWidget *m_slots = nullptr;
    QLabel *m_others = nullptr;
    QLabel *m_doubts = nullptr;
    QCheckBox *m_correct = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace bloqueur
